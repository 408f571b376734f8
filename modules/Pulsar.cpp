#include "modules/Pulsar.h"

namespace zorlin
{

const ParamTable& Pulsar::parameterTable()
{
    static const ParamTable table {};
    return table;
}

Pulsar::Pulsar (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void Pulsar::process (int) {}

} // namespace zorlin
