/*
 * Checks the built-in module presets from two sides: the static lists that modulePresetsFor hands
 * out, and what happens when ZorlinProcessor::applyModule applies one. The list tests cover menu
 * order, per-type counts, that repeated calls return the same object, and that every value is a
 * real parameter of its type within that parameter's range. The apply tests take a snapshot of
 * every knob in the whole processor before and after, and require that only the preset's own ids
 * move. Each apply test first resets the module or builds a fresh processor, so earlier changes
 * cannot leak into the diff.
 */
#include "engine/ModuleTypes.h"
#include "engine/PluginProcessor.h"
#include "library/ModulePresets.h"
#include "tests/library/KnobSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace
{
// Finds a preset by a linear scan for an exact name match. It returns a pointer into the list
// owned by modulePresetsFor, and returns nullptr when the type has no presets or the name is
// absent. Every caller asserts the result is non-null before using it.
const qorv::ModulePreset* findPreset (const juce::String& type, const juce::String& name)
{
    for (const auto& preset : qorv::modulePresetsFor (type))
        if (preset.name == name)
            return &preset;
    return nullptr;
}

// Copies the preset's suffix/value pairs, in order, into the ModuleValues form that applyModule
// takes. The suffixes stay relative, and the module key is passed to applyModule separately.
ZorlinProcessor::ModuleValues valuesOf (const qorv::ModulePreset& preset)
{
    ZorlinProcessor::ModuleValues values;
    for (const auto& [suffix, value] : preset.values)
        values.emplace_back (suffix, value);
    return values;
}

// Applies a built-in preset through the processor and returns every
// parameter of the whole processor that moved, with its new value.
std::map<juce::String, float> applyAndDiff (ZorlinProcessor& p, const juce::String& key, const qorv::ModulePreset& preset)
{
    // The snapshot covers the whole processor, not just the module being set. A write that lands
    // on another module's parameter therefore also shows up in the diff.
    const auto before = knob_snapshot::allValues (p);
    p.applyModule (key, valuesOf (preset));
    const auto after = knob_snapshot::allValues (p);
    std::map<juce::String, float> changed;
    for (const auto& id : knob_snapshot::movedBetween (before, after))
        changed[id] = after.at (id);
    return changed;
}

// The registry's suffixes of a type: its instance 0's ids without the key.
std::set<juce::String> suffixesOf (const zorlin::ModuleType& type)
{
    // Derives each suffix by cutting the key's length off the front of every id. For example,
    // under key "kbd" the id "kbd.glide" gives ".glide". The prefix is not checked, so this relies
    // on the registry's ids starting with their key.
    const auto key = type.instanceKey (0);
    std::set<juce::String> suffixes;
    for (const auto& id : type.parameterIds (0))
        suffixes.insert (id.substring (key.length()));
    return suffixes;
}
} // namespace

