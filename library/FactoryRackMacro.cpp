// Macro-oscillator racks, rows 120-131: one or two voices (Riraz or Zavaded)
// through their own strips, each row with a rack of its own. Rows 120-126
// share a wide veil of two voices a fifth apart; 127-131 cross their
// envelopes so that each voice's filter and timbre move on a cycle of their
// own.

#include "library/FactoryRacks.h"

namespace presets::rows
{

namespace
{
    // How the voices of a row are patched.
    enum class Shape
    {
        Pair,        // two strips, each voice's envelope also on its timbre
        Solo,        // one strip played by sequencer row A
        Interlock,   // two sequenced strips and a clocked drum voice
        Crossed      // strips whose cutoff and timbre follow envelopes 3 and 4
    };

    // What plays a crossed row.
    enum class Drive
    {
        Free,        // its envelopes cycle
        Sequencer,
        Clock
    };

    struct MacroVoice
    {
        const char* key;
        int model;                // Riraz model or the Zavaded's first table
        float timbre, colour;     // a Zavaded takes the timbre as its morph
        float coarse;             // rows 127-131; the veil rows sit on middle C
        float attack, decay;      // envelope n, where it is not the veil's cycle
        float cutoff;             // rows 127-131; the veil rows share theirs
    };

    struct Macro
    {
        Shape shape;
        Drive drive;
        const char* category;
        MacroVoice voices[3];     // a null key ends the list
        int root, scale;
        Lane lanes[2];            // sequencer rows A and B, for the voices in order
        float clockDivisor;       // penA.rate = tempo / clockDivisor; 0 without a clock
        float reverbDecay, feedback;
        ValueList own;            // written last
        const char* idea;
    };

    constexpr MacroVoice none { nullptr, 0, 0, 0, 0, 0, 0, 0 };

