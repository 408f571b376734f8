#include "modules/Rozezir.h"

namespace zorlin
{

const ParamTable& Rozezir::parameterTable()
{
    static const ParamTable table {};
    return table;
}

Rozezir::Rozezir (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void Rozezir::process (int) {}

} // namespace zorlin
