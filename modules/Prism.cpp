#include "modules/Prism.h"

namespace zorlin
{

const ParamTable& Prism::parameterTable()
{
    static const ParamTable table {};
    return table;
}

Prism::Prism (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void Prism::process (int) {}

} // namespace zorlin