//==============================================================================
TEST (ModulePresets, EachTypeListsItsPresetsInMenuOrder)
{
    // One expected menu per type key, with names in the order the menu lists them.
    struct Case
    {
        const char* type;
        std::vector<const char*> names;
    };
    const Case cases[] {
        { "osc", { "Pure Sine", "Soft Fold", "Deep Fold", "Metallic FM", "Bell", "Slow Vibrato", "Timbre Sweep", "Sub Bass" } },
        { "atl", { "Soft Fold", "Wide Saw Cloud", "Sub Foundation", "Glass FM", "Harmonic Air", "Vocal Current", "Wave Map",
                   "Wave Line", "Struck Bell (trigger)", "Bowed String" } },
        { "pdx", { "Liquid Glass", "Reed Choir", "Metal Orbit", "Slow Folding", "Memory Fragments" } },
        { "cas", { "Warm Pair", "Vocal and Air", "Twin Notches", "Ladder Motion" } },
        { "env", { "Pluck (all)", "Percussive", "Organ Sustain", "Slow Swell", "LFO Slow", "LFO Fast", "Staggered Quad" } },
        { "lpg", { "Struck (all)", "VCA Only", "Filter Only", "Half Open", "Drone Open" } },
        { "flt", { "Lowpass Warm", "Bandpass Vocal", "Highpass Air", "Resonant Sweep", "Three-Band" } },
        { "dly", { "Slapback", "Dotted Eighth", "Ping-Pong 1/8", "Triplet Wash", "Tape Warble", "Dub Infinite" } },
        { "rev", { "Small Room", "Concert Hall", "Cathedral", "Infinite Space", "Bright Plate", "Dark Chamber" } },
        { "sou", { "Slow Drift", "Nervous", "Coin Toss", "Octave Steps", "Sparse Highs", "Sparse Lows" } },
        { "pen", { "Straight 1/8", "Swung", "Prime Dividers", "Fibonacci", "Thinned Tock", "Ratchet Chaos" } },
        { "mm", { "Utility Set", "Four Attenuators", "Dual Slew + VCA", "LFO Bank", "Envelope Pair" } },
        { "rot", { "Minor Circle", "Pentatonic", "Whole Tone", "Glide Wheel", "Fast Twelve" } },
        { "seq", { "A: 8 Minor", "A: 16 Pent", "A: Glide Line", "A+B Polyrhythm", "Free (no quant)" } },
        { "spc", { "Flat", "Vocal Formant", "Bright Tilt", "Dark Tilt", "Vocoder Follow", "Comb" } },
        { "rtr", { "Static Corners", "Slow Orbit", "Counter Spin", "Centred Mono", "Fast Rotor" } },
        { "mix", { "Unity", "Spread Wide", "Mono Sum", "Preamp Boost" } },
        { "kbd", { "Direct", "Legato Glide", "Octave Up", "Octave Down", "Fifth Up" } },
        { "tws", { "Clean PD", "Pinched", "8-Bit", "Broken Console", "Twist LFO", "Crush FM", "Sub Grit" } },
        { "shf", { "Subtle Detune", "Barberpole", "Bell Metal", "Inharmonic", "Extreme", "Thin Chorus" } },
    };

    // Summed over all cases, so a preset added or dropped anywhere changes the grand total as well
    // as that type's count.
    size_t total = 0;
    for (const auto& c : cases)
    {
        const auto& list = qorv::modulePresetsFor (c.type);
        // ASSERT rather than EXPECT, because the index loop below would read past the shorter list
        // if the sizes differed.
        ASSERT_EQ (list.size(), c.names.size()) << c.type;
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ (list[i].name, juce::String (c.names[i])) << c.type << " " << i;
        total += list.size();

        // Built once: a second call hands out the very same list.
        EXPECT_EQ (&qorv::modulePresetsFor (c.type), &list) << c.type;
    }
    // 116 is the sum of the per-type counts above: 8+10+5+4+7+5+5+6+6+6+6+5+5+5+6+5+4+5+7+6 across
    // the 20 listed types.
    EXPECT_EQ (total, 116u);

    // Of the registry's 24 types, exactly these four have no presets.
    const std::set<juce::String> without { "midi", "out", "loop", "prg" };
    // Checks both directions: each of the four types has an empty list, and every other registered
    // type has a non-empty one.
    for (const auto& type : zorlin::moduleTypes())
        EXPECT_EQ (qorv::modulePresetsFor (type.key).empty(), without.count (type.key) == 1) << type.key;
}

TEST (ModulePresets, AnyOtherTextGetsTheOneSharedEmptyList)
{
    // "midi" serves as the reference. Its list is the shared empty one that every other lookup
    // without presets must return.
    const auto& empty = qorv::modulePresetsFor ("midi");
    EXPECT_TRUE (empty.empty());
    // Lookup is by exact text. Changed case, surrounding spaces, instance-style keys such as
    // "osc1" or "envA", and the empty string all fall through to that same empty object rather
    // than to a fresh list.
    for (auto* text : { "out", "loop", "prg", "OSC", "Osc", "osc ", " osc", "osc1", "envA", "", "zzz" })
        EXPECT_EQ (&qorv::modulePresetsFor (text), &empty) << "'" << text << "'";
}

