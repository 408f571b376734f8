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
    z1 = z2 = z3 = z4 = 0.0f;
    G = GT = 0.1f;
    k = kT = 0.0f;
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

    F4 z1 = pair (fa.z1, fb.z1), z2 = pair (fa.z2, fb.z2), z3 = pair (fa.z3, fb.z3), z4 = pair (fa.z4, fb.z4);
    F4 G = pair (fa.G, fb.G), GT = pair (fa.GT, fb.GT), k = pair (fa.k, fb.k), kT = pair (fa.kT, fb.kT);
    F4 a = pair (fa.a, fb.a), invSqrtA = pair (fa.invSqrtA, fb.invSqrtA);
    F4 lastCutoff = pair (fa.lastCutoff, fb.lastCutoff), lastResonance = pair (fa.lastResonance, fb.lastResonance);
    F4 lastDrive = pair (fa.lastDrive, fb.lastDrive), prevInput = pair (fa.prevInput, fb.prevInput);

    // The decimators' allpass chains, one lane per filter.
    const auto& d = fa.decimator;
    const float ka1 = d.a1.k, ka2 = d.a2.k, kb1 = d.b1.k, kb2 = d.b2.k;
    F4 a1x = pair (fa.decimator.a1.xPrev, fb.decimator.a1.xPrev), a1y = pair (fa.decimator.a1.yPrev, fb.decimator.a1.yPrev);
    F4 a2x = pair (fa.decimator.a2.xPrev, fb.decimator.a2.xPrev), a2y = pair (fa.decimator.a2.yPrev, fb.decimator.a2.yPrev);
    F4 b1x = pair (fa.decimator.b1.xPrev, fb.decimator.b1.xPrev), b1y = pair (fa.decimator.b1.yPrev, fb.decimator.b1.yPrev);
    F4 b2x = pair (fa.decimator.b2.xPrev, fb.decimator.b2.xPrev), b2y = pair (fa.decimator.b2.yPrev, fb.decimator.b2.yPrev);
    F4 bDelay = pair (fa.decimator.bDelay, fb.decimator.bDelay);

    // One oversampled ladder step for both filters: the instantaneous
    // feedback solved, four trapezoidal one-poles, the selected response.
    auto ladder = [&] (F4 e, F4 g, F4 fbk)
    {
        const F4 g2 = g * g;
        const F4 s = (1.0f - g) * (g2 * g * z1 + g2 * z2 + g * z3 + z4);
        const F4 u = (e - fbk * s) / (1.0f + fbk * g2 * g2);
        F4 v = (u - z1) * g;
        const F4 y1 = z1 + v;
        z1 = y1 + v;
        v = (y1 - z2) * g;
        const F4 y2 = z2 + v;
        z2 = y2 + v;
        v = (y2 - z3) * g;
        const F4 y3 = z3 + v;
        z3 = y3 + v;
        v = (y3 - z4) * g;
        const F4 y4 = z4 + v;
        z4 = y4 + v;
        return wu * u + w1 * y1 + w2 * y2 + w3 * y3 + w4 * y4;
    };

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
            GT = select (cutoffMoved, t / (1.0f + t), GT);
            lastCutoff = cutoff;
        }
        const I4 resonanceMoved = r != lastResonance;
        if (any (resonanceMoved))
        {
            kT = 4.0f * r;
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
        const F4 G1 = G + (GT - G) * kappa;
        const F4 k1 = k + (kT - k) * kappa;
        const F4 o1 = ladder (F4 { driven[0], driven[1], 0.0f, 0.0f }, G1, k1);

        G = G1 + (GT - G1) * kappa;
        k = k1 + (kT - k1) * kappa;
        const F4 o2 = ladder (F4 { driven[2], driven[3], 0.0f, 0.0f }, G, k);

        // Half-band decimation back to the base rate; the result is already
        // the mean of its two paths.
        const F4 ya1 = ka1 * (o1 - a1y) + a1x;
        a1x = o1; a1y = ya1;
        const F4 ya2 = ka2 * (ya1 - a2y) + a2x;
        a2x = ya1; a2y = ya2;
        const F4 yb1 = kb1 * (o2 - b1y) + b1x;
        b1x = o2; b1y = yb1;
        const F4 yb2 = kb2 * (yb1 - b2y) + b2x;
        b2x = yb1; b2y = yb2;
        const F4 decimated = 0.5f * (ya2 + bDelay);
        bDelay = yb2;

        const F4 y = 5.0f * lanes::tanh (decimated * outGain);
        out[0][i] = y[0];
        out[1][i] = y[1];
    }

    for (int f = 0; f < 2; ++f)
    {
        auto& flt = filters[(size_t) f];
        flt.z1 = z1[f]; flt.z2 = z2[f]; flt.z3 = z3[f]; flt.z4 = z4[f];
        flt.G = G[f]; flt.GT = GT[f]; flt.k = k[f]; flt.kT = kT[f];
        flt.a = a[f]; flt.invSqrtA = invSqrtA[f];
        flt.lastCutoff = lastCutoff[f]; flt.lastResonance = lastResonance[f]; flt.lastDrive = lastDrive[f];
        flt.prevInput = prevInput[f];
        flt.decimator.a1.xPrev = a1x[f]; flt.decimator.a1.yPrev = a1y[f];
        flt.decimator.a2.xPrev = a2x[f]; flt.decimator.a2.yPrev = a2y[f];
        flt.decimator.b1.xPrev = b1x[f]; flt.decimator.b1.yPrev = b1y[f];
        flt.decimator.b2.xPrev = b2x[f]; flt.decimator.b2.yPrev = b2y[f];
        flt.decimator.bDelay = bDelay[f];
    }
}

