#include "modules/Zavaded.h"
#include "modules/dsp/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zorlin
{

namespace
{
    constexpr float pi = 3.14159265358979f;
    constexpr float twoPi = 2.0f * pi;

    // Every jack goes through the same gate: a broken signal counts as
    // silence and a wild one is held to +-100 V, so no input can push the
    // oscillators or the table positions into overflow.
    inline float sanitise (float v) noexcept
    {
        return std::isfinite (v) ? juce::jlimit (-100.0f, 100.0f, v) : 0.0f;
    }

    inline float fraction (float x) noexcept { return x - fastmath::floor (x); }

    // Reads a table at a bipolar position: -1..1 spans the table once, and
    // anything beyond wraps round, which is what makes high warp fold the
    // shape over itself several times per cycle.
    template <typename Table>
    inline float readWrapped (const Table& table, float bipolar) noexcept
    {
        constexpr float size = (float) std::tuple_size<Table>::value;
        constexpr int mask = (int) std::tuple_size<Table>::value - 1;

        // The index wraps through the mask, so the position itself only
        // needs folding back when it is too large for an int.
        float position = (bipolar * 0.5f + 0.5f) * size;
        if (! (position < 8388608.0f && position > -8388608.0f))
            position -= size * std::floor (position / size);

        const float below = fastmath::floor (position);
        const float frac = position - below;
        const int i0 = (int) below;
        const float v0 = table[(size_t) (i0 & mask)];
        const float v1 = table[(size_t) ((i0 + 1) & mask)];
        return v0 + (v1 - v0) * frac;
    }

    // Polynomial sine and tanh: per sub-sample, within 6e-7 and 2e-7 of
    // libm's.
    inline float modulatorWave (float wave, float t) noexcept
    {
        if (wave < 0.5f)
            return fastmath::sin2pi (t);
        if (wave < 1.5f)
            return 1.0f - 4.0f * std::abs (t - 0.5f);
        // A saturated sine: square-like, but without the infinitely fast edge
        // that would alias when it modulates pitch.
        return fastmath::tanh (8.0f * fastmath::sin2pi (t));
    }

    // Integer hash for the memory tables: cheap, well mixed, and identical on
    // every platform, so a patch sounds the same everywhere.
    inline uint32_t mix (uint32_t h) noexcept
    {
        h *= 0x7feb352du;
        h ^= h >> 15;
        h *= 0x846ca68bu;
        h ^= h >> 16;
        return h;
    }
} // namespace

const ParamTable& Zavaded::parameterTable()
{
    static const ParamTable table = []
    {
        const juce::StringArray shapeNames { "Sine", "Odd", "Even", "Glass", "Reed", "Memory A", "Memory B", "Memory C" };

        return ParamTable {
            ParamSpec::floating ("coarse", "Frequency", 27.5f, 7040.0f, 261.6256f, 261.6256f),
            ParamSpec::floating ("fine", "Fine", -1.0f, 1.0f, 0.0f),
            ParamSpec::integer ("transpose", "Transpose", -36, 36, 0),
            ParamSpec::floating ("level", "Level", 0.0f, 10.0f, 7.0f),
            ParamSpec::floating ("warp", "Warp", 0.0f, 10.0f, 1.0f),
            ParamSpec::floating ("morph", "Morph", 0.0f, 10.0f, 3.0f),
            ParamSpec::choice ("tableA", "Table A", shapeNames, 0),
            ParamSpec::choice ("tableB", "Table B", shapeNames, 1),
            ParamSpec::floating ("modfreq", "Mod Frequency", 27.0f, 7040.0f, 440.0f, 440.0f),
            ParamSpec::choice ("modwave", "Mod Wave", { "Sine", "Triangle", "Square" }, 0),
            ParamSpec::choice ("range", "Mod Range", { "Audio", "Low" }, 0),
            ParamSpec::choice ("track", "Pitch Track", { "Free", "Track" }, 1),
            ParamSpec::choice ("sync", "Sync", { "Off", "Hard", "Soft" }, 0),
            ParamSpec::floating ("index", "Mod Index", 0.0f, 10.0f, 0.0f),
            ParamSpec::choice ("pitchMod", "pitchMod", { "Off", "On" }, 0),
            ParamSpec::choice ("warpMod", "warpMod", { "Off", "On" }, 0),
            ParamSpec::choice ("morphMod", "morphMod", { "Off", "On" }, 0),
            ParamSpec::floating ("fm", "FM / Memory Scan A", -1.0f, 1.0f, 0.0f),
            ParamSpec::floating ("modfm", "Mod FM / Memory Scan B", -1.0f, 1.0f, 0.0f),
        };
    }();
    return table;
}

const Zavaded::Tables& Zavaded::tables()
{
    static const Tables built = []
    {
        Tables t {};

        for (int j = 0; j < tableSize; ++j)
        {
            const float x = 2.0f * (float) j / (float) tableSize - 1.0f;
            const float s = std::sin (pi * x);

            t[0][(size_t) j] = s;
            t[1][(size_t) j] = (s + 0.36f * std::sin (3.0f * pi * x) + 0.18f * std::sin (5.0f * pi * x)) / 1.3f;
            t[2][(size_t) j] = (s + 0.55f * std::sin (2.0f * pi * x) + 0.22f * std::sin (4.0f * pi * x)) / 1.5f;
            t[3][(size_t) j] = 0.8f * std::sin (3.0f * pi * x + 1.8f * s);
            t[4][(size_t) j] = 0.9f * std::tanh (2.5f * s);
        }

        // Memory tables: random steps, some silent, held for a different
        // number of entries in each so they sound coarse, medium and fine.
        const int holds[] { 8, 3, 1 };
        for (int m = 0; m < 3; ++m)
        {
            const int memory = firstMemoryTable + m;
            for (int j = 0; j < tableSize; ++j)
            {
                const auto step = (uint32_t) (j / holds[m]);
                const uint32_t h = mix (step + 193u * (uint32_t) memory);
                t[(size_t) memory][(size_t) j] = (h & 6u) == 0
                    ? 0.0f
                    : ((float) (h >> 8) / 16777215.0f * 2.0f - 1.0f) * 0.8f;
            }
        }
        return t;
    }();
    return built;
}

float Zavaded::tableValue (int table, int entry) noexcept
{
    const auto& t = tables()[(size_t) juce::jlimit (0, numTables - 1, table)];
    return t[(size_t) (entry & (tableSize - 1))];
}

Zavaded::Zavaded (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key), shapes (tables())
{
    addInput ("pitch", Port::Kind::Cv);
    addInput ("warp", Port::Kind::Cv);
    addInput ("morph", Port::Kind::Cv);
    addInput ("mod pitch", Port::Kind::Cv);
    addInput ("index", Port::Kind::Cv);
    addInput ("FM / scan A", Port::Kind::Audio);
    addInput ("mod FM / scan B", Port::Kind::Audio);
    addInput ("sync", Port::Kind::Pulse);

    addOutput ("final", Port::Kind::Audio);
    addOutput ("sine", Port::Kind::Audio);
    addOutput ("modulator", Port::Kind::Audio);

    const auto& table = parameterTable();
    jassert (table.size() == params.size());
    for (size_t i = 0; i < params.size(); ++i)
        params[i] = rawParam (state, key + "." + table[i].suffix);
}

void Zavaded::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);

    phase = 0.0f;
    modPhase = 0.0f;
    syncWasHigh = false;
    dcPrevIn = 0.0f;
    dcPrevOut = 0.0f;

    // A 4 Hz corner: low enough to keep the bass of a 27.5 Hz note, high
    // enough to clear the offset an asymmetric table leaves within a beat.
    dcPole = std::exp (-(float) (2.0 * juce::MathConstants<double>::pi * 4.0 / sampleRate));

    decimator.reset();
}

