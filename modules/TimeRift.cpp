#include "modules/TimeRift.h"

namespace zorlin
{

const ParamTable& TimeRift::parameterTable()
{
    static const ParamTable table {};
    return table;
}

TimeRift::TimeRift (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void TimeRift::process (int) {}

} // namespace zorlin
