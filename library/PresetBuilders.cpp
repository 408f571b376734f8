/*
 * Builds factory patch records by appending to a Def: mk starts one with its name, category,
 * layout and values, and each add function pushes more values and cables onto the same vectors.
 * Nothing is removed or merged, so call order decides which value for an id comes last.
 */
#include "library/PresetBuilders.h"

#include <algorithm>

namespace presets
{

namespace
{
    void set (Def& def, const juce::String& id, float value)
    {
        // Appends even when the id is already listed, so a shared id that a row sets again appears
        // twice.
        def.values.emplace_back (id, value);
    }
} // namespace

float stageVolts (int d, int notes)
{
    // Example: degree 2 of a seven-note scale gives 2.25 x 10 / 21 = 1.071 V; a rest (d = -1)
    // clamps to degree 0, 0.25 x 10 / 21 = 0.119 V.
    return ((float) std::max (d, 0) + 0.25f) * 10.0f / (3.0f * (float) notes);
}

Def mk (const char* category, const char* name, PatchLayout layout,
        const ValueList& shared, std::initializer_list<Value> own)
{
    Def def;
    def.name = name;
    def.category = category;
    def.layout = layout;
    def.values.reserve (shared.size() + own.size());
    for (const auto& [id, value] : shared)
        set (def, id, value);
    for (const auto& [id, value] : own)
        set (def, id, value);
    return def;
}

void addStages (Def& def, uint32_t seed, int scale, const char* prefix, int count)
{
    const auto len = (uint32_t) kScaleLen[scale & 15];
    // A linear congruential generator, so equal seeds give equal stages; the state steps before
    // each use, so stage 1 already reads a stepped state.
    uint32_t e = 12345u + seed * 2654435761u;

    for (int i = 1; i <= count; ++i)
    {
        e = e * 1664525u + 1013904223u;
        // The upper bits pick one of 2 x len degrees; for len 7 and l = 13 the stage is 13.5 x 10
        // / 21 = 6.43 V, and no stage reaches 20/3 V.
        const auto l = (e >> 16) % (2u * len);
        set (def, juce::String (prefix) + juce::String (i), ((float) l + 0.5f) * 10.0f / (3.0f * (float) len));
    }
}

void addVoiceStrip (Def& def, const juce::String& key, int v, int model, float coarse, float timbre,
                    float colour, float attack, float decay, bool looping, float cutoff)
{
    // Channel suffixes are 1-based, so voice 0 sets envA1, lpgA1 and casA1 while its cables use
    // port 0.
    const auto n = juce::String (v + 1);

    set (def, key + ".coarse", coarse);
    set (def, key + ".level", 6.0f);
    set (def, key + ".transpose", 0.0f);

    if (key.startsWith ("atl"))
    {
        set (def, key + ".model", (float) model);
        set (def, key + ".timbre", timbre);
        set (def, key + ".colour", colour);
        set (def, key + ".timbreCv", 0.1f);
        set (def, key + ".colourCv", 0.06f);
    }
    else
    {
        set (def, key + ".tableA", (float) model);
        set (def, key + ".tableB", model == 0 ? 3.0f : 4.0f);
        set (def, key + ".warp", 0.12f);
        set (def, key + ".morph", timbre);
        set (def, key + ".range", 1.0f);
        set (def, key + ".modfreq", 18.0f);
        set (def, key + ".index", 0.3f);
        set (def, key + ".morphMod", 1.0f);
        set (def, key + ".pitchMod", 0.0f);
    }

    set (def, "envA" + n + ".mode", looping ? 2.0f : 0.0f);
    set (def, "envA" + n + ".attack", attack);
    set (def, "envA" + n + ".decay", decay);
    set (def, "lpgA" + n + ".mode", 0.0f);
    set (def, "lpgA" + n + ".level", 0.0f);

    // The voice feeds lpgA input v and its envelope lpgA input v + 4; for voice 1 those are inputs
    // 1 and 5.
    addCable (def, key, 0, "lpgA", v);
    addCable (def, "envA", v, "lpgA", v + 4);

    if (v > 1)
    {
        // The third voice has no filter channel left: it goes out dry.
        addCable (def, "lpgA", 2, "out", 0);
        addCable (def, "lpgA", 2, "revA", 0);
        return;
    }

    set (def, "casA" + n + ".mode", 0.0f);
    set (def, "casA" + n + ".cutoff", cutoff);
    set (def, "casA" + n + ".resonance", 0.9f);
    set (def, "casA" + n + ".drive", 0.3f);
    set (def, "casA" + n + ".cv", 0.07f);
    set (def, "casA" + n + ".level", 8.5f);

    addCable (def, "lpgA", v, "casA", v);
    addCable (def, "envA", v, "casA", v + 2);
    addCable (def, "casA", v, "out", v);
    addCable (def, "casA", v, "dlyA", v);
    addCable (def, "casA", v, "revA", v);
}

void addSequencerRow (Def& def, int r, const juce::String& voiceKey, int envChannel, int root, int scale,
                      float rate, int steps, const int* pattern, float gate, float glide)
{
    jassert (scale >= 0 && scale < 16);
    jassert (steps >= 1 && pattern != nullptr);

    const juce::String prefix = r == 0 ? "seqA" : "seqB";
    // jlimit keeps the table read in range when the assertion above is compiled out.
    const int notes = kScaleLen[juce::jlimit (0, 15, scale)];

    set (def, prefix + ".run", 1.0f);
    set (def, prefix + ".rate", rate);
    set (def, prefix + ".steps", (float) steps);
    set (def, prefix + ".quant", 1.0f);
    set (def, prefix + ".root", (float) root);
    set (def, prefix + ".scale", (float) scale);
    set (def, prefix + ".gate", gate);
    set (def, prefix + ".glide", glide);

    for (int i = 0; i < 16; ++i)
    {
        // The pattern repeats to fill all sixteen stages; without one every
        // stage rests.
        const int d = steps >= 1 && pattern != nullptr ? pattern[i % steps] : -1;
        set (def, prefix + ".s" + juce::String (i + 1), stageVolts (d, notes));
        set (def, prefix + ".play" + juce::String (i + 1), d >= 0 ? 1.0f : 0.0f);
    }

    // Row r uses seq outputs 2r and 2r + 1, so row B drives the voice from output 2 and the
    // envelope from output 3.
    addCable (def, "seq", 2 * r, voiceKey, 0);
    addCable (def, "seq", 2 * r + 1, "envA", envChannel);
    if (voiceKey.startsWith ("atl"))
        addCable (def, "seq", 2 * r + 1, voiceKey, 5);   // the macro oscillator's strike
}

void addOutputAndEffects (Def& def, float reverbDecay, float delayFeedback, int division, float returnLevel)
{
    set (def, "out.master", 6.0f);
    set (def, "out.lev1", 6.5f);
    set (def, "out.lev2", 6.0f);
    set (def, "out.lev3", returnLevel);
    set (def, "out.lev4", returnLevel);
    set (def, "out.pan1", -0.32f);
    set (def, "out.pan2", 0.32f);
    set (def, "out.pan3", -1.0f);
    set (def, "out.pan4", 1.0f);

    set (def, "dlyA.sync", 1.0f);
    // Read now: a tempo set after this call never reaches the delay.
    set (def, "dlyA.tempo", def.tempo);
    set (def, "dlyA.divA", (float) division);
    set (def, "dlyA.divB", division == 7 ? 5.0f : 7.0f);
    set (def, "dlyA.mix", 1.0f);
    set (def, "dlyA.fb", delayFeedback);
    set (def, "dlyA.damp", 3800.0f);
    set (def, "dlyA.pingpong", 1.0f);
    set (def, "dlyA.moddepth", 0.12f);

    set (def, "revA.mix", 1.0f);
    set (def, "revA.decay", reverbDecay);
    set (def, "revA.size", reverbDecay > 5.0f ? 1.3f : 0.95f);
    set (def, "revA.damp", 4800.0f);
    set (def, "revA.pre", 0.024f);
    set (def, "revA.diff", 0.65f);

    // Both returns put output 0 on out input 2 and output 1 on input 3, the channels that
    // returnLevel scales and pan3/pan4 send hard left and right.
    addCable (def, "dlyA", 0, "out", 2);
    addCable (def, "revA", 0, "out", 2);
    addCable (def, "dlyA", 1, "out", 3);
    addCable (def, "revA", 1, "out", 3);
}

void addCable (Def& def, const juce::String& from, int fromPort, const juce::String& to, int toPort)
{
    def.cables.push_back ({ from, to, fromPort, toPort });
}

} // namespace presets
