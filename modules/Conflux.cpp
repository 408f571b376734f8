#include "modules/Conflux.h"

namespace zorlin
{

const ParamTable& Conflux::parameterTable()
{
    static const ParamTable table {};
    return table;
}

Conflux::Conflux (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void Conflux::process (int) {}

} // namespace zorlin
