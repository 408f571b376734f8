// Racks moved by the utility bays: a Riraz and a Zavaded voice under a
// slewed LFO (rows 112-119), and the "Sorvane" racks (132-137), where two
// random voltages scaled in the bays steer a Zavaded and a folding
// oscillator with no filter between them and the output.

#include "library/FactoryRacks.h"

namespace presets::rows
{

namespace
{
    // Settings for one bay rack. The eight entries cover rows 112 to 119 in order. kind picks the
    // added modules and the category, and decides whether the envelopes cycle.
    struct Bay
    {
        // Clocked adds penA and files the row under Rhythms & Percussion. Sequenced adds seq and
        // files it under Melodic Sequences. Cycling adds neither and files it under Pads & Drones.
        enum Kind { Clocked, Cycling, Sequenced };
        Kind kind;
        // Goes into the same addVoiceStrip argument that tables[0] fills for pdxA.
        int model;                   // atlA
        // Frequency, timbre and colour for the atlA voice strip.
        float atlHz, timbre, colour;
        int tables[2];               // pdxA
        // pdxHz and morph feed the pdxA voice strip, with morph in its timbre slot. warp, modfreq
        // and index are set on pdxA directly.
        float pdxHz, warp, morph, modfreq, index;
        // Stored as 1 or 0 in pdxA.warpMod.
        bool warpMod;
        float attacks[2], decays[2]; // envA1, envA2
        float cutoff;                // casA1; casA2 stays at 1400
        float resonance;             // both filter channels
        float lfoRate;               // mmA1.k1
        // Read only by Clocked bays, through clockDivision. The other kinds carry {1, 1}.
        int divisions[2];            // the clock outputs that strike the two voices
        // Only Clocked bays write penA.swing, and bay 4 is the only one with any swing (1.2).
        float swing;
        // Used only by Sequenced bays, for both sequencer rows. The other kinds carry 0 and 0.
        int root, scale;
        // Empty for Clocked and Cycling bays, which never read them. Each Sequenced lane runs at
        // the row tempo divided by its rateDivisor.
        Lane melody, bass;
        // master and level2 go to out.master and out.lev2. returns is the last argument to
        // addEffectsDelayReturnsFirst.
        float master, level2, returns;
        // delayDivB and delayDamp are set on dlyA directly. feedback goes to
        // addEffectsDelayReturnsFirst.
        float delayDivB, feedback, delayDamp;
        // reverbDecay goes to addEffectsDelayReturnsFirst, and reverbSize goes to revA.size.
        float reverbDecay, reverbSize;
        const char* idea;
    };

