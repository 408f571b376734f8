#include "modules/FlightComputer.h"

namespace zorlin
{

const ParamTable& FlightComputer::parameterTable()
{
    static const ParamTable table {};
    return table;
}

FlightComputer::FlightComputer (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void FlightComputer::process (int) {}

void FlightComputer::selectSlot (int) {}

} // namespace zorlin
