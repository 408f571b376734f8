/*
 * Runs four independent utility bays. Each bay turns its own input and mod jack into one output
 * through whichever of five processors its Type knob picks. The constructor binds each bay's Type,
 * K1 and K2 knobs by bay number. process renders the bays in order through renderBay and publishes
 * each bay's peak to its lamp. Each bay's level, envelope and LFO phase carry across blocks, and
 * are zeroed by prepare and whenever that bay's type changes.
 */
#include "modules/Bulkhead.h"

#include "engine/ParamBinding.h"

#include <cmath>

namespace zorlin
{

const ParamTable& Bulkhead::parameterTable()
{
    static const ParamTable table {
        ParamSpec::choice ("type", "Type", { "Atten", "Slew", "AR", "VCA", "LFO" }, 0),
        ParamSpec::floating ("k1", "K1", 0.0f, 10.0f, 5.0f),
        ParamSpec::floating ("k2", "K2", 0.0f, 10.0f, 5.0f),
    };
    return table;
}

const PortTable& Bulkhead::portTable()
{
    // Bays 1 and 2 hold control tools, bays 3 and 4 audio tools.
    static const PortTable table = []
    {
        PortTable t;
        // Each bay adds its in jack, then its mod jack, so bay b's inputs sit at indexes 2b and
        // 2b+1, matching the In enum and renderBay's lookups.
        for (int b = 1; b <= bayCount; ++b)
            t.in ("in" + juce::String (b), b <= 2 ? Port::Kind::Cv : Port::Kind::Audio)
             .in ("mod" + juce::String (b), Port::Kind::Cv);
        for (int b = 1; b <= bayCount; ++b)
            t.out ("out" + juce::String (b), b <= 2 ? Port::Kind::Cv : Port::Kind::Audio);
        return t;
    }();
    return table;
}

Bulkhead::Bulkhead (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    for (int b = 0; b < bayCount; ++b)
    {
        auto& bay = bays[(size_t) b];
        bay.type = bind ("type", b + 1);
        bay.k1 = bind ("k1", b + 1);
        bay.k2 = bind ("k2", b + 1);
        bayMeters[(size_t) b].store (0.0f);
    }
}

void Bulkhead::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);
    for (auto& bay : bays)
        bay.clear();
}

//==============================================================================
// Audio thread.

void Bulkhead::process (int numSamples)
{
    for (int b = 0; b < bayCount; ++b)
    {
        const float peakOut = renderBay (bays[(size_t) b], b, numSamples);
        // A 10 V control voltage fills the lamp; a full-scale audio bay shows 0.6.
        bayMeters[(size_t) b].exchange (std::min (peakOut * 0.12f, 1.0f));
    }
}

namespace
{
    // A bay keeps state from sample to sample, so one NaN from a cable would
    // stick in it until the type changed; garbage reads as 0 V instead.
    inline float finiteOrZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }
} // namespace

