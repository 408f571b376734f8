#include "modules/FlightPath.h"

namespace zorlin
{

const ParamTable& FlightPath::parameterTable()
{
    static const ParamTable table {};
    return table;
}

FlightPath::FlightPath (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void FlightPath::process (int) {}

} // namespace zorlin
