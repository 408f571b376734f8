#include "modules/Zavaded.h"

namespace zorlin
{

const ParamTable& Zavaded::parameterTable()
{
    static const ParamTable table {};
    return table;
}

Zavaded::Zavaded (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void Zavaded::process (int) {}

} // namespace zorlin