    const Macro& macroOf (int j)
    {
        static const Macro table[12] {
            { Shape::Pair, Drive::Free, "Pads & Drones",
              { { "atlA", 14, 3.7f, 2.8f, 0, 0, 0, 0 }, { "atlB", 24, 3.7f, 4.3f, 0, 0, 0, 0 }, none }, 0, 0, {}, 0, 6.0f, 0.38f,
              { { "atlA.timbreCv", 0.2f }, { "atlB.timbreCv", 0.2f } },
              "Wide saw cloud and harmonic air through two slowly opening ladder filters." },
            { Shape::Solo, Drive::Sequencer, "Melodic Sequences",
              { { "atlA", 32, 3.0f, 4.5f, 0, 0.002f, 0.9f, 0 }, none, none }, 0, 10,
              { { 12, 30, 50, 0.0f, { 0, 2, 4, 5, 4, 2, 7, -1, 5, 4, 2, -1 } }, { 0, 40, 0, 0, {} } }, 0, 2.3f, 0.38f, {},
              "A Riraz bell climbs and descends a twelve-step major pentatonic stair, each step ringing through the "
              "ladder and a tempo-locked echo." },
            { Shape::Pair, Drive::Free, "Pads & Drones",
              { { "atlA", 23, 3.0f, 3.5f, 0, 0, 0, 0 }, { "atlB", 22, 3.0f, 5.0f, 0, 0, 0, 0 }, none }, 0, 0, {}, 0, 6.0f, 0.38f, {},
              "Two vowel voices a fifth apart breathe slow choral syllables through softly opening ladder filters." },
            { Shape::Pair, Drive::Free, "Pads & Drones",
              { { "pdxA", 3, 3.5f, 0, 0, 0, 0, 0 }, { "atlB", 38, 3.2f, 4.0f, 0, 0, 0, 0 }, none }, 0, 0, {}, 0, 6.0f, 0.38f, { { "pdxA.modfreq", 36.0f } },
              "A glassy Zavaded tone and a Riraz wave map mirror each other a fifth apart, their filters rippling on "
              "slow cycles." },
            { Shape::Solo, Drive::Sequencer, "Rhythms & Percussion",
              { { "pdxA", 5, 4.5f, 0, 0, 0.001f, 0.3f, 0 }, none, none }, 2, 11,
              { { 16, 30, 35, 0.0f, { 0, -1, 3, 0, -1, 2, -1, 4, 0, -1, 3, -1, 1, -1, 2, -1 } }, { 0, 40, 0, 0, {} } }, 0, 2.3f, 0.38f, { { "pdxA.modfreq", 36.0f } },
              "A Zavaded memory table taps out a broken D minor pentatonic pattern, its short strikes echoing along "
              "the transit." },
            { Shape::Pair, Drive::Free, "Pads & Drones",
              { { "atlA", 0, 3.0f, 3.0f, 0, 0, 0, 0 }, { "atlB", 9, 3.0f, 4.0f, 0, 0, 0, 0 }, none }, 0, 0, {}, 0, 6.0f, 0.38f,
              { { "casA1.cutoff", 500.0f }, { "casA2.cutoff", 900.0f },
                { "casA1.resonance", 4.0f }, { "casA2.resonance", 4.0f }, { "casA1.drive", 2.0f }, { "casA2.drive", 2.0f },
                { "casA1.cv", 0.25f }, { "casA2.cv", 0.25f } },
              "Two saws swell through ringing Rozezir filters whose resonance rises and falls with every tide." },
            { Shape::Pair, Drive::Free, "Evolving Textures",
              { { "atlA", 44, 3.5f, 4.0f, 0, 0, 0, 0 }, { "atlB", 24, 3.5f, 3.5f, 0, 0, 0, 0 }, none }, 0, 0, {}, 0, 6.0f, 0.38f,
              { { "casA1.mode", 3.0f }, { "casA2.mode", 3.0f }, { "casA1.cutoff", 800.0f }, { "casA2.cutoff", 2200.0f },
                { "casA1.resonance", 0.0f }, { "casA2.resonance", 0.0f } },
              "A granular cloud and soft harmonics grow through two notch filters that carve slowly moving gaps." },
            { Shape::Interlock, Drive::Sequencer, "Melody & Beats",
              { { "pdxA", 1, 2.2f, 0, 65.4064f, 0.003f, 0.4f, 1800.0f },
                { "atlA", 28, 3.5f, 4.0f, 261.6256f, 0.002f, 0.7f, 3600.0f },
                { "atlB", 35, 3.0f, 4.0f, 300.0f, 0.001f, 0.06f, 0 } }, 9, 2,
              { { 8, 30, 55, 0.01f, { 0, -1, 0, 4, -1, 3, 0, 2 } },
                { 12, 40, 60, 0.0f, { 4, 2, 0, -1, 2, 4, 7, -1, 5, 4, 2, -1 } } }, 20, 2.8f, 0.34f,
              { { "out.lev1", 8.0f }, { "out.lev2", 8.0f }, { "out.lev3", 6.0f }, { "out.lev4", 6.0f },
                { "out.master", 6.0f }, { "atlB.level", 2.5f }, { "penA.run", 1.0f }, { "pdxA.modfreq", 36.0f } },
              "A Zavaded bass in eighths interlocks with a plucked Riraz melody in triplets, while a clocked cymbal "
              "ties the two orbits together." },
            { Shape::Crossed, Drive::Free, "Pads & Drones",
              { { "pdxA", 0, 3.0f, 0, 130.8128f, 1.6f, 3.0f, 2000.0f },
                { "atlB", 1, 3.0f, 3.5f, 195.9968f, 2.4f, 3.8f, 3000.0f }, none }, 0, 0, {}, 0, 5.5f, 0.36f,
              { { "envA3.mode", 2.0f }, { "envA3.attack", 3.3f }, { "envA3.decay", 4.1f },
                { "envA4.mode", 2.0f }, { "envA4.attack", 4.7f }, { "envA4.decay", 5.3f }, { "out.master", 9.0f },
                { "pdxA.modfreq", 36.0f } },
              "Four cycling envelopes of different lengths weave a Zavaded tone and a Riraz wave through each other, "
              "never lining up the same way twice." },
            { Shape::Crossed, Drive::Sequencer, "Melodic Sequences",
              { { "atlA", 23, 3.0f, 3.5f, 130.8128f, 0.01f, 0.6f, 2600.0f },
                { "atlB", 22, 3.0f, 3.0f, 65.4064f, 0.01f, 0.5f, 1800.0f }, none }, 2, 5,
              { { 16, 30, 55, 0.02f, { 0, 2, 4, -1, 5, 4, 2, 0, 3, -1, 4, 2, 1, 0, -1, -1 } },
                { 8, 60, 65, 0.03f, { 0, -1, 3, -1, 4, -1, 2, -1 } } }, 0, 3.2f, 0.32f,
              { { "envA3.mode", 2.0f }, { "envA3.attack", 1.2f }, { "envA3.decay", 2.2f },
                { "envA4.mode", 2.0f }, { "envA4.attack", 1.8f }, { "envA4.decay", 2.6f }, { "out.master", 9.0f } },
              "Two vowel voices sing a Dorian call and answer, their formants opened by slow cycling envelopes like "
              "swaying lanterns." },
            { Shape::Crossed, Drive::Clock, "Rhythms & Percussion",
              { { "atlA", 45, 4.0f, 4.0f, 329.6276f, 0.001f, 0.35f, 3000.0f },
                { "atlB", 43, 3.5f, 3.5f, 220.0f, 0.001f, 0.2f, 2400.0f }, none }, 0, 0, {}, 15, 2.6f, 0.3f,
              { { "envA3.mode", 2.0f }, { "envA3.attack", 0.8f }, { "envA3.decay", 1.3f },
                { "envA4.mode", 2.0f }, { "envA4.attack", 1.1f }, { "envA4.decay", 1.7f },
                { "penA.run", 1.0f }, { "penA.divA", clockDivision (2) }, { "penA.divB", clockDivision (3) },
                { "out.master", 9.0f } },
              "Riraz particles and clocked noise trade strikes on divided clocks while cycling envelopes shift their "
              "colour." },
            { Shape::Crossed, Drive::Sequencer, "Melodic Sequences",
              { { "atlA", 28, 3.4f, 4.0f, 130.8128f, 0.002f, 0.6f, 3000.0f },
                { "pdxA", 6, 2.5f, 0, 65.4064f, 0.004f, 0.35f, 1400.0f }, none }, 5, 1,
              { { 16, 30, 45, 0.0f, { 7, 5, 4, 2, 4, 2, 0, -1, 5, 4, 2, 0, 2, 0, -1, -1 } },
                { 6, 40, 60, 0.02f, { 0, -1, 3, 0, 4, -1 } } }, 0, 2.8f, 0.32f,
              { { "envA3.mode", 2.0f }, { "envA3.attack", 0.9f }, { "envA3.decay", 1.6f },
                { "envA4.mode", 2.0f }, { "envA4.attack", 1.4f }, { "envA4.decay", 2.4f }, { "out.master", 9.0f },
                { "pdxA.modfreq", 36.0f } },
              "A plucked Riraz line falls like rain in F major over a metallic Zavaded bass in a cross rhythm." },
        };
        return table[j];
    }