float Bulkhead::renderBay (Bay& bay, int b, int numSamples) noexcept
{
    // The stored choice is clamped and truncated, and any value outside 0..3 falls to the switch's
    // default, the LFO. Switching type zeroes the state so that, for example, a slew's held 8 V
    // does not carry over as a VCA gain of 8.
    const int type = (int) juce::jlimit (-2.0f, 8.0f, bay.type->load (std::memory_order_relaxed));
    if (type != bay.lastType)
    {
        bay.clear();
        bay.lastType = type;
    }

    // Both knobs scale to 0..1, and each processor below maps that range to its own units.
    const float a = bay.k1->load (std::memory_order_relaxed) * 0.1f;
    const float c = bay.k2->load (std::memory_order_relaxed) * 0.1f;

    auto& out = outputs[(size_t) b].buffer;
    const auto& inPort = inputs[(size_t) (2 * b)];
    const auto& modPort = inputs[(size_t) (2 * b + 1)];
    const float* in = inPort.read();
    const float* mod = modPort.read();
    // The block is capped by both input buffers as well as the output. An empty block reports a
    // peak of 0, which darkens the lamp.
    const int n = std::min ({ clampSamples (numSamples, out), (int) inPort.buffer.size(), (int) modPort.buffer.size() });
    if (n <= 0)
        return 0.0f;

    const float inv = (float) (1.0 / sampleRate);
    float peakOut = 0.0f;

    auto track = [&peakOut] (float v) { peakOut = std::max (peakOut, std::abs (v)); };

    switch (type)
    {
        case Atten:
        {
            // K2 sets an offset of -5..+5 V, with 0 V at mid-knob, and K1 only attenuates. With K1
            // at 5 and K2 at 7, a 4 V input gives 2 + 2 = 4 V.
            const float offset = (c - 0.5f) * 10.0f;
            for (int i = 0; i < n; ++i)
            {
                const float y = finiteOrZero (in[(size_t) i]) * a + offset;
                out[(size_t) i] = y;
                track (y);
            }
            break;
        }

        case Slew:
        {
            // Rise and fall time constants of 0.025 s per knob unit; the bottom
            // of either knob makes that direction instant.
            const float rise = a < 0.01f ? 1.0f : 1.0f - std::exp (-inv / (a * 0.25f));
            const float fall = c < 0.01f ? 1.0f : 1.0f - std::exp (-inv / (c * 0.25f));
            for (int i = 0; i < n; ++i)
            {
                const float x = finiteOrZero (in[(size_t) i]);
                bay.level += (x - bay.level) * (bay.level < x ? rise : fall);
                out[(size_t) i] = bay.level;
                track (bay.level);
            }
            break;
        }

        case AR:
        {
            // The attack time constant is K1 times 0.05 s, floored at 1 ms. The release time
            // constant is K2 times 0.1 s, floored at 2 ms.
            const float ta = a * 0.5f > 0.001f ? a * 0.5f : 0.001f;
            const float attackPole = std::exp (-inv / ta);
            const float releasePole = std::exp (-inv / std::max (c, 0.002f));
            for (int i = 0; i < n; ++i)
            {
                // A gate is any finite input above 2.5 V, so NaN and infinities both count as low.
                const bool gate = in[(size_t) i] > 2.5f && std::isfinite (in[(size_t) i]);
                const float target = gate ? 1.0f : 0.0f;
                bay.envelope += (1.0f - (gate ? attackPole : releasePole)) * (target - bay.envelope);
                const float y = bay.envelope * 10.0f;
                out[(size_t) i] = y;
                track (y);
            }
            break;
        }

        case VCA:
        {
            // Smoothing the control keeps a stepped mod voltage from clicking.
            const float tv = c * 0.1f > 0.0005f ? c * 0.1f : 0.0005f;
            const float smooth = 1.0f - std::exp (-inv / tv);
            // Gain runs 0.2..1.5 over K1, and the mod jack's 0..10 V is clamped onto 0..1. With K1
            // at 10 and 10 V of mod, the output is 1.5 times the input.
            const float gain = a * 1.3f + 0.2f;
            for (int i = 0; i < n; ++i)
            {
                const float target = juce::jlimit (0.0f, 1.0f, finiteOrZero (mod[(size_t) i]) * 0.1f);
                bay.level += (target - bay.level) * smooth;
                const float y = finiteOrZero (in[(size_t) i]) * bay.level * gain;
                out[(size_t) i] = y;
                track (y);
            }
            break;
        }

        default:
        {
            // Bays 1 and 2 feed control inputs and swing 0..K2 volts; the audio
            // bays swing symmetrically around 0 V.
            const float amplitude = 5.0f * c;
            const float offset = b < 2 ? amplitude : 0.0f;
            // The power only needs working out again when the mod input moves;
            // an unpatched or slow mod input costs one per block.
            float lastMod = 0.0f, increment = 0.0f;
            bool known = false;
            for (int i = 0; i < n; ++i)
            {
                const float m = finiteOrZero (mod[(size_t) i]);
                if (! known || m != lastMod)
                {
                    const float y = m * 0.02f + a;
                    // Mod adds 0.02 per volt to K1's 0..1 exponent. The rate spans 0.02 Hz at 0 to
                    // 25 Hz at 1, so K1 at 5 with no mod gives about 0.71 Hz. Negative sums stay
                    // at the floor.
                    const float freq = y < 0.0f ? 0.02f : 0.02f * std::pow (1250.0f, std::min (y, 1.0f));
                    increment = freq * inv;
                    lastMod = m;
                    known = true;
                }
                bay.lfoPhase += increment;
                if (bay.lfoPhase >= 1.0f)
                    bay.lfoPhase -= 1.0f;
                const float v = std::sin (juce::MathConstants<float>::twoPi * bay.lfoPhase) * amplitude + offset;
                out[(size_t) i] = v;
                track (v);
            }
            break;
        }
    }

    return peakOut;
}

} // namespace zorlin
