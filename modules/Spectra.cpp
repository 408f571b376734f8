#include "modules/Spectra.h"

namespace zorlin
{

const ParamTable& Spectra::parameterTable()
{
    static const ParamTable table {};
    return table;
}

Spectra::Spectra (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void Spectra::process (int) {}

} // namespace zorlin