    bool isRiraz (const juce::String& key)
    {
        return key.startsWith ("atl");
    }

    // Sequencer row v (A for the first voice) playing voice v.
    void addLaneOf (Def& row, const Macro& r, int v, const MacroVoice& voice)
    {
        const auto& lane = r.lanes[v];
        addSequencerRow (row, v, voice.key, v, r.root, r.scale, row.tempo / lane.rateDivisor, lane.steps, lane.pattern,
                         lane.gate, lane.glide);
    }

    // Strip v of a row on the veil or the interlock, its filter sending to
    // the reverb before the delay; then the sequencer row that plays it, and
    // its envelope on a Riraz voice's timbre.
    void addSendLane (Def& row, const Macro& r, int v, const MacroVoice& voice, bool cycling, float attack, float decay,
                      float coarse, float cutoff)
    {
        addVoiceStrip (row, voice.key, v, voice.model, coarse, voice.timbre, voice.colour, attack, decay, cycling, cutoff);
        rerouteStrip (row, v, v, true);
        if (r.drive == Drive::Sequencer)
            addLaneOf (row, r, v, voice);
        if (isRiraz (voice.key))
            patch (row, "envA", jack ("env", v), voice.key, "timbre");
    }

    // Strip v with envelope v + 2 on its cutoff and timbre and its own
    // envelope on a Riraz voice's colour; then whatever plays it.
    void addCrossedLane (Def& row, const Macro& r, int v, const MacroVoice& voice)
    {
        if (isRiraz (voice.key))
        {
            patch (row, "envA", jack ("env", v + 2), voice.key, "timbre");
            patch (row, "envA", jack ("env", v), voice.key, "colour");
        }
        else
        {
            patch (row, "envA", jack ("env", v + 2), voice.key, "morph");
        }

        addVoiceStrip (row, voice.key, v, voice.model, voice.coarse, voice.timbre, voice.colour, voice.attack,
                       voice.decay, r.drive == Drive::Free, voice.cutoff);
        rerouteStrip (row, v, v + 2, false);

        if (r.drive == Drive::Sequencer)
            addLaneOf (row, r, v, voice);
        else if (r.drive == Drive::Clock)
        {
            const char* division = v == 0 ? "divA" : "divB";
            patch (row, "penA", division, "envA", jack ("trig", v));
            if (isRiraz (voice.key))
                patch (row, "penA", division, voice.key, "trigger");
        }
    }

