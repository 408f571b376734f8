#include "modules/ThrusterArray.h"

namespace zorlin
{

const ParamTable& ThrusterArray::parameterTable()
{
    static const ParamTable table {};
    return table;
}

ThrusterArray::ThrusterArray (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void ThrusterArray::process (int) {}

} // namespace zorlin
