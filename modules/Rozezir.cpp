#include "modules/Rozezir.h"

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

Rozezir::Rozezir (juce::AudioProcessorValueTreeState& state, const juce::String& key) : Module (key)
{
    addInput ("inA", Port::Kind::Audio);
    addInput ("inB", Port::Kind::Audio);
    addInput ("cutoffA", Port::Kind::Cv);
    addInput ("cutoffB", Port::Kind::Cv);
    addInput ("resonanceA", Port::Kind::Cv);
    addInput ("resonanceB", Port::Kind::Cv);
    addInput ("driveA", Port::Kind::Cv);
    addInput ("driveB", Port::Kind::Cv);
    addOutput ("outA", Port::Kind::Audio);
    addOutput ("outB", Port::Kind::Audio);

    for (int n = 0; n < 2; ++n)
    {
        auto& f = filters[(size_t) n];
        const auto prefix = key + juce::String (n + 1) + ".";
        f.cutoff = rawParam (state, prefix + "cutoff");
        f.resonance = rawParam (state, prefix + "resonance");
        f.drive = rawParam (state, prefix + "drive");
        f.modeParam = rawParam (state, prefix + "mode");
        f.cv = rawParam (state, prefix + "cv");
        f.level = rawParam (state, prefix + "level");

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
    for (int n = 0; n < 2; ++n)
        processFilter (n, numSamples);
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
        const float mult = oct < -12.0f ? 0.000244140625f : std::exp2 (std::min (oct, 12.0f));
        float fc = mult * knobCutoff;
        fc = fc < 20.0f ? 20.0f : std::min (fc, fmax);

        // Four times the feedback is the ladder's self-oscillation point;
        // stopping just short keeps it a filter, never an oscillator.
        const float r = juce::jlimit (0.0f, 0.98f, (saneCv (resonanceCv[i]) + knobResonance) * 0.1f);

        const float d = saneCv (driveCv[i]) + knobDrive;
        const float a = d < 0.0f ? 1.0f : 1.0f + 0.7f * std::min (d, 10.0f);

        if (fc != f.lastCutoff)
        {
            const float t = std::tan ((float) (piOverFs2 * (double) fc));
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
        const float o1 = f.ladderStep (std::tanh (f.a * (p + x) * 0.5f) * f.invSqrtA, G1, k1);

        f.G = G1 + (f.GT - G1) * kappa;
        f.k = k1 + (f.kT - k1) * kappa;
        const float o2 = f.ladderStep (std::tanh (f.a * x) * f.invSqrtA, f.G, f.k);

        // The decimator's result is already the mean of its two paths.
        out[i] = 5.0f * std::tanh (f.decimator.process (o1, o2) * outGain);
    }
}

} // namespace zorlin