    // j must be 0 to 7. bayRack passes index - 112, so only rows 112 to 119 may reach it.
    const Bay& bayOf (int j)
    {
        // Entries follow Bay's field order. Bays 0, 4 and 5 are Clocked, bay 1 is Cycling, and
        // bays 2, 3, 6 and 7 are Sequenced.
        static const Bay table[8] {
            { Bay::Clocked, 45, 240.0f, 4.2f, 4.5f, { 5, 7 }, 180.0f, 0.6f, 5.0f, 44.0f, 0.7f, true,
              { 0.003f, 0.003f }, { 1.2f, 0.45f }, 180.0f, 1.8f, 3.1f, { 3, 5 }, 0.0f, 0, 0, {}, {},
              10.0f, 6.5f, 5.5f, 8, 0.32f, 4600.0f, 2.5f, 1.05f,
              "Riraz particles and Zavaded memory metal interlock at /3 and /5. Rozezir trims the edges; stereo "
              "echoes leave space between impacts." },
            { Bay::Cycling, 30, 130.8128f, 3.5f, 4.0f, { 0, 3 }, 195.9968f, 1.2f, 3.5f, 36.0f, 0.3f, false,
              { 2.6f, 3.4f }, { 3.8f, 4.6f }, 2200.0f, 1.2f, 2.4f, { 1, 1 }, 0.0f, 0, 0, {}, {},
              7.8f, 6.5f, 6.0f, 5, 0.35f, 3800.0f, 7.0f, 1.35f,
              "A blown Riraz voice and a glassy Zavaded fifth inhale and exhale on their own envelopes while a slow "
              "LFO moves the Rozezir filter." },
            { Bay::Sequenced, 32, 130.8128f, 3.2f, 4.2f, { 1, 4 }, 65.4064f, 0.4f, 2.2f, 36.0f, 0.3f, false,
              { 0.002f, 0.004f }, { 0.5f, 0.35f }, 3200.0f, 1.0f, 3.1f, { 1, 1 }, 0.0f, 0, 1,
              { 16, 30, 50, 0.01f, { 0, 2, 4, 7, 4, 2, 0, -1, 5, 4, 2, 4, 7, 9, 7, -1 } },
              { 8, 60, 60, 0.02f, { 0, -1, 0, 4, 3, -1, 3, 4 } },
              7.3f, 6.0f, 5.5f, 5, 0.3f, 4400.0f, 2.6f, 1.0f,
              "A Riraz bell picks out a major melody like a music box while a Zavaded bass turns the gears below." },
            { Bay::Sequenced, 29, 130.8128f, 3.0f, 3.5f, { 0, 3 }, 65.4064f, 0.3f, 2.5f, 36.0f, 0.3f, false,
              { 0.2f, 0.15f }, { 1.8f, 2.2f }, 2000.0f, 1.1f, 2.4f, { 1, 1 }, 0.0f, 5, 5,
              { 8, 120, 80, 0.08f, { 0, 4, 2, 7, 5, 4, 2, -1 } },
              { 4, 120, 85, 0.05f, { 0, 3, 4, 0 } },
              7.3f, 6.0f, 6.0f, 5, 0.36f, 3600.0f, 4.5f, 1.2f,
              "A bowed Riraz line circles slowly in F Dorian over a soft Zavaded bass, both breathing under a "
              "gentle LFO." },
            { Bay::Clocked, 33, 300.0f, 3.6f, 5.0f, { 3, 5 }, 150.0f, 0.8f, 4.0f, 60.0f, 1.0f, true,
              { 0.001f, 0.001f }, { 0.35f, 0.25f }, 400.0f, 1.5f, 3.1f, { 2, 3 }, 1.2f, 0, 0, {}, {},
              10.0f, 6.5f, 5.5f, 5, 0.3f, 5000.0f, 2.2f, 1.0f,
              "Riraz metal strikes and glassy Zavaded hits fire at /2 and /3 through high-passed and band-passed "
              "Rozezir channels." },
            { Bay::Clocked, 32, 392.0f, 4.5f, 5.5f, { 6, 7 }, 98.0f, 1.0f, 6.0f, 33.0f, 1.2f, true,
              { 0.001f, 0.002f }, { 0.9f, 0.5f }, 250.0f, 2.0f, 2.4f, { 5, 3 }, 0.0f, 0, 0, {}, {},
              10.0f, 6.5f, 5.8f, 8, 0.38f, 4200.0f, 3.4f, 1.15f,
              "Riraz bells and broken Zavaded memory tones ring at /5 and /3; the LFO bends the Rozezir band so no "
              "two strikes match." },
            { Bay::Sequenced, 21, 130.8128f, 3.8f, 3.8f, { 2, 4 }, 65.4064f, 0.2f, 2.0f, 36.0f, 0.3f, false,
              { 0.002f, 0.003f }, { 0.3f, 0.28f }, 3000.0f, 1.2f, 3.1f, { 1, 1 }, 0.0f, 9, 11,
              { 16, 30, 40, 0.006f, { 0, -1, 2, 3, -1, 4, 2, 0, -1, 3, 5, 4, -1, 2, 1, 0 } },
              { 8, 60, 55, 0.015f, { 0, 0, -1, 0, 3, -1, 4, 2 } },
              7.3f, 6.0f, 5.5f, 5, 0.34f, 4600.0f, 2.2f, 0.95f,
              "Short VOSIM pulses weave an A minor pentatonic pattern through a Zavaded bass, the LFO shifting their "
              "colour every bar." },
            { Bay::Sequenced, 40, 130.8128f, 3.4f, 4.0f, { 1, 3 }, 65.4064f, 0.3f, 3.0f, 36.0f, 0.3f, false,
              { 0.01f, 0.004f }, { 0.7f, 0.4f }, 2800.0f, 1.0f, 2.4f, { 1, 1 }, 0.0f, 7, 1,
              { 16, 30, 60, 0.012f, { 0, 2, 4, 2, 5, 4, 2, -1, 0, 4, 7, 4, 5, 4, 2, -1 } },
              { 8, 60, 65, 0.02f, { 0, -1, 4, -1, 3, -1, 4, -1 } },
              7.3f, 6.0f, 5.5f, 5, 0.32f, 4200.0f, 3.0f, 1.0f,
              "Riraz chords trace a bright G major phrase over a walking Zavaded bass, with the LFO polishing the "
              "filter." },
        };
        return table[j];
    }

