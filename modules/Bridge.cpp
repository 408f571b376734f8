#include "modules/Bridge.h"

namespace zorlin
{

const ParamTable& Bridge::parameterTable()
{
    static const ParamTable table {};
    return table;
}

Bridge::Bridge (juce::AudioProcessorValueTreeState&) : Module ("bridge") {}

void Bridge::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);
    left.assign ((size_t) juce::jmax (0, blockSize), 0.0f);
    right.assign ((size_t) juce::jmax (0, blockSize), 0.0f);
}

void Bridge::process (int) {}

} // namespace zorlin
