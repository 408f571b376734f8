#include "modules/Prism.h"

#include "engine/ParamBinding.h"
#include "modules/dsp/BlockScan.h"
#include "modules/dsp/FastMath.h"
#include "modules/dsp/InstructionSet.h"
#include "modules/dsp/Lanes.h"
#include "modules/dsp/Svf.h"

#include <cmath>
#include <limits>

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

const PortTable& Prism::portTable()
{
    static const PortTable table = PortTable()
        .ins ("in", numFilters, Port::Kind::Audio)
        .ins ("cv", numFilters, Port::Kind::Cv)
        .outs ("out", numFilters, Port::Kind::Audio);
    return table;
}

Prism::Prism (juce::AudioProcessorValueTreeState& state, const juce::String& key) : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    for (int n = 0; n < numFilters; ++n)
    {
        auto& f = filters[(size_t) n];
        f.freq = bind ("freq", n + 1);
        f.q = bind ("q", n + 1);
        f.lev = bind ("lev", n + 1);
        f.morph = bind ("morph", n + 1);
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
    // The three filters run side by side in three lanes of a four-float
    // vector when their outputs take the same number of samples (always, in
    // the rack); otherwise one at a time.
    const int n = clampSamples (numSamples, outputs[Out1].buffer);
    bool sameLength = n > 0;
    for (int f = 1; f < numFilters; ++f)
        sameLength = sameLength && clampSamples (numSamples, outputs[(size_t) (Out1 + f)].buffer) == n;

    if (! sameLength)
    {
        for (int f = 0; f < numFilters; ++f)
            processFilter (f, numSamples);
        return;
    }

    // A filter must run when a cable takes its output, or when its lamp could
    // show anything but dark: input or integrators not at zero. One at rest
    // with a silent input gives exactly zero whatever its knobs and CV say,
    // so leaving it out changes nothing anyone hears or sees.
    const auto used = outputsInUse();
    std::array<bool, numFilters> run {};
    for (int f = 0; f < numFilters; ++f)
    {
        const auto& flt = filters[(size_t) f];
        run[(size_t) f] = ((used >> (Out1 + f)) & 1u) != 0 || flt.ic1 != 0.0f || flt.ic2 != 0.0f
                          || ! isSilentBlock (inputs[(size_t) (In1 + f)].read(), n);
    }

    // Each running filter in a pass of its own: its coefficients four
    // samples at a time and only its two integrators sample by sample, which
    // three filters in the lanes of one vector could not share (one moving
    // CV made all three work out their coefficients every sample).
    for (int f = 0; f < numFilters; ++f)
    {
        if (run[(size_t) f])
        {
            processAlone (f, n);
            outputCleared[(size_t) f] = false;
            continue;
        }
        levels[(size_t) f].exchange (0.0f);
        if (! outputCleared[(size_t) f])
        {
            auto& out = outputs[(size_t) (Out1 + f)].buffer;
            std::fill (out.begin(), out.end(), 0.0f);
            outputCleared[(size_t) f] = true;
        }
    }
}