// One oversampled step: solves the ladder's instantaneous feedback loop, runs
// the four trapezoidal one-poles and returns the selected response.
float Rozezir::Filter::ladderStep (float e, float g, float fb) noexcept
{
    const float g2 = g * g;
    const float s = (1.0f - g) * (g2 * g * z1 + g2 * z2 + g * z3 + z4);
    const float u = (e - fb * s) / (1.0f + fb * g2 * g2);

    float v = (u - z1) * g;
    const float y1 = z1 + v;
    z1 = y1 + v;
    v = (y1 - z2) * g;
    const float y2 = z2 + v;
    z2 = y2 + v;
    v = (y2 - z3) * g;
    const float y3 = z3 + v;
    z3 = y3 + v;
    v = (y3 - z4) * g;
    const float y4 = z4 + v;
    z4 = y4 + v;

    switch (mode)
    {
        case BandPass: return 2.0f * (y1 - y2);
        case HighPass: return u - 4.0f * y1 + 6.0f * y2 - 4.0f * y3 + y4;
        case Notch:    return u - 2.0f * y1 + 2.0f * y2;
        case LowPass:
        default:       return y4;
    }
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
            f.GT = t / (1.0f + t);
            f.lastCutoff = fc;
        }
        if (r != f.lastResonance)
        {
            f.kT = 4.0f * r;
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
        const float G1 = f.G + (f.GT - f.G) * kappa;
        const float k1 = f.k + (f.kT - f.k) * kappa;
        const float o1 = f.ladderStep (fastmath::tanh (f.a * (p + x) * 0.5f) * f.invSqrtA, G1, k1);

        f.G = G1 + (f.GT - G1) * kappa;
        f.k = k1 + (f.kT - k1) * kappa;
        const float o2 = f.ladderStep (fastmath::tanh (f.a * x) * f.invSqrtA, f.G, f.k);

        // The decimator's result is already the mean of its two paths. The
        // saturators here and at the ladder's input are the polynomial tanh
        // (absolute error below 2e-7), the cutoff's exp2 and tangent the
        // polynomial ones (relative error below 6e-7).
        out[i] = 5.0f * fastmath::tanh (f.decimator.process (o1, o2) * outGain);
    }
}

} // namespace zorlin