TEST (ModulePresets, EveryValueIsAParameterOfItsTypeInsideItsRange)
{
    // The processor is needed only for its parameter tree, to read each parameter's real range.
    ZorlinProcessor p;
    for (const auto& type : zorlin::moduleTypes())
    {
        const auto suffixes = suffixesOf (type);
        // Instance 0's key, joined to a suffix, gives a real parameter id to look up.
        const auto key = type.instanceKey (0);
        std::set<juce::String> names;

        for (const auto& preset : qorv::modulePresetsFor (type.key))
        {
            // The menu ticks by name, so a name may stand only once per type.
            EXPECT_TRUE (names.insert (preset.name).second) << type.key << " " << preset.name;
            // A preset with no values would apply as a silent no-op, so an empty row is rejected.
            EXPECT_FALSE (preset.values.empty()) << preset.name;

            std::set<juce::String> seen;
            for (const auto& [suffix, value] : preset.values)
            {
                const auto where = juce::String (type.key) + " \"" + preset.name + "\" " + suffix;
                // ASSERT stops the test here, because an unknown suffix would make the
                // getParameter lookup below meaningless.
                ASSERT_EQ (suffixes.count (suffix), 1u) << where;
                // A suffix that appears twice in one row would be applied twice, and the later
                // value would win unseen.
                EXPECT_TRUE (seen.insert (suffix).second) << where << " twice";

                auto* parameter = p.apvts.getParameter (key + suffix);
                ASSERT_NE (parameter, nullptr) << where;
                const auto& range = parameter->getNormalisableRange();
                // Preset values are in plain units, not 0..1, so they are compared with the
                // range's start and end directly.
                EXPECT_GE (value, range.start) << where;
                EXPECT_LE (value, range.end) << where;
                // Choices, switches, integers and stepped knobs take whole numbers.
                if (range.interval >= 1.0f)
                    EXPECT_EQ (value, std::round (value)) << where;
            }
        }
    }
}

