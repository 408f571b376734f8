#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"

namespace zorlin
{

class Bridge : public Module
{
public:
    explicit Bridge (juce::AudioProcessorValueTreeState& state);
    static const ParamTable& parameterTable();

    void prepare (double sampleRate, int blockSize) override;
    void process (int numSamples) override;

    // The stereo result of the last block, copied to the device by the processor.
    std::vector<float> left, right;

};

} // namespace zorlin
