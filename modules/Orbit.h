#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"
#include "modules/dsp/StepRow.h"

#include <array>
#include <atomic>

namespace zorlin
{

// Single-row 12-stage sequencer: one Flight Path row plus control inputs that
// move its rate (1.2 V per doubling), its stage count and its glide time at
// audio rate.
class Orbit : public Module
{
public:
    enum In { Clk, Rate, Glide, Stages };
    enum Out { Cv, Pulse };

    Orbit (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    ~Orbit() override = default;
    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;

    // Installed by the processor; null counts as a ratio of 1.
    const std::atomic<float>* tempoRatio = nullptr;

    // Current stage index, for the panel's stage lamps.
    std::atomic<int> activeStep { 0 };

    // Set by another thread to restart the sequence at the next block.
    std::atomic<bool> resetRequest { false };

    static constexpr int stageCount = 12;

private:
    StepRow seq;
    int pulseLength = 240;

    std::atomic<float>* gate = nullptr;
    std::atomic<float>* rate = nullptr;
    std::atomic<float>* stages = nullptr;
    std::atomic<float>* glide = nullptr;
    std::atomic<float>* run = nullptr;
    std::atomic<float>* root = nullptr;
    std::atomic<float>* scale = nullptr;
    std::atomic<float>* quant = nullptr;
    std::array<std::atomic<float>*, stageCount> stage {};
    std::array<std::atomic<float>*, stageCount> play {};
};

} // namespace zorlin