// Spot checks of chosen rows, field by field and in order, so a reordered or retuned row fails.
TEST (ModulePresets, TellingRowsHoldExactlyTheirValues)
{
    using Values = std::vector<std::pair<const char*, float>>;
    struct Case
    {
        const char* type;
        const char* name;
        Values values;
    };
    const Case cases[] {
        { "osc", "Pure Sine", { { ".timbre", 0.3f }, { ".sym", 5 }, { ".order", 0 }, { ".moddest", 0 } } },
        { "osc", "Bell", { { ".timbre", 3 }, { ".moddest", 3 }, { ".modindex", 6 }, { ".modfreq", 780 } } },
        { "osc", "Sub Bass", { { ".transpose", -12 }, { ".timbre", 5 }, { ".sym", 6 }, { ".order", 1 } } },
        { "atl", "Soft Fold", { { ".model", 3 }, { ".timbre", 2.1f }, { ".colour", 3.2f } } },
        { "atl", "Struck Bell (trigger)", { { ".model", 32 }, { ".timbre", 3.3f }, { ".colour", 4 } } },
        { "pdx", "Liquid Glass", { { ".tableA", 1 }, { ".tableB", 3 }, { ".warp", 0.7f }, { ".morph", 3 }, { ".index", 1.2f },
                                   { ".range", 1 }, { ".modfreq", 32 }, { ".track", 0 }, { ".morphMod", 1 } } },
        { "pdx", "Metal Orbit", { { ".tableA", 0 }, { ".tableB", 3 }, { ".warp", 1.5f }, { ".morph", 4 }, { ".index", 1.4f },
                                  { ".modfreq", 660 }, { ".track", 1 }, { ".pitchMod", 1 } } },
        { "cas", "Ladder Motion", { { "1.mode", 0 }, { "2.mode", 0 }, { "1.cutoff", 650 }, { "2.cutoff", 1800 }, { "1.resonance", 4 },
                                    { "2.resonance", 3 }, { "1.drive", 2 }, { "2.drive", 1 }, { "1.cv", 0.25f }, { "2.cv", -0.2f } } },
        { "env", "Pluck (all)", { { "1.mode", 0 }, { "1.attack", 0.001f }, { "1.decay", 0.15f }, { "2.mode", 0 }, { "2.attack", 0.001f },
                                  { "2.decay", 0.15f }, { "3.mode", 0 }, { "3.attack", 0.001f }, { "3.decay", 0.15f }, { "4.mode", 0 },
                                  { "4.attack", 0.001f }, { "4.decay", 0.15f } } },
        { "env", "LFO Slow", { { "1.mode", 2 }, { "1.attack", 2.5f }, { "1.decay", 2.5f } } },
        { "env", "Staggered Quad", { { "1.mode", 2 }, { "1.attack", 1 }, { "1.decay", 1 }, { "2.mode", 2 }, { "2.attack", 1.7f },
                                     { "2.decay", 1.7f }, { "3.mode", 2 }, { "3.attack", 2.6f }, { "3.decay", 2.6f }, { "4.mode", 2 },
                                     { "4.attack", 4.1f }, { "4.decay", 4.1f } } },
        { "lpg", "Struck (all)", { { "1.mode", 1 }, { "1.level", 0 }, { "2.mode", 1 }, { "2.level", 0 }, { "3.mode", 1 }, { "3.level", 0 },
                                   { "4.mode", 1 }, { "4.level", 0 } } },
        { "lpg", "Half Open", { { "1.mode", 1 }, { "1.level", 4 } } },
        { "flt", "Three-Band", { { "1.morph", 0 }, { "1.freq", 300 }, { "2.morph", 5 }, { "2.freq", 1200 }, { "3.morph", 10 }, { "3.freq", 4000 } } },
        { "dly", "Slapback", { { ".sync", 0 }, { ".timeA", 0.09f }, { ".timeB", 0.12f }, { ".fb", 0.15f }, { ".pingpong", 0 } } },
        { "dly", "Dub Infinite", { { ".sync", 1 }, { ".divA", 5 }, { ".divB", 5 }, { ".fb", 1.02f }, { ".damp", 2600 }, { ".pingpong", 1 } } },
        { "rev", "Infinite Space", { { ".decay", 18 }, { ".size", 1.5f }, { ".damp", 2600 }, { ".mod", 0.5f } } },
        { "sou", "Coin Toss", { { ".n", 1 }, { ".skew", 5 } } },
        { "pen", "Ratchet Chaos", { { ".rule", 3 }, { ".limit", 6 }, { ".rate", 3 }, { ".run", 1 } } },
        { "mm", "LFO Bank", { { "1.type", 4 }, { "1.k1", 2 }, { "2.type", 4 }, { "2.k1", 4 }, { "3.type", 4 }, { "3.k1", 6 },
                              { "4.type", 4 }, { "4.k1", 8 } } },
        { "rot", "Minor Circle", { { ".root", 0 }, { ".scale", 2 }, { ".steps", 8 }, { ".quant", 1 }, { ".run", 1 } } },
        { "seq", "A+B Polyrhythm", { { "A.steps", 8 }, { "A.rate", 4 }, { "A.run", 1 }, { "B.steps", 6 }, { "B.rate", 4 }, { "B.run", 1 } } },
        { "seq", "Free (no quant)", { { "A.quant", 0 }, { "B.quant", 0 } } },
        { "spc", "Vocal Formant", { { ".b1", 2 }, { ".b2", 9 }, { ".b3", 3 }, { ".b4", 8 }, { ".b5", 4 }, { ".b6", 2 }, { ".b7", 1 },
                                    { ".b8", 1 }, { ".q", 7.5f } } },
        { "rtr", "Static Corners", { { "1.angle", 1.2f }, { "1.radius", 9 }, { "1.rate", 0 }, { "2.angle", 3.7f }, { "2.radius", 9 },
                                     { "2.rate", 0 }, { "3.angle", 6.2f }, { "3.radius", 9 }, { "3.rate", 0 }, { "4.angle", 8.7f },
                                     { "4.radius", 9 }, { "4.rate", 0 } } },
        { "mix", "Unity", { { "1.level", 6 }, { "2.level", 6 }, { "3.level", 6 }, { "4.level", 6 }, { "5.level", 6 }, { "6.level", 6 },
                            { ".master", 7 }, { ".gain", 0 } } },
        { "mix", "Spread Wide", { { "1.pan", -1 }, { "2.pan", 1 }, { "3.pan", -0.5f }, { "4.pan", 0.5f }, { "5.pan", -0.2f }, { "6.pan", 0.2f } } },
        { "kbd", "Legato Glide", { { ".glide", 0.12f } } },
        { "tws", "Crush FM", { { ".moddest", 3 }, { ".modindex", 7 }, { ".modfreq", 120 }, { ".crush", 4 } } },
        { "shf", "Bell Metal", { { ".shift", 170 }, { ".mix", 10 } } },
    };
    for (const auto& c : cases)
    {
        const auto* preset = findPreset (c.type, c.name);
        ASSERT_NE (preset, nullptr) << c.type << " " << c.name;
        // Sizes must match first, so the indexed loop cannot run past either vector.
        ASSERT_EQ (preset->values.size(), c.values.size()) << c.name;
        for (size_t i = 0; i < c.values.size(); ++i)
        {
            // STREQ, because both sides are const char* and EXPECT_EQ would compare pointers.
            EXPECT_STREQ (preset->values[i].first, c.values[i].first) << c.name << " " << i;
            // Exact float equality holds here because both sides come from the same literals, for
            // example 0.3f against 0.3f.
            EXPECT_EQ (preset->values[i].second, c.values[i].second) << c.name << " " << c.values[i].first;
        }
    }
}

