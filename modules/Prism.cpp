#include "modules/Prism.h"

#include <cmath>

namespace zorlin
{

const ParamTable& Prism::parameterTable()
{
    static const ParamTable table {
        ParamSpec::floating ("freq", "Freq", 30.0f, 12000.0f, 800.0f, 800.0f),
        ParamSpec::floating ("q", "Q", 0.0f, 10.0f, 3.0f),
        ParamSpec::floating ("lev", "Level", 0.0f, 10.0f, 7.0f),
        ParamSpec::floating ("morph", "Morph", 0.0f, 10.0f, 0.0f),
    };
    return table;
}

Prism::Prism (juce::AudioProcessorValueTreeState& state, const juce::String& key) : Module (key)
{
    for (int n = 1; n <= numFilters; ++n)
        addInput ("in" + juce::String (n), Port::Kind::Audio);
    for (int n = 1; n <= numFilters; ++n)
        addInput ("cv" + juce::String (n), Port::Kind::Cv);
    for (int n = 1; n <= numFilters; ++n)
        addOutput ("out" + juce::String (n), Port::Kind::Audio);

    for (int n = 0; n < numFilters; ++n)
    {
        const auto prefix = key + juce::String (n + 1) + ".";
        auto& f = filters[(size_t) n];
        f.freq = rawParam (state, prefix + "freq");
        f.q = rawParam (state, prefix + "q");
        f.lev = rawParam (state, prefix + "lev");
        f.morph = rawParam (state, prefix + "morph");
        levels[(size_t) n].store (0.0f);
    }
}

void Prism::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);

    for (int n = 0; n < numFilters; ++n)
    {
        filters[(size_t) n].ic1 = filters[(size_t) n].ic2 = 0.0f;
        levels[(size_t) n].store (0.0f);
    }
}

void Prism::process (int numSamples)
{
    for (int n = 0; n < numFilters; ++n)
        processFilter (n, numSamples);
}

void Prism::processFilter (int index, int numSamples)
{
    auto& f = filters[(size_t) index];
    auto& out = outputs[(size_t) (Out1 + index)].buffer;
    const int n = clampSamples (numSamples, out);

    if (n <= 0)
    {
        levels[(size_t) index].exchange (0.0f);
        return;
    }

    const float* in = inputs[(size_t) (In1 + index)].buffer.data();
    const float* cv = inputs[(size_t) (Cv1 + index)].buffer.data();

    const float knobFreq = f.freq->load();
    const float k = 1.0f / (0.5f * std::exp2 (0.4f * f.q->load()));
    const float drive = f.lev->load() * 0.1f * 1.4f;
    const float morph = f.morph->load();
    const float sr = (float) sampleRate;
    const float nyq = 0.45f * sr;
    const float piOverSr = juce::MathConstants<float>::pi / sr;

    // Below the middle of its travel the morph knob blends low-pass into
    // band-pass, above it band-pass into high-pass.
    const bool upperHalf = morph >= 5.0f;
    const float blend = upperHalf ? (morph - 5.0f) * 0.2f : morph * 0.2f;

    float ic1 = f.ic1, ic2 = f.ic2;
    float peak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        float x = in[i];
        float u = cv[i];
        if (! std::isfinite (x)) x = 0.0f;
        if (! std::isfinite (u)) u = 0.0f;

        const float fc = knobFreq * std::exp2 (u * (1.0f / 1.2f));
        const float freq = fc < 20.0f ? 20.0f : std::min (nyq, fc);
        const float g = std::tan (piOverSr * freq);

        const float a1 = 1.0f / (1.0f + g * (g + k));
        const float a2 = g * a1;
        const float a3 = g * a2;

        const float x0 = x * 0.2f;
        const float t = x0 - ic2;
        float band = a1 * ic1 + a2 * t;
        float low = ic2 + a2 * ic1 + a3 * t;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;

        // A finite but enormous input can still overflow the integrators;
        // start the filter afresh rather than let inf/NaN ring for ever.
        if (! std::isfinite (ic1 + ic2))
        {
            ic1 = ic2 = band = low = 0.0f;
        }

        const float high = x0 - k * band - low;
        const float y = upperHalf ? band + (high - band) * blend
                                  : low + (band - low) * blend;

        const float s = std::tanh (y * drive);
        out[(size_t) i] = 5.0f * s;
        peak = std::max (peak, std::abs (s));
    }

    f.ic1 = ic1;
    f.ic2 = ic2;
    levels[(size_t) index].exchange (std::min (1.0f, 1.6f * peak));
}

} // namespace zorlin
