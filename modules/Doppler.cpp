#include "modules/Doppler.h"

namespace zorlin
{

const ParamTable& Doppler::parameterTable()
{
    static const ParamTable table {};
    return table;
}

Doppler::Doppler (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void Doppler::process (int) {}

} // namespace zorlin
