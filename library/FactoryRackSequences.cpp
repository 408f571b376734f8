// The two-voice sequenced racks (rows 16-31) and their clocked cousins, the
// "Dunmere" racks (138-143): a Riraz melody on sequencer row A and a Zavaded
// bass on row B, each through a low-pass gate and a Rozezir ladder; some add
// a struck third voice.

#include "library/FactoryRacks.h"

namespace presets::rows
{

namespace
{
    constexpr float melodyHz = 130.8128f;   // C3
    constexpr float bassHz = 65.4064f;      // C2

    // Eight-step bass lines in scale degrees, -1 a rest.
    constexpr int bassLines[4][8] {
        { 0, 0, 3, 3, 5, 5, 4, 4 },
        { 0, -1, 0, 4, 3, -1, 5, 4 },
        { 0, 4, 0, -1, 3, 5, 3, -1 },
        { 0, 0, 0, 0, 3, 3, 4, 4 },
    };

    // Everything the output, delay and reverb of these racks share beyond
    // what the effects builder writes.
    const ValueList& sequencedOutput()
    {
        static const ValueList values { { "out.master", 9.0f } };
        return values;
    }

    //==============================================================================
    struct Sequenced
    {
        int model;                // atlA
        float attack, decay;      // envA1
        float cutoff;             // casA1
        int root, scale, steps;   // both sequencer rows share the key
        bool slow;                // longer glide and reverb
        float feedback;
        // The drum lane of the beat rows; drumModel 0 for a melodic row.
        int drumModel;
        float drumHz, drumDecay;
        float clockDivisor;       // penA.rate = tempo / clockDivisor
        const char* idea;
    };

    const Sequenced& sequencedOf (int j)
    {
        static const Sequenced table[16] {
            { 28, 0.002f, 0.85f, 4200.0f, 0, 2, 16, false, 0.32f, 0, 0, 0, 0,
              "A plucked minor theme answers a warm low reed; dotted stereo echoes leave room for the rests." },
            { 40, 0.06f, 1.8f, 2800.0f, 9, 2, 16, true, 0.32f, 34, 58.0f, 0.22f, 60,
              "Minor chord stabs, a syncopated bass and a restrained kick create a spacious electronic groove." },
            { 25, 0.003f, 0.45f, 3600.0f, 2, 8, 16, false, 0.32f, 36, 150.0f, 0.12f, 60,
              "A bright FM lead steps through Mixolydian lines over a pulsing bass while a snare marks every beat." },
            { 37, 0.004f, 0.7f, 3400.0f, 7, 1, 12, false, 0.32f, 0, 0, 0, 0,
              "A twelve-step wavetable figure turns against an eight-step bass, so the phrase lands somewhere new on each pass." },
            { 21, 0.002f, 0.4f, 3000.0f, 4, 11, 16, false, 0.32f, 33, 150.0f, 0.12f, 120,
              "Buzzing VOSIM phrases and a metallic strike on every half bar clatter over a minor pentatonic bass." },
            { 31, 0.03f, 1.1f, 3000.0f, 5, 7, 16, false, 0.32f, 0, 0, 0, 0,
              "A breathy flute line drifts over a soft Lydian bass, with warm echoes filling the gaps." },
            { 24, 0.05f, 1.4f, 2600.0f, 2, 5, 16, true, 0.32f, 34, 58.0f, 0.22f, 60,
              "Slow-gliding harmonic tones rise over a Dorian bass and a soft kick on every beat." },
            { 8, 0.002f, 0.35f, 3200.0f, 7, 2, 16, false, 0.32f, 34, 58.0f, 0.22f, 60,
              "A hard-synced saw riff drives a busy minor bass and a four-on-the-floor kick." },
            { 32, 0.002f, 1.6f, 3800.0f, 3, 14, 16, true, 0.32f, 0, 0, 0, 0,
              "Bell tones glide slowly through a Hirajoshi phrase and ring out in a long reverb." },
            { 17, 0.002f, 0.3f, 3400.0f, 9, 11, 16, false, 0.32f, 36, 150.0f, 0.12f, 120,
              "Dripping digital-filter notes and a sparse snare trickle over a restless pentatonic bass." },
            { 12, 0.08f, 1.4f, 2400.0f, 0, 10, 16, true, 0.32f, 0, 0, 0, 0,
              "Soft sine tones trace a slow major pentatonic route with gentle glides between the points." },
            { 29, 0.12f, 2.0f, 2200.0f, 4, 6, 16, true, 0.32f, 0, 0, 0, 0,
              "A bowed voice sweeps a slow Phrygian phrase while a low reed holds the ground." },
            { 18, 0.002f, 0.45f, 3800.0f, 5, 2, 16, false, 0.32f, 33, 150.0f, 0.12f, 120,
              "Peaky digital blips scan a minor grid, answered by a metallic tick on every half bar." },
            { 9, 0.004f, 0.6f, 1800.0f, 10, 5, 16, false, 0.32f, 0, 0, 0, 0,
              "Triple saws pour through a half-closed Rozezir ladder in a Dorian phrase; the low reed bass keeps the channel steady." },
            { 30, 0.09f, 1.9f, 2500.0f, 2, 2, 16, true, 0.44f, 34, 58.0f, 0.22f, 60,
              "A blown reed glides through a minor line while long echoes and a steady kick pull the groove back into place." },
            { 1, 0.001f, 0.25f, 4400.0f, 7, 12, 16, false, 0.32f, 36, 150.0f, 0.12f, 120,
              "A fast wave-morph riff in the blues scale races over a syncopated bass and a snare on every half bar." },
        };
        return table[j];
    }

