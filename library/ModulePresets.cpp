/*
 * Holds the built-in presets of twenty module types and looks a type's list up by its key. Each
 * list is a function-local static built on its getter's first call, which C++ runs only once even
 * when first calls race, and lives until the process ends. The getters are reached only through
 * the key table at the end of the file, so a list is built only when its type is first asked for.
 * modulePresetsFor scans that table for an exact key and returns the matching list by reference,
 * or one shared empty list. A preset gives values only for the suffixes it names and says nothing
 * about any other parameter.
 */
#include "library/ModulePresets.h"

namespace qorv
{

namespace
{
    using List = std::vector<ModulePreset>;

    // Choice indices below follow the parameter tables' item lists; the
    // comments name the item so a reader need not count.

    const List& oscPresets()
    {
        // Entries name different sets of suffixes: "Slow Vibrato" and "Timbre Sweep" list only the
        // three modulation keys, and "Sub Bass" alone sets .transpose. So these entries hold no
        // value for timbre, symmetry or order, and two presets that share no key can be applied
        // one after the other without undoing each other.
        static const List list {
            { "Pure Sine",    { { ".timbre", 0.3f }, { ".sym", 5.0f }, { ".order", 0.0f }, { ".moddest", 0.0f } } },
            { "Soft Fold",    { { ".timbre", 3.5f }, { ".sym", 5.0f }, { ".order", 0.0f }, { ".moddest", 0.0f } } },
            // Higher-order folding with the wave leaning to one side.
            { "Deep Fold",    { { ".timbre", 8.5f }, { ".sym", 3.5f }, { ".order", 1.0f }, { ".moddest", 0.0f } } },
            // Audio-rate pitch modulation at a ratio that fits no harmonic of middle C.
            { "Metallic FM",  { { ".timbre", 1.5f }, { ".order", 0.0f }, { ".moddest", 1.0f }, { ".modindex", 4.5f }, { ".modfreq", 587.0f } } },
            { "Bell",         { { ".timbre", 3.0f }, { ".moddest", 3.0f }, { ".modindex", 6.0f }, { ".modfreq", 780.0f } } },
            // A pitch index of 0.15 swings about a third of a semitone either way.
            { "Slow Vibrato", { { ".moddest", 1.0f }, { ".modindex", 0.15f }, { ".modfreq", 5.5f } } },
            { "Timbre Sweep", { { ".moddest", 2.0f }, { ".modindex", 4.0f }, { ".modfreq", 0.15f } } },
            { "Sub Bass",     { { ".transpose", -12.0f }, { ".timbre", 5.0f }, { ".sym", 6.0f }, { ".order", 1.0f } } },
        };
        // The static is returned by reference, not copied, so callers may keep the reference for
        // the life of the process.
        return list;
    }

    // Models: 3 Fold, 6 Saw + Sub, 14 Saw Swarm, 23 Vowel FOF, 24 Harmonics,
    // 25 FM, 29 Bowed, 32 Bell, 38 Wave Map, 39 Wave Line.
    const List& atlPresets()
    {
        // Each of the ten entries sets exactly .model, .timbre and .colour, so any one of them
        // fully decides those three knobs. The model values are the choice indices listed in the
        // comment above.
        static const List list {
            { "Soft Fold",             { { ".model", 3.0f },  { ".timbre", 2.1f }, { ".colour", 3.2f } } },
            { "Wide Saw Cloud",        { { ".model", 14.0f }, { ".timbre", 6.5f }, { ".colour", 7.0f } } },
            { "Sub Foundation",        { { ".model", 6.0f },  { ".timbre", 3.0f }, { ".colour", 6.0f } } },
            { "Glass FM",              { { ".model", 25.0f }, { ".timbre", 3.5f }, { ".colour", 6.5f } } },
            { "Harmonic Air",          { { ".model", 24.0f }, { ".timbre", 7.0f }, { ".colour", 6.0f } } },
            { "Vocal Current",         { { ".model", 23.0f }, { ".timbre", 4.5f }, { ".colour", 5.5f } } },
            { "Wave Map",              { { ".model", 38.0f }, { ".timbre", 5.0f }, { ".colour", 5.0f } } },
            { "Wave Line",             { { ".model", 39.0f }, { ".timbre", 4.0f }, { ".colour", 6.0f } } },
            { "Struck Bell (trigger)", { { ".model", 32.0f }, { ".timbre", 3.3f }, { ".colour", 4.0f } } },
            { "Bowed String",          { { ".model", 29.0f }, { ".timbre", 5.0f }, { ".colour", 4.5f } } },
        };
        return list;
    }

