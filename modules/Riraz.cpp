#include "modules/Riraz.h"

namespace zorlin
{

const ParamTable& Riraz::parameterTable()
{
    static const ParamTable table {};
    return table;
}

Riraz::Riraz (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void Riraz::process (int) {}

} // namespace zorlin
