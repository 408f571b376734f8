// Three Riraz voices on the three strips of one rack: struck by the clock in
// the rhythm racks (rows 48-63), cycling on their own envelopes in the pad
// racks (64-71).

#include "library/FactoryRacks.h"

namespace presets::rows
{

namespace
{
    // One rhythm row's settings, read whole by rhythmRack: three voice models and pitches in Hz,
    // decays for the two clock-struck voices (atlC's is fixed at 0.07), master level, clock
    // divisions, swing, delay feedback, and the reverb's decay and size.
    struct Rhythm
    {
        int models[3];        // atlA, atlB, atlC
        float hz[3];
        float decays[2];      // envA1, envA2
        float master;
        // Each value must be in the Pulsar's "All" division set, or clockDivision asserts and
        // yields 0.
        int divisions[2];     // the clock outputs that strike atlA and atlB
        float swing;
        float feedback;
        float reverbDecay, reverbSize;
        const char* idea;     // its first sentence
    };

    // Row j of the table, where j is the row index less 48. j must be 0-15, since nothing here
    // checks it.
    const Rhythm& rhythmOf (int j)
    {
        // Entry order is row order: entry 0 is row 48 and entry 15 is row 63.
        static const Rhythm table[16] {
            { { 34, 33, 35 }, { 52, 145, 230 }, { 0.32f, 0.28f }, 9.5f, { 4, 3 }, 0.0f, 0.24f, 1.4f, 0.95f,
              "Deep kick, brushed metal and fine cymbal ticks in four against three." },
            { { 34, 36, 43 }, { 55, 180, 320 }, { 0.36f, 0.26f }, 9.0f, { 4, 6 }, 1.2f, 0.36f, 3.6f, 0.95f,
              "A round kick and a snare circle each other while clocked noise spirals between them." },
            { { 34, 33, 41 }, { 58, 160, 400 }, { 0.3f, 0.24f }, 8.5f, { 2, 3 }, 0.0f, 0.24f, 1.4f, 0.95f,
              "Short kicks and metal hits assemble in twos and threes while random noise ticks fill the seams." },
            { { 33, 36, 42 }, { 110, 200, 300 }, { 0.28f, 0.24f }, 8.0f, { 5, 7 }, 0.0f, 0.36f, 3.6f, 0.95f,
              "Metal, snare and resonant noise turn in fives against sevens like mismatched gears, with ratchet "
              "bursts in the teeth." },
            { { 34, 45, 35 }, { 52, 260, 440 }, { 0.4f, 0.3f }, 9.0f, { 3, 5 }, 3.5f, 0.36f, 3.6f, 0.95f,
              "A lurching kick, scattered particles and cymbal spray wobble on a heavy swing." },
            { { 34, 36, 43 }, { 60, 170, 350 }, { 0.3f, 0.26f }, 9.5f, { 3, 6 }, 0.0f, 0.24f, 1.4f, 0.95f,
              "Kick and snare spin in triplet divisions while clocked noise whirs between the blades." },
            { { 45, 33, 35 }, { 140, 220, 440 }, { 0.26f, 0.24f }, 8.0f, { 2, 5 }, 0.0f, 0.24f, 3.6f, 0.95f,
              "Dense particle bursts and metal taps race at a high tempo, thickened by ratchets on the cymbal." },
            { { 34, 33, 35 }, { 55, 130, 250 }, { 0.34f, 0.3f }, 9.5f, { 4, 7 }, 1.2f, 0.36f, 1.4f, 0.95f,
              "A steady kick swings against metal hits in sevens like a pendulum drifting out of phase." },
            { { 33, 36, 43 }, { 95, 190, 380 }, { 0.25f, 0.24f }, 8.5f, { 2, 3 }, 0.0f, 0.24f, 1.4f, 0.95f,
              "Clicking metal and tight snares tick in twos and threes like small motors at work." },
            { { 34, 36, 35 }, { 52, 175, 300 }, { 0.38f, 0.3f }, 10.0f, { 4, 8 }, 1.2f, 0.24f, 3.6f, 0.95f,
              "A heavy kick couples to a long-spaced snare while ratchet bursts spark on the cymbal." },
            { { 34, 42, 41 }, { 58, 240, 420 }, { 0.36f, 0.28f }, 8.0f, { 5, 3 }, 3.5f, 0.36f, 3.6f, 0.95f,
              "A swung kick in fives and a cracked resonant noise in threes wobble around an uneven centre." },
            { { 34, 36, 35 }, { 54, 165, 280 }, { 0.4f, 0.32f }, 9.0f, { 4, 6 }, 3.5f, 0.24f, 1.4f, 0.95f,
              "Kick and snare lean into a deep swing while random cymbal ticks keep the arm moving." },
            { { 33, 34, 35 }, { 120, 52, 360 }, { 0.3f, 0.34f }, 8.5f, { 5, 7 }, 0.0f, 0.36f, 5.5f, 1.3f,
              "Metal in fives and kick in sevens weave a lattice, with ratchet bursts filling its cells." },
            { { 34, 43, 35 }, { 52, 300, 440 }, { 0.32f, 0.24f }, 9.0f, { 4, 2 }, 0.0f, 0.24f, 1.4f, 0.95f,
              "A driving kick fires under short clocked-noise bursts and flickering cymbal ticks." },
            { { 34, 33, 36 }, { 56, 150, 210 }, { 0.38f, 0.28f }, 9.5f, { 5, 4 }, 1.2f, 0.36f, 3.6f, 0.95f,
              "A kick in fives slips against metal in fours, so the downbeat wanders while random snares mark the "
              "drift." },
            { { 33, 33, 35 }, { 130, 195, 330 }, { 0.28f, 0.28f }, 8.5f, { 4, 6 }, 0.0f, 0.24f, 1.4f, 0.95f,
              "Two tuned metal voices tick in fours and sixes like twin clocks, with ratchet bursts on the cymbal." },
        };
        return table[j];
    }

