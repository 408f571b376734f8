#include "modules/WaveformReactor.h"

namespace zorlin
{

const ParamTable& WaveformReactor::parameterTable()
{
    static const ParamTable table {};
    return table;
}

WaveformReactor::WaveformReactor (juce::AudioProcessorValueTreeState&, const juce::String& key) : Module (key) {}

void WaveformReactor::process (int) {}

} // namespace zorlin