    int voiceCount (const Macro& r)
    {
        int n = 0;
        while (n < 3 && r.voices[n].key != nullptr)
            ++n;
        return n;
    }
} // namespace

void macroRack (Def& row, int index)
{
    const auto& r = macroOf (index - 120);
    const bool veil = index <= 126;
    const int voices = voiceCount (r);

    row.category = r.category;
    row.idea = r.idea;

    std::vector<Slot> rack;
    for (int v = 0; v < juce::jmin (voices, 2); ++v)
        rack.push_back ({ r.voices[v].key });
    for (const char* key : { "casA", "envA", "lpgA" })
        rack.push_back ({ key });
    if (r.drive == Drive::Sequencer)
        rack.push_back ({ "seq" });
    if (r.shape == Shape::Interlock)
        rack.push_back ({ r.voices[2].key });
    if (r.shape == Shape::Interlock || r.drive == Drive::Clock)
        rack.push_back ({ "penA" });
    for (const char* key : { "dlyA", "revA", "out" })
        rack.push_back ({ key });
    place (row, rack);

    if (r.shape == Shape::Crossed)
    {
        addCrossedLane (row, r, 0, r.voices[0]);
        addCrossedLane (row, r, 1, r.voices[1]);
    }
    else if (veil)
    {
        // The veil's two voices swell on cycles of 4.2 and 5.8 seconds; a
        // sequenced voice is struck instead.
        const bool cycling = r.drive == Drive::Free;
        static constexpr float attacks[2] { 1.4f, 2.2f }, decays[2] { 2.8f, 3.6f }, cutoffs[2] { 2400.0f, 3800.0f };
        for (int v = 0; v < voices; ++v)
            addSendLane (row, r, v, r.voices[v], cycling, cycling ? attacks[v] : r.voices[v].attack,
                         cycling ? decays[v] : r.voices[v].decay, 261.6256f, cutoffs[v]);
    }
    else
    {
        for (int v = 0; v < 2; ++v)
            addSendLane (row, r, v, r.voices[v], false, r.voices[v].attack, r.voices[v].decay, r.voices[v].coarse,
                         r.voices[v].cutoff);

        // The drum voice goes straight out, dry, on the clock's every tick.
        const auto& drum = r.voices[2];
        addVoiceStrip (row, drum.key, 2, drum.model, drum.coarse, drum.timbre, drum.colour, drum.attack, drum.decay,
                       false, 0.0f);
        dropCables (row, 4);
        patch (row, "penA", "tick", drum.key, "trigger");
        patch (row, "penA", "tick", "envA", "trig3");
        patch (row, drum.key, "out", "lpgA", "in3");
        patch (row, "envA", "env3", "lpgA", "cv3");
        patch (row, "lpgA", "out3", "out", "in1");
    }

    addEffectsDelayReturnsFirst (row, r.reverbDecay, r.feedback, 7, 5.8f);

    if (veil)
    {
        static const ValueList shared {
            { "out.master", 9.0f }, { "out.lev1", 8.0f }, { "out.lev2", 8.0f }, { "out.lev3", 6.0f }, { "out.lev4", 6.0f },
            { "out.pan1", -0.28f }, { "out.pan2", 0.28f },
            { "casA1.resonance", 1.3f }, { "casA2.resonance", 1.3f }, { "casA1.drive", 0.6f }, { "casA2.drive", 0.6f },
            { "casA1.cv", 0.12f }, { "casA2.cv", 0.12f },
            { "dlyA.divB", 8.0f }, { "dlyA.damp", 4200.0f },
            { "revA.damp", 4200.0f }, { "revA.size", 1.2f },
        };
        setAll (row, shared);

        // The second voice a fifth above, the two detuned apart.
        const juce::String first = r.voices[0].key;
        set (row, first + ".fine", -0.03f);
        set (row, first + ".level", 6.5f);
        if (voices > 1)
        {
            const juce::String second = r.voices[1].key;
            set (row, second + ".fine", 0.03f);
            set (row, second + ".transpose", 7.0f);
            set (row, second + ".level", 6.5f);
        }
    }
    else
    {
        static const ValueList shared {
            { "out.lev1", 7.5f }, { "out.lev2", 6.5f }, { "out.lev3", 5.8f }, { "out.lev4", 5.8f },
            { "out.pan1", -0.4f }, { "out.pan2", 0.4f }, { "revA.damp", 3800.0f },
        };
        setAll (row, shared);
    }

    // A solo row leaves sequencer row B unpatched, at the rate of its second lane.
    if (r.shape == Shape::Solo)
        set (row, "seqB.rate", row.tempo / r.lanes[1].rateDivisor);
    if (r.clockDivisor > 0.0f)
        set (row, "penA.rate", row.tempo / r.clockDivisor);

    setAll (row, r.own);
}

} // namespace presets::rows