    // Tables: 0 Sine, 1 Odd, 2 Even, 3 Glass, 4 Reed, 5..7 Memory A..C.
    // Range 1 is the low (LFO) range; track 0 lets the modulator run free.
    const List& pdxPresets()
    {
        // "Metal Orbit" is the only entry that sets .track to 1 and names no .range. Its .modfreq
        // of 660 is far above the 27 to 40 of the other four, which all put .range at 1.
        // .pitchMod, .warpMod and .morphMod appear in only some entries, and where an entry omits
        // them it holds no value for them.
        static const List list {
            { "Liquid Glass",     { { ".tableA", 1.0f }, { ".tableB", 3.0f }, { ".warp", 0.7f }, { ".morph", 3.0f }, { ".index", 1.2f },
                                    { ".range", 1.0f }, { ".modfreq", 32.0f }, { ".track", 0.0f }, { ".morphMod", 1.0f } } },
            { "Reed Choir",       { { ".tableA", 4.0f }, { ".tableB", 2.0f }, { ".warp", 1.2f }, { ".morph", 5.0f }, { ".index", 0.6f },
                                    { ".range", 1.0f }, { ".modfreq", 30.0f }, { ".track", 0.0f }, { ".morphMod", 1.0f }, { ".pitchMod", 0.0f } } },
            { "Metal Orbit",      { { ".tableA", 0.0f }, { ".tableB", 3.0f }, { ".warp", 1.5f }, { ".morph", 4.0f }, { ".index", 1.4f },
                                    { ".modfreq", 660.0f }, { ".track", 1.0f }, { ".pitchMod", 1.0f } } },
            { "Slow Folding",     { { ".tableA", 1.0f }, { ".tableB", 2.0f }, { ".warp", 6.0f }, { ".morph", 2.0f }, { ".index", 2.0f },
                                    { ".range", 1.0f }, { ".modfreq", 27.0f }, { ".track", 0.0f }, { ".warpMod", 1.0f }, { ".morphMod", 0.0f } } },
            { "Memory Fragments", { { ".tableA", 5.0f }, { ".tableB", 7.0f }, { ".warp", 2.0f }, { ".morph", 6.0f }, { ".index", 1.0f },
                                    { ".range", 1.0f }, { ".modfreq", 40.0f }, { ".track", 0.0f }, { ".morphMod", 1.0f } } },
        };
        // Same by-reference lifetime as the other getters.
        return list;
    }

    // Modes: 0 LP, 1 BP, 2 HP, 3 Notch.
    const List& casPresets()
    {
        // Here the suffixes begin with a section number ("1.", "2.") and not a dot, so each entry
        // sets the two filter sections separately. "Twin Notches" names no drive, so it holds no
        // drive value. "Ladder Motion" alone sets .cv, with opposite signs on the two sections.
        static const List list {
            { "Warm Pair",     { { "1.mode", 0.0f }, { "2.mode", 0.0f }, { "1.cutoff", 900.0f }, { "2.cutoff", 1400.0f },
                                 { "1.resonance", 1.5f }, { "2.resonance", 1.5f }, { "1.drive", 2.5f }, { "2.drive", 2.5f } } },
            { "Vocal and Air", { { "1.mode", 1.0f }, { "2.mode", 2.0f }, { "1.cutoff", 850.0f }, { "2.cutoff", 6500.0f },
                                 { "1.resonance", 5.0f }, { "2.resonance", 2.0f }, { "1.drive", 1.0f }, { "2.drive", 0.5f } } },
            { "Twin Notches",  { { "1.mode", 3.0f }, { "2.mode", 3.0f }, { "1.cutoff", 700.0f }, { "2.cutoff", 2100.0f },
                                 { "1.resonance", 3.0f }, { "2.resonance", 3.0f } } },
            { "Ladder Motion", { { "1.mode", 0.0f }, { "2.mode", 0.0f }, { "1.cutoff", 650.0f }, { "2.cutoff", 1800.0f },
                                 { "1.resonance", 4.0f }, { "2.resonance", 3.0f }, { "1.drive", 2.0f }, { "2.drive", 1.0f },
                                 { "1.cv", 0.25f }, { "2.cv", -0.2f } } },
        };
        return list;
    }

