#include "modules/Rozezir.h"

#include "engine/ParamBinding.h"
#include "modules/dsp/FastMath.h"
#include "modules/dsp/Lanes.h"

#include <cmath>

namespace zorlin
{

namespace
{
    // Control voltages are trusted only as far as they stay meaningful: a
    // broken cable value must not reach the exponential or the tangent.
    inline float saneCv (float v) noexcept
    {
        return std::isfinite (v) ? juce::jlimit (-100.0f, 100.0f, v) : 0.0f;
    }

    // The selected response of one filter as a mix of the ladder's taps.
    struct Response
    {
        int mode;

        float operator() (float u, float y1, float y2, float y3, float y4) const noexcept
        {
            switch (mode)
            {
                case Rozezir::BandPass: return 2.0f * (y1 - y2);
                case Rozezir::HighPass: return u - 4.0f * y1 + 6.0f * y2 - 4.0f * y3 + y4;
                case Rozezir::Notch:    return u - 2.0f * y1 + 2.0f * y2;
                case Rozezir::LowPass:
                default:                return y4;
            }
        }
    };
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

    if (runA != runB)
    {
        const int f = runA ? 0 : 1;
        const int n = clampSamples (numSamples, outputs[(size_t) (OutA + f)].buffer);
        if (n >= 1)
            processAlone (f, n);
        return;
    }
    if (! runA)
        return;

