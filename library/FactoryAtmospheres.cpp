// The self-playing atmospheres of the factory list: drones (rows 72-79) and
// sound effects (rows 80-95).

#include "library/FactoryRows.h"

namespace presets::rows
{

// Two oscillators a fifth apart (coarse in Hz) swell on cycling envelopes
// while two slow random voltages move their timbre; osc2 runs through a
// filter.
Def drone (int index)
{
    // Built once on the first call and used by all eight drone rows. A row may name a shared key
    // again: case 72 gives envA1.attack 4 beside the shared 2.5.
    static const ValueList shared {
        { "envA1.mode", 2 }, { "envA2.mode", 2 }, { "envA1.attack", 2.5f }, { "envA1.decay", 3.5f },
        { "envA2.attack", 4 }, { "envA2.decay", 5 }, { "out.lev3", 6 }, { "out.lev4", 6 },
        { "osc1.timbre", 3 }, { "osc2.timbre", 2.5f }, { "souA.rate1", 0.3f }, { "souA.rate2", 0.2f },
    };
    // index is captured by value; shared is static and needs no capture. Every row is labelled
    // "Drones" under Atmospheric.
    auto row = [index] (std::initializer_list<Value> own, const char* idea)
    {
        return layoutRow ("Drones", Atmospheric, shared, index, own, idea);
    };

    // Each of the eight rows keeps osc2.coarse / osc1.coarse near 1.498: 220 / 146.83 in case 72,
    // 49 / 32.7 in case 74, 392 / 261.63 in case 75.
    switch (index)
    {
        case 72:
            // The only drone row that lengthens both envelope attacks, to 4 and 6 beside the
            // shared 2.5 and 4.
            return row ({ { "osc1.coarse", 146.83f }, { "osc2.coarse", 220 }, { "envA1.attack", 4 }, { "envA2.attack", 6 },
                          { "revA.decay", 15 }, { "revA.size", 1.5f }, { "revA.damp", 4000 } },
                        "D and A swells rise gradually into a broad, lingering room.");
        case 73:
            // Sets moddest, modindex and modfreq on both oscillators, with modfreq 0.4 and 0.55.
            // It is the one drone row with no revA value.
            return row ({ { "osc1.coarse", 110 }, { "osc2.coarse", 164.81f }, { "osc1.moddest", 3 }, { "osc1.modindex", 2 },
                          { "osc1.modfreq", 0.4f }, { "osc2.moddest", 3 }, { "osc2.modindex", 2 }, { "osc2.modfreq", 0.55f } },
                        "Two voices a fifth apart waver against each other like a distant radio choir.");
        case 74:
            // The only drone row that sets out.master.
            return row ({ { "osc1.coarse", 32.7f }, { "osc2.coarse", 49 }, { "revA.decay", 10 }, { "revA.damp", 1800 },
                          { "out.master", 7.5f } },
                        "A low, dark fifth churns slowly inside a long, muffled reverb.");
        case 75:
            return row ({ { "osc1.coarse", 261.63f }, { "osc2.coarse", 392 }, { "osc2.timbre", 2.6f }, { "revA.decay", 12 },
                          { "revA.size", 1.45f }, { "revA.damp", 12000 } },
                        "A bright fifth shimmers and swells in a large, airy space.");
        case 76:
            // Raises both timbres above the shared 3 and 2.5, sets osc1.order 1, and is the only
            // drone row with fltA1 values.
            return row ({ { "osc1.coarse", 36.71f }, { "osc2.coarse", 55 }, { "osc1.timbre", 6 }, { "osc2.timbre", 5 },
                          { "osc1.order", 1 }, { "revA.decay", 18 }, { "revA.damp", 1500 }, { "fltA1.freq", 300 },
                          { "fltA1.q", 5 } },
                        "Deep folded oscillators press through a resonant low filter.");
        case 77:
            // souA rates of 2.5 and 3.5 replace the shared 0.3 and 0.2, more than eight times
            // each.
            return row ({ { "osc1.coarse", 73.42f }, { "osc2.coarse", 110 }, { "souA.rate1", 2.5f }, { "souA.rate2", 3.5f },
                          { "revA.decay", 6 } },
                        "Restless random motion keeps a low fifth crackling with changing folds.");
        case 78:
            // Shortens both attacks, to 1.5 and 2.5, where case 72 lengthens them.
            return row ({ { "osc1.coarse", 164.81f }, { "osc2.coarse", 246.94f }, { "envA1.attack", 1.5f },
                          { "envA2.attack", 2.5f }, { "revA.decay", 9 }, { "revA.size", 1.2f }, { "revA.damp", 6500 } },
                        "Gentle swells of an E and B fifth breathe like a distant choir.");
        case 79:
            // envA1 runs 5 and 8 beside the shared 2.5 and 3.5; revA.decay 20 is the largest among
            // the drones.
            return row ({ { "osc1.coarse", 98 }, { "osc2.coarse", 146.83f }, { "envA1.attack", 5 }, { "envA1.decay", 8 },
                          { "revA.decay", 20 }, { "revA.size", 1.5f } },
                        "Very slow swells of a G and D fifth echo down a long hall.");
        default:
            break;
    }
    // Reached only by an index outside 72-79. A debug build stops on the assertion; a release
    // build returns an empty Def.
    jassertfalse;
    return {};
}

// Filtered noise and osc1 through both lpgA channels: the sequencer's pulse
// strikes the noise, envA channel 2 breathes on its own over both, and a
// random voltage moves the delay time.
Def soundEffect (int index)
{
    // Built once and used by rows 80-95. All four out levels are set here, and rows override
    // single keys: case 87 sets out.lev1 8 beside the shared 7.
    static const ValueList shared {
        { "envA2.mode", 2 }, { "envA2.attack", 0.8f }, { "envA2.decay", 1.2f }, { "dlyA.fb", 0.75f },
        { "out.lev1", 7 }, { "out.lev2", 6 }, { "out.lev3", 5 }, { "out.lev4", 5 },
    };
    // Every row is labelled "Sound Effects" under Effects.
    auto row = [index] (std::initializer_list<Value> own, const char* idea)
    {
        return layoutRow ("Sound Effects", Effects, shared, index, own, idea);
    };

    // seqA.rate runs from 0.25 in case 95 to 18 in case 88. envA1.mode is 1 only in cases 87 and
    // 93, 0 in the other rows that set it, and case 80 leaves it unset.
    switch (index)
    {
        case 80:
            // Leaves envA1.mode unset and raises dlyA.fb to 0.8 over the shared 0.75.
            return row ({ { "dlyA.fb", 0.8f }, { "seqA.run", 1 }, { "seqA.rate", 2 }, { "dlyA.timeA", 0.7f },
                          { "dlyA.timeB", 0.9f }, { "envA1.decay", 0.3f }, { "souA.rate1", 4 } },
                        "Clocked filtered noise and a breathing oscillator trail through long echoes.");
        case 81:
            return row ({ { "seqA.run", 1 }, { "seqA.rate", 1.5f }, { "envA1.mode", 0 }, { "envA1.decay", 0.5f },
                          { "osc1.timbre", 6 }, { "osc1.order", 1 }, { "osc1.moddest", 1 }, { "osc1.modfreq", 1.5f },
                          { "osc1.modindex", 4 }, { "fltA1.freq", 1400 }, { "fltA1.q", 6 }, { "dlyA.timeA", 0.25f },
                          { "dlyA.timeB", 0.375f } },
                        "A wailing folded alarm rises and falls over clocked bursts of noise.");
        case 82:
            return row ({ { "seqA.run", 1 }, { "seqA.rate", 9 }, { "envA1.mode", 0 }, { "envA1.decay", 0.05f },
                          { "fltA1.freq", 4500 }, { "fltA1.q", 2 }, { "fltA1.morph", 6 }, { "osc1.timbre", 0.5f },
                          { "osc1.moddest", 3 }, { "osc1.modfreq", 11 }, { "osc1.modindex", 6 }, { "revA.decay", 2.5f } },
                        "Crackling filtered noise flickers over a faint, chopped tone.");
        case 83:
            return row ({ { "seqA.run", 1 }, { "seqA.rate", 0.8f }, { "envA1.mode", 0 }, { "envA1.attack", 0.0005f },
                          { "envA1.decay", 0.12f }, { "fltA1.freq", 2600 }, { "fltA1.q", 9 }, { "osc1.timbre", 1 },
                          { "osc1.transpose", 12 }, { "dlyA.timeA", 0.42f }, { "dlyA.timeB", 0.63f }, { "revA.decay", 3.5f } },
                        "Resonant pings of filtered noise scatter across wide stereo echoes.");
        case 84:
            return row ({ { "envA2.attack", 2.2f }, { "envA2.decay", 3 }, { "seqA.run", 1 }, { "seqA.rate", 0.35f },
                          { "envA1.mode", 0 }, { "envA1.attack", 0.3f }, { "envA1.decay", 1.5f }, { "fltA1.freq", 700 },
                          { "fltA1.q", 3 }, { "fltA1.morph", 3 }, { "osc1.timbre", 2 }, { "osc1.transpose", -12 },
                          { "revA.decay", 5 } },
                        "Slow hissing pressure cycles open and seal over a low hum.");
        case 85:
            // Lowers dlyA.fb to 0.6 and is the only row to set dlyA.xfeed.
            return row ({ { "dlyA.fb", 0.6f }, { "seqA.run", 1 }, { "seqA.rate", 14 }, { "envA1.mode", 0 },
                          { "envA1.decay", 0.03f }, { "dlyA.timeA", 0.09f }, { "dlyA.xfeed", 0.8f } },
                        "Rapid noise bursts tumble through short, cross-fed delays.");
        case 86:
            return row ({ { "seqA.run", 1 }, { "seqA.rate", 4 }, { "envA1.mode", 0 }, { "envA1.decay", 0.08f },
                          { "osc1.timbre", 3 }, { "osc1.transpose", 19 }, { "osc1.moddest", 3 }, { "osc1.modfreq", 4 },
                          { "osc1.modindex", 8 }, { "fltA1.freq", 3000 }, { "fltA1.q", 7 }, { "dlyA.timeA", 0.125f } },
                        "Urgent high beeps pulse over short, tight noise ticks.");
        case 87:
            // Shortens envA2 to 0.3 and 0.6 from the shared 0.8 and 1.2 and lowers dlyA.fb to 0.5.
            return row ({ { "out.lev1", 8 }, { "envA2.attack", 0.3f }, { "envA2.decay", 0.6f }, { "seqA.run", 1 },
                          { "seqA.rate", 6 }, { "envA1.mode", 1 }, { "envA1.decay", 0.4f }, { "fltA1.freq", 9000 },
                          { "fltA1.q", 1 }, { "osc1.timbre", 8 }, { "osc1.order", 1 }, { "dlyA.fb", 0.5f },
                          { "revA.decay", 6 }, { "revA.damp", 9000 } },
                        "A roaring sheet of bright noise tears through a large, cold space.");
        case 88:
            // The only row that sets an lpgA value, beside the fastest seqA.rate of the list.
            return row ({ { "seqA.run", 1 }, { "seqA.rate", 18 }, { "envA1.mode", 0 }, { "envA1.attack", 0.0005f },
                          { "envA1.decay", 0.01f }, { "fltA1.freq", 6000 }, { "fltA1.q", 4 }, { "osc1.timbre", 0.2f },
                          { "lpgA1.mode", 0 }, { "dlyA.timeA", 0.06f }, { "dlyA.fb", 0.3f } },
                        "Fast, dry clicks of filtered noise chatter like a Geiger counter.");
        case 89:
            // One of three rows with osc1.transpose -24, with cases 93 and 95.
            return row ({ { "seqA.run", 1 }, { "seqA.rate", 0.6f }, { "envA1.mode", 0 }, { "envA1.attack", 0.0005f },
                          { "envA1.decay", 0.6f }, { "fltA1.freq", 400 }, { "fltA1.q", 2 }, { "osc1.timbre", 7 },
                          { "osc1.transpose", -24 }, { "osc1.order", 1 }, { "revA.decay", 4.5f }, { "revA.damp", 3500 } },
                        "Heavy low thuds of noise and folded rumble crash into a dark room.");
        case 90:
            // The only row of 80-95 with no seqA or envA1 value. envA2 runs 3 and 4 beside the
            // shared 0.8 and 1.2, and dlyA.fb is 1.02.
            return row ({ { "envA2.attack", 3 }, { "envA2.decay", 4 }, { "dlyA.fb", 1.02f }, { "dlyA.timeA", 0.32f },
                          { "dlyA.timeB", 0.43f }, { "dlyA.damp", 3200 }, { "revA.decay", 6 } },
                        "A slowly breathing texture with dense, damped echo repeats.");
        case 91:
            return row ({ { "seqA.run", 1 }, { "seqA.rate", 3 }, { "envA1.mode", 0 }, { "envA1.decay", 0.04f },
                          { "fltA1.freq", 1800 }, { "fltA1.q", 8 }, { "fltA1.morph", 5 }, { "osc1.timbre", 5 },
                          { "osc1.moddest", 2 }, { "osc1.modfreq", 13 }, { "osc1.modindex", 5 }, { "dlyA.timeA", 0.18f },
                          { "dlyA.timeB", 0.27f } },
                        "Gritty relay clicks and a buzzing folded tone stutter through the echoes.");
        case 92:
            return row ({ { "seqA.run", 1 }, { "seqA.rate", 11 }, { "envA1.mode", 0 }, { "envA1.decay", 0.07f },
                          { "fltA1.freq", 2200 }, { "fltA1.q", 5 }, { "osc1.timbre", 3.5f }, { "osc1.moddest", 1 },
                          { "osc1.modfreq", 23 }, { "osc1.modindex", 2.5f }, { "souA.rate1", 6 }, { "dlyA.timeA", 0.3f } },
                        "A cloud of tiny noise bursts and a warbling tone swarm around the echoes.");
        case 93:
            // One of the two rows with envA1.mode 1, and the one with the lowest fltA1.freq, 250.
            return row ({ { "envA2.attack", 1.5f }, { "envA2.decay", 2 }, { "seqA.run", 1 }, { "seqA.rate", 2.5f },
                          { "envA1.mode", 1 }, { "envA1.decay", 0.3f }, { "fltA1.freq", 250 }, { "fltA1.q", 4 },
                          { "osc1.timbre", 4 }, { "osc1.transpose", -24 }, { "osc1.moddest", 3 }, { "osc1.modfreq", 2.5f },
                          { "osc1.modindex", 3 }, { "revA.decay", 3 } },
                        "A low mechanical throb of filtered rumble under a pulsing drone.");
        case 94:
            // osc1.modfreq 0.1 is the slowest modulation rate set in these rows, paired with
            // modindex 6.
            return row ({ { "seqA.run", 1 }, { "seqA.rate", 1 }, { "envA1.mode", 0 }, { "envA1.attack", 0.5f },
                          { "envA1.decay", 1.5f }, { "fltA1.freq", 900 }, { "fltA1.q", 3 }, { "fltA1.morph", 2 },
                          { "osc1.timbre", 5 }, { "osc1.moddest", 1 }, { "osc1.modfreq", 0.1f }, { "osc1.modindex", 6 },
                          { "dlyA.timeA", 0.5f }, { "dlyA.timeB", 0.75f }, { "revA.decay", 7 } },
                        "Rising surges of noise and a slowly climbing tone build toward lift-off.");
        case 95:
            // envA2.attack 0.05 is the shortest of the list, with decay 4, and seqA.rate 0.25 the
            // slowest.
            return row ({ { "envA2.attack", 0.05f }, { "envA2.decay", 4 }, { "seqA.run", 1 }, { "seqA.rate", 0.25f },
                          { "envA1.mode", 0 }, { "envA1.attack", 0.0005f }, { "envA1.decay", 2.5f }, { "fltA1.freq", 600 },
                          { "fltA1.q", 1.5f }, { "osc1.timbre", 9 }, { "osc1.transpose", -24 }, { "osc1.order", 1 },
                          { "revA.decay", 9 }, { "revA.damp", 3000 } },
                        "Rare, huge blasts of noise bloom into a long, dark reverb tail.");
        default:
            break;
    }
    // Reached only by an index outside 80-95. A debug build stops on the assertion; a release
    // build returns an empty Def.
    jassertfalse;
    return {};
}

} // namespace presets::rows