    // Modes: 0 Transient, 1 Sustained, 2 Cyclic. Times in seconds.
    const List& envPresets()
    {
        // The first four entries repeat the same three keys for slots 1 to 4, so all four
        // envelopes end up alike. "LFO Slow" and "LFO Fast" touch slot 1 only. If a cyclic period
        // is attack plus decay, 0.06 + 0.06 = 0.12 s gives the rate noted below, and "Staggered
        // Quad" runs slots 1 to 4 at periods of 2, 3.4, 5.2 and 8.2 s.
        static const List list {
            { "Pluck (all)",    { { "1.mode", 0.0f }, { "1.attack", 0.001f }, { "1.decay", 0.15f },
                                  { "2.mode", 0.0f }, { "2.attack", 0.001f }, { "2.decay", 0.15f },
                                  { "3.mode", 0.0f }, { "3.attack", 0.001f }, { "3.decay", 0.15f },
                                  { "4.mode", 0.0f }, { "4.attack", 0.001f }, { "4.decay", 0.15f } } },
            { "Percussive",     { { "1.mode", 0.0f }, { "1.attack", 0.002f }, { "1.decay", 0.45f },
                                  { "2.mode", 0.0f }, { "2.attack", 0.002f }, { "2.decay", 0.45f },
                                  { "3.mode", 0.0f }, { "3.attack", 0.002f }, { "3.decay", 0.45f },
                                  { "4.mode", 0.0f }, { "4.attack", 0.002f }, { "4.decay", 0.45f } } },
            // Held by the gate, with a quick fall so keys stop like an organ's.
            { "Organ Sustain",  { { "1.mode", 1.0f }, { "1.attack", 0.005f }, { "1.decay", 0.12f },
                                  { "2.mode", 1.0f }, { "2.attack", 0.005f }, { "2.decay", 0.12f },
                                  { "3.mode", 1.0f }, { "3.attack", 0.005f }, { "3.decay", 0.12f },
                                  { "4.mode", 1.0f }, { "4.attack", 0.005f }, { "4.decay", 0.12f } } },
            { "Slow Swell",     { { "1.mode", 1.0f }, { "1.attack", 2.5f }, { "1.decay", 3.0f },
                                  { "2.mode", 1.0f }, { "2.attack", 2.5f }, { "2.decay", 3.0f },
                                  { "3.mode", 1.0f }, { "3.attack", 2.5f }, { "3.decay", 3.0f },
                                  { "4.mode", 1.0f }, { "4.attack", 2.5f }, { "4.decay", 3.0f } } },
            { "LFO Slow",       { { "1.mode", 2.0f }, { "1.attack", 2.5f }, { "1.decay", 2.5f } } },
            // About eight cycles a second.
            { "LFO Fast",       { { "1.mode", 2.0f }, { "1.attack", 0.06f }, { "1.decay", 0.06f } } },
            // Periods in no simple ratio, so the four cycles drift against each other.
            { "Staggered Quad", { { "1.mode", 2.0f }, { "1.attack", 1.0f }, { "1.decay", 1.0f },
                                  { "2.mode", 2.0f }, { "2.attack", 1.7f }, { "2.decay", 1.7f },
                                  { "3.mode", 2.0f }, { "3.attack", 2.6f }, { "3.decay", 2.6f },
                                  { "4.mode", 2.0f }, { "4.attack", 4.1f }, { "4.decay", 4.1f } } },
        };
        // Returned by reference; the list is built once.
        return list;
    }

    // Modes: 0 Gate (VCA), 1 Combo, 2 Filter. Level is the opening without a
    // control signal.
    const List& lpgPresets()
    {
        // "Struck (all)", "VCA Only" and "Filter Only" set mode and level on all four channels
        // with level 0. "Half Open" and "Drone Open" change only channel 1, so they hold no values
        // for channels 2 to 4.
        static const List list {
            { "Struck (all)", { { "1.mode", 1.0f }, { "1.level", 0.0f }, { "2.mode", 1.0f }, { "2.level", 0.0f },
                                { "3.mode", 1.0f }, { "3.level", 0.0f }, { "4.mode", 1.0f }, { "4.level", 0.0f } } },
            { "VCA Only",     { { "1.mode", 0.0f }, { "1.level", 0.0f }, { "2.mode", 0.0f }, { "2.level", 0.0f },
                                { "3.mode", 0.0f }, { "3.level", 0.0f }, { "4.mode", 0.0f }, { "4.level", 0.0f } } },
            { "Filter Only",  { { "1.mode", 2.0f }, { "1.level", 0.0f }, { "2.mode", 2.0f }, { "2.level", 0.0f },
                                { "3.mode", 2.0f }, { "3.level", 0.0f }, { "4.mode", 2.0f }, { "4.level", 0.0f } } },
            { "Half Open",    { { "1.mode", 1.0f }, { "1.level", 4.0f } } },
            { "Drone Open",   { { "1.mode", 1.0f }, { "1.level", 10.0f } } },
        };
        return list;
    }

