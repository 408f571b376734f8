#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"

#include <atomic>

namespace zorlin
{

// The rack's output stage: four audio channels with level and equal-power pan
// (knob plus CV), summed to stereo, through a squared master gain and a tanh
// stage so the device never sees more than +-1. It has no output jacks: the
// processor copies left/right to the device after the graph pass.
class Bridge : public Module
{
public:
    enum In
    {
        In1, In2, In3, In4,
        Level1, Level2, Level3, Level4,
        Pan1, Pan2, Pan3, Pan4
    };

    static constexpr int numChannels = 4;

    explicit Bridge (juce::AudioProcessorValueTreeState& state);
    ~Bridge() override = default;

    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double sampleRate, int blockSize) override;
    void process (int numSamples) override;

    // The stereo result of the last block, copied to the device by the processor.
    std::vector<float> left, right;

    // Panel lights, 0..1: three times the block's RMS of each side.
    std::atomic<float> meterLeft { 0.0f }, meterRight { 0.0f };

private:
    std::atomic<float>* level[numChannels] {};
    std::atomic<float>* pan[numChannels] {};
    std::atomic<float>* master = nullptr;
};

} // namespace zorlin