TIDEWELL_INLINE_BODY void Prism::runAlone (int index, int n)
{
    // One filter on its own: everything that does not feed back (the coefficients from the
    // CV, the output saturator) runs four samples at a time, and only the
    // two integrators go sample by sample.
    using namespace lanes;
    auto& flt = filters[(size_t) index];

    const float sr = (float) sampleRate;
    const float nyq = 0.45f * sr;
    const float piOverSr = juce::MathConstants<float>::pi / sr;
    const float knobFreq = flt.freq->load();
    const float k = 1.0f / (0.5f * std::exp2 (0.4f * flt.q->load()));
    const float drive = flt.lev->load() * 0.1f * 1.4f;
    const float morph = flt.morph->load();
    const bool upperHalf = morph >= 5.0f;
    const float blend = upperHalf ? (morph - 5.0f) * 0.2f : morph * 0.2f;

    const float* in = inputs[(size_t) (In1 + index)].read();
    const float* cv = inputs[(size_t) (Cv1 + index)].read();
    float* out = outputs[(size_t) (Out1 + index)].buffer.data();

    dsp::Svf<float> svf { flt.ic1, flt.ic2 };
    F4 peak = splat (0.0f);

    constexpr int chunk = 64;
    // Per sample, the integrators' update as a two-by-two matrix and the
    // input's share: the solved loop of Svf::process written out, so that
    // each new state is two fused multiply-adds from the old ones and the
    // loop carried from sample to sample is as short as it can be.
    alignas (16) float m11[chunk], m22[chunk], twoA2[chunk], twoA3[chunk], y[chunk], u[chunk];
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        const int padded = (m + 3) & ~3;
        std::copy (cv + start, cv + start + m, u);
        std::fill (u + m, u + padded, 0.0f);

        for (int i = 0; i < padded; i += 4)
        {
            const F4 fc = splat (knobFreq) * exp2 (finiteOrZero (load (u + i)) * (1.0f / 1.2f));
            const F4 freq = select (fc < 20.0f, splat (20.0f), min (splat (nyq), fc));
            const auto g = fastmath::tanTerms (piOverSr * freq);
            const auto c = dsp::Svf<F4>::coefficients (g.num, g.den, splat (k));
            store (m11 + i, 2.0f * c.a1 - 1.0f);
            store (m22 + i, 1.0f - 2.0f * c.a3);
            store (twoA2 + i, 2.0f * c.a2);
            store (twoA3 + i, 2.0f * c.a3);
        }

        float ic1 = svf.ic1, ic2 = svf.ic2;
        for (int i = 0; i < m; ++i)
        {
            const float xi = in[start + i];
            const float x0 = (std::isfinite (xi) ? xi : 0.0f) * 0.2f;

            // ic1' = 2 band - ic1 and ic2' = 2 low - ic2, expanded.
            const float next1 = m11[i] * ic1 + (twoA2[i] * x0 - twoA2[i] * ic2);
            const float next2 = twoA2[i] * ic1 + (m22[i] * ic2 + twoA3[i] * x0);
            dsp::Svf<float>::Outputs o { 0.5f * (ic1 + next1), 0.5f * (ic2 + next2) };
            ic1 = next1;
            ic2 = next2;

            // A finite but enormous input can still overflow the integrators;
            // start the filter afresh rather than let inf/NaN ring for ever.
            const float sum = ic1 + ic2;
            if ((sum - sum) != 0.0f)
            {
                ic1 = ic2 = 0.0f;
                o = { 0.0f, 0.0f };
            }

            const float high = dsp::Svf<float>::high (x0, k, o);
            y[i] = upperHalf ? o.band + (high - o.band) * blend : o.low + (o.band - o.low) * blend;
        }
        svf = { ic1, ic2 };
        std::fill (y + m, y + padded, 0.0f);

        for (int i = 0; i < padded; i += 4)
        {
            const F4 sv = lanes::tanh (load (y + i) * drive);
            const F4 o = 5.0f * sv;
            if (i + 4 <= m)
                store (out + start + i, o);
            else
                for (int j = 0; i + j < m; ++j)
                    out[start + i + j] = o[j];
            peak = max (peak, select (sv < 0.0f, -sv, sv));
        }
    }

    flt.ic1 = svf.ic1;
    flt.ic2 = svf.ic2;
    const float top = std::max (std::max (peak[0], peak[1]), std::max (peak[2], peak[3]));
    levels[(size_t) index].exchange (std::min (1.0f, 1.6f * top));
}

void Prism::processAlone (int index, int n)
{
   #if TIDEWELL_HAS_VECTOR_BUILD
    if (isa::vector())
    {
        processAloneVector (index, n);
        return;
    }
   #endif
    runAlone (index, n);
}

#if TIDEWELL_HAS_VECTOR_BUILD
TIDEWELL_VECTOR_TARGET void Prism::processAloneVector (int index, int n)
{
    runAlone (index, n);
}
#endif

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

    const float* in = inputs[(size_t) (In1 + index)].read();
    const float* cv = inputs[(size_t) (Cv1 + index)].read();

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

    dsp::Svf<float> svf { f.ic1, f.ic2 };
    float peak = 0.0f;

    // The coefficients depend on the CV alone within a block, so they are
    // worked out again only when its sample changes: an unpatched or held CV
    // costs one evaluation per block. The first sample always computes (NaN
    // never equals itself).
    float lastU = std::numeric_limits<float>::quiet_NaN();
    dsp::Svf<float>::Coefficients coeffs;

    for (int i = 0; i < n; ++i)
    {
        float x = in[i];
        float u = cv[i];
        if (! std::isfinite (x)) x = 0.0f;
        if (! std::isfinite (u)) u = 0.0f;

        if (u != lastU)
        {
            lastU = u;
            // Polynomial exp2 and tan (relative errors below 3e-7 and 6e-7,
            // a thousandth of a cent of cutoff).
            const float fc = knobFreq * fastmath::exp2 (u * (1.0f / 1.2f));
            const float freq = fc < 20.0f ? 20.0f : std::min (nyq, fc);
            coeffs = dsp::Svf<float>::coefficients (fastmath::tan (piOverSr * freq), k);
        }

        const float x0 = x * 0.2f;
        auto o = svf.process (coeffs, x0);

        // A finite but enormous input can still overflow the integrators;
        // start the filter afresh rather than let inf/NaN ring for ever.
        if (! std::isfinite (svf.ic1 + svf.ic2))
        {
            svf = {};
            o = { 0.0f, 0.0f };
        }

        const float high = dsp::Svf<float>::high (x0, k, o);
        const float y = upperHalf ? o.band + (high - o.band) * blend
                                  : o.low + (o.band - o.low) * blend;

        const float s = fastmath::tanh (y * drive);
        out[(size_t) i] = 5.0f * s;
        peak = std::max (peak, std::abs (s));
    }

    f.ic1 = svf.ic1;
    f.ic2 = svf.ic2;
    levels[(size_t) index].exchange (std::min (1.0f, 1.6f * peak));
}

} // namespace zorlin