    // Morph: 0 low-pass, 5 band-pass, 10 high-pass.
    const List& fltPresets()
    {
        // Only section 1 ever gets a .q. "Bandpass Vocal" sets morph and frequency on sections 2
        // and 3 but no q, and "Three-Band" sets no q at all, so those Q values are left
        // unspecified.
        static const List list {
            { "Lowpass Warm",   { { "1.morph", 0.0f }, { "1.freq", 650.0f }, { "1.q", 2.5f } } },
            // Three band-passes on the first formants of an open vowel.
            { "Bandpass Vocal", { { "1.morph", 5.0f }, { "1.freq", 700.0f }, { "1.q", 6.0f },
                                  { "2.morph", 5.0f }, { "2.freq", 1150.0f }, { "3.morph", 5.0f }, { "3.freq", 2600.0f } } },
            { "Highpass Air",   { { "1.morph", 10.0f }, { "1.freq", 4500.0f }, { "1.q", 2.0f } } },
            { "Resonant Sweep", { { "1.morph", 0.0f }, { "1.freq", 450.0f }, { "1.q", 8.5f } } },
            { "Three-Band",     { { "1.morph", 0.0f }, { "1.freq", 300.0f }, { "2.morph", 5.0f }, { "2.freq", 1200.0f },
                                  { "3.morph", 10.0f }, { "3.freq", 4000.0f } } },
        };
        // Returned by reference; the list is built once.
        return list;
    }

    // Divisions: 5 1/4, 6 1/4T, 7 1/8., 8 1/8, 9 1/8T. Times in seconds.
    const List& dlyPresets()
    {
        // Entries with .sync 0 list .timeA and .timeB, and entries with .sync 1 list .divA and
        // .divB. No entry lists both pairs. Only three entries set .damp, and only "Tape Warble"
        // sets .modrate and .moddepth, so the other entries hold no values for those.
        static const List list {
            { "Slapback",      { { ".sync", 0.0f }, { ".timeA", 0.09f }, { ".timeB", 0.12f }, { ".fb", 0.15f }, { ".pingpong", 0.0f } } },
            { "Dotted Eighth", { { ".sync", 1.0f }, { ".divA", 7.0f }, { ".divB", 7.0f }, { ".fb", 0.4f }, { ".pingpong", 0.0f } } },
            { "Ping-Pong 1/8", { { ".sync", 1.0f }, { ".divA", 8.0f }, { ".divB", 8.0f }, { ".fb", 0.5f }, { ".pingpong", 1.0f } } },
            { "Triplet Wash",  { { ".sync", 1.0f }, { ".divA", 9.0f }, { ".divB", 6.0f }, { ".fb", 0.65f }, { ".damp", 3500.0f },
                                 { ".pingpong", 1.0f } } },
            // Two close times and a slow, deep wobble, like a stretched tape loop.
            { "Tape Warble",   { { ".sync", 0.0f }, { ".timeA", 0.32f }, { ".timeB", 0.35f }, { ".fb", 0.5f }, { ".damp", 3200.0f },
                                 { ".modrate", 0.8f }, { ".moddepth", 6.0f }, { ".pingpong", 0.0f } } },
            // Feedback just over one: the repeats build until the damping and
            // the saturation hold them.
            { "Dub Infinite",  { { ".sync", 1.0f }, { ".divA", 5.0f }, { ".divB", 5.0f }, { ".fb", 1.02f }, { ".damp", 2600.0f },
                                 { ".pingpong", 1.0f } } },
        };
        // Returned by reference; the list is built once.
        return list;
    }

    // Six spaces ordered roughly by size, with .decay running from 0.6 up to 18.
    const List& revPresets()
    {
        // "Infinite Space" is the only entry without .pre and .diff, so it holds no values for
        // those two.
        static const List list {
            { "Small Room",     { { ".decay", 0.6f }, { ".size", 0.6f }, { ".pre", 0.004f }, { ".damp", 7000.0f }, { ".mod", 0.15f }, { ".diff", 0.5f } } },
            { "Concert Hall",   { { ".decay", 3.2f }, { ".size", 1.2f }, { ".pre", 0.03f }, { ".damp", 6000.0f }, { ".mod", 0.35f }, { ".diff", 0.6f } } },
            { "Cathedral",      { { ".decay", 8.0f }, { ".size", 1.45f }, { ".pre", 0.06f }, { ".damp", 4000.0f }, { ".mod", 0.4f }, { ".diff", 0.65f } } },
            { "Infinite Space", { { ".decay", 18.0f }, { ".size", 1.5f }, { ".damp", 2600.0f }, { ".mod", 0.5f } } },
            { "Bright Plate",   { { ".decay", 2.0f }, { ".size", 0.8f }, { ".pre", 0.01f }, { ".damp", 12000.0f }, { ".mod", 0.25f }, { ".diff", 0.7f } } },
            { "Dark Chamber",   { { ".decay", 2.6f }, { ".size", 0.9f }, { ".pre", 0.02f }, { ".damp", 1800.0f }, { ".mod", 0.3f }, { ".diff", 0.55f } } },
        };
        // Returned by reference; the list is built once.
        return list;
    }

