#include "modules/Doppler.h"

#include "engine/ParamBinding.h"

#include <cmath>

namespace zorlin
{

namespace
{
    constexpr float twoPi = 6.28318530717958647692f;

    // Pole placements of the two chains. Chain B's output leads chain A's by
    // 90 degrees within about 1.7 degrees over 20 Hz .. 20 kHz, which leaves
    // the unwanted sideband more than 30 dB down.
    constexpr std::array<float, 4> chainA { 0.47940087f, 0.8762185f, 0.976603f, 0.9974992f };
    constexpr std::array<float, 4> chainB { 0.1617585f, 0.73302895f, 0.9453497f, 0.99059916f };
} // namespace

const ParamTable& Doppler::parameterTable()
{
    static const ParamTable table {
        ParamSpec::floating ("shift", "Shift", 0.1f, 5000.0f, 50.0f, 100.0f),
        ParamSpec::floating ("mix",   "Mix",   0.0f, 10.0f, 10.0f),
    };
    return table;
}

const PortTable& Doppler::portTable()
{
    static const PortTable table = PortTable()
        .in ("in", Port::Kind::Audio)
        .in ("cv", Port::Kind::Cv)
        .out ("up", Port::Kind::Audio)
        .out ("down", Port::Kind::Audio)
        .out ("ring", Port::Kind::Audio);
    return table;
}

Doppler::Doppler (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    pShift = bind ("shift");
    pMix = bind ("mix");
}

void Doppler::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);
    sections.fill (Section {});
    delayedInput = 0.0f;
    phase = 0.0f;
}

void Doppler::process (int numSamples)
{
    // Audio thread.
    const float knob = pShift->load();
    const float m = 0.1f * pMix->load();
    const float perSample = 1.0f / (float) sampleRate;

    const int n = clampSamples (numSamples, outputs[Up].buffer);
    if (n <= 0)
    {
        meter.exchange (0.0f);
        return;
    }

    const float* in = inputs[Input].read();
    const float* cv = inputs[ShiftCv].read();
    float* up = outputs[Up].buffer.data();
    float* down = outputs[Down].buffer.data();
    float* ring = outputs[Ring].buffer.data();
    float peak = 0.0f;

    for (int j = 0; j < n; ++j)
    {
        // A broken cable's non-finite sample is read as silence: the chains
        // recirculate and would stay silenced until the next prepare, and on
        // the dry path infinity times a fully wet mix's 0 is not a number.
        const float dry = std::isfinite (in[j]) ? in[j] : 0.0f;
        const float x = dry * 0.2f;

        float a = delayedInput;
        delayedInput = x;
        float b = x;
        for (size_t k = 0; k < 4; ++k)
        {
            a = sections[k].process (a, chainA[k]);
            b = sections[k + 4].process (b, chainB[k]);
        }

        // 1.2 V per doubling of the shift. A control voltage that is not a
        // number counts as 0 V; infinities end at the limits.
        const float v = std::isnan (cv[j]) ? 0.0f : cv[j];
        const float shift = juce::jlimit (0.0f, 5000.0f, std::exp2 (v / 1.2f) * knob);

        phase += shift * perSample;
        if (phase > 1.0f)
            phase -= 1.0f;
        const float s = std::sin (twoPi * phase);
        const float c = std::cos (twoPi * phase);

        const float lower = a * c - b * s;
        const float raise = a * c + b * s;

        up[j] = dry * (1.0f - m) + 5.0f * m * lower;
        down[j] = dry * (1.0f - m) + 5.0f * m * raise;
        ring[j] = 5.0f * x * s;

        peak = std::max (peak, std::abs (lower));
    }

    meter.exchange (std::min (1.4f * peak, 1.0f));
}

} // namespace zorlin
