#include "modules/UncertaintyDrive.h"

namespace zorlin
{

const ParamTable& UncertaintyDrive::parameterTable()
{
    static const ParamTable table {};
    return table;
}

UncertaintyDrive::UncertaintyDrive (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void UncertaintyDrive::process (int) {}

} // namespace zorlin
