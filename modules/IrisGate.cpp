#include "modules/IrisGate.h"

namespace zorlin
{

const ParamTable& IrisGate::parameterTable()
{
    static const ParamTable table {};
    return table;
}

IrisGate::IrisGate (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void IrisGate::process (int) {}

} // namespace zorlin