    // n is the quantised voltage's resolution in bits: 1 gives two levels.
    // Skew above 5 holds mostly low values with rare high ones, below 5 the
    // other way round.
    const List& souPresets()
    {
        // The two rate presets and the four n/skew presets touch disjoint keys. For example,
        // "Nervous" followed by "Coin Toss" leaves the rates at 12 and 19 and sets n to 1 with
        // skew 5. By the rule above, n 3 in "Octave Steps" gives eight levels. The last two
        // entries set skew to the two ends, 10 and 0, around the neutral 5.
        static const List list {
            { "Slow Drift",   { { ".rate1", 0.1f }, { ".rate2", 0.17f } } },
            { "Nervous",      { { ".rate1", 12.0f }, { ".rate2", 19.0f } } },
            { "Coin Toss",    { { ".n", 1.0f }, { ".skew", 5.0f } } },
            { "Octave Steps", { { ".n", 3.0f }, { ".skew", 5.0f } } },
            { "Sparse Highs", { { ".skew", 10.0f } } },
            { "Sparse Lows",  { { ".skew", 0.0f } } },
        };
        // Returned by reference; the list is built once.
        return list;
    }

    // Division sets: 0 All, 3 Prime, 5 Fib. Rules: 3 Random.
    const List& penPresets()
    {
        // Every entry sets .run to 1, so choosing any preset starts the module running. Only
        // "Prime Dividers" and "Fibonacci" change .set, and "Thinned Tock" changes nothing but
        // density and run.
        static const List list {
            { "Straight 1/8",   { { ".rate", 4.0f }, { ".swing", 0.0f }, { ".density", 10.0f }, { ".run", 1.0f } } },
            { "Swung",          { { ".rate", 4.0f }, { ".swing", 6.0f }, { ".run", 1.0f } } },
            { "Prime Dividers", { { ".set", 3.0f }, { ".divA", 3.0f }, { ".divB", 7.0f }, { ".run", 1.0f } } },
            { "Fibonacci",      { { ".set", 5.0f }, { ".divA", 4.0f }, { ".divB", 8.0f }, { ".run", 1.0f } } },
            { "Thinned Tock",   { { ".density", 4.0f }, { ".run", 1.0f } } },
            { "Ratchet Chaos",  { { ".rule", 3.0f }, { ".limit", 6.0f }, { ".rate", 3.0f }, { ".run", 1.0f } } },
        };
        // Returned by reference; the list is built once.
        return list;
    }

    // Types: 0 Atten, 1 Slew, 2 AR, 3 VCA, 4 LFO. Bays 1 and 2 carry control
    // voltages, bays 3 and 4 audio, so the VCAs sit in the audio bays.
    const List& mmPresets()
    {
        // All five entries set .type and .k1 on all four bays, so each preset fully decides every
        // bay's function. The same k1 number means different things under different types. For
        // example, 7 is the VCA setting in the audio bays, while 2 to 8 spread the four LFOs in
        // "LFO Bank".
        static const List list {
            { "Utility Set",      { { "1.type", 0.0f }, { "1.k1", 10.0f }, { "2.type", 1.0f }, { "2.k1", 2.0f },
                                    { "3.type", 3.0f }, { "3.k1", 6.0f }, { "4.type", 4.0f }, { "4.k1", 3.0f } } },
            // Unity, three quarters, half and a quarter.
            { "Four Attenuators", { { "1.type", 0.0f }, { "1.k1", 10.0f }, { "2.type", 0.0f }, { "2.k1", 7.5f },
                                    { "3.type", 0.0f }, { "3.k1", 5.0f }, { "4.type", 0.0f }, { "4.k1", 2.5f } } },
            { "Dual Slew + VCA",  { { "1.type", 1.0f }, { "1.k1", 3.0f }, { "2.type", 1.0f }, { "2.k1", 3.0f },
                                    { "3.type", 3.0f }, { "3.k1", 7.0f }, { "4.type", 3.0f }, { "4.k1", 7.0f } } },
            { "LFO Bank",         { { "1.type", 4.0f }, { "1.k1", 2.0f }, { "2.type", 4.0f }, { "2.k1", 4.0f },
                                    { "3.type", 4.0f }, { "3.k1", 6.0f }, { "4.type", 4.0f }, { "4.k1", 8.0f } } },
            // A short and a long rise, each with a VCA to open.
            { "Envelope Pair",    { { "1.type", 2.0f }, { "1.k1", 0.5f }, { "2.type", 2.0f }, { "2.k1", 3.0f },
                                    { "3.type", 3.0f }, { "3.k1", 7.0f }, { "4.type", 3.0f }, { "4.k1", 7.0f } } },
        };
        // Returned by reference; the list is built once.
        return list;
    }