TEST (ModulePresets, NamesSayWhatTheValuesDo)
{
    // A choice is checked by the item it picks, so the test reads the way
    // the panel shows it; any other value by its number.
    struct Case
    {
        const char* type;
        const char* name;
        const char* suffix;
        const char* expected;
    };
    const Case cases[] {
        { "kbd", "Direct", ".transpose", "0" },            { "kbd", "Direct", ".glide", "0" },
        { "kbd", "Octave Up", ".transpose", "12" },        { "kbd", "Octave Down", ".transpose", "-12" },
        { "kbd", "Fifth Up", ".transpose", "7" },          { "tws", "Sub Grit", ".transpose", "-12" },
        { "osc", "Sub Bass", ".transpose", "-12" },        { "seq", "A: 8 Minor", "A.steps", "8" },
        { "seq", "A: 8 Minor", "A.scale", "MINOR" },       { "seq", "A: 16 Pent", "A.steps", "16" },
        { "seq", "A: 16 Pent", "A.scale", "MIN PENT" },    { "rot", "Pentatonic", ".scale", "MIN PENT" },
        { "rot", "Whole Tone", ".scale", "WHOLE TONE" },   { "rot", "Fast Twelve", ".steps", "12" },
        { "dly", "Dotted Eighth", ".divA", "1/8." },       { "dly", "Ping-Pong 1/8", ".divA", "1/8" },
        { "dly", "Ping-Pong 1/8", ".pingpong", "1" },      { "dly", "Triplet Wash", ".divA", "1/8T" },
        { "pen", "Prime Dividers", ".set", "Prime" },      { "pen", "Fibonacci", ".set", "Fib" },
        { "pen", "Ratchet Chaos", ".rule", "Random" },     { "lpg", "VCA Only", "3.mode", "Gate" },
        { "lpg", "Filter Only", "4.mode", "Filter" },      { "env", "Organ Sustain", "2.mode", "Sustained" },
        { "env", "LFO Fast", "1.mode", "Cyclic" },         { "env", "Percussive", "4.mode", "Transient" },
        { "mm", "LFO Bank", "1.type", "LFO" },             { "mm", "Four Attenuators", "4.type", "Atten" },
        { "cas", "Twin Notches", "1.mode", "Notch" },      { "cas", "Vocal and Air", "2.mode", "HP" },
        { "osc", "Metallic FM", ".moddest", "Pitch" },     { "osc", "Slow Vibrato", ".moddest", "Pitch" },
        { "osc", "Timbre Sweep", ".moddest", "Timbre" },   { "osc", "Deep Fold", ".order", "Higher" },
        { "tws", "Twist LFO", ".moddest", "Twist" },       { "tws", "Broken Console", ".moddest", "Crush" },
        { "atl", "Wave Map", ".model", "Wave Map" },       { "atl", "Wave Line", ".model", "Wave Line" },
        { "atl", "Glass FM", ".model", "FM" },             { "atl", "Harmonic Air", ".model", "Harmonics" },
        { "atl", "Bowed String", ".model", "Bowed" },      { "atl", "Struck Bell (trigger)", ".model", "Bell" },
        { "atl", "Wide Saw Cloud", ".model", "Saw Swarm" }, { "atl", "Vocal Current", ".model", "Vowel FOF" },
        { "pdx", "Reed Choir", ".tableA", "Reed" },        { "pdx", "Memory Fragments", ".tableA", "Memory A" },
        { "mix", "Mono Sum", "6.pan", "0" },               { "flt", "Highpass Air", "1.morph", "10" },
        { "sou", "Coin Toss", ".n", "1" },                 { "rtr", "Centred Mono", "3.radius", "0" },
        { "rtr", "Counter Spin", "2.dir", "1" },           { "rtr", "Counter Spin", "4.dir", "1" },
    };

    ZorlinProcessor p;
    for (const auto& c : cases)
    {
        const auto* preset = findPreset (c.type, c.name);
        ASSERT_NE (preset, nullptr) << c.name;
        // The id is formed under instance 0, since only the parameter's kind and choice list
        // matter here, not which instance it is.
        const auto id = zorlin::findModuleType (c.type)->instanceKey (0) + c.suffix;
        // The cast yields null for any parameter that is not a choice, and that null picks the
        // numeric comparison below.
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter (id));

        int found = 0;
        for (const auto& [suffix, value] : preset->values)
        {
            if (juce::String (suffix) != c.suffix)
                continue;
            ++found;
            if (choice != nullptr)
                EXPECT_EQ (choice->choices[(int) value], juce::String (c.expected)) << c.name << " " << c.suffix;
            else
                EXPECT_EQ (value, juce::String (c.expected).getFloatValue()) << c.name << " " << c.suffix;
        }
        // The suffix must appear exactly once in the row. A preset that lacks it leaves found at
        // 0, and a duplicate would give 2.
        EXPECT_EQ (found, 1) << c.name << " " << c.suffix;
    }
}

