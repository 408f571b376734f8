#include "modules/Orbit.h"

namespace zorlin
{

const ParamTable& Orbit::parameterTable()
{
    static const ParamTable table {};
    return table;
}

Orbit::Orbit (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void Orbit::process (int) {}

} // namespace zorlin