    // One pad row: three voice models and the chord's three pitches in Hz, one per strip, with an
    // idea that becomes the row's whole idea text.
    struct Pad
    {
        int models[3];      // atlA, atlB, atlC
        float hz[3];        // the chord
        const char* idea;
    };

    // Row j of the table, j being the row index less 64, so only 0-7.
    const Pad& padOf (int j)
    {
        static const Pad table[8] {
            { { 9, 24, 12 }, { 130.8128f, 195.9968f, 261.6256f },
              "A detuned saw bed, upper harmonics and soft sine fifth swell at independent rates." },
            { { 14, 24, 12 }, { 110.0f, 164.8138f, 261.6256f },
              "A wide saw swarm on A, a harmonic fifth and a high sine C breathe in long, overlapping waves." },
            { { 37, 24, 31 }, { 146.8324f, 220.0f, 369.9944f },
              "A shimmering wavetable on D, a harmonic fifth and a breathy flute on F sharp rise and fall like a "
              "curtain of light." },
            { { 9, 29, 12 }, { 87.3071f, 130.8128f, 220.0f },
              "Triple saws on F, a bowed C and a sine A ebb and flow on slow, offset tides." },
            { { 14, 24, 12 }, { 73.4162f, 110.0f, 174.6141f },
              "A dark saw swarm on D with a harmonic fifth and a low sine F fills a deep, resonant hold." },
            { { 0, 25, 12 }, { 116.5409f, 174.6141f, 293.6648f },
              "A warm saw on B flat, an FM fifth and a sine D slowly catch and glow." },
            { { 44, 23, 12 }, { 164.8138f, 246.9417f, 391.9954f },
              "A granular cloud on E, a vowel voice on B and a high sine G drift through a charged haze." },
            { { 13, 9, 12 }, { 65.4064f, 97.9989f, 155.5635f },
              "A ring-modulated low C, saw fifths and a sine E flat wrap the room in a heavy minor shroud." },
        };
        return table[j];
    }
} // namespace

// Writes a rhythm row: ten modules placed, then three voice strips, each struck by a clock output
// that also fires an envelope trigger, then effects and values. Most values derive from j, so
// neighbouring rows differ.
void rhythmRack (Def& row, int index)
{
    // j runs 0-15 over rows 48-63 and indexes both the table and the per-row formulas below.
    const int j = index - 48;
    const auto& r = rhythmOf (j);
    // True for j 0, 3, 6, 9, 12 and 15, six rows in all; it switches atlC's trigger source, the
    // delay division and the clock density.
    const bool ratchets = j % 3 == 0;

    row.category = "Rhythms & Percussion";
    // The table holds only the first sentence, and every rhythm row gets the same second one.
    row.idea = juce::String (r.idea) + " No MIDI or melodic sequence; stereo delay and reverb reveal the gaps.";
    place (row, { { "atlA" }, { "atlB" }, { "atlC" }, { "penA" }, { "casA" }, { "envA" }, { "lpgA" },
                  { "dlyA" }, { "revA" }, { "out" } });

    // Per-voice values stepped by j, so the three voices and neighbouring rows differ: timbre
    // spans 2.2-4.0 in 0.6 steps and colour spans 2.5-4.5 in 0.5 steps. For j 5 the timbres are
    // 2.8, 3.4 and 4.0, and the colours 2.5, 3.5 and 4.5.
    auto timbre = [j] (int v) { return 2.2f + 0.6f * (float) ((j + v) % 4); };
    auto colour = [j] (int v) { return 2.5f + 0.5f * (float) ((j + 2 * v) % 5); };

    // The 0.001 sits in the attack position (padRack passes its attack there), so each strike
    // opens almost at once; the decay comes from the table.
    addVoiceStrip (row, "atlA", 0, r.models[0], r.hz[0], timbre (0), colour (0), 0.001f, r.decays[0], false, 3600.0f);
    // divA both strikes the voice and fires envA's first trigger, so the voice and its envelope
    // start on the same tick; atlB does the same with divB and trig2.
    patch (row, "penA", "divA", "atlA", "trigger");
    patch (row, "penA", "divA", "envA", "trig1");
    addVoiceStrip (row, "atlB", 1, r.models[1], r.hz[1], timbre (1), colour (1), 0.001f, r.decays[1], false, 2600.0f);
    patch (row, "penA", "divB", "atlB", "trigger");
    patch (row, "penA", "divB", "envA", "trig2");
    // The third voice takes the ratchet bursts on every third row, the
    // clock's random share of ticks on the others.
    addVoiceStrip (row, "atlC", 2, r.models[2], r.hz[2], timbre (2), colour (2), 0.001f, 0.07f, false, 0.0f);
    patch (row, "penA", ratchets ? "ratchet" : "tock", "atlC", "trigger");
    patch (row, "penA", ratchets ? "ratchet" : "tock", "envA", "trig3");

    // Delay division 9 on ratchet rows and 7 on the others. Reverb decay and delay feedback come
    // from the table, and the return level is 7.5 for every row.
    addOutputAndEffects (row, r.reverbDecay, r.feedback, ratchets ? 9 : 7, 7.5f);

    // Built once and shared by every rhythm row. atlC sits well below the two struck voices, 2.5
    // against 9.0, and penA.run 1 starts the clock.
    static const ValueList shared {
        { "atlA.level", 9.0f }, { "atlB.level", 9.0f }, { "atlC.level", 2.5f },
        { "penA.run", 1.0f }, { "penA.set", 0.0f },
        { "out.lev1", 9.5f }, { "out.lev2", 9.5f },
    };
    setAll (row, shared);
    // The clock rate follows the tempo the row arrived with, since a rhythm row does not set its
    // own; 120 gives 8.0.
    set (row, "penA.rate", row.tempo / 15.0f);
    // Cycles 0-3 with j, so j 5 gets rule 1.
    set (row, "penA.rule", (float) (j % 4));
    // Spans 2-4. Ratchet rows are exactly those with j % 3 == 0, so every ratchet row gets limit
    // 2.
    set (row, "penA.limit", (float) (2 + j % 3));
    set (row, "penA.density", ratchets ? 6.0f : 4.0f);
    // clockDivision turns a division count into the knob position that selects it; a count not in
    // the "All" set asserts and yields 0.
    set (row, "penA.divA", clockDivision (r.divisions[0]));
    set (row, "penA.divB", clockDivision (r.divisions[1]));
    set (row, "penA.swing", r.swing);
    set (row, "out.master", r.master);
    set (row, "revA.size", r.reverbSize);
}

// Writes a pad row: three voice strips with staggered swells, the fourth envelope patched to each
// timbre, then effects and shared values. Unlike the rhythm rows, the tempo is set here: 60 for
// row 64, rising by 4 a row up to 88 for row 71.
void padRack (Def& row, int index)
{
    const int j = index - 64;
    // m cycles 0, 1, 2 through j 0-7 and sets the timbre, the attack, the reverb decay and the
    // last strip argument of atlA and atlB.
    const int m = j % 3;
    const auto& r = padOf (j);
    row.tempo = 60.0f + 4.0f * (float) j;

    row.category = "Pads & Drones";
    row.idea = r.idea;
    place (row, { { "atlA" }, { "atlB" }, { "atlC" }, { "casA" }, { "envA" }, { "lpgA" }, { "dlyA" }, { "revA" },
                  { "out" } });

    // Three swells of staggered lengths, so the chord never breathes as one;
    // the slow fourth envelope opens every voice's timbre together.
    const float timbre = 2.5f + 0.65f * (float) m;
    const float attack = 1.3f + 0.4f * (float) m;
    // Example j 4: m is 1, giving timbre 3.15 and attack 1.7, and j % 4 is 0, giving decay 2.5.
    // atlB then swells with attack 2.45 and decay 3.6, and atlC with 3.2 and 4.7.
    const float decay = 2.5f + 0.6f * (float) (j % 4);
    addVoiceStrip (row, "atlA", 0, r.models[0], r.hz[0], timbre, 2.6f, attack, decay, true, 2000.0f + 400.0f * (float) m);
    patch (row, "envA", "env4", "atlA", "timbre");
    addVoiceStrip (row, "atlB", 1, r.models[1], r.hz[1], timbre, 3.15f, attack + 0.75f, decay + 1.1f, true,
                   3600.0f + 400.0f * (float) m);
    patch (row, "envA", "env4", "atlB", "timbre");
    addVoiceStrip (row, "atlC", 2, r.models[2], r.hz[2], timbre, 3.7f, attack + 1.5f, decay + 2.2f, true, 0.0f);
    patch (row, "envA", "env4", "atlC", "timbre");

    // Reverb decay is 6, 7.5 or 9 by m. Delay feedback 0.34, division 4 and return 5.8 are the
    // same for every pad row.
    addOutputAndEffects (row, 6.0f + 1.5f * (float) m, 0.34f, 4, 5.8f);

    // atlA and atlB are tuned slightly either side of atlC, which stays at 0, so the chord beats
    // gently. atlC sits below the others at 2.2 against 6.7.
    static const ValueList shared {
        { "envA4.mode", 2.0f }, { "envA4.attack", 5.5f }, { "envA4.decay", 7.3f },
        { "atlA.fine", -0.03f }, { "atlB.fine", 0.025f }, { "atlC.fine", 0.0f },
        { "atlA.level", 6.7f }, { "atlB.level", 6.7f }, { "atlC.level", 2.2f },
        { "out.master", 9.5f },
    };
    setAll (row, shared);
}

} // namespace presets::rows
