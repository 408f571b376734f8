#include "modules/IrisGate.h"

#include "modules/dsp/InstructionSet.h"

#include "engine/ParamBinding.h"
#include "modules/dsp/BlockScan.h"
#include "modules/dsp/Lanes.h"

#include <cmath>
#include <limits>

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

const PortTable& IrisGate::portTable()
{
    static const PortTable table = PortTable()
        .ins ("in", numChannels, Port::Kind::Audio)
        .ins ("cv", numChannels, Port::Kind::Cv)
        .outs ("out", numChannels, Port::Kind::Audio);
    return table;
}

IrisGate::IrisGate (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    for (int c = 0; c < numChannels; ++c)
    {
        level[(size_t) c] = bind ("level", c + 1);
        mode[(size_t) c] = bind ("mode", c + 1);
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

    // 18 Hz closed to about 11.3 kHz open; the limit keeps the prewarped
    // tangent below its pole at low sample rates. With 256 steps the
    // interpolated cutoff is within 0.01 % (0.2 cents) of the exact curve and
    // v^1.6 within 3e-5.
    const double maxCutoff = 0.45 * newSampleRate;
    for (int k = 0; k <= tableSteps; ++k)
    {
        const double v = (double) k / tableSteps;
        const double cutoff = std::min (maxCutoff, 18.0 * std::exp2 (9.3 * v));
        const double g = std::tan (cutoff * juce::MathConstants<double>::pi / newSampleRate);
        shape[(size_t) k] = { (float) (g / (1.0 + g)), (float) std::pow (v, 1.6) };
    }
    // One guard entry so v = 1 interpolates without a bounds test.
    shape[(size_t) tableSteps + 1] = shape[(size_t) tableSteps];

    for (auto& ch : channels)
        ch = {};
    for (auto& l : levels)
        l.store (0.0f);
}

void IrisGate::cellStep (float target, float& f, float& s) const noexcept
{
    // The lane arithmetic of processTogether for one channel. The release
    // rate is a straight line in the cell's own light, written as one
    // multiply-add: the step from one sample to the next is then two
    // operations long.
    const float fastSlope = fastFall * 1.7f, fastFloor = fastFall * 0.3f;
    const float slowSlope = slowFall * 1.7f, slowFloor = slowFall * 0.3f;
    f += (target - f) * (target > f ? fastRise : f * fastSlope + fastFloor);
    s += (f - s) * (f > s ? slowRise : s * slowSlope + slowFloor);
}

bool IrisGate::lampSettled (int c, int n) const noexcept
{
    const float* cv = inputs[(size_t) (Cv1 + c)].read();
    if (! isConstantBlock (cv, n) || ! std::isfinite (cv[0]))
        return false;

    const float knob = level[(size_t) c]->load (std::memory_order_relaxed) * 0.1f;
    const float target = std::min (std::max (cv[0] * 0.1f + knob, 0.0f), 1.0f);
    float f = channels[(size_t) c].fast, s = channels[(size_t) c].slow;
    cellStep (target, f, s);
    return f == channels[(size_t) c].fast && s == channels[(size_t) c].slow;
}

void IrisGate::process (int numSamples)
{
    int n = numSamples;
    for (int c = 0; c < numChannels; ++c)
        n = juce::jmin (n, (int) outputs[(size_t) (Out1 + c)].buffer.size());

    // A channel whose output reaches no cable is left out as long as its lamp
    // holds still; otherwise, or with more than one channel to run, all four
    // run side by side as ever.
    const auto used = outputsInUse();
    int running = 0, last = 0;
    std::array<bool, numChannels> run {};
    for (int c = 0; c < numChannels && n > 0; ++c)
    {
        run[(size_t) c] = ((used >> (Out1 + c)) & 1u) != 0 || ! lampSettled (c, n);
        if (run[(size_t) c])
        {
            ++running;
            last = c;
        }
    }

    if (n <= 0 || running > 1)
    {
        for (auto& ch : channels)
        {
            if (ch.audioResting)
                ch.z1 = ch.z2 = 0.0f;
            ch.audioResting = ch.outputCleared = false;
        }
        processTogether (numSamples);
        return;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto& ch = channels[(size_t) c];
        if (run[(size_t) c])
            continue;
        ch.audioResting = true;
        if (! ch.outputCleared)
        {
            auto& out = outputs[(size_t) (Out1 + c)].buffer;
            std::fill (out.begin(), out.end(), 0.0f);
            ch.outputCleared = true;
        }
        levels[(size_t) c].exchange (0.65f * ch.fast + 0.35f * ch.slow);
    }

    if (running == 1)
        processAlone (last, n);
}

TIDEWELL_INLINE_BODY void IrisGate::runProcessAlone (int c, int n)
{
    // One channel with the lane arithmetic of the four side by side: the
    // cells, table reads and filter sample by sample, the output saturator
    // four samples at a time.
    using namespace lanes;
    auto& ch = channels[(size_t) c];
    if (ch.audioResting)
        ch.z1 = ch.z2 = 0.0f;
    ch.audioResting = ch.outputCleared = false;

    const float knob = level[(size_t) c]->load (std::memory_order_relaxed) * 0.1f;
    const int m = (int) mode[(size_t) c]->load (std::memory_order_relaxed);
    const bool isGate = m == Gate, isFilter = m == Filter;
    const float* audio = inputs[(size_t) (In1 + c)].read();
    const float* cv = inputs[(size_t) (Cv1 + c)].read();
    float* out = outputs[(size_t) (Out1 + c)].buffer.data();

    float f = ch.fast, s = ch.slow, z1 = ch.z1, z2 = ch.z2, v = 0.0f;
    constexpr int chunk = 64;
    alignas (16) float y[chunk], targets[chunk], xs[chunk];
    const F4 zero = splat (0.0f), one = splat (1.0f);

    for (int start = 0; start < n; start += chunk)
    {
        const int len = std::min (chunk, n - start);
        const int padded = (len + 3) & ~3;

        // The lamp's targets and the sanitised audio, four at a time.
        std::copy (cv + start, cv + start + len, targets);
        std::copy (audio + start, audio + start + len, xs);
        std::fill (targets + len, targets + padded, 0.0f);
        std::fill (xs + len, xs + padded, 0.0f);
        for (int i = 0; i < padded; i += 4)
        {
            store (targets + i, clamp (finiteOrZero (load (targets + i)) * 0.1f + knob, zero, one));
            store (xs + i, finiteOrZero (load (xs + i)));
        }

        // The cells and the filter are two recursions of their own; in one
        // loop the processor runs them side by side.
        for (int i = 0; i < len; ++i)
        {
            cellStep (targets[i], f, s);
            v = 0.65f * f + 0.35f * s;

            const float pos = std::min (std::max (v, 0.0f), 1.0f) * (float) tableSteps;
            const int k = (int) pos;
            const float frac = pos - (float) k;
            const auto& a = shape[(size_t) k];
            const auto& b = shape[(size_t) k + 1];
            const float gg = a.gain + (b.gain - a.gain) * frac;

            // Each integrator moves by twice its step in one multiply-add
            // from its own last value, which keeps the recursion carried
            // from sample to sample two operations long.
            const float x = xs[i];
            const float e1 = x - z1;
            const float y1 = z1 + e1 * gg;
            const float e2 = y1 - z2;
            const float y2 = z2 + e2 * gg;
            if (! isGate)
            {
                const float twice = gg + gg;
                z1 = z1 + e1 * twice;
                z2 = z2 + e2 * twice;
            }
            y[i] = isGate ? x * v * v : (isFilter ? y2 : y2 * (a.vca + (b.vca - a.vca) * frac));
        }
        std::fill (y + len, y + padded, 0.0f);

        for (int i = 0; i < padded; i += 4)
        {
            const F4 shaped = 6.0f * lanes::tanh (load (y + i) * (1.0f / 6.0f));
            if (i + 4 <= len)
                store (out + start + i, shaped);
            else
                for (int j = 0; i + j < len; ++j)
                    out[start + i + j] = shaped[j];
        }
    }

    ch.fast = f;
    ch.slow = s;
    ch.z1 = z1;
    ch.z2 = z2;
    levels[(size_t) c].exchange (v);
}

void IrisGate::processAlone (int c, int n)
{
   #if TIDEWELL_HAS_VECTOR_BUILD
    if (isa::vector())
    {
        processAloneVector (c, n);
        return;
    }
   #endif
    runProcessAlone (c, n);
}

#if TIDEWELL_HAS_VECTOR_BUILD
TIDEWELL_VECTOR_TARGET void IrisGate::processAloneVector (int c, int n)
{
    runProcessAlone (c, n);
}
#endif

TIDEWELL_INLINE_BODY void IrisGate::runProcessTogether (int numSamples)
{
    // The four channels run side by side, one lane each of a four-float
    // vector: every step is a select rather than a branch, and each lane does
    // the same arithmetic whatever its mode.
    using namespace lanes;
    static_assert (numChannels == 4, "one lane per channel");

    F4 knob, isGateF, isFilterF;
    const float* audio[4];
    const float* cv[4];
    float* out[4];

    int n = numSamples;
    for (int c = 0; c < 4; ++c)
    {
        knob[c] = level[(size_t) c]->load (std::memory_order_relaxed) * 0.1f;
        const int m = (int) mode[(size_t) c]->load (std::memory_order_relaxed);
        isGateF[c] = m == Gate ? 1.0f : 0.0f;
        isFilterF[c] = m == Filter ? 1.0f : 0.0f;
        audio[c] = inputs[(size_t) (In1 + c)].read();
        cv[c] = inputs[(size_t) (Cv1 + c)].read();
        out[c] = outputs[(size_t) (Out1 + c)].buffer.data();
        n = juce::jmin (n, (int) outputs[(size_t) (Out1 + c)].buffer.size());
    }

    if (n <= 0)
    {
        for (auto& l : levels)
            l.exchange (0.0f);
        return;
    }

    const I4 isGate = isGateF != 0.0f;
    const I4 isFilter = isFilterF != 0.0f;

    F4 f, s, z1, z2, v = splat (0.0f);
    for (int c = 0; c < 4; ++c)
    {
        f[c] = channels[(size_t) c].fast;
        s[c] = channels[(size_t) c].slow;
        z1[c] = channels[(size_t) c].z1;
        z2[c] = channels[(size_t) c].z2;
    }

    const F4 zero = splat (0.0f), one = splat (1.0f);
    // The release rates as one multiply-add each, as in cellStep.
    const float fastSlope = fastFall * 1.7f, fastFloor = fastFall * 0.3f;
    const float slowSlope = slowFall * 1.7f, slowFloor = slowFall * 0.3f;
    // NaN never equals itself: the first sample always reads the table.
    F4 lastV = splat (std::numeric_limits<float>::quiet_NaN()), gg = zero, vca = zero;

    for (int i = 0; i < n; ++i)
    {
        // A broken source reads as silence and a dark lamp rather than
        // leaving NaN in the cells and integrators for good.
        const F4 x = finiteOrZero (F4 { audio[0][i], audio[1][i], audio[2][i], audio[3][i] });
        const F4 u = finiteOrZero (F4 { cv[0][i], cv[1][i], cv[2][i], cv[3][i] });

        const F4 target = clamp (u * 0.1f + knob, zero, one);

        // A lit cell lets go faster than a dark one: the release slows as
        // the cell darkens (factor 2.0 fully lit down to 0.3 when dark).
        f += (target - f) * select (target > f, splat (fastRise), f * fastSlope + fastFloor);
        s += (f - s) * select (f > s, splat (slowRise), s * slowSlope + slowFloor);
        v = 0.65f * f + 0.35f * s;

        // A settled lamp stops changing altogether (the cells reach a fixed
        // point in float), so the table is only read when an opening moved.
        const I4 moved = v != lastV;
        if (any (moved))
        {
            lastV = v;
            // The cells only move towards a clamped target, so the opening is
            // in [0, 1]; the clamp guards the table index alone.
            const F4 pos = clamp (finiteOrZero (v), zero, one) * (float) tableSteps;
            const I4 k = toInt (pos);
            const F4 frac = pos - toFloat (k);
            F4 ga, gb, va, vb;
            for (int c = 0; c < 4; ++c)
            {
                const auto& a = shape[(size_t) k[c]];
                const auto& b = shape[(size_t) k[c] + 1];
                ga[c] = a.gain; gb[c] = b.gain;
                va[c] = a.vca;  vb[c] = b.vca;
            }
            gg = ga + (gb - ga) * frac;
            vca = va + (vb - va) * frac;
        }

        // The same steps as the lone-channel path, operation for operation,
        // so a channel gives the same samples whichever path runs it.
        const F4 e1 = x - z1;
        const F4 y1 = z1 + e1 * gg;
        const F4 e2 = y1 - z2;
        const F4 y2 = z2 + e2 * gg;
        const F4 twice = gg + gg;
        // A channel in Gate mode leaves its filter untouched.
        z1 = select (isGate, z1, z1 + e1 * twice);
        z2 = select (isGate, z2, z2 + e2 * twice);

        const F4 y = select (isGate, x * v * v, select (isFilter, y2, y2 * vca));
        const F4 shaped = 6.0f * lanes::tanh (y * (1.0f / 6.0f));

        for (int c = 0; c < 4; ++c)
            out[c][i] = shaped[c];
    }

    for (int c = 0; c < 4; ++c)
    {
        auto& ch = channels[(size_t) c];
        ch.fast = f[c];
        ch.slow = s[c];
        ch.z1 = z1[c];
        ch.z2 = z2[c];
        levels[(size_t) c].exchange (v[c]);
    }
}

void IrisGate::processTogether (int n)
{
   #if TIDEWELL_HAS_VECTOR_BUILD
    if (isa::vector())
    {
        processTogetherVector (n);
        return;
    }
   #endif
    runProcessTogether (n);
}

#if TIDEWELL_HAS_VECTOR_BUILD
TIDEWELL_VECTOR_TARGET void IrisGate::processTogetherVector (int n)
{
    runProcessTogether (n);
}
#endif

} // namespace zorlin
