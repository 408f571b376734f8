#include "modules/Rozezir.h"

#include "engine/ParamBinding.h"
#include "modules/dsp/FastMath.h"
#include "modules/dsp/InstructionSet.h"
#include "modules/dsp/Lanes.h"

#include <cmath>

namespace zorlin
{
namespace
{
    // Each lane's square root, rounded as std::sqrt rounds a float.
    inline lanes::F4 squareRoot (lanes::F4 x) noexcept
    {
       #if defined (__SSE__)
        return _mm_sqrt_ps (x);
       #else
        return lanes::F4 { std::sqrt (x[0]), std::sqrt (x[1]), std::sqrt (x[2]), std::sqrt (x[3]) };
       #endif
    }

    // A vector of n floats for the passes that work on n samples at once.
    template <int n> struct FloatVector;
    template <> struct FloatVector<4> { typedef float Type __attribute__ ((vector_size (16))); };
    template <> struct FloatVector<8> { typedef float Type __attribute__ ((vector_size (32))); };
} // namespace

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

template <int width>
TIDEWELL_INLINE_BODY void Rozezir::runAlone (int index, int n)
{
    // One filter, a block at a time: everything that does not feed back
    // (control voltages, cutoff, the input and output saturators) four
    // samples at a time, the ladder's per-sample maps `width` at a time, and
    // only the glide, the ladder's states and the decimator sample by
    // sample. The saturators are the polynomial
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
    // Per sample: the two ladder steps made one, as a matrix on the four
    // states (by rows), the input's share of it, and each sub-sample's
    // output as weights on the states at the sample's start plus the
    // input's share.
    alignas (32) float gEven[chunk], gOdd[chunk], kEven[chunk], kOdd[chunk];
    alignas (32) float pm[16][chunk], pv[4][chunk], oc1[4][chunk], oc2[4][chunk], od1[chunk], od2[chunk];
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

        // The drive's inverse root, worked out again only where the drive
        // moved (square root and division are exact to the last bit in
        // every lane as in a float, so this plays the same either way).
        alignas (16) float invRoot[chunk];
        {
            F4 held = splat (flt.lastDrive), heldRoot = splat (flt.invSqrtA);
            for (int i = 0; i < padded; i += 4)
            {
                const F4 d = load (drive + i);
                if (any (d != held))
                {
                    const F4 root = 1.0f / squareRoot (d);
                    store (invRoot + i, root);
                    held = splat (d[3]);
                    heldRoot = splat (root[3]);
                }
                else
                {
                    store (invRoot + i, heldRoot);
                }
            }
            if (drive[len - 1] != flt.lastDrive)
            {
                flt.lastDrive = drive[len - 1];
                flt.invSqrtA = 1.0f / std::sqrt (flt.lastDrive);
            }
        }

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

        // The ladder at the doubled rate. The glide of gain and feedback
        // depends on nothing the signal does, so it runs ahead of the ladder,
        // the even and the odd sub-steps apart. It runs exactly as one step
        // after another (a value near its target stalls where the last
        // step's rounding leaves it, and a ladder near self-oscillation plays
        // that as pitch), which makes it a chain of waits: the block goes in
        // parts of sixteen samples, and each part's glide runs beside the
        // ladder of the part before.
        auto& ladder = flt.ladder;
        float glideG = ladder.g, glideK = ladder.k;
        auto glideStep = [&] (int i)
        {
            const float gt = gTarget[i], kt = kTarget[i];
            glideG = glideG + (gt - glideG) * kappa;
            glideK = glideK + (kt - glideK) * kappa;
            gEven[i] = glideG;
            kEven[i] = glideK;
            glideG = glideG + (gt - glideG) * kappa;
            glideK = glideK + (kt - glideK) * kappa;
            gOdd[i] = glideG;
            kOdd[i] = glideK;
        };

        // One step is linear in the states z and its input e once the
        // feedback is solved: with G = g^n (n = 1..4 down the ladder),
        // h = 1 - g, L the one-poles' chain (L[i][c] = g^(i-c) below the
        // diagonal and on it), r[c] = g^(4-c) and inv = 1 / (1 + k g^4), the
        // loop's input is u = inv (e - k h (r . z)), each pole's output
        // G u + h L z, and the states move to twice that minus z:
        //   z' = (2 h L - I - 2 inv k h G r^T) z + 2 inv G e.
        // The two steps of a sample are multiplied into one such map, so the
        // loop that remains carries the states once per sample; the outputs
        // the mix picks are weights on the states at the sample's start.
        // Eight samples at a time on the vector build, four on the baseline
        // (where eight would be two halves, handled less well than four).
        using W = typename FloatVector<width>::Type;
        // Handed by reference: a vector of eight in a register is not what
        // the baseline's calling convention passes.
        auto loadW = [] (W& to, const float* p) { std::memcpy (&to, p, sizeof (W)); };
        auto storeW = [] (float* p, const W& v) { std::memcpy (p, &v, sizeof (W)); };
        const int wide = (len + 7) & ~7;
        std::fill (drivenMid + padded, drivenMid + wide, 0.0f);
        std::fill (drivenCur + padded, drivenCur + wide, 0.0f);
        auto coefficients = [&] (int from, int to)
        {
            for (int i = from; i < to; i += width)
            {
                struct Step
                {
                    W m[4][4], b[4], c[4], d;
                };
                auto stepOf = [&] (const W& g, const W& k)
                {
                    Step st;
                    W pw[8];
                    pw[0] = W {} + 1.0f;
                    pw[1] = g;
                    for (int n = 2; n < 8; ++n)
                        pw[n] = pw[n - 1] * g;
                    const W h = 1.0f - g;
                    const W inv = 1.0f / (1.0f + k * pw[4]);
                    const W s = 2.0f * inv * k * h;
                    const W h2 = 2.0f * h;
                    for (int r = 0; r < 4; ++r)
                    {
                        for (int c = 0; c < 4; ++c)
                        {
                            W v = -s * pw[4 + r - c];
                            if (c <= r)
                                v += h2 * pw[r - c];
                            if (c == r)
                                v -= 1.0f;
                            st.m[r][c] = v;
                        }
                        st.b[r] = 2.0f * inv * pw[r + 1];
                    }
                    const W cu = wu + w1 * pw[1] + w2 * pw[2] + w3 * pw[3] + w4 * pw[4];
                    const float w[4] { w1, w2, w3, w4 };
                    const W cuInvKh = cu * inv * k * h;
                    for (int c = 0; c < 4; ++c)
                    {
                        W chain {};
                        for (int r = c; r < 4; ++r)
                            chain += w[r] * pw[r - c];
                        st.c[c] = h * chain - cuInvKh * pw[3 - c];
                    }
                    st.d = cu * inv;
                    return st;
                };
                W gFirst, kFirst, gSecond, kSecond, e1, e2;
                loadW (gFirst, gEven + i);
                loadW (kFirst, kEven + i);
                loadW (gSecond, gOdd + i);
                loadW (kSecond, kOdd + i);
                loadW (e1, drivenMid + i);
                loadW (e2, drivenCur + i);
                const Step first = stepOf (gFirst, kFirst);
                const Step second = stepOf (gSecond, kSecond);

                for (int r = 0; r < 4; ++r)
                {
                    for (int c = 0; c < 4; ++c)
                    {
                        const W v = (second.m[r][0] * first.m[0][c] + second.m[r][1] * first.m[1][c])
                                   + (second.m[r][2] * first.m[2][c] + second.m[r][3] * first.m[3][c]);
                        storeW (pm[4 * r + c] + i, v);
                    }
                    const W mb = (second.m[r][0] * first.b[0] + second.m[r][1] * first.b[1])
                                + (second.m[r][2] * first.b[2] + second.m[r][3] * first.b[3]);
                    storeW (pv[r] + i, mb * e1 + second.b[r] * e2);
                }
                W secondThroughB {};
                for (int c = 0; c < 4; ++c)
                {
                    storeW (oc1[c] + i, first.c[c]);
                    const W v = (second.c[0] * first.m[0][c] + second.c[1] * first.m[1][c])
                               + (second.c[2] * first.m[2][c] + second.c[3] * first.m[3][c]);
                    storeW (oc2[c] + i, v);
                    secondThroughB += second.c[c] * first.b[c];
                }
                storeW (od1 + i, first.d * e1);
                storeW (od2 + i, secondThroughB * e1 + second.d * e2);
            }
        };

        {
            // What is left sample by sample: the states through the map, the
            // two sub-samples' outputs and the decimator, which waits for
            // nothing the ladder does next and so fills the ladder's waits,
            // as the glide of the next part does.
            float z1 = ladder.z1, z2 = ladder.z2, z3 = ladder.z3, z4 = ladder.z4;
            auto decimator = flt.decimator;
            auto ladderStep = [&] (int i)
            {
                const float s0 = (oc1[0][i] * z1 + oc1[1][i] * z2) + (oc1[2][i] * z3 + (oc1[3][i] * z4 + od1[i]));
                const float s1 = (oc2[0][i] * z1 + oc2[1][i] * z2) + (oc2[2][i] * z3 + (oc2[3][i] * z4 + od2[i]));
                const float n1 = (pm[0][i] * z1 + pm[1][i] * z2) + (pm[2][i] * z3 + (pm[3][i] * z4 + pv[0][i]));
                const float n2 = (pm[4][i] * z1 + pm[5][i] * z2) + (pm[6][i] * z3 + (pm[7][i] * z4 + pv[1][i]));
                const float n3 = (pm[8][i] * z1 + pm[9][i] * z2) + (pm[10][i] * z3 + (pm[11][i] * z4 + pv[2][i]));
                const float n4 = (pm[12][i] * z1 + pm[13][i] * z2) + (pm[14][i] * z3 + (pm[15][i] * z4 + pv[3][i]));
                z1 = n1; z2 = n2; z3 = n3; z4 = n4;
                y[i] = decimator.process (s0, s1);
            };

            constexpr int part = 16;
            for (int i = 0; i < std::min (part, len); ++i)
                glideStep (i);
            for (int from = 0; from < len; from += part)
            {
                const int to = std::min (from + part, len);
                if (to == len)
                {
                    // Past the last sample, coefficients the vector pass
                    // may work out and nothing reads.
                    for (int i = len; i < wide; ++i)
                    {
                        gEven[i] = gOdd[i] = glideG;
                        kEven[i] = kOdd[i] = glideK;
                    }
                }
                coefficients (from, std::min (from + part, wide));
                const int ahead = std::min (to + part, len) - to;
                int i = from;
                for (int j = 0; j < ahead; ++i, ++j)
                {
                    ladderStep (i);
                    glideStep (to + j);
                }
                for (; i < to; ++i)
                    ladderStep (i);
            }
            ladder.g = glideG;
            ladder.k = glideK;
            ladder.gTarget = gTarget[len - 1];
            ladder.kTarget = kTarget[len - 1];
            ladder.z1 = z1; ladder.z2 = z2; ladder.z3 = z3; ladder.z4 = z4;
            flt.decimator = decimator;
        }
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
    runAlone<4> (index, n);
}

#if TIDEWELL_HAS_VECTOR_BUILD
TIDEWELL_VECTOR_TARGET void Rozezir::processAloneVector (int index, int n)
{
    runAlone<8> (index, n);
}
#endif

} // namespace zorlin
