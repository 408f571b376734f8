#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"
#include "modules/dsp/HalfBandDecimator.h"

#include <array>
#include <atomic>

namespace zorlin
{

// Phase-distortion oscillator: an inverted cosine read through a phase that
// is bent at a movable knee, optionally bit-crushed, rendered at twice the
// rate so the sharp knee and the crush steps fold back less. A sine
// modulation oscillator can move pitch, knee or crush.
class WarpCore : public Module
{
public:
    enum In { Pitch, Twist };
    enum Out { Final, ModOsc };

    enum Destination { DestOff, DestPitch, DestTwist, DestCrush };

    WarpCore (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    ~WarpCore() override = default;

    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;

    // Position of the modulation oscillator for the panel lamp, 0..1, stored
    // once per block.
    std::atomic<float> modLevel { 0.0f };

private:
    // Rows of parameterTable(), in its order.
    enum Param { Coarse, Fine, Transpose, TwistKnob, Crush, ModFreq, ModDest, ModIndex, numParams };
    std::array<std::atomic<float>*, numParams> params {};

    float phase = 0.0f;
    float modPhase = 0.0f;
    dsp::HalfBandDecimator decimator;
};

} // namespace zorlin
