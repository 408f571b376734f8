#include "modules/IrisGate.h"

#include <cmath>

namespace zorlin
{

const ParamTable& IrisGate::parameterTable()
{
    static const ParamTable table {
        ParamSpec::floating ("level", "Level", 0.0f, 10.0f, 0.0f),
        ParamSpec::choice ("mode", "Mode", { "Gate", "Combo", "Filter" }, Combo),
    };
    return table;
}

IrisGate::IrisGate (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key)
{
    for (int n = 1; n <= numChannels; ++n)
        addInput ("in" + juce::String (n), Port::Kind::Audio);
    for (int n = 1; n <= numChannels; ++n)
        addInput ("cv" + juce::String (n), Port::Kind::Cv);
    for (int n = 1; n <= numChannels; ++n)
        addOutput ("out" + juce::String (n), Port::Kind::Audio);

    for (int c = 0; c < numChannels; ++c)
    {
        const auto prefix = key + juce::String (c + 1);
        level[(size_t) c] = rawParam (state, prefix + ".level");
        mode[(size_t) c] = rawParam (state, prefix + ".mode");
        levels[(size_t) c].store (0.0f);
    }
}

void IrisGate::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);

    auto coefficient = [newSampleRate] (double seconds)
    {
        return (float) (1.0 - std::exp (-1.0 / (seconds * newSampleRate)));
    };

    // The lamp lights in a millisecond or two; the cell's memory of light is
    // what lingers, in two stages with their own speeds.
    fastRise = coefficient (0.0015);
    fastFall = coefficient (0.045);
    slowRise = coefficient (0.005);
    slowFall = coefficient (0.18);

    for (auto& ch : channels)
        ch = {};
    for (auto& l : levels)
        l.store (0.0f);
}

void IrisGate::process (int numSamples)
{
    const float rate = (float) sampleRate;
    const float maxCutoff = 0.45f * rate;
    const float piOverRate = juce::MathConstants<float>::pi / rate;

    for (int c = 0; c < numChannels; ++c)
    {
        const float knob = level[(size_t) c]->load (std::memory_order_relaxed) * 0.1f;
        const int m = (int) mode[(size_t) c]->load (std::memory_order_relaxed);

        auto& out = outputs[(size_t) (Out1 + c)].buffer;
        const int n = juce::jmin (numSamples, (int) out.size());
        if (n <= 0)
        {
            levels[(size_t) c].exchange (0.0f);
            continue;
        }

        const float* audio = inputs[(size_t) (In1 + c)].buffer.data();
        const float* cv = inputs[(size_t) (Cv1 + c)].buffer.data();

        auto& ch = channels[(size_t) c];
        float f = ch.fast, s = ch.slow, z1 = ch.z1, z2 = ch.z2;
        float v = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            // A broken source reads as silence and a dark lamp rather than
            // leaving NaN in the cells and integrators for good.
            const float x = std::isfinite (audio[i]) ? audio[i] : 0.0f;
            const float u = std::isfinite (cv[i]) ? cv[i] : 0.0f;

            const float target = juce::jlimit (0.0f, 1.0f, u * 0.1f + knob);

            // A lit cell lets go faster than a dark one: the release slows as
            // the cell darkens (factor 2.0 fully lit down to 0.3 when dark).
            if (target > f)
                f += (target - f) * fastRise;
            else
                f += (target - f) * fastFall * (1.7f * f + 0.3f);

            if (f > s)
                s += (f - s) * slowRise;
            else
                s += (f - s) * slowFall * (1.7f * s + 0.3f);

            v = 0.65f * f + 0.35f * s;

            float y;
            if (m == Gate)
            {
                y = x * v * v;
            }
            else
            {
                // 18 Hz closed to about 11.3 kHz open; the limit keeps the
                // prewarped tangent below its pole at low sample rates.
                const float cutoff = juce::jmin (maxCutoff, 18.0f * std::exp2 (9.3f * v));
                const float g = std::tan (cutoff * piOverRate);
                const float gg = g / (1.0f + g);

                const float d1 = (x - z1) * gg;
                const float y1 = z1 + d1;
                z1 = y1 + d1;
                const float d2 = (y1 - z2) * gg;
                const float y2 = z2 + d2;
                z2 = y2 + d2;

                y = m == Filter ? y2 : y2 * std::pow (v, 1.6f);
            }

            out[(size_t) i] = 6.0f * std::tanh (y / 6.0f);
        }

        ch.fast = f;
        ch.slow = s;
        ch.z1 = z1;
        ch.z2 = z2;
        levels[(size_t) c].exchange (v);
    }
}

} // namespace zorlin