    // Bass line of rows 16..31, in row order.
    constexpr int sequencedBass[16] { 0, 1, 2, 0, 1, 3, 0, 2, 3, 1, 0, 3, 2, 0, 1, 2 };

    //==============================================================================
    struct Dunmere
    {
        int model;                 // atlA
        int stepsA, stepsB;
        int root, scale;
        float density;
        int rule, limit;
        const char* clockA;        // the clock output that steps row A
        const char* strike;        // the clock output that strikes the third voice
        int division;              // the delay's first division
        bool weather;              // band-passed voice, notched bass, slow sweep
        float cutoff;              // casA1
        const char* idea;
    };

    const Dunmere& dunmereOf (int j)
    {
        static const Dunmere table[6] {
            { 24, 16, 7, 7, 2, 8.0f, 0, 2, "divA", "divB", 7, false, 2600.0f,
              "Divided clocks move a short harmonic phrase against a seven-step bass; a third clocked metallic voice "
              "marks the shifting overlap." },
            { 37, 8, 5, 7, 2, 8.0f, 0, 2, "divA", "divB", 7, false, 2800.0f,
              "An eight-step wavetable phrase turns against a five-step bass on divided clocks; a metallic voice marks "
              "every third pulse." },
            { 28, 16, 7, 7, 2, 8.0f, 3, 5, "divA", "ratchet", 9, false, 3200.0f,
              "Ratchet bursts strike a metallic voice while a plucked phrase and a seven-step bass run on divided "
              "clocks." },
            { 0, 16, 7, 7, 2, 8.0f, 0, 2, "divA", "divB", 7, true, 2100.0f,
              "A band-passed saw phrase and a notched bass move under a slow filter sweep; divided clocks keep the two "
              "lanes apart." },
            { 25, 16, 7, 2, 10, 5.5f, 0, 2, "tock", "divB", 7, false, 3000.0f,
              "A random share of the clock's pulses steps an FM phrase in D major pentatonic against a steady "
              "seven-step bass." },
            { 18, 16, 7, 7, 2, 8.0f, 0, 2, "divA", "divB", 7, false, 2400.0f,
              "Peaky digital tones ring through a divided-clock phrase over a seven-step bass, with a metallic voice "
              "on every third pulse." },
        };
        return table[j];
    }
} // namespace

// Builds rows 16-31 from the sixteen-entry table, with j = index - 16. A row whose drumModel is
// above zero is a beat row: it adds atlB and penA to the rack and a clock-struck drum strip.
// Shared output values and the melody's level are written after addOutputAndEffects.
void sequencedRack (Def& row, int index)
{
    // index must lie in 16..31, because j indexes both sequencedOf's table and sequencedBass, each
    // sixteen entries long, with no bounds check.
    const int j = index - 16;
    const auto& r = sequencedOf (j);
    // For example, j = 1 has drumModel 34 and is a beat row, while j = 0 has 0 and is melodic.
    const bool beat = r.drumModel > 0;
    const float t = row.tempo;

    row.category = beat ? "Melody & Beats" : "Melodic Sequences";
    row.idea = r.idea;
    // The beat-only slots go after seq and before the delay, reverb and output, which are always
    // the last three.
    std::vector<Slot> rack { { "atlA" }, { "pdxA" }, { "casA" }, { "envA" }, { "lpgA" }, { "seq" } };
    if (beat)
    {
        rack.push_back ({ "atlB" });
        rack.push_back ({ "penA" });
    }
    for (const char* key : { "dlyA", "revA", "out" })
        rack.push_back ({ key });
    place (row, rack);

    // Timbre and colour step with j: timbre is 3.0 + 0.65 * (j % 4) and colour is 3.2 + 0.5 * (j %
    // 3). For j = 5 that gives 3.65 and 4.2.
    addVoiceStrip (row, "atlA", 0, r.model, melodyHz, 3.0f + 0.65f * (float) (j % 4), 3.2f + 0.5f * (float) (j % 3),
                   r.attack, r.decay, false, r.cutoff);
    // The bass model cycles through 0, 1 and 2 by j % 3. Its decay is 0.42 on beat rows and 1.6
    // otherwise. Its cutoff is 850 + 250 * (j % 4), so j = 3 gives 1600 Hz.
    addVoiceStrip (row, "pdxA", 1, j % 3, bassHz, 1.8f, 0.0f, 0.008f, beat ? 0.42f : 1.6f, false,
                   850.0f + 250.0f * (float) (j % 4));
    // Row A steps at tempo / 30; at 120 BPM that is a rate of 4. Glide is 0.055 on slow rows and
    // 0.008 otherwise.
    addSequencerRow (row, 0, "atlA", 0, r.root, r.scale, t / 30.0f, r.steps, contour (j), 60.0f, r.slow ? 0.055f : 0.008f);
    // Row B runs at tempo / 120, a quarter of row A's rate, over eight steps. sequencedBass picks
    // the line, so j = 3 plays bassLines[0].
    addSequencerRow (row, 1, "pdxA", 1, r.root, r.scale, t / 120.0f, 8, bassLines[sequencedBass[j]], 70.0f, 0.03f);

    if (beat)
    {
        // The drum is voice 2 with a cutoff of 0. The same penA tick triggers the voice and
        // envelope 3, so strike and gate stay together.
        addVoiceStrip (row, "atlB", 2, r.drumModel, r.drumHz, 2.8f, 3.3f, 0.001f, r.drumDecay, false, 0.0f);
        patch (row, "penA", "tick", "atlB", "trigger");
        patch (row, "penA", "tick", "envA", "trig3");
        set (row, "atlB.level", 3.0f);
        set (row, "penA.run", 1.0f);
        // clockDivisor is 60 or 120 on beat rows, so at 120 BPM penA runs at 2 or 1. Melodic rows
        // hold 0 here but never reach this line.
        set (row, "penA.rate", t / r.clockDivisor);
    }

    // Reverb decay is 4.5 on slow rows and 2.5 otherwise. The delay division is 5 when j is a
    // multiple of 3 and 7 otherwise; for example j = 3 gives 5.
    addOutputAndEffects (row, r.slow ? 4.5f : 2.5f, r.feedback, j % 3 == 0 ? 5 : 7, 5.5f);
    setAll (row, sequencedOutput());
    set (row, "atlA.level", 7.0f);
}

// Builds rows 138-143 from the six-entry Dunmere table. It writes row.tempo itself, so any earlier
// tempo is replaced. Three voice strips and two sequencer rows are set up first, then penA clock
// patches, the mmA modulation loop and the effects, and finally fixed values that depend on those
// strips existing.
void dunmereRack (Def& row, int index)
{
    // index must lie in 138..143, because dunmereOf's table has six entries and is read unchecked.
    const int j = index - 138;
    const auto& r = dunmereOf (j);
    // The tempo rises by 7 per row: j = 0 gives 96 and j = 5 gives 131.
    row.tempo = 96.0f + 7.0f * (float) j;
    const float t = row.tempo;

    row.category = "Dunmere";
    row.idea = r.idea;
    place (row, { { "atlA" }, { "pdxA" }, { "atlB" }, { "casA" }, { "envA" }, { "lpgA" }, { "seq" },
                  { "penA" }, { "mmA" }, { "dlyA" }, { "revA" }, { "out" } });

    // Timbre is 3.2 + 0.4 * j, so j = 3 gives 4.4. Weather rows get a slower attack and decay,
    // 0.07 and 2.1 instead of 0.002 and 0.6.
    addVoiceStrip (row, "atlA", 0, r.model, melodyHz, 3.2f + 0.4f * (float) j, 3.5f,
                   r.weather ? 0.07f : 0.002f, r.weather ? 2.1f : 0.6f, false, r.cutoff);
    addVoiceStrip (row, "pdxA", 1, j % 3, bassHz, 2.5f, 0.0f, 0.004f, r.weather ? 1.8f : 0.4f, false, 1100.0f);
    // The struck voice always uses model 33. Its pitch climbs 27 Hz per row, so j = 5 sits at 320
    // Hz.
    addVoiceStrip (row, "atlB", 2, 33, 185.0f + 27.0f * (float) j, 2.5f, 3.0f, 0.001f, 0.1f, false, 0.0f);
    addSequencerRow (row, 0, "atlA", 0, r.root, r.scale, t / 30.0f, r.stepsA, contour (2 * j), 55.0f, 0.014f);
    addSequencerRow (row, 1, "pdxA", 1, r.root, r.scale, t / 60.0f, r.stepsB, bassLines[j % 4], 65.0f, 0.022f);

    // Both rows wait for the clock: they step only on its pulses, and the
    // clock runs from the moment the row loads.
    patch (row, "penA", r.clockA, "seq", "clkA");
    // Row B always takes divB. Row A takes clockA, which is divA on every row except the fifth,
    // where it takes tock.
    patch (row, "penA", "divB", "seq", "clkB");
    // The strike output both triggers atlB and opens envelope 3. On the third row it is ratchet,
    // so whole bursts strike the voice.
    patch (row, "penA", r.strike, "atlB", "trigger");
    patch (row, "penA", r.strike, "envA", "trig3");

    // A slewed LFO breathes through the melody's filter and colour.
    patch (row, "mmA", "out1", "mmA", "in2");
    patch (row, "mmA", "out2", "casA", "cutoffA");
    patch (row, "mmA", "out2", "atlA", "colour");

    // Weather rows get a 5.2 reverb decay and the rest get 2.4. Feedback is fixed at 0.3, and the
    // delay division comes from the table.
    addOutputAndEffects (row, r.weather ? 5.2f : 2.4f, 0.3f, r.division, 5.5f);
    setAll (row, sequencedOutput());

    // seqA.run and seqB.run are written after addSequencerRow, so these zeros replace whatever run
    // state it set.
    static const ValueList shared {
        { "seqA.run", 0.0f }, { "seqB.run", 0.0f },
        { "atlA.level", 6.0f }, { "atlB.level", 2.4f }, { "pdxA.level", 6.0f },
        { "mmA1.type", 4.0f }, { "mmA1.k2", 2.2f }, { "mmA2.type", 1.0f }, { "mmA2.k1", 4.0f }, { "mmA2.k2", 6.0f },
    };
    setAll (row, shared);
    set (row, "penA.run", 1.0f);
    // The clock runs at tempo / 15, so 96 BPM gives 6.4. divA is set to clockDivision(1) and divB
    // to clockDivision(3).
    set (row, "penA.rate", t / 15.0f);
    set (row, "penA.divA", clockDivision (1));
    set (row, "penA.divB", clockDivision (3));
    // density, rule and limit come from the table. Only the third row uses rule 3 and limit 5, and
    // only the fifth row lowers density to 5.5.
    set (row, "penA.density", r.density);
    set (row, "penA.rule", (float) r.rule);
    set (row, "penA.limit", (float) r.limit);
    // mmA1.k1 is 1.8 on weather rows and 3.0 on the others.
    set (row, "mmA1.k1", r.weather ? 1.8f : 3.0f);

    // These filter modes and resonances are written after addOutputAndEffects and setAll, on
    // weather rows only; the other rows keep the values written earlier.
    if (r.weather)
    {
        static const ValueList weather {
            { "casA1.mode", 1.0f }, { "casA1.resonance", 2.0f }, { "casA2.mode", 3.0f }, { "casA2.resonance", 1.5f },
        };
        setAll (row, weather);
    }
}

} // namespace presets::rows
