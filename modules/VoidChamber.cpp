#include "modules/VoidChamber.h"

namespace zorlin
{

const ParamTable& VoidChamber::parameterTable()
{
    static const ParamTable table {};
    return table;
}

VoidChamber::VoidChamber (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void VoidChamber::process (int) {}

} // namespace zorlin