    // Both filters run side by side in two lanes of a four-float vector when
    // their outputs take the same number of samples (always, in the rack).
    const int n = clampSamples (numSamples, outputs[OutA].buffer);
    if (n >= 1 && n == clampSamples (numSamples, outputs[OutB].buffer)
        && filters[0].fs2 == filters[1].fs2)
    {
        processTogether (n);
        return;
    }
    for (int f = 0; f < 2; ++f)
        processFilter (f, numSamples);
}

void Rozezir::processTogether (int n)
{
    using namespace lanes;
    auto& fa = filters[0];
    auto& fb = filters[1];

    // Lanes 0 and 1 carry filters A and B; 2 and 3 idle along (they hold
    // the second sub-sample during the input saturation below).
    auto pair = [] (float a, float b) { return F4 { a, b, 0.0f, 0.0f }; };

    float knobCutoff[2], knobResonance[2], knobDrive[2], depth[2];
    F4 outGain = splat (0.0f);
    // Output mix per mode: u, y1, y2, y3, y4 weights.
    F4 wu = splat (0.0f), w1 = wu, w2 = wu, w3 = wu, w4 = wu;
    for (int f = 0; f < 2; ++f)
    {
        auto& flt = filters[(size_t) f];
        // A mode change swaps the output mix only; the ladder keeps ringing.
        flt.mode = juce::jlimit (0, 3, (int) flt.modeParam->load());
        knobCutoff[f] = flt.cutoff->load();
        knobResonance[f] = flt.resonance->load();
        knobDrive[f] = flt.drive->load();
        depth[f] = flt.cv->load();
        outGain[f] = flt.level->load() * 0.1f;
        switch (flt.mode)
        {
            case BandPass: w1[f] = 2.0f; w2[f] = -2.0f; break;
            case HighPass: wu[f] = 1.0f; w1[f] = -4.0f; w2[f] = 6.0f; w3[f] = -4.0f; w4[f] = 1.0f; break;
            case Notch:    wu[f] = 1.0f; w1[f] = -2.0f; w2[f] = 2.0f; break;
            case LowPass:
            default:       w4[f] = 1.0f; break;
        }
    }

    const F4 depthV = pair (depth[0], depth[1]);
    const F4 knobResonanceV = pair (knobResonance[0], knobResonance[1]);
    const F4 knobDriveV = pair (knobDrive[0], knobDrive[1]);

    const float* in[2] { inputs[InA].buffer.data(), inputs[InB].buffer.data() };
    const float* cutoffCv[2] { inputs[CutoffA].buffer.data(), inputs[CutoffB].buffer.data() };
    const float* resonanceCv[2] { inputs[ResonanceA].buffer.data(), inputs[ResonanceB].buffer.data() };
    const float* driveCv[2] { inputs[DriveA].buffer.data(), inputs[DriveB].buffer.data() };
    float* out[2] { outputs[OutA].buffer.data(), outputs[OutB].buffer.data() };

    const float fmax = 0.42f * (float) sampleRate;
    const float piOverFs2 = (float) (juce::MathConstants<double>::pi / fa.fs2);
    const F4 kappa = pair (fa.kappa, fb.kappa);

    const auto& la = fa.ladder;
    const auto& lb = fb.ladder;
    dsp::Ladder<F4> ladder { pair (la.z1, lb.z1), pair (la.z2, lb.z2), pair (la.z3, lb.z3), pair (la.z4, lb.z4),
                             pair (la.g, lb.g), pair (la.k, lb.k), pair (la.gTarget, lb.gTarget), pair (la.kTarget, lb.kTarget) };
    F4 a = pair (fa.a, fb.a), invSqrtA = pair (fa.invSqrtA, fb.invSqrtA);
    F4 lastCutoff = pair (fa.lastCutoff, fb.lastCutoff), lastResonance = pair (fa.lastResonance, fb.lastResonance);
    F4 lastDrive = pair (fa.lastDrive, fb.lastDrive), prevInput = pair (fa.prevInput, fb.prevInput);

    // The decimators, one lane per filter.
    dsp::BasicHalfBandDecimator<F4> decimator;
    {
        const auto& da = fa.decimator;
        const auto& db = fb.decimator;
        decimator.a1.xPrev = pair (da.a1.xPrev, db.a1.xPrev); decimator.a1.yPrev = pair (da.a1.yPrev, db.a1.yPrev);
        decimator.a2.xPrev = pair (da.a2.xPrev, db.a2.xPrev); decimator.a2.yPrev = pair (da.a2.yPrev, db.a2.yPrev);
        decimator.b1.xPrev = pair (da.b1.xPrev, db.b1.xPrev); decimator.b1.yPrev = pair (da.b1.yPrev, db.b1.yPrev);
        decimator.b2.xPrev = pair (da.b2.xPrev, db.b2.xPrev); decimator.b2.yPrev = pair (da.b2.yPrev, db.b2.yPrev);
        decimator.bDelay = pair (da.bDelay, db.bDelay);
    }

    // The selected responses, as weights of the ladder's taps.
    auto respond = [&] (F4 u, F4 y1, F4 y2, F4 y3, F4 y4) { return wu * u + w1 * y1 + w2 * y2 + w3 * y3 + w4 * y4; };

    for (int i = 0; i < n; ++i)
    {
        // Both filters' control voltages, sanitised as one vector each.
        const F4 cvCutoff = clamp (finiteOrZero (pair (cutoffCv[0][i], cutoffCv[1][i])), splat (-100.0f), splat (100.0f));
        const F4 cvResonance = clamp (finiteOrZero (pair (resonanceCv[0][i], resonanceCv[1][i])), splat (-100.0f), splat (100.0f));
        const F4 cvDrive = clamp (finiteOrZero (pair (driveCv[0][i], driveCv[1][i])), splat (-100.0f), splat (100.0f));
        const F4 fc = cvCutoff * depthV / 1.2f;
        const F4 r = clamp ((cvResonance + knobResonanceV) * 0.1f, splat (0.0f), splat (0.98f));
        const F4 drv = cvDrive + knobDriveV;

        // Cutoff: octaves of CV below -12 pin the multiplier (polynomial
        // exp2 and tan, relative errors below 3e-7 and 6e-7).
        const F4 mult = select (fc < -12.0f, splat (0.000244140625f), lanes::exp2 (min (fc, splat (12.0f))));
        F4 cutoff = mult * pair (knobCutoff[0], knobCutoff[1]);
        cutoff = select (cutoff < 20.0f, splat (20.0f), min (cutoff, splat (fmax)));

        // Four times the feedback is the ladder's self-oscillation point;
        // stopping just short keeps it a filter, never an oscillator.
        const F4 drive = select (drv < 0.0f, splat (1.0f), 1.0f + 0.7f * min (drv, splat (10.0f)));

        const I4 cutoffMoved = cutoff != lastCutoff;
        if (any (cutoffMoved))
        {
            const F4 t = lanes::tan (piOverFs2 * cutoff);
            ladder.gTarget = select (cutoffMoved, t / (1.0f + t), ladder.gTarget);
            lastCutoff = cutoff;
        }
        const I4 resonanceMoved = r != lastResonance;
        if (any (resonanceMoved))
        {
            ladder.kTarget = 4.0f * r;
            lastResonance = r;
        }
        const I4 driveMoved = drive != lastDrive;
        if (any (driveMoved))
        {
            a = drive;
            invSqrtA = pair (1.0f / std::sqrt (drive[0]), 1.0f / std::sqrt (drive[1]));
            lastDrive = drive;
        }

        const F4 rawIn = finiteOrZero (pair (in[0][i], in[1][i]));
        const F4 x = clamp (clamp (rawIn, splat (-100.0f), splat (100.0f)) * 0.2f, splat (-4.0f), splat (4.0f));
        const F4 p = prevInput;
        prevInput = x;

        // Both sub-samples' input saturation in one pass: lanes 0-1 take the
        // midpoint of the previous and current input, lanes 2-3 the current.
        const F4 midpoint = a * (p + x) * 0.5f;
        const F4 current = a * x;
        const F4 driven = lanes::tanh (F4 { midpoint[0], midpoint[1], current[0], current[1] }) * F4 { invSqrtA[0], invSqrtA[1], invSqrtA[0], invSqrtA[1] };

        // First sub-sample: coefficients half-way along their glide.
        ladder.glide (kappa);
        const F4 o1 = ladder.process (F4 { driven[0], driven[1], 0.0f, 0.0f }, respond);
        ladder.glide (kappa);
        const F4 o2 = ladder.process (F4 { driven[2], driven[3], 0.0f, 0.0f }, respond);

        // Half-band decimation back to the base rate; the result is already
        // the mean of its two paths.
        const F4 y = 5.0f * lanes::tanh (decimator.process (o1, o2) * outGain);
        out[0][i] = y[0];
        out[1][i] = y[1];
    }

    // Lanes are read from whole vectors taken by value: a lane read straight
    // out of a member of the local ladder or decimator would keep them in
    // memory through the loop above.
    auto lane = [] (F4 v, int f) { return v[f]; };
    for (int f = 0; f < 2; ++f)
    {
        auto& flt = filters[(size_t) f];
        auto& l = flt.ladder;
        l.z1 = lane (ladder.z1, f); l.z2 = lane (ladder.z2, f); l.z3 = lane (ladder.z3, f); l.z4 = lane (ladder.z4, f);
        l.g = lane (ladder.g, f); l.k = lane (ladder.k, f);
        l.gTarget = lane (ladder.gTarget, f); l.kTarget = lane (ladder.kTarget, f);
        flt.a = a[f]; flt.invSqrtA = invSqrtA[f];
        flt.lastCutoff = lastCutoff[f]; flt.lastResonance = lastResonance[f]; flt.lastDrive = lastDrive[f];
        flt.prevInput = prevInput[f];
        auto& d = flt.decimator;
        d.a1.xPrev = lane (decimator.a1.xPrev, f); d.a1.yPrev = lane (decimator.a1.yPrev, f);
        d.a2.xPrev = lane (decimator.a2.xPrev, f); d.a2.yPrev = lane (decimator.a2.yPrev, f);
        d.b1.xPrev = lane (decimator.b1.xPrev, f); d.b1.yPrev = lane (decimator.b1.yPrev, f);
        d.b2.xPrev = lane (decimator.b2.xPrev, f); d.b2.yPrev = lane (decimator.b2.yPrev, f);
        d.bDelay = lane (decimator.bDelay, f);
    }
}

void Rozezir::processAlone (int index, int n)
{
    // One filter with the lane arithmetic of the pair: everything that does
    // not feed back (control voltages, cutoff, the input and output
    // saturators) four samples at a time, the ladder and the decimator
    // sample by sample.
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

    const float* in = inputs[(size_t) (InA + index)].buffer.data();
    const float* cutoffCv = inputs[(size_t) (CutoffA + index)].buffer.data();
    const float* resonanceCv = inputs[(size_t) (ResonanceA + index)].buffer.data();
    const float* driveCv = inputs[(size_t) (DriveA + index)].buffer.data();
    float* out = outputs[(size_t) (OutA + index)].buffer.data();

    const float fmax = 0.42f * (float) sampleRate;
    const float piOverFs2 = (float) (juce::MathConstants<double>::pi / flt.fs2);
    const float kappa = flt.kappa;
    const F4 lo = splat (-100.0f), hi = splat (100.0f);

    constexpr int chunk = 64;
    alignas (16) float gTarget[chunk], kTarget[chunk], resonance[chunk], drive[chunk], x[chunk + 4], drivenMid[chunk], drivenCur[chunk], y[chunk];
    alignas (16) float cc[chunk], rc[chunk], dc[chunk];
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

        auto ladder = flt.ladder;
        auto decimator = flt.decimator;
        for (int i = 0; i < len; ++i)
        {
            ladder.gTarget = gTarget[i];
            ladder.kTarget = kTarget[i];
            ladder.glide (kappa);
            const float o1 = ladder.process (drivenMid[i], respond);
            ladder.glide (kappa);
            const float o2 = ladder.process (drivenCur[i], respond);
            y[i] = decimator.process (o1, o2);
        }
        flt.ladder = ladder;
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

void Rozezir::processFilter (int index, int numSamples)
{
    auto& f = filters[(size_t) index];

    // A mode change swaps the output mix only; the ladder keeps ringing.
    f.mode = juce::jlimit (0, 3, (int) f.modeParam->load());

    const int n = clampSamples (numSamples, outputs[(size_t) (OutA + index)].buffer);
    if (n < 1)
        return;

    const float* in = inputs[(size_t) (InA + index)].buffer.data();
    const float* cutoffCv = inputs[(size_t) (CutoffA + index)].buffer.data();
    const float* resonanceCv = inputs[(size_t) (ResonanceA + index)].buffer.data();
    const float* driveCv = inputs[(size_t) (DriveA + index)].buffer.data();
    float* out = outputs[(size_t) (OutA + index)].buffer.data();

    const float knobCutoff = f.cutoff->load();
    const float knobResonance = f.resonance->load();
    const float knobDrive = f.drive->load();
    const float depth = f.cv->load();
    const float outGain = f.level->load() * 0.1f;
    const float fmax = 0.42f * (float) sampleRate;
    const double piOverFs2 = juce::MathConstants<double>::pi / f.fs2;
    const float kappa = f.kappa;
    const Response response { f.mode };

    for (int i = 0; i < n; ++i)
    {
        const float oct = saneCv (cutoffCv[i]) * depth / 1.2f;
        const float mult = oct < -12.0f ? 0.000244140625f : fastmath::exp2 (std::min (oct, 12.0f));
        float fc = mult * knobCutoff;
        fc = fc < 20.0f ? 20.0f : std::min (fc, fmax);

        // Four times the feedback is the ladder's self-oscillation point;
        // stopping just short keeps it a filter, never an oscillator.
        const float r = juce::jlimit (0.0f, 0.98f, (saneCv (resonanceCv[i]) + knobResonance) * 0.1f);

        const float d = saneCv (driveCv[i]) + knobDrive;
        const float a = d < 0.0f ? 1.0f : 1.0f + 0.7f * std::min (d, 10.0f);

        if (fc != f.lastCutoff)
        {
            const float t = fastmath::tan ((float) (piOverFs2 * (double) fc));
            f.ladder.gTarget = t / (1.0f + t);
            f.lastCutoff = fc;
        }
        if (r != f.lastResonance)
        {
            f.ladder.kTarget = 4.0f * r;
            f.lastResonance = r;
        }
        if (a != f.lastDrive)
        {
            f.a = a;
            f.invSqrtA = 1.0f / std::sqrt (a);
            f.lastDrive = a;
        }

        float x = in[i];
        x = std::isfinite (x) ? juce::jlimit (-4.0f, 4.0f, juce::jlimit (-100.0f, 100.0f, x) * 0.2f) : 0.0f;
        const float p = f.prevInput;
        f.prevInput = x;

        // First sub-sample: the linear midpoint of the previous and the
        // current input, with the coefficients half-way along their glide.
        f.ladder.glide (kappa);
        const float o1 = f.ladder.process (fastmath::tanh (f.a * (p + x) * 0.5f) * f.invSqrtA, response);
        f.ladder.glide (kappa);
        const float o2 = f.ladder.process (fastmath::tanh (f.a * x) * f.invSqrtA, response);

        // The decimator's result is already the mean of its two paths. The
        // saturators here and at the ladder's input are the polynomial tanh
        // (absolute error below 2e-7), the cutoff's exp2 and tangent the
        // polynomial ones (relative error below 6e-7).
        out[i] = 5.0f * fastmath::tanh (f.decimator.process (o1, o2) * outGain);
    }
}

} // namespace zorlin
