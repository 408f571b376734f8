#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"

#include <array>
#include <atomic>

namespace zorlin
{

// Frequency shifter: two allpass chains 90 degrees apart (an IIR Hilbert
// pair) are multiplied by a quadrature oscillator; their difference moves
// every partial down by the shift, their sum moves it up. Shifting by a fixed
// number of hertz breaks harmonic ratios, which is the point: bells, metal,
// drifting inharmonics.
class Doppler : public Module
{
public:
    enum In { Input, ShiftCv };
    enum Out { Up, Down, Ring };

    Doppler (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    ~Doppler() override = default;
    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;

    // Shifted level for the panel lamp, 0..1, written after every block.
    std::atomic<float> meter { 0.0f };

private:
    // Second-order allpass in z^-2: y = c (x + y[n-2]) - x[n-2].
    struct Section
    {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

        float process (float x, float c) noexcept
        {
            const float y = c * (x + y2) - x2;
            x2 = x1; x1 = x;
            y2 = y1; y1 = y;
            return y;
        }
    };

    std::array<Section, 8> sections {};
    float delayedInput = 0.0f;
    float phase = 0.0f;

    std::atomic<float>* pShift;
    std::atomic<float>* pMix;
};

} // namespace zorlin