    // Settings for the six Sorvane rows, 132 to 137, looked up by index - 132.
    struct Sorvane
    {
        int tables[2];          // pdxA
        float pdxHz, warp, morph;
        // Written to pdxA.range and pdxA.track as floats.
        int range, track;
        float modfreq, index;
        bool warpMod;
        float oscHz, oscTimbre; // osc1
        // Written to osc1.order and osc1.moddest as floats.
        int order, moddest;
        float oscModfreq, oscModindex;
        // Entries use values from 2 to 5, which gives from 4 to 32 levels.
        int steps;              // souA.n: held random levels as 2^n
        const char* idea;
    };

    // j must be 0 to 5. sorvaneRack passes index - 132.
    const Sorvane& sorvaneOf (int j)
    {
        static const Sorvane table[6] {
            { { 0, 3 }, 130.8128f, 1.4f, 3.0f, 1, 0, 30.0f, 0.6f, true, 196.0f, 1.1f, 0, 0, 1.0f, 0.0f, 3,
              "Slowly moving complex tones and a folded sine breathe through low-pass gates; a small pitch drift keeps "
              "the space alive." },
            { { 1, 4 }, 110.0f, 1.8f, 4.0f, 1, 0, 30.0f, 0.8f, false, 164.8138f, 1.6f, 0, 2, 0.3f, 1.5f, 4,
              "Two drifting voltages tilt an odd-harmonic Zavaded tone and a softly folded sine up and down a gentle "
              "slope." },
            { { 3, 2 }, 220.0f, 2.2f, 5.0f, 1, 1, 60.0f, 1.0f, true, 329.6276f, 2.2f, 1, 0, 1.0f, 0.0f, 3,
              "Clock pulses pick random held pitches for a glassy Zavaded tone and a bright folded oscillator, each "
              "struck like a lantern flaring." },
            { { 4, 5 }, 146.8324f, 2.8f, 3.5f, 0, 1, 293.6648f, 1.5f, false, 220.0f, 3.5f, 1, 2, 0.8f, 2.0f, 2,
              "Random held steps push a reed-like table tone and a hard-folded oscillator through short gated "
              "strikes." },
            { { 0, 6 }, 261.6256f, 1.0f, 6.0f, 1, 0, 50.0f, 0.7f, true, 391.9954f, 1.8f, 0, 1, 5.0f, 0.3f, 5,
              "Small random pitch steps scatter a bell-like Zavaded tone and a vibrating sine around the clock's "
              "divisions." },
            { { 2, 3 }, 97.9989f, 1.6f, 3.0f, 1, 0, 30.0f, 0.5f, false, 146.8324f, 0.8f, 0, 0, 1.0f, 0.0f, 3,
              "Two cycling gates let an even-harmonic tone and a dark folded sine drift into each other and apart." },
        };
        return table[j];
    }
} // namespace

// Builds one bay rack in this order: place the modules, patch the LFO and slew, add two voice
// strips with their triggers or sequencers, add the effects, then set the shared values and
// finally the per-bay values.
void bayRack (Def& row, int index)
{
    // Precondition: index lies from 112 to 119.
    const auto& r = bayOf (index - 112);
    // t is the row's tempo as it stands when the recipe runs. It sets both the clock rate and the
    // sequencer rates.
    const float t = row.tempo;
    const bool clocked = r.kind == Bay::Clocked;
    const bool sequenced = r.kind == Bay::Sequenced;

    row.category = clocked ? "Rhythms & Percussion" : sequenced ? "Melodic Sequences" : "Pads & Drones";
    row.idea = r.idea;
    // The voice and filter modules come first, then the kind's clock or sequencer, then the bays,
    // effects and output.
    std::vector<Slot> rack { { "atlA" }, { "pdxA" }, { "casA" }, { "envA" }, { "lpgA" } };
    if (clocked)
        rack.push_back ({ "penA" });
    if (sequenced)
        rack.push_back ({ "seq" });
    for (const char* key : { "mmA", "dlyA", "revA", "out" })
        rack.push_back ({ key });
    place (row, rack, 18);

    // Bay 1 is an LFO on the melody's timbre; bay 2 slews it into the first
    // filter's cutoff and the Zavaded's morph, so the two lag each other.
    patch (row, "mmA", "out1", "mmA", "in2");
    patch (row, "mmA", "out2", "casA", "cutoffA");
    patch (row, "mmA", "out1", "atlA", "timbre");
    patch (row, "mmA", "out2", "pdxA", "morph");

    const bool cycling = r.kind == Bay::Cycling;
    // Voice 0 filters through r.cutoff. Cycling bays ask for cycling envelopes on both voices.
    addVoiceStrip (row, "atlA", 0, r.model, r.atlHz, r.timbre, r.colour, r.attacks[0], r.decays[0], cycling, r.cutoff);
    if (clocked)
    {
        // divA strikes both envelope 1 and the atlA trigger input.
        patch (row, "penA", "divA", "envA", "trig1");
        patch (row, "penA", "divA", "atlA", "trigger");
    }
    // Melody and bass divide the same tempo, so each lane's rateDivisor alone sets its speed.
    if (sequenced)
        addSequencerRow (row, 0, "atlA", 0, r.root, r.scale, t / r.melody.rateDivisor, r.melody.steps, r.melody.pattern,
                         r.melody.gate, r.melody.glide);

    // pdxA takes its morph value in the timbre slot, no colour, and a fixed 1400 cutoff, the same
    // value the shared list gives casA2.cutoff.
    addVoiceStrip (row, "pdxA", 1, r.tables[0], r.pdxHz, r.morph, 0.0f, r.attacks[1], r.decays[1], cycling, 1400.0f);
    // divB strikes only envelope 2. pdxA gets no trigger patch.
    if (clocked)
        patch (row, "penA", "divB", "envA", "trig2");
    if (sequenced)
        addSequencerRow (row, 1, "pdxA", 1, r.root, r.scale, t / r.bass.rateDivisor, r.bass.steps, r.bass.pattern,
                         r.bass.gate, r.bass.glide);

    addEffectsDelayReturnsFirst (row, r.reverbDecay, r.feedback, 7, r.returns);

    // These values are common to all eight bays. They are written before the per-bay values, so
    // the clocked block's later casA1.cv and level settings come after them.
    static const ValueList shared {
        { "atlA.level", 6.5f }, { "atlA.timbreCv", 0.15f }, { "atlA.colourCv", 0.08f },
        { "pdxA.level", 6.5f }, { "pdxA.morphMod", 1.0f }, { "pdxA.pitchMod", 0.0f },
        { "casA1.cv", 0.12f }, { "casA1.drive", 0.7f }, { "casA1.level", 9.0f },
        { "casA2.cutoff", 1400.0f }, { "casA2.cv", 0.08f }, { "casA2.drive", 0.7f }, { "casA2.level", 9.0f },
        { "out.lev1", 7.0f }, { "out.pan1", -0.3f }, { "out.pan2", 0.3f },
        { "dlyA.divA", 7.0f }, { "dlyA.mix", 1.0f }, { "dlyA.moddepth", 0.3f }, { "dlyA.pingpong", 1.0f },
        { "revA.mix", 1.0f }, { "revA.damp", 4200.0f }, { "revA.pre", 0.035f },
        { "mmA1.type", 4.0f }, { "mmA1.k2", 1.8f }, { "mmA2.type", 1.0f }, { "mmA2.k1", 2.0f }, { "mmA2.k2", 3.0f },
    };
    setAll (row, shared);

    set (row, "pdxA.tableB", (float) r.tables[1]);
    set (row, "pdxA.warp", r.warp);
    set (row, "pdxA.modfreq", r.modfreq);
    set (row, "pdxA.index", r.index);
    set (row, "pdxA.warpMod", r.warpMod ? 1.0f : 0.0f);
    // Clocked bays set the two filter channels to modes 2 and 1. The other kinds leave both
    // channels at 0.
    set (row, "casA1.mode", clocked ? 2.0f : 0.0f);
    set (row, "casA2.mode", clocked ? 1.0f : 0.0f);
    set (row, "casA1.resonance", r.resonance);
    set (row, "casA2.resonance", r.resonance);
    set (row, "mmA1.k1", r.lfoRate);
    set (row, "out.master", r.master);
    set (row, "out.lev2", r.level2);
    set (row, "dlyA.divB", r.delayDivB);
    set (row, "dlyA.damp", r.delayDamp);
    set (row, "revA.size", r.reverbSize);

    if (clocked)
    {
        // The clock strikes both voices: it runs from the moment the row loads.
        set (row, "penA.run", 1.0f);

        // Every strike also opens the high-passed channel's cutoff through its
        // CV; at the shared depth the strike's body is filtered away and the
        // rack sits some ten dB under the others. A shallower sweep, louder
        // voices and a full master bring it up beside them.
        set (row, "casA1.cv", 0.04f);
        set (row, "atlA.level", 8.0f);
        set (row, "pdxA.level", 8.0f);
        // The clock rate is tempo over 15. Row 112 at 98 gives about 6.53, and row 116 at 114
        // gives 7.6.
        set (row, "penA.rate", t / 15.0f);
        // Example: bay 0 passes 3 and 5, the /3 and /5 that its idea text names.
        set (row, "penA.divA", clockDivision (r.divisions[0]));
        set (row, "penA.divB", clockDivision (r.divisions[1]));
        set (row, "penA.swing", r.swing);
        set (row, "penA.density", 10.0f);
    }
}

void sorvaneRack (Def& row, int index)
{
    // j runs from 0 to 5 for rows 132 to 137. struck holds for j from 2 to 4.
    const int j = index - 132;
    const auto& r = sorvaneOf (j);
    // The middle three rows are struck by the clock and step their pitch on
    // held random values; the others drift and cycle on their own.
    const bool struck = index >= 134 && index <= 136;
    // The tempo climbs by 9 per row: j = 0 gives 72, j = 3 gives 99 and j = 5 gives 117, matching
    // the listing.
    row.tempo = 72.0f + 9.0f * (float) j;

    row.category = "Sorvane";
    row.idea = r.idea;
    place (row, { { "pdxA" }, { "osc1", 2 }, { "envA" }, { "lpgA" }, { "souA" }, { "mmA" }, { "penA" },
                  { "dlyA" }, { "revA" }, { "out" } });

    // Struck rows feed mmA's first input from the held random qrv output, and the others feed it
    // from fluct1. fluct2 feeds the second input in every row.
    patch (row, "souA", struck ? "qrv" : "fluct1", "mmA", "in1");
    patch (row, "souA", "fluct2", "mmA", "in2");
    // out1 drives both voices' pitch together, and out2 moves pdxA's warp along with osc1's
    // timbre, so the two voices shift as a pair.
    patch (row, "mmA", "out1", "pdxA", "pitch");
    patch (row, "mmA", "out1", "osc1", "pitch");
    patch (row, "mmA", "out2", "pdxA", "warp");
    patch (row, "mmA", "out2", "osc1", "timbre");
    // This qrvPulse patch is made in every row, struck or not.
    patch (row, "penA", "divA", "souA", "qrvPulse");

    // Each voice through its own gate, to its own side of the output, the
    // delay and the reverb.
    const char* const voices[2] { "pdxA", "osc1" };
    const char* const delayIns[2] { "inA", "inB" };
    const char* const reverbIns[2] { "inL", "inR" };
    // v = 0 is pdxA, which reaches reverb inL, and v = 1 is osc1, which reaches inR. jack builds
    // each channel's jack name from a stem and v.
    for (int v = 0; v < 2; ++v)
    {
        patch (row, voices[v], "final", "lpgA", jack ("in", v));
        patch (row, "envA", jack ("env", v), "lpgA", jack ("cv", v));
        // With divA at clockDivision(3) and divB at clockDivision(5), the two voices strike on
        // different divisions.
        if (struck)
            patch (row, "penA", v == 0 ? "divA" : "divB", "envA", jack ("trig", v));
        patch (row, "lpgA", jack ("out", v), "out", jack ("in", v));
        patch (row, "lpgA", jack ("out", v), "dlyA", delayIns[v]);
        patch (row, "lpgA", jack ("out", v), "revA", reverbIns[v]);
    }

    // Struck rows pass 3.1 and 0.38, and the drifting rows pass 6.0 and 0.3.
    addOutputAndEffects (row, struck ? 3.1f : 6.0f, struck ? 0.38f : 0.3f, 7, 5.8f);

    // Shared by all six rows: both gates use mode 1 at level 0, and the clock always runs.
    static const ValueList shared {
        { "lpgA1.mode", 1.0f }, { "lpgA1.level", 0.0f }, { "lpgA2.mode", 1.0f }, { "lpgA2.level", 0.0f },
        { "mmA1.type", 0.0f }, { "mmA1.k2", 5.0f }, { "mmA2.type", 0.0f }, { "mmA2.k1", 0.9f }, { "mmA2.k2", 5.0f },
        { "osc1.sym", 4.8f }, { "osc1.transpose", 0.0f },
        { "pdxA.level", 5.5f }, { "pdxA.morphMod", 1.0f },
        { "penA.run", 1.0f }, { "penA.set", 0.0f },
        { "souA.skew", 4.2f },
        { "out.master", 7.5f }, { "out.lev2", 4.5f },
    };
    setAll (row, shared);
    set (row, "penA.divA", clockDivision (3));
    set (row, "penA.divB", clockDivision (5));
    // Half the bay racks' clock rate for the same tempo: 72 gives 2.4 and 117 gives 3.9.
    set (row, "penA.rate", row.tempo / 30.0f);
    // Both random rates rise with j, the second one more slowly. j = 0 gives 0.12 and 0.19, and j
    // = 5 gives 0.37 and 0.375.
    set (row, "souA.rate1", 0.12f + 0.05f * (float) j);
    set (row, "souA.rate2", 0.19f + 0.037f * (float) j);
    set (row, "souA.n", (float) r.steps);

    static const ValueList cycling {
        { "envA1.mode", 2.0f }, { "envA1.attack", 2.1f }, { "envA1.decay", 3.9f },
        { "envA2.mode", 2.0f }, { "envA2.attack", 1.4f }, { "envA2.decay", 2.8f },
        { "mmA1.k1", 0.12f },
    };
    static const ValueList strikes {
        { "envA1.mode", 0.0f }, { "envA1.attack", 0.001f }, { "envA1.decay", 0.48f },
        { "envA2.mode", 0.0f }, { "envA2.attack", 0.001f }, { "envA2.decay", 0.22f },
        { "mmA1.k1", 0.65f },
    };
    // Drifting rows get mode 2 envelopes with long attacks and decays and a slow mmA1.k1. Struck
    // rows get mode 0 envelopes with 0.001 attacks, short decays and a faster k1.
    setAll (row, struck ? strikes : cycling);

    // The per-row voice settings come last, after every shared list.
    set (row, "pdxA.coarse", r.pdxHz);
    set (row, "pdxA.tableA", (float) r.tables[0]);
    set (row, "pdxA.tableB", (float) r.tables[1]);
    set (row, "pdxA.warp", r.warp);
    set (row, "pdxA.morph", r.morph);
    set (row, "pdxA.range", (float) r.range);
    set (row, "pdxA.track", (float) r.track);
    set (row, "pdxA.modfreq", r.modfreq);
    set (row, "pdxA.index", r.index);
    set (row, "pdxA.warpMod", r.warpMod ? 1.0f : 0.0f);
    set (row, "osc1.coarse", r.oscHz);
    set (row, "osc1.timbre", r.oscTimbre);
    set (row, "osc1.order", (float) r.order);
    set (row, "osc1.moddest", (float) r.moddest);
    set (row, "osc1.modfreq", r.oscModfreq);
    set (row, "osc1.modindex", r.oscModindex);
}

} // namespace presets::rows