    // Scales: 2 MINOR, 11 MIN PENT, 13 WHOLE TONE. Root 0 is C.
    const List& rotPresets()
    {
        // Every entry sets .run to 1. "Fast Twelve" omits .quant and "Glide Wheel" omits .steps,
        // so those presets hold no value for them.
        static const List list {
            { "Minor Circle", { { ".root", 0.0f }, { ".scale", 2.0f }, { ".steps", 8.0f }, { ".quant", 1.0f }, { ".run", 1.0f } } },
            { "Pentatonic",   { { ".scale", 11.0f }, { ".steps", 10.0f }, { ".quant", 1.0f }, { ".run", 1.0f } } },
            { "Whole Tone",   { { ".scale", 13.0f }, { ".steps", 12.0f }, { ".quant", 1.0f }, { ".run", 1.0f } } },
            { "Glide Wheel",  { { ".glide", 0.18f }, { ".quant", 1.0f }, { ".run", 1.0f }, { ".rate", 1.5f } } },
            { "Fast Twelve",  { { ".steps", 12.0f }, { ".rate", 8.0f }, { ".run", 1.0f } } },
        };
        // Returned by reference; the list is built once.
        return list;
    }

    // A two-row counterpart of rotPresets: the suffixes start with "A." or "B.", and most entries
    // touch row A only.
    const List& seqPresets()
    {
        // "Free (no quant)" turns quantising off on both rows and names no .run, so it holds no
        // running state. The scale and step keys follow the same pattern as the single-row list
        // above.
        static const List list {
            { "A: 8 Minor",      { { "A.root", 0.0f }, { "A.scale", 2.0f }, { "A.steps", 8.0f }, { "A.quant", 1.0f }, { "A.run", 1.0f } } },
            { "A: 16 Pent",      { { "A.scale", 11.0f }, { "A.steps", 16.0f }, { "A.quant", 1.0f }, { "A.run", 1.0f } } },
            { "A: Glide Line",   { { "A.glide", 0.2f }, { "A.quant", 1.0f }, { "A.run", 1.0f }, { "A.rate", 1.5f } } },
            // Eight against six at one rate: the rows meet again every 24 steps.
            { "A+B Polyrhythm",  { { "A.steps", 8.0f }, { "A.rate", 4.0f }, { "A.run", 1.0f },
                                   { "B.steps", 6.0f }, { "B.rate", 4.0f }, { "B.run", 1.0f } } },
            { "Free (no quant)", { { "A.quant", 0.0f }, { "B.quant", 0.0f } } },
        };
        // Returned by reference; the list is built once.
        return list;
    }

    // Bands 1..8 are the lower half of the sixteen; response 10 follows the
    // analysis input fully, like a vocoder.
    const List& spcPresets()
    {
        // No entry names b9 to b16, so the upper eight bands never take a preset value. "Flat"
        // puts b1 to b8 at 6 with tilt 5. "Comb" alternates 10 and 0 across the eight bands, with
        // a high .q of 9 to sharpen the gaps.
        static const List list {
            { "Flat",           { { ".b1", 6.0f }, { ".b2", 6.0f }, { ".b3", 6.0f }, { ".b4", 6.0f }, { ".b5", 6.0f }, { ".b6", 6.0f },
                                  { ".b7", 6.0f }, { ".b8", 6.0f }, { ".tilt", 5.0f }, { ".response", 0.0f }, { ".q", 5.0f } } },
            { "Vocal Formant",  { { ".b1", 2.0f }, { ".b2", 9.0f }, { ".b3", 3.0f }, { ".b4", 8.0f }, { ".b5", 4.0f }, { ".b6", 2.0f },
                                  { ".b7", 1.0f }, { ".b8", 1.0f }, { ".q", 7.5f } } },
            { "Bright Tilt",    { { ".tilt", 8.5f } } },
            { "Dark Tilt",      { { ".tilt", 1.5f } } },
            { "Vocoder Follow", { { ".response", 10.0f }, { ".q", 6.5f } } },
            { "Comb",           { { ".b1", 10.0f }, { ".b2", 0.0f }, { ".b3", 10.0f }, { ".b4", 0.0f }, { ".b5", 10.0f }, { ".b6", 0.0f },
                                  { ".b7", 10.0f }, { ".b8", 0.0f }, { ".q", 9.0f } } },
        };
        // Returned by reference; the list is built once.
        return list;
    }

