#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"
#include "modules/dsp/InstructionSet.h"

#include <array>
#include <atomic>

namespace zorlin
{

// Four low-pass gates. Each channel opens through a model of a lamp and a
// photocell: the cell lights up quickly and darkens slowly, ever more slowly
// as it gets darker, which is what gives a struck note its natural tail. The
// opening drives a VCA, a two-pole low-pass or both.
class IrisGate : public Module
{
public:
    static constexpr int numChannels = 4;

    enum In
    {
        In1, In2, In3, In4,
        Cv1, Cv2, Cv3, Cv4
    };
    enum Out { Out1, Out2, Out3, Out4 };

    enum Mode { Gate, Combo, Filter };

    IrisGate (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    ~IrisGate() override = default;

    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double sampleRate, int blockSize) override;
    void process (int numSamples) override;

    // Each channel's opening 0..1 at the end of the last block, for the lamps.
    std::array<std::atomic<float>, numChannels> levels {};

private:
    struct Channel
    {
        float fast = 0.0f, slow = 0.0f; // the two photocell stages
        float z1 = 0.0f, z2 = 0.0f;     // low-pass integrators
        // The audio path was left out (its output reaches no cable): the
        // integrators start from rest when it runs again, and the output
        // buffer holds zeros once cleared.
        bool audioResting = false, outputCleared = false;
    };

    std::array<Channel, numChannels> channels {};

    std::array<std::atomic<float>*, numChannels> level {};
    std::array<std::atomic<float>*, numChannels> mode {};

    float fastRise = 0.0f, fastFall = 0.0f, slowRise = 0.0f, slowFall = 0.0f;

    // The filter's per-sample work, tabulated over the opening v at prepare
    // time: the integrator gain g / (1 + g) of the prewarped cutoff, and the
    // Combo VCA's v^1.6. Read with linear interpolation.
    static constexpr int tableSteps = 256;
    struct Shape { float gain, vca; };
    std::array<Shape, tableSteps + 2> shape {};

    void processTogether (int numSamples);
    void runProcessTogether (int numSamples);
   #if TIDEWELL_HAS_VECTOR_BUILD
    TIDEWELL_VECTOR_TARGET void processTogetherVector (int numSamples);
   #endif
    void processAlone (int channel, int numSamples);
    void runProcessAlone (int channel, int numSamples);
   #if TIDEWELL_HAS_VECTOR_BUILD
    TIDEWELL_VECTOR_TARGET void processAloneVector (int channel, int numSamples);
   #endif
    // Whether a channel's cells hold still through this block: a steady CV
    // and a lamp already at the point one more step would leave unchanged.
    bool lampSettled (int channel, int numSamples) const noexcept;
    void cellStep (float target, float& fast, float& slow) const noexcept;
};

} // namespace zorlin
