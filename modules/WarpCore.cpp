#include "modules/WarpCore.h"

#include "engine/ParamBinding.h"
#include "modules/dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace zorlin
{

namespace
{
    constexpr float twoPi = 6.283185307179586f;

    // A broken cable or a runaway feedback patch can deliver NaN or infinity;
    // one such sample in the phase would silence the oscillator for good, so
    // it counts as an unpatched input instead.
    inline float finiteOrZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

    // The bent phase runs through the first half of the cosine in the fraction
    // `knee` of the period and through the second half in the rest, so the
    // peak arrives early and the fall is long: the sharper the knee, the
    // brighter the tone.
    struct Knee
    {
        float knee, rise, fall;

        explicit Knee (float twistSum) noexcept
            : knee (twistSum < 0.0f ? 0.5f : 0.5f - 0.045f * std::min (twistSum, 10.0f)),
              rise (0.5f / std::max (knee, 0.01f)),
              fall (0.5f / std::max (1.0f - knee, 0.01f))
        {
        }

        float wave (float t) const noexcept
        {
            const float bent = t < knee ? t * rise : 0.5f + (t - knee) * fall;
            return -std::cos (twoPi * bent);
        }
    };

    // Levels per unit of the crushed wave: 2^10 at no crush down to about 4.6,
    // where only eleven output levels remain.
    inline float crushScale (float amount) noexcept { return std::exp2 (10.0f - 0.78f * amount); }

    inline float quantise (float s, float scale) noexcept { return std::round (s * scale) / scale; }
} // namespace

const ParamTable& WarpCore::parameterTable()
{
    static const ParamTable table {
        ParamSpec::floating ("coarse", "Frequency", 27.5f, 3520.0f, 261.63f, 261.63f),
        ParamSpec::floating ("fine", "Fine", -1.0f, 1.0f, 0.0f),
        ParamSpec::integer ("transpose", "Transpose", -24, 24, 0),
        ParamSpec::floating ("twist", "Twist", 0.0f, 10.0f, 3.0f),
        ParamSpec::floating ("crush", "Crush", 0.0f, 10.0f, 0.0f),
        ParamSpec::floating ("modfreq", "Mod Freq", 0.05f, 1000.0f, 5.0f, 6.0f),
        ParamSpec::choice ("moddest", "Mod Dest", { "Off", "Pitch", "Twist", "Crush" }, 0),
        ParamSpec::floating ("modindex", "Mod Index", 0.0f, 10.0f, 0.0f),
    };
    return table;
}

const PortTable& WarpCore::portTable()
{
    static const PortTable table = PortTable()
        .in ("pitch", Port::Kind::Cv)
        .in ("twist", Port::Kind::Cv)
        .out ("final", Port::Kind::Audio)
        .out ("modosc", Port::Kind::Audio);
    return table;
}

WarpCore::WarpCore (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    params[Coarse]    = bind ("coarse");
    params[Fine]      = bind ("fine");
    params[Transpose] = bind ("transpose");
    params[TwistKnob] = bind ("twist");
    params[Crush]     = bind ("crush");
    params[ModFreq]   = bind ("modfreq");
    params[ModDest]   = bind ("moddest");
    params[ModIndex]  = bind ("modindex");
}

void WarpCore::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);
    decimator.reset();
}

void WarpCore::process (int numSamples)
{
    const int n = clampSamples (numSamples, outputs[Final].buffer);
    if (n < 1)
    {
        modLevel.store (0.5f);
        return;
    }

    const float frequency = params[Coarse]->load();
    const float tune = (params[Fine]->load() + params[Transpose]->load()) / 12.0f;
    const float twistKnob = params[TwistKnob]->load();
    const float crushKnob = params[Crush]->load();
    const int destination = (int) params[ModDest]->load();
    const float index = params[ModIndex]->load();

    const float inv = (float) (1.0 / sampleRate);
    const float fmax = 0.45f * (float) sampleRate;
    const float modIncrement = params[ModFreq]->load() * inv;

    // Without crush modulation the quantiser's scale is fixed for the block.
    const float blockCrush = juce::jlimit (0.0f, 10.0f, crushKnob);
    const float blockScale = crushScale (blockCrush);

    const float* pitchIn = inputs[Pitch].read();
    const float* twistIn = inputs[Twist].read();
    float* finalOut = outputs[Final].buffer.data();
    float* modOut = outputs[ModOsc].buffer.data();

    // A held pitch voltage is the common case: the exponential is only redone
    // when the input moves.
    float lastPitch = 0.0f;
    float pitchedFrequency = frequency * std::exp2 (tune);

    float m = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        modPhase += modIncrement;
        if (modPhase > 1.0f)
            modPhase -= fastmath::floor (modPhase);
        m = std::sin (twoPi * modPhase);
        modOut[i] = 5.0f * m;

        const float pitch = finiteOrZero (pitchIn[i]);
        if (pitch != lastPitch)
        {
            lastPitch = pitch;
            pitchedFrequency = frequency * std::exp2 (pitch / 1.2f + tune);
        }

        float f = pitchedFrequency;
        if (destination == DestPitch)
            f *= std::exp2 (0.2f * index * m);
        f = juce::jlimit (0.01f, fmax, f);

        float twistSum = finiteOrZero (twistIn[i]) + twistKnob;
        if (destination == DestTwist)
            twistSum += index * m;
        const Knee shape (twistSum);

        float crushAmount = blockCrush;
        float scale = blockScale;
        if (destination == DestCrush)
        {
            crushAmount = juce::jlimit (0.0f, 10.0f, crushKnob + index * m);
            scale = crushScale (crushAmount);
        }

        const float half = f * inv * 0.5f;

        phase += half;
        if (phase > 1.0f)
            phase -= 1.0f;
        float s0 = shape.wave (phase);

        phase += half;
        if (phase > 1.0f)
            phase -= 1.0f;
        float s1 = shape.wave (phase);

        if (crushAmount > 0.05f)
        {
            s0 = quantise (s0, scale);
            s1 = quantise (s1, scale);
        }

        finalOut[i] = 5.0f * decimator.process (s0, s1);
    }

    modLevel.store ((m + 1.0f) * 0.5f);
}

} // namespace zorlin