//==============================================================================
TEST (ModulePresets, ApplyingAPresetSetsItsParametersAndNothingElse)
{
    // Every preset on a module that is not its type's first, so a key that
    // prefixes another (osc1 / osc10, seq / seq3) would show.
    ZorlinProcessor p;
    for (const auto& type : zorlin::moduleTypes())
    {
        // Instance 2 keeps apart keys that share a prefix, so a preset landing on the wrong
        // instance moves an id outside its listed set.
        const auto key = type.instanceKey (2);
        for (const auto& preset : qorv::modulePresetsFor (type.key))
        {
            // Returns the module to its defaults before each preset, so every diff starts from the
            // same known state.
            p.resetModule (key);
            const auto changed = applyAndDiff (p, key, preset);
            std::set<juce::String> listed;
            for (const auto& [suffix, value] : preset.values)
            {
                const auto id = key + suffix;
                listed.insert (id);
                auto* parameter = p.apvts.getParameter (id);
                // The parameter is used without a null check, because the earlier test already
                // showed every preset suffix exists for its type.
                const auto& range = parameter->getNormalisableRange();
                // The stored value is turned back from 0..1 into plain units. The tolerance scales
                // with the range's width, so a 0..20000 range allows 0.2 while a 0..1 range allows
                // 0.00001.
                EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), value, 1.0e-5f * (range.end - range.start))
                    << preset.name << " " << id;
            }
            // The reverse check: everything that moved must be listed. A listed id need not move,
            // since its value may equal the default it was reset to.
            for (const auto& [id, value] : changed)
                EXPECT_EQ (listed.count (id), 1u) << preset.name << " moved " << id;
        }
    }
}

