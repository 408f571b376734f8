#include "modules/VoidChamber.h"

#include <cmath>

namespace zorlin
{

namespace
{
    // Mutually prime-ish line lengths in seconds at size 1: spread so their
    // echoes never line up into a flutter.
    constexpr std::array<float, 8> lineSeconds { 0.0297f, 0.0371f, 0.0411f, 0.0437f,
                                                 0.0533f, 0.0613f, 0.0719f, 0.0833f };

    constexpr std::array<double, 4> diffuserSeconds { 0.0051, 0.0079, 0.0127, 0.0157 };

    constexpr float twoPi = 6.28318530717958647692f;
} // namespace

const ParamTable& VoidChamber::parameterTable()
{
    static const ParamTable table {
        ParamSpec::floating ("pre",   "Pre-Delay", 0.0f, 0.25f, 0.02f),
        ParamSpec::floating ("size",  "Size",      0.5f, 1.5f, 1.0f),
        ParamSpec::floating ("decay", "Decay",     0.2f, 20.0f, 2.4f, 2.5f),
        ParamSpec::floating ("damp",  "Damp",      1000.0f, 16000.0f, 5500.0f, 5000.0f),
        ParamSpec::floating ("diff",  "Diffusion", 0.0f, 0.7f, 0.55f),
        ParamSpec::floating ("mod",   "Mod",       0.0f, 1.0f, 0.35f),
        ParamSpec::floating ("mix",   "Mix",       0.0f, 1.0f, 1.0f),
    };
    return table;
}

VoidChamber::VoidChamber (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key),
      pPre   (rawParam (state, key + ".pre")),
      pSize  (rawParam (state, key + ".size")),
      pDecay (rawParam (state, key + ".decay")),
      pDamp  (rawParam (state, key + ".damp")),
      pDiff  (rawParam (state, key + ".diff")),
      pMod   (rawParam (state, key + ".mod")),
      pMix   (rawParam (state, key + ".mix"))
{
    addInput ("inL", Port::Kind::Audio);
    addInput ("inR", Port::Kind::Audio);
    addOutput ("outL", Port::Kind::Audio);
    addOutput ("outR", Port::Kind::Audio);
}

void VoidChamber::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);
    const double sr = newSampleRate;

    preDelay.allocate ((int) (0.3 * sr) + 8);

    // Every line holds a quarter second: the longest line at the largest size
    // plus its modulation swing stays well inside.
    for (auto& line : lines)
        line.allocate ((int) (0.25 * sr) + 8);

    for (size_t i = 0; i < diffusers.size(); ++i)
        diffusers[i].allocate ((int) (diffuserSeconds[i] * sr));

    damping.fill (0.0f);
    modPhase = 0.0f;
    smoothedSize = pSize->load();
}

void VoidChamber::process (int numSamples)
{
    // Audio thread.
    const float sr = (float) sampleRate;

    // The size glides 5 % per block, so line lengths sweep instead of jumping.
    smoothedSize += (pSize->load() - smoothedSize) * 0.05f;

    std::array<float, 8> lengths {}, gains {};
    const float decay = std::max (pDecay->load(), 0.2f);
    for (size_t i = 0; i < 8; ++i)
    {
        const float seconds = lineSeconds[i] * smoothedSize;
        lengths[i] = seconds * sr;
        // Each line loses 60 dB per decay time whatever its length, so all
        // eight fade together and the tail has no ringing leftovers.
        gains[i] = std::pow (10.0f, -3.0f * seconds / decay);
    }

    const float cutoff = std::min (pDamp->load(), 0.4f * sr);
    const float dampCoeff = 1.0f - std::exp (-twoPi * cutoff / sr);

    const float pre = preDelay.clampDelay (pPre->load() * sr);
    const float modStep = 0.9f / sr;
    const float k = pDiff->load();
    const float depth = pMod->load();
    const float wet = pMix->load();

    const int n = clampSamples (numSamples, outputs[OutL].buffer);
    if (n <= 0)
    {
        meter.exchange (0.0f);
        return;
    }

    // Fixed line delays for the block; lines 0 and 3 are modulated per sample.
    std::array<float, 8> delays {};
    for (size_t i = 0; i < 8; ++i)
        delays[i] = lines[i].clampDelay (lengths[i]);

    const float* inL = inputs[InL].buffer.data();
    const float* inR = inputs[InR].buffer.data();
    float* outL = outputs[OutL].buffer.data();
    float* outR = outputs[OutR].buffer.data();
    float peak = 0.0f;

    for (int j = 0; j < n; ++j)
    {
        // A broken cable's non-finite sample is read as silence, dry and wet
        // alike: in the network it would circulate for good, and on the dry
        // path infinity times a fully wet mix's 0 is not a number.
        const float dryL = std::isfinite (inL[j]) ? inL[j] : 0.0f;
        const float dryR = std::isfinite (inR[j]) ? inR[j] : 0.0f;

        // Two huge finite inputs can still overflow their sum.
        float x = (dryL + dryR) * 0.1f;
        if (! std::isfinite (x))
            x = 0.0f;

        preDelay.write (x);
        float d = preDelay.read (pre);

        for (auto& ap : diffusers)
            d = ap.process (d, k);

        modPhase += modStep;
        if (modPhase > 1.0f)
            modPhase -= 1.0f;
        const float s = std::sin (twoPi * modPhase);
        const float c = std::cos (twoPi * modPhase);

        // The two swinging lines break up the metallic resonances a static
        // network settles into; the swing is in samples, not seconds.
        delays[0] = lines[0].clampDelay (lengths[0] + 14.0f * depth * s);
        delays[3] = lines[3].clampDelay (lengths[3] + 10.0f * depth * c);

        std::array<float, 8> o;
        float sum = 0.0f;
        for (size_t i = 0; i < 8; ++i)
        {
            o[i] = lines[i].read (delays[i]);
            sum += o[i];
        }

        // Householder reflection I - (2/8) * ones: orthogonal, so the mixing
        // itself neither adds nor removes energy.
        const float q = 0.25f * sum;

        for (size_t i = 0; i < 8; ++i)
        {
            damping[i] += ((o[i] - q) - damping[i]) * dampCoeff;
            const float feed = (i & 1) == 0 ? 0.7f * d : -0.7f * d;
            lines[i].write (damping[i] * gains[i] + feed);
        }

        const float wetL = 0.35f * (o[0] - o[2] + o[4] - o[6]);
        const float wetR = 0.35f * (o[1] - o[3] + o[5] - o[7]);

        outL[j] = dryL * (1.0f - wet) + 5.0f * wet * wetL;
        outR[j] = dryR * (1.0f - wet) + 5.0f * wet * wetR;

        peak = std::max (peak, std::max (std::abs (wetL), std::abs (wetR)));
    }

    meter.exchange (std::min (2.0f * peak, 1.0f));
}

} // namespace zorlin
