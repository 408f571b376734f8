/*
 * Mixes six volt-level channels to a stereo pair plus an envelope CV. process clears both outputs
 * and adds in each channel after its level and pan. It then applies the master level and runs the
 * follower over the summed pair in one pass. prepare resets the follower and gives it a 20 ms time
 * constant at the current sample rate.
 */
#include "modules/Conflux.h"

#include "engine/ParamBinding.h"

#include <cmath>

namespace zorlin
{

namespace
{
    constexpr float quarterPi = juce::MathConstants<float>::pi * 0.25f;

    // A mixer is where many signals meet: one broken sample must not reach
    // the outputs or stick in the follower.
    inline float finiteOrZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }
} // namespace

const ParamTable& Conflux::parameterTable()
{
    // Level and pan are bound per channel, while gain and master are marked per instance and bound
    // once, without a channel number.
    static const ParamTable table {
        ParamSpec::floating ("level", "Level", 0.0f, 10.0f, 6.0f),
        ParamSpec::floating ("pan", "Pan", -1.0f, 1.0f, 0.0f),
        ParamSpec::floating ("gain", "Preamp Gain", 0.0f, 10.0f, 0.0f).perInstance(),
        ParamSpec::floating ("master", "Master", 0.0f, 10.0f, 7.0f).perInstance(),
    };
    return table;
}

const PortTable& Conflux::portTable()
{
    // Port order must match the In and Out enums: six audio inputs, then the two pan CVs, then
    // left, right and envelope.
    static const PortTable table = PortTable()
        .ins ("in", numChannels, Port::Kind::Audio)
        .in ("panCv1", Port::Kind::Cv)
        .in ("panCv2", Port::Kind::Cv)
        .out ("outL", Port::Kind::Audio)
        .out ("outR", Port::Kind::Audio)
        .out ("env", Port::Kind::Cv);
    return table;
}

Conflux::Conflux (juce::AudioProcessorValueTreeState& state, const juce::String& key) : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    for (int n = 0; n < numChannels; ++n)
    {
        levelKnobs[(size_t) n] = bind ("level", n + 1);
        panKnobs[(size_t) n] = bind ("pan", n + 1);
        channelMeters[(size_t) n].store (0.0f);
    }
    gainKnob = bind ("gain");
    masterKnob = bind ("master");
}

void Conflux::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);
    envelope = 0.0f;
    envelopeCoeff = (float) (1.0 - std::exp (-1.0 / (0.02 * newSampleRate)));
}

void Conflux::process (int numSamples)
{
    // Only the left buffer sets the block length, and a zero-length block clears every lamp.
    const int n = clampSamples (numSamples, outputs[OutL].buffer);
    if (n <= 0)
    {
        for (auto& m : channelMeters)
            m.exchange (0.0f);
        leftMeter.exchange (0.0f);
        rightMeter.exchange (0.0f);
        return;
    }

    float* outL = outputs[OutL].buffer.data();
    float* outR = outputs[OutR].buffer.data();
    float* env = outputs[Env].buffer.data();
    // Channels accumulate into these buffers, so they start at zero.
    std::fill (outL, outL + n, 0.0f);
    std::fill (outR, outR + n, 0.0f);

    // The preamp runs 1..10 and applies only to channel 1. With level and gain both at 10, channel
    // 1 gets ten times its input.
    const float preamp = 0.9f * gainKnob->load() + 1.0f;
    const float master = 0.1f * masterKnob->load();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* in = inputs[(size_t) (In1 + ch)].read();
        const float pan = panKnobs[(size_t) ch]->load();
        float gain = levelKnobs[(size_t) ch]->load() * 0.1f;
        if (ch == 0)
            gain *= preamp;

        float peak = 0.0f;

        if (ch >= 2)
        {
            // The pan angle is fixed for the whole block: -1..1 maps to 0..pi/2, and the centre
            // gives about 0.707 to each side.
            const float theta = (pan + 1.0f) * quarterPi;
            const float gl = std::cos (theta), gr = std::sin (theta);
            for (int i = 0; i < n; ++i)
            {
                const float x = finiteOrZero (in[i]) * gain;
                outL[i] += x * gl;
                outR[i] += x * gr;
                peak = std::max (peak, std::abs (x));
            }
        }
        else
        {
            const float* cv = inputs[(size_t) (PanCv1 + ch)].read();
            for (int i = 0; i < n; ++i)
            {
                const float x = finiteOrZero (in[i]) * gain;
                // The CV moves pan by 0.2 per volt, so +5 V swings a centred channel hard right.
                // Sums beyond either end are held at that end.
                const float p = finiteOrZero (cv[i]) * 0.2f + pan;
                const float theta = p < -1.0f ? 0.0f : (std::min (p, 1.0f) + 1.0f) * quarterPi;
                outL[i] += x * std::cos (theta);
                outR[i] += x * std::sin (theta);
                peak = std::max (peak, std::abs (x));
            }
        }

        channelMeters[(size_t) ch].exchange (std::min (0.22f * peak, 1.0f));
    }

    float peakL = 0.0f, peakR = 0.0f;
    float e = envelope;
    for (int i = 0; i < n; ++i)
    {
        const float l = outL[i] * master;
        const float r = outR[i] * master;
        outL[i] = l;
        outR[i] = r;
        // The follower tracks the mean of both sides' magnitudes after master. The output doubles
        // it, so a steady 5 V on both sides settles near 10 V.
        e += ((std::abs (l) + std::abs (r)) * 0.5f - e) * envelopeCoeff;
        // Finite inputs can still sum past the float range; the follower
        // must not keep an infinity it could never leave.
        if (! std::isfinite (e))
            e = 0.0f;
        env[i] = juce::jlimit (0.0f, 10.0f, 2.0f * e);
        peakL = std::max (peakL, std::abs (l));
        peakR = std::max (peakR, std::abs (r));
    }

    envelope = e;

    leftMeter.exchange (std::min (0.22f * peakL, 1.0f));
    rightMeter.exchange (std::min (0.22f * peakR, 1.0f));
}

} // namespace zorlin