void Zavaded::process (int numSamples)
{
    const int n = clampSamples (numSamples, outputs[Final].buffer);
    if (n < 1)
        return;

    auto knob = [this] (Param p) { return params[(size_t) p]->load(); };

    const float f0 = knob (Coarse) * std::exp2 ((knob (Fine) + knob (Transpose)) / 12.0f);
    const int tableA = juce::jlimit (0, numTables - 1, (int) knob (TableA));
    const int tableB = juce::jlimit (0, numTables - 1, (int) knob (TableB));
    const bool memoryA = tableA >= firstMemoryTable;
    const bool memoryB = tableB >= firstMemoryTable;
    const bool scanMode = memoryA || memoryB;

    // "Low" puts the modulator 108 times lower: 27 Hz becomes a 4 s sweep.
    const float modBase = knob (ModFreq) * (knob (Range) > 0.5f ? 0.00925925933f : 1.0f);
    const bool track = knob (Track) > 0.5f;
    const bool pitchMod = knob (PitchMod) > 0.5f;
    const bool warpMod = knob (WarpMod) > 0.5f;
    const bool morphMod = knob (MorphMod) > 0.5f;
    const float wave = knob (ModWave);
    const float syncMode = knob (SyncMode);
    const bool hardSync = syncMode > 0.5f && syncMode < 1.5f;
    const bool softSync = syncMode > 1.5f;

    const float level = knob (Level);
    const float warpKnob = knob (WarpKnob);
    const float morphKnob = knob (MorphKnob);
    const float indexKnob = knob (IndexKnob);
    const float fmKnob = knob (FmKnob);
    const float modFmKnob = knob (ModFmKnob);

    const float fmax = 0.4f * (float) sampleRate;
    const float inc = (float) (0.5 / sampleRate);

    const Table& shapeA = shapes[(size_t) tableA];
    const Table& shapeB = shapes[(size_t) tableB];

    const float* in[8];
    for (size_t k = 0; k < 8; ++k)
        in[k] = inputs[k].buffer.data();

    float* finalOut = outputs[Final].buffer.data();
    float* sineOut = outputs[Sine].buffer.data();
    float* modOut = outputs[Modulator].buffer.data();

    // Pitch voltages usually hold for many samples; the exponentials are only
    // redone when they move.
    float lastPitch = 0.0f, principalHz = f0;
    float lastModPitch = 0.0f, modRatio = 1.0f;

    for (int i = 0; i < n; ++i)
    {
        const float pitch = sanitise (in[Pitch][i]);
        const float warpIn = sanitise (in[Warp][i]);
        const float morphIn = sanitise (in[Morph][i]);
        const float modPitch = sanitise (in[ModPitch][i]);
        const float indexIn = sanitise (in[Index][i]);
        const float audioA = sanitise (in[FmScanA][i]);
        const float audioB = sanitise (in[FmScanB][i]);
        const float sync = sanitise (in[Sync][i]);

        const bool syncHigh = sync > 1.0f;
        if (syncHigh && ! syncWasHigh)
        {
            phase = 0.0f;
            modPhase = 0.0f;
        }
        syncWasHigh = syncHigh;

        if (pitch != lastPitch)
        {
            lastPitch = pitch;
            principalHz = f0 * fastmath::exp2 (juce::jlimit (-12.0f, 12.0f, pitch / 1.2f));
        }
        if (modPitch != lastModPitch)
        {
            lastModPitch = modPitch;
            modRatio = fastmath::exp2 (juce::jlimit (-12.0f, 12.0f, modPitch / 1.2f));
        }

        float modHz = (track ? modBase * principalHz / 440.0f : modBase) * modRatio;
        if (! scanMode)
            modHz += audioB * modFmKnob * 200.0f;
        const float modStep = juce::jlimit (0.01f, fmax, modHz) * inc;

        const float principalFmHz = scanMode ? 0.0f : audioA * fmKnob * 200.0f;
        const float index = juce::jlimit (0.0f, 1.0f, (indexIn + indexKnob) * 0.1f);
        const float warpSum = warpIn + warpKnob;
        const float morphSum = morphIn + morphKnob;
        const float scanA = memoryA ? (audioA + fmKnob) * 0.31f : 0.0f;
        const float scanB = memoryB ? (audioB + modFmKnob) * 0.31f : 0.0f;

        float sub[2];
        float p = 0.0f, m = 0.0f;

        for (float& value : sub)
        {
            modPhase = fraction (modPhase + modStep);
            m = modulatorWave (wave, modPhase);
            const float im = index * m;

            float hz = pitchMod ? principalHz * fastmath::exp2 (2.0f * im) : principalHz;
            hz += principalFmHz;

            phase += juce::jlimit (0.01f, fmax, hz) * inc;
            if (phase >= 1.0f)
            {
                phase -= 1.0f;
                if (hardSync)
                    modPhase = 0.0f;
            }

            if (softSync)
            {
                // Nudge the modulator a little towards the principal's phase,
                // the short way round, every sub-sample: it drifts into lock
                // instead of snapping.
                float d = phase - modPhase;
                d -= fastmath::round (d);
                modPhase = fraction (modPhase + 0.003f * d);
            }

            p = fastmath::sin2pi (phase);

            const float gain = 1.0f + 0.65f * juce::jlimit (0.0f, 10.0f, warpSum + (warpMod ? 5.0f * im : 0.0f));
            const float morph = juce::jlimit (0.0f, 1.0f, (morphSum + (morphMod ? 5.0f * im : 0.0f)) * 0.1f);

            const float a = readWrapped (shapeA, gain * p + scanA);
            const float b = readWrapped (shapeB, gain * p + scanB);
            value = a + (b - a) * morph;
        }

        const float y = decimator.process (sub[0], sub[1]);
        const float blocked = y - dcPrevIn + dcPole * dcPrevOut;
        dcPrevIn = y;
        dcPrevOut = blocked;

        finalOut[i] = juce::jlimit (-5.0f, 5.0f, blocked * level * 0.5f);
        sineOut[i] = 5.0f * p;
        modOut[i] = 5.0f * m;
    }
}

} // namespace zorlin
