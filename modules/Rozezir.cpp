#include "modules/Rozezir.h"

#include "engine/ParamBinding.h"
#include "modules/dsp/FastMath.h"
#include "modules/dsp/InstructionSet.h"
#include "modules/dsp/Lanes.h"

#include <cmath>

namespace zorlin
{

const ParamTable& Rozezir::parameterTable()
{
    static const ParamTable table {
        ParamSpec::floating ("cutoff", "Cutoff", 20.0f, 18000.0f, 1600.0f, 900.0f),
        ParamSpec::floating ("resonance", "Resonance", 0.0f, 10.0f, 2.0f),
        ParamSpec::floating ("drive", "Drive", 0.0f, 10.0f, 1.0f),
        ParamSpec::floating ("cv", "Cutoff CV", -1.0f, 1.0f, 0.3f),
        ParamSpec::floating ("level", "Level", 0.0f, 10.0f, 8.0f),
        ParamSpec::choice ("mode", "Mode", { "LP", "BP", "HP", "Notch" }, 0),
    };
    return table;
}

const PortTable& Rozezir::portTable()
{
    static const PortTable table = PortTable()
        .in ("inA", Port::Kind::Audio)
        .in ("inB", Port::Kind::Audio)
        .in ("cutoffA", Port::Kind::Cv)
        .in ("cutoffB", Port::Kind::Cv)
        .in ("resonanceA", Port::Kind::Cv)
        .in ("resonanceB", Port::Kind::Cv)
        .in ("driveA", Port::Kind::Cv)
        .in ("driveB", Port::Kind::Cv)
        .out ("outA", Port::Kind::Audio)
        .out ("outB", Port::Kind::Audio);
    return table;
}

Rozezir::Rozezir (juce::AudioProcessorValueTreeState& state, const juce::String& key) : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    for (int n = 0; n < 2; ++n)
    {
        auto& f = filters[(size_t) n];
        f.cutoff = bind ("cutoff", n + 1);
        f.resonance = bind ("resonance", n + 1);
        f.drive = bind ("drive", n + 1);
        f.modeParam = bind ("mode", n + 1);
        f.cv = bind ("cv", n + 1);
        f.level = bind ("level", n + 1);

        // Ready for 48 kHz before any prepare, with a slow glide until then.
        f.reset (48000.0);
        f.kappa = 0.001f;
    }
}

void Rozezir::Filter::reset (double sampleRateForFilter)
{
    fs2 = 2.0 * sampleRateForFilter;
    // 8 ms glide of the ladder coefficients, counted at the doubled rate.
    kappa = 1.0f - std::exp ((float) (-1.0 / (0.008 * fs2)));
    ladder = {};
    ladder.g = ladder.gTarget = 0.1f;
    decimator.reset();
    lastCutoff = lastResonance = lastDrive = -1.0f;
    prevInput = 0.0f;
}

void Rozezir::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);
    for (auto& f : filters)
        f.reset (newSampleRate);
}

void Rozezir::process (int numSamples)
{
    // A filter whose output reaches no cable is left out: nothing of it is
    // shown on the panel, and nothing else in the module reads it.
    const auto used = outputsInUse();
    const bool runA = (used & (1u << OutA)) != 0, runB = (used & (1u << OutB)) != 0;
    for (int f = 0; f < 2; ++f)
    {
        auto& flt = filters[(size_t) f];
        // The mode is read every block whether the filter runs or not.
        flt.mode = juce::jlimit (0, 3, (int) flt.modeParam->load());
        if (f == 0 ? runA : runB)
        {
            if (flt.resting)
                flt.reset (sampleRate);
            flt.resting = flt.outputCleared = false;
            continue;
        }
        flt.resting = true;
        if (! flt.outputCleared)
        {
            auto& out = outputs[(size_t) (OutA + f)].buffer;
            std::fill (out.begin(), out.end(), 0.0f);
            flt.outputCleared = true;
        }
    }

    // Each running filter in its own pass: the block of one filter keeps its
    // states in registers, which two filters side by side in one loop could
    // not, and a filter then plays the same samples whether or not its
    // neighbour runs.
    for (int f = 0; f < 2; ++f)
    {
        if (! (f == 0 ? runA : runB))
            continue;
        const int n = clampSamples (numSamples, outputs[(size_t) (OutA + f)].buffer);
        if (n >= 1)
            processAlone (f, n);
    }
}