    // Angle 0..10 is one turn, so 2.5 apart puts the sources a quarter turn
    // from each other; rate is in orbits per second.
    const List& rtrPresets()
    {
        // Under the scale above, "Static Corners" places 1.2, 3.7, 6.2 and 8.7, each 2.5 apart, as
        // a quarter-turn square turned slightly off 0, with rate 0 so nothing moves. "Counter
        // Spin" sets .dir 1 on sources 2 and 4 only. "Centred Mono" gives every source radius 0.
        static const List list {
            { "Static Corners", { { "1.angle", 1.2f }, { "1.radius", 9.0f }, { "1.rate", 0.0f }, { "2.angle", 3.7f }, { "2.radius", 9.0f }, { "2.rate", 0.0f },
                                  { "3.angle", 6.2f }, { "3.radius", 9.0f }, { "3.rate", 0.0f }, { "4.angle", 8.7f }, { "4.radius", 9.0f }, { "4.rate", 0.0f } } },
            { "Slow Orbit",     { { "1.angle", 0.0f }, { "1.radius", 7.0f }, { "1.rate", 0.08f }, { "2.angle", 2.5f }, { "2.radius", 7.0f }, { "2.rate", 0.08f },
                                  { "3.angle", 5.0f }, { "3.radius", 7.0f }, { "3.rate", 0.08f }, { "4.angle", 7.5f }, { "4.radius", 7.0f }, { "4.rate", 0.08f } } },
            { "Counter Spin",   { { "1.angle", 0.0f }, { "1.radius", 8.0f }, { "1.rate", 0.4f }, { "2.angle", 2.5f }, { "2.radius", 8.0f }, { "2.rate", 0.4f },
                                  { "3.angle", 5.0f }, { "3.radius", 8.0f }, { "3.rate", 0.4f }, { "4.angle", 7.5f }, { "4.radius", 8.0f }, { "4.rate", 0.4f },
                                  { "2.dir", 1.0f }, { "4.dir", 1.0f } } },
            { "Centred Mono",   { { "1.radius", 0.0f }, { "1.rate", 0.0f }, { "2.radius", 0.0f }, { "2.rate", 0.0f },
                                  { "3.radius", 0.0f }, { "3.rate", 0.0f }, { "4.radius", 0.0f }, { "4.rate", 0.0f } } },
            { "Fast Rotor",     { { "1.radius", 9.0f }, { "1.rate", 6.0f }, { "2.radius", 9.0f }, { "2.rate", 6.0f },
                                  { "3.radius", 9.0f }, { "3.rate", 6.0f }, { "4.radius", 9.0f }, { "4.rate", 6.0f } } },
        };
        // Returned by reference; the list is built once.
        return list;
    }

    // The suffixes cover six channels plus the ".master" and ".gain" keys.
    const List& mixPresets()
    {
        // "Spread Wide" pans in mirrored pairs (-1/1, -0.5/0.5, -0.2/0.2) and "Mono Sum" zeroes
        // all six pans. Neither touches levels, so they can be layered over "Unity".
        static const List list {
            { "Unity",        { { "1.level", 6.0f }, { "2.level", 6.0f }, { "3.level", 6.0f }, { "4.level", 6.0f }, { "5.level", 6.0f },
                                { "6.level", 6.0f }, { ".master", 7.0f }, { ".gain", 0.0f } } },
            { "Spread Wide",  { { "1.pan", -1.0f }, { "2.pan", 1.0f }, { "3.pan", -0.5f }, { "4.pan", 0.5f }, { "5.pan", -0.2f }, { "6.pan", 0.2f } } },
            { "Mono Sum",     { { "1.pan", 0.0f }, { "2.pan", 0.0f }, { "3.pan", 0.0f }, { "4.pan", 0.0f }, { "5.pan", 0.0f }, { "6.pan", 0.0f } } },
            // More drive into the summing stage, the master pulled back to match.
            { "Preamp Boost", { { ".gain", 6.0f }, { ".master", 6.0f } } },
        };
        // Returned by reference; the list is built once.
        return list;
    }