TEST (ModulePresets, AppliedRowsChangeExactlyWhatTheySay)
{
    struct Case
    {
        const char* type;
        const char* key;
        const char* preset;
        // Set through knob_snapshot::set before applying, so that a preset value equal to the
        // default still registers as a move.
        std::vector<std::pair<const char*, float>> before;   // moved first, so the preset's own values show
        std::map<juce::String, float> changes;               // every parameter that moves, and where to
    };
    const Case cases[] {
        // Glide only: the transpose stays where it was.
        { "kbd", "kbd", "Legato Glide", { { "kbd.transpose", 5 } }, { { "kbd.glide", 0.12f } } },
        { "kbd", "kbd", "Direct", { { "kbd.transpose", 5 }, { "kbd.glide", 0.3f } }, { { "kbd.transpose", 0 }, { "kbd.glide", 0 } } },
        { "seq", "seq3", "A+B Polyrhythm",
          { { "seq3A.steps", 3 }, { "seq3B.steps", 3 }, { "seq3A.rate", 1 }, { "seq3B.rate", 1 } },
          { { "seq3A.steps", 8 }, { "seq3A.rate", 4 }, { "seq3A.run", 1 }, { "seq3B.steps", 6 }, { "seq3B.rate", 4 }, { "seq3B.run", 1 } } },
        { "env", "envB", "Staggered Quad", {},
          { { "envB1.mode", 2 }, { "envB1.attack", 1 }, { "envB1.decay", 1 }, { "envB2.mode", 2 }, { "envB2.attack", 1.7f },
            { "envB2.decay", 1.7f }, { "envB3.mode", 2 }, { "envB3.attack", 2.6f }, { "envB3.decay", 2.6f }, { "envB4.mode", 2 },
            { "envB4.attack", 4.1f }, { "envB4.decay", 4.1f } } },
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each case, so values written in one case never count as the
        // starting point of another.
        ZorlinProcessor p;
        for (const auto& [id, value] : c.before)
            knob_snapshot::set (p, id, value);

        const auto* preset = findPreset (c.type, c.preset);
        ASSERT_NE (preset, nullptr) << c.preset;
        const auto changed = applyAndDiff (p, c.key, *preset);

        // Equal sizes, together with every expected id being present, mean the moved set is
        // exactly the expected one.
        EXPECT_EQ (changed.size(), c.changes.size()) << c.preset;
        for (const auto& [id, value] : c.changes)
        {
            ASSERT_EQ (changed.count (id), 1u) << c.preset << " left " << id;
            // An absolute tolerance of 1e-4, which allows for rounding when values pass through
            // the normalised 0..1 form.
            EXPECT_NEAR (changed.at (id), value, 1.0e-4f) << c.preset << " " << id;
        }
    }
}