TIDEWELL_INLINE_BODY void Rozezir::runAlone (int index, int n)
{
    // One filter, a block at a time: everything that does not feed back
    // (control voltages, cutoff, the ladder's coefficients, the input and
    // output saturators) four samples at a time, only the ladder's states
    // and the decimator sample by sample. The saturators are the polynomial
    // tanh (absolute error below 2e-7), the cutoff's exp2 and tangent the
    // polynomial ones (relative error below 6e-7).
    using namespace lanes;
    auto& flt = filters[(size_t) index];
    flt.mode = juce::jlimit (0, 3, (int) flt.modeParam->load());

    const float knobCutoff = flt.cutoff->load();
    const float knobResonance = flt.resonance->load();
    const float knobDrive = flt.drive->load();
    const float depth = flt.cv->load();
    const float outGain = flt.level->load() * 0.1f;
    float wu = 0.0f, w1 = 0.0f, w2 = 0.0f, w3 = 0.0f, w4 = 0.0f;
    switch (flt.mode)
    {
        case BandPass: w1 = 2.0f; w2 = -2.0f; break;
        case HighPass: wu = 1.0f; w1 = -4.0f; w2 = 6.0f; w3 = -4.0f; w4 = 1.0f; break;
        case Notch:    wu = 1.0f; w1 = -2.0f; w2 = 2.0f; break;
        case LowPass:
        default:       w4 = 1.0f; break;
    }
    auto respond = [=] (float u, float y1, float y2, float y3, float y4) { return wu * u + w1 * y1 + w2 * y2 + w3 * y3 + w4 * y4; };

    const float* in = inputs[(size_t) (InA + index)].read();
    const float* cutoffCv = inputs[(size_t) (CutoffA + index)].read();
    const float* resonanceCv = inputs[(size_t) (ResonanceA + index)].read();
    const float* driveCv = inputs[(size_t) (DriveA + index)].read();
    float* out = outputs[(size_t) (OutA + index)].buffer.data();

    const float fmax = 0.42f * (float) sampleRate;
    const float piOverFs2 = (float) (juce::MathConstants<double>::pi / flt.fs2);
    const float kappa = flt.kappa;
    const F4 lo = splat (-100.0f), hi = splat (100.0f);

    constexpr int chunk = 64;
    alignas (16) float gTarget[chunk], kTarget[chunk], resonance[chunk], drive[chunk], x[chunk + 4], drivenMid[chunk], drivenCur[chunk], y[chunk];
    alignas (16) float cc[chunk], rc[chunk], dc[chunk];
    // The ladder's per-step coefficients, with room for the step after the
    // last.
    alignas (16) float gs[2 * chunk + 8], ks[2 * chunk + 8], c2[2 * chunk + 8], c3[2 * chunk + 8], c4[2 * chunk + 8];
    alignas (16) float hs[2 * chunk + 8], us[2 * chunk + 8], uk[2 * chunk + 8], ak[2 * chunk + 8], os[2 * chunk];
    alignas (16) float drivenAll[2 * chunk + 8] {};
    float lastCutoff = flt.lastCutoff;

    for (int start = 0; start < n; start += chunk)
    {
        const int len = std::min (chunk, n - start);
        const int padded = (len + 3) & ~3;
        auto take = [&] (float* to, const float* from)
        {
            std::copy (from + start, from + start + len, to);
            std::fill (to + len, to + padded, 0.0f);
        };
        take (cc, cutoffCv);
        take (rc, resonanceCv);
        take (dc, driveCv);
        take (x + 1, in);
        x[0] = flt.prevInput;

        for (int i = 0; i < padded; i += 4)
        {
            const F4 cvCutoff = clamp (finiteOrZero (load (cc + i)), lo, hi);
            const F4 cvResonance = clamp (finiteOrZero (load (rc + i)), lo, hi);
            const F4 cvDrive = clamp (finiteOrZero (load (dc + i)), lo, hi);
            const F4 fc = cvCutoff * splat (depth) / 1.2f;
            const F4 r = clamp ((cvResonance + knobResonance) * 0.1f, splat (0.0f), splat (0.98f));
            const F4 drv = cvDrive + knobDrive;

            const F4 mult = select (fc < -12.0f, splat (0.000244140625f), lanes::exp2 (min (fc, splat (12.0f))));
            F4 cutoff = mult * splat (knobCutoff);
            cutoff = select (cutoff < 20.0f, splat (20.0f), min (cutoff, splat (fmax)));
            const F4 t = lanes::tan (piOverFs2 * cutoff);
            store (gTarget + i, t / (1.0f + t));
            store (kTarget + i, 4.0f * r);
            store (resonance + i, r);
            store (drive + i, select (drv < 0.0f, splat (1.0f), 1.0f + 0.7f * min (drv, splat (10.0f))));
            if (i + 4 >= len)
                lastCutoff = cutoff[(len - 1) & 3];

            const F4 raw = finiteOrZero (load (x + 1 + i));
            store (x + 1 + i, clamp (clamp (raw, lo, hi) * 0.2f, splat (-4.0f), splat (4.0f)));
        }

        // The drive's gain and its inverse root change only with the drive.
        alignas (16) float invRoot[chunk];
        for (int i = 0; i < len; ++i)
        {
            if (drive[i] != flt.lastDrive)
            {
                flt.a = drive[i];
                flt.invSqrtA = 1.0f / std::sqrt (drive[i]);
                flt.lastDrive = drive[i];
            }
            invRoot[i] = flt.invSqrtA;
        }
        std::fill (invRoot + len, invRoot + padded, flt.invSqrtA);

        // Both sub-samples' input saturation: the midpoint of the previous
        // and the current input, and the current one.
        for (int i = 0; i < padded; i += 4)
        {
            const F4 a = load (drive + i);
            const F4 previous = load (x + i), current = load (x + 1 + i);
            const F4 root = load (invRoot + i);
            store (drivenMid + i, lanes::tanh (a * (previous + current) * 0.5f) * root);
            store (drivenCur + i, lanes::tanh (a * current) * root);
        }

        // The ladder at the doubled rate, in three passes. The glide of
        // gain and feedback depends on nothing the signal does, so it runs
        // first on its own; every coefficient the loop needs, the one
        // division among them, follows four sub-samples at a time; the loop
        // that is left carries only the states from step to step.
        auto& ladder = flt.ladder;
        const int steps = 2 * len;
        {
            float g = ladder.g, k = ladder.k;
            for (int i = 0; i < len; ++i)
            {
                const float gt = gTarget[i], kt = kTarget[i];
                g = g + (gt - g) * kappa;
                k = k + (kt - k) * kappa;
                gs[2 * i] = g;
                ks[2 * i] = k;
                g = g + (gt - g) * kappa;
                k = k + (kt - k) * kappa;
                gs[2 * i + 1] = g;
                ks[2 * i + 1] = k;
            }
            ladder.g = g;
            ladder.k = k;
            ladder.gTarget = gTarget[len - 1];
            ladder.kTarget = kTarget[len - 1];
        }

        // The last pole's output is g^4 u plus (1 - g) (g^3 z1 + g^2 z2 +
        // g z3 + z4), and the loop's input u = e - k y4 follows in closed
        // form; each pole's output is likewise g^n u plus a part the states
        // fix, so the four poles need not wait for one another.
        for (int i = 0; i < padded; ++i)
        {
            drivenAll[2 * i] = drivenMid[i];
            drivenAll[2 * i + 1] = drivenCur[i];
        }
        // Past the last step the coefficients are zeros, read only as the
        // "next" step of the last one.
        for (int j = steps; j < 2 * padded + 4; ++j)
            gs[j] = ks[j] = 0.0f;
        for (int j = 0; j < 2 * padded + 4; j += 4)
        {
            const F4 g = load (gs + j), k = load (ks + j);
            const F4 g2 = g * g;
            const F4 g4 = g2 * g2;
            const F4 inv = 1.0f / (1.0f + k * g4);
            const F4 h = 1.0f - g;
            store (c2 + j, g2);
            store (c3 + j, g2 * g);
            store (c4 + j, g4);
            store (hs + j, h);
            store (us + j, load (drivenAll + j) * inv);
            store (uk + j, k * inv * h);
        }
        // How the next step's state sum depends on this step's u: each state
        // moves by 2 g^n u, weighted by the next step's powers of g.
        for (int j = 0; j < 2 * padded; j += 4)
        {
            const F4 gNext = load (gs + j + 1), g2Next = load (c2 + j + 1), g3Next = load (c3 + j + 1);
            const F4 sum = (g3Next * load (gs + j) + g2Next * load (c2 + j)) + (gNext * load (c3 + j) + load (c4 + j));
            store (ak + j, 2.0f * sum);
        }

        {
            // t is the states' sum g^3 z1 + g^2 z2 + g z3 + z4 that the
            // feedback needs. Carried from step to step as a u times a
            // coefficient plus what the states already fix, it leaves two
            // multiply-adds between one step's u and the next instead of
            // the whole ladder.
            float z1 = ladder.z1, z2 = ladder.z2, z3 = ladder.z3, z4 = ladder.z4;
            float t = (c3[0] * z1 + c2[0] * z2) + (gs[0] * z3 + z4);
            for (int j = 0; j < steps; ++j)
            {
                const float g = gs[j], g2 = c2[j], g3 = c3[j], g4 = c4[j], h = hs[j];
                const float p2 = g * z1 + z2;
                const float p3 = g2 * z1 + (g * z2 + z3);
                const float u = us[j] - uk[j] * t;
                const float y1 = g * u + h * z1;
                const float y2 = g2 * u + h * p2;
                const float y3 = g3 * u + h * p3;
                const float y4 = g4 * u + h * t;
                os[j] = respond (u, y1, y2, y3, y4);

                // z' = 2 y - z = 2 g^n u + q: q does not wait for u.
                const float h2 = 2.0f * h;
                const float q1 = h2 * z1 - z1, q2 = h2 * p2 - z2, q3 = h2 * p3 - z3, q4 = h2 * t - z4;
                const float gNext = gs[j + 1], g2Next = c2[j + 1], g3Next = c3[j + 1];
                const float fixed = (g3Next * q1 + g2Next * q2) + (gNext * q3 + q4);
                t = ak[j] * u + fixed;
                z1 = 2.0f * g * u + q1;
                z2 = 2.0f * g2 * u + q2;
                z3 = 2.0f * g3 * u + q3;
                z4 = 2.0f * g4 * u + q4;
            }
            ladder.z1 = z1; ladder.z2 = z2; ladder.z3 = z3; ladder.z4 = z4;
        }

        auto decimator = flt.decimator;
        for (int i = 0; i < len; ++i)
            y[i] = decimator.process (os[2 * i], os[2 * i + 1]);
        flt.decimator = decimator;
        std::fill (y + len, y + padded, 0.0f);

        for (int i = 0; i < padded; i += 4)
        {
            const F4 o = 5.0f * lanes::tanh (load (y + i) * outGain);
            if (i + 4 <= len)
                store (out + start + i, o);
            else
                for (int j = 0; i + j < len; ++j)
                    out[start + i + j] = o[j];
        }

        flt.prevInput = x[len];
        flt.lastResonance = resonance[len - 1];
    }
    flt.lastCutoff = lastCutoff;
}

void Rozezir::processAlone (int index, int n)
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
TIDEWELL_VECTOR_TARGET void Rozezir::processAloneVector (int index, int n)
{
    runAlone (index, n);
}
#endif

} // namespace zorlin