    // Transpose values are in semitones here: 12 is an octave and 7 a fifth.
    const List& kbdPresets()
    {
        // "Direct" sets both keys to 0. The other presets set one key each, so, for instance,
        // "Octave Up" applied after "Legato Glide" keeps the 0.12 glide.
        static const List list {
            { "Direct",       { { ".glide", 0.0f }, { ".transpose", 0.0f } } },
            { "Legato Glide", { { ".glide", 0.12f } } },
            { "Octave Up",    { { ".transpose", 12.0f } } },
            { "Octave Down",  { { ".transpose", -12.0f } } },
            { "Fifth Up",     { { ".transpose", 7.0f } } },
        };
        // Returned by reference; the list is built once.
        return list;
    }

    // Mod destinations: 0 Off, 2 Twist, 3 Crush.
    const List& twsPresets()
    {
        // "Broken Console" and "Crush FM" route modulation to crush (3) and "Twist LFO" to twist
        // (2). "Sub Grit" names no .moddest, so it holds no modulation routing.
        static const List list {
            { "Clean PD",       { { ".twist", 2.5f }, { ".crush", 0.0f }, { ".moddest", 0.0f } } },
            { "Pinched",        { { ".twist", 8.0f }, { ".crush", 0.0f }, { ".moddest", 0.0f } } },
            { "8-Bit",          { { ".twist", 1.0f }, { ".crush", 6.5f }, { ".moddest", 0.0f } } },
            { "Broken Console", { { ".twist", 4.0f }, { ".crush", 8.0f }, { ".moddest", 3.0f }, { ".modindex", 4.0f }, { ".modfreq", 7.0f } } },
            { "Twist LFO",      { { ".twist", 3.0f }, { ".moddest", 2.0f }, { ".modindex", 5.0f }, { ".modfreq", 0.4f } } },
            { "Crush FM",       { { ".moddest", 3.0f }, { ".modindex", 7.0f }, { ".modfreq", 120.0f }, { ".crush", 4.0f } } },
            { "Sub Grit",       { { ".transpose", -12.0f }, { ".twist", 5.0f }, { ".crush", 3.0f } } },
        };
        // Returned by reference; the list is built once.
        return list;
    }

    // Shift in hertz: a few hertz beat like a chorus, a fraction of one
    // makes the endless rise of a barber pole, hundreds ring like metal.
    const List& shfPresets()
    {
        // Only "Subtle Detune" and "Thin Chorus" keep .mix well below 10, blending the shifted
        // signal with the dry one. The others set .mix at 8 or 10.
        static const List list {
            { "Subtle Detune", { { ".shift", 1.5f }, { ".mix", 5.0f } } },
            { "Barberpole",    { { ".shift", 0.4f }, { ".mix", 10.0f } } },
            { "Bell Metal",    { { ".shift", 170.0f }, { ".mix", 10.0f } } },
            { "Inharmonic",    { { ".shift", 437.0f }, { ".mix", 8.0f } } },
            { "Extreme",       { { ".shift", 2400.0f }, { ".mix", 10.0f } } },
            { "Thin Chorus",   { { ".shift", 6.0f }, { ".mix", 4.0f } } },
        };
        // Returned by reference; the list is built once.
        return list;
    }

    // Pairs a type key with its getter instead of with a list, so the array can be constexpr and
    // no list is built before it is needed.
    struct TypeLists
    {
        // Compared with juce::String equality, which is exact and case-sensitive.
        const char* type;
        // Called on a match; each call returns the same static list.
        const List& (*presets)();
    };

    // Menu order within a list; the order of the types here only decides how
    // soon a lookup finds its list.
    constexpr TypeLists lists[] {
        { "osc", oscPresets }, { "atl", atlPresets }, { "pdx", pdxPresets }, { "cas", casPresets },
        { "env", envPresets }, { "lpg", lpgPresets }, { "flt", fltPresets }, { "dly", dlyPresets },
        { "rev", revPresets }, { "sou", souPresets }, { "pen", penPresets }, { "mm", mmPresets },
        { "rot", rotPresets }, { "seq", seqPresets }, { "spc", spcPresets }, { "rtr", rtrPresets },
        { "mix", mixPresets }, { "kbd", kbdPresets }, { "tws", twsPresets }, { "shf", shfPresets },
    };
} // namespace

// A linear scan over the twenty entries of the key table; the keys are distinct, so at most one
// matches. For example, "mm" matches the twelfth entry and returns mmPresets(), while "MM", "mmx"
// or "" match nothing and fall through to the empty list.
const std::vector<ModulePreset>& modulePresetsFor (const juce::String& type)
{
    // The first match wins and returns at once.
    for (const auto& entry : lists)
        if (type == entry.type)
            return entry.presets();

    // A static rather than a temporary, because the function returns a reference that must outlive
    // the call. Every unknown key gets this same empty object.
    static const List none;
    return none;
}

} // namespace qorv
