// The eight-float vectors below never cross a call: every function that
// takes or returns one is inlined into the one AVX2 function that uses them
// (and has internal linkage, the vector type being local to this file), so
// GCC's note that such a call would have another ABI on the baseline does
// not apply.
#if defined (__GNUC__) && ! defined (__clang__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "modules/Prism.h"

#include "engine/ParamBinding.h"
#include "modules/dsp/BlockScan.h"
#include "modules/dsp/FastMath.h"
#include "modules/dsp/InstructionSet.h"
#include "modules/dsp/Lanes.h"
#include "modules/dsp/Svf.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace zorlin
{

namespace
{
    // What the lone filter's pass needs of a vector of floats: four lanes
    // everywhere, eight where AVX2 runs, with the same arithmetic per lane.
    template <typename V>
    struct Wide;

    template <>
    struct Wide<lanes::F4>
    {
        static constexpr int width = 4;
        static lanes::F4 splat (float x) noexcept { return lanes::splat (x); }
        static lanes::F4 load (const float* p) noexcept { return lanes::load (p); }
        static void store (float* p, lanes::F4 v) noexcept { lanes::store (p, v); }
        static lanes::F4 select (lanes::I4 m, lanes::F4 a, lanes::F4 b) noexcept { return lanes::select (m, a, b); }
        static lanes::F4 min (lanes::F4 a, lanes::F4 b) noexcept { return lanes::min (a, b); }
        static lanes::F4 max (lanes::F4 a, lanes::F4 b) noexcept { return lanes::max (a, b); }
        static lanes::F4 finiteOrZero (lanes::F4 x) noexcept { return lanes::finiteOrZero (x); }
    };

   #if TIDEWELL_HAS_VECTOR_BUILD
    typedef float F8 __attribute__ ((vector_size (32)));
    typedef std::int32_t I8 __attribute__ ((vector_size (32)));

    // Only ever inlined into the AVX2 pass.
    template <>
    struct Wide<F8>
    {
        static constexpr int width = 8;
        static F8 splat (float x) noexcept { return F8 { x, x, x, x, x, x, x, x }; }
        static F8 load (const float* p) noexcept { F8 v; std::memcpy (&v, p, sizeof (v)); return v; }
        static void store (float* p, F8 v) noexcept { std::memcpy (p, &v, sizeof (v)); }
        static F8 select (I8 m, F8 a, F8 b) noexcept { return (F8) ((m & (I8) a) | (~m & (I8) b)); }
        // The first argument unless the second is strictly smaller (larger),
        // as lanes::min and lanes::max: a NaN passes through alike.
        static F8 min (F8 a, F8 b) noexcept { return select (b < a, b, a); }
        static F8 max (F8 a, F8 b) noexcept { return select (a < b, b, a); }
        static F8 finiteOrZero (F8 x) noexcept
        {
            const I8 exponent = (I8) x & 0x7f800000;
            return select (exponent != 0x7f800000, x, splat (0.0f));
        }
    };
   #endif
} // namespace

#if TIDEWELL_HAS_VECTOR_BUILD
// The eight-lane operations fastmath's exp2 and tanh need.
namespace fastmath
{
template <>
struct Ops<F8>
{
    using Int = I8;
    static I8 toInt (F8 x) noexcept { return __builtin_convertvector (x, I8); }
    static F8 toFloat (I8 i) noexcept { return __builtin_convertvector (i, F8); }
    static F8 pick (I8 condition, F8 ifTrue, F8 ifFalse) noexcept { return Wide<F8>::select (condition, ifTrue, ifFalse); }
    static F8 clamp (F8 x, float lo, float hi) noexcept { return Wide<F8>::min (Wide<F8>::max (x, Wide<F8>::splat (lo)), Wide<F8>::splat (hi)); }
    static F8 fromExponent (I8 e) noexcept { return (F8) (e << 23); }
};
} // namespace fastmath
#endif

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

    // Each running filter in a pass of its own: its coefficients several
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


template <typename V>
TIDEWELL_INLINE_BODY void Prism::runAlone (int index, int n)
{
    // One filter on its own: everything that does not feed back (the coefficients from the
    // CV, the output saturator) runs a vector of samples at a time, and only
    // the two integrators go sample by sample.
    using W = Wide<V>;
    constexpr int width = W::width;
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

    float ic1 = flt.ic1, ic2 = flt.ic2;
    V peak = W::splat (0.0f);
    const V kv = W::splat (k), blendv = W::splat (blend);

    constexpr int chunk = 64;
    // Per sample, the integrators' update as a two-by-two matrix and the
    // input's share: the solved loop of Svf::process written out, so that
    // each new state is two fused multiply-adds from the old ones and the
    // loop carried from sample to sample is as short as it can be. Everything
    // else (the coefficients, the input's share, the outputs from the states,
    // the saturator) runs a vector of samples at a time around it.
    alignas (32) float m11[chunk], m22[chunk], twoA2[chunk], b1[chunk], b2[chunk], x0s[chunk], u[chunk];
    // The integrators before each sample and after the last: entry i + 1
    // holds the state sample i left behind.
    alignas (32) float s1[chunk + 8], s2[chunk + 8];
    // Samples where an overflowing input restarted the filter.
    int restarts[chunk];
    for (int start = 0; start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        const int padded = (m + width - 1) & ~(width - 1);
        std::copy (cv + start, cv + start + m, u);
        std::fill (u + m, u + padded, 0.0f);
        std::copy (in + start, in + start + m, x0s);
        std::fill (x0s + m, x0s + padded, 0.0f);

        for (int i = 0; i < padded; i += width)
        {
            const V fc = W::splat (knobFreq) * fastmath::exp2 (W::finiteOrZero (W::load (u + i)) * (1.0f / 1.2f));
            const V freq = W::select (fc < 20.0f, W::splat (20.0f), W::min (W::splat (nyq), fc));
            const auto g = fastmath::tanTerms (piOverSr * freq);
            const auto c = dsp::Svf<V>::coefficients (g.num, g.den, kv);
            const V x0 = W::finiteOrZero (W::load (x0s + i)) * 0.2f;
            const V a2 = 2.0f * c.a2, a3 = 2.0f * c.a3;
            W::store (m11 + i, 2.0f * c.a1 - 1.0f);
            W::store (m22 + i, 1.0f - a3);
            W::store (twoA2 + i, a2);
            W::store (b1 + i, a2 * x0);
            W::store (b2 + i, a3 * x0);
            W::store (x0s + i, x0);
        }

        // ic1' = 2 band - ic1 and ic2' = 2 low - ic2, expanded.
        int numRestarts = 0;
        s1[0] = ic1;
        s2[0] = ic2;
        for (int i = 0; i < m; ++i)
        {
            const float next1 = m11[i] * ic1 + (b1[i] - twoA2[i] * ic2);
            const float next2 = twoA2[i] * ic1 + (m22[i] * ic2 + b2[i]);
            ic1 = next1;
            ic2 = next2;

            // A finite but enormous input can still overflow the integrators;
            // start the filter afresh rather than let inf/NaN ring for ever.
            const float sum = ic1 + ic2;
            if ((sum - sum) != 0.0f)
            {
                ic1 = ic2 = 0.0f;
                restarts[numRestarts++] = i;
            }
            s1[i + 1] = ic1;
            s2[i + 1] = ic2;
        }
        std::fill (s1 + m + 1, s1 + padded + 1, 0.0f);
        std::fill (s2 + m + 1, s2 + padded + 1, 0.0f);

        for (int i = 0; i < padded; i += width)
        {
            // Each output is the mean of the states on either side of its
            // sample.
            const typename dsp::Svf<V>::Outputs o { 0.5f * (W::load (s1 + i) + W::load (s1 + i + 1)),
                                                    0.5f * (W::load (s2 + i) + W::load (s2 + i + 1)) };
            const V x0 = W::load (x0s + i);
            const V high = dsp::Svf<V>::high (x0, kv, o);
            V yv = upperHalf ? o.band + (high - o.band) * blendv : o.low + (o.band - o.low) * blendv;
            for (int r = 0; r < numRestarts; ++r)
            {
                // A restarted sample puts out what a filter at rest does.
                const int j = restarts[r] - i;
                if (j >= 0 && j < width)
                    yv[j] = upperHalf ? x0[j] * blend : 0.0f;
            }
            for (int j = m - i; j < width; ++j)
                yv[j] = 0.0f;

            const V sv = fastmath::tanh (yv * drive);
            const V o5 = 5.0f * sv;
            if (i + width <= m)
                W::store (out + start + i, o5);
            else
                for (int j = 0; i + j < m; ++j)
                    out[start + i + j] = o5[j];
            peak = W::max (peak, W::select (sv < 0.0f, -sv, sv));
        }
    }

    flt.ic1 = ic1;
    flt.ic2 = ic2;
    float top = 0.0f;
    for (int j = 0; j < width; ++j)
        top = std::max (top, peak[j]);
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
    runAlone<lanes::F4> (index, n);
}

#if TIDEWELL_HAS_VECTOR_BUILD
// Flattened, so the eight-lane helpers are all built into this one AVX2
// function and none is left as a call of its own.
TIDEWELL_VECTOR_TARGET __attribute__ ((flatten)) void Prism::processAloneVector (int index, int n)
{
    runAlone<F8> (index, n);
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
