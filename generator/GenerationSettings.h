#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <limits>

// The generator's options live as properties of the processor's "PARAMS" tree,
// so they travel with every patch and have no second store. Every reader goes
// through one of the option records below, which carry the value used when the
// key is absent: a key that a panel's RESET TO DEFAULTS removes then behaves
// exactly like its default, whoever reads it.
namespace zorlin::generation
{

struct IntOption
{
    const char* name;
    int absent;
    int lo = std::numeric_limits<int>::min(); // readers clamp to lo..hi
    int hi = std::numeric_limits<int>::max();

    juce::Identifier id() const { return name; }
};

struct DoubleOption
{
    const char* name;
    double absent;
    double lo = -std::numeric_limits<double>::infinity();
    double hi = std::numeric_limits<double>::infinity();

    juce::Identifier id() const { return name; }
};

struct BoolOption
{
    const char* name;
    bool absent;

    juce::Identifier id() const { return name; }
};

struct TextOption
{
    const char* name;
    const char* absent;

    juce::Identifier id() const { return name; }
};

// The one table of option keys and their defaults.
namespace keys
{
    // Sound (Random settings panel).
    inline constexpr IntOption soundDirection { "soundDirection", 4, 0, 4 };
    inline constexpr IntOption soundPalette { "soundPalette", -1 };   // outside 0..11: shuffle
    inline constexpr IntOption soundRoot { "soundRoot", 0 };
    inline constexpr IntOption soundScale { "soundScale", 11, 0, 15 };
    inline constexpr BoolOption soundVaryKeyScale { "soundVaryKeyScale", true };
    inline constexpr IntOption soundTempoMin { "soundTempoMin", 60, 40, 220 };
    inline constexpr IntOption soundTempoMax { "soundTempoMax", 160, 40, 220 };

    // RANDOM.
    inline constexpr BoolOption randCaseSize { "randCaseSize", true };
    inline constexpr IntOption randSizeMin { "randSizeMin", 4, 4, 24 };  // rollSize rounds up to even
    inline constexpr IntOption randSizeMax { "randSizeMax", 24, 4, 24 };
    inline constexpr BoolOption randTheme { "randTheme", true };
    inline constexpr BoolOption randCableWay { "randCableWay", true };
    inline constexpr DoubleOption randPatchMin { "randPatchMin", 0.12 };
    inline constexpr DoubleOption randPatchMax { "randPatchMax", 1.0 };
    inline constexpr BoolOption randCaseVary { "randCaseVary", false };
    inline constexpr DoubleOption randCaseMin { "randCaseMin", 0.55 };
    inline constexpr DoubleOption randCaseMax { "randCaseMax", 1.0 };
    inline constexpr BoolOption randReverb { "randReverb", true };
    inline constexpr BoolOption randDelay { "randDelay", true };
    inline constexpr BoolOption randomMidi { "randomMidi", true };
    inline constexpr DoubleOption randStack { "randStack", 0.2 };
    inline constexpr DoubleOption randKnobVar { "randKnobVar", 0.3 };
    inline constexpr IntOption randomDefaultsVersion { "randomDefaultsVersion", 0 };

    // REPATCH (its RESET TO DEFAULTS removes all fourteen).
    inline constexpr BoolOption rpAllModules { "rpAllModules", false };
    inline constexpr BoolOption rpAllOsc { "rpAllOsc", false };
    inline constexpr BoolOption rpReverb { "rpReverb", true };
    inline constexpr BoolOption rpDelay { "rpDelay", true };
    inline constexpr BoolOption rpMidi { "rpMidi", true };
    inline constexpr BoolOption rpReorder { "rpReorder", false };
    inline constexpr BoolOption rpFlowOrder { "rpFlowOrder", false };
    inline constexpr BoolOption rpDensityRandom { "rpDensityRandom", false };
    inline constexpr BoolOption rpMelodicRandom { "rpMelodicRandom", false };
    inline constexpr BoolOption rpUseAnimLocks { "rpUseAnimLocks", false };
    inline constexpr DoubleOption rpDensity { "rpDensity", 0.6, 0.0, 1.0 };
    inline constexpr DoubleOption rpMelodic { "rpMelodic", 0.7 };
    inline constexpr DoubleOption rpKnobVar { "rpKnobVar", 0.25 };
    inline constexpr DoubleOption rpStack { "rpStack", 0.45, 0.0, 1.0 };

    // REKNOB (its RESET TO DEFAULTS removes all three).
    inline constexpr DoubleOption rkAmount { "rkAmount", 0.45, 0.05, 1.0 };
    inline constexpr BoolOption rkMelodic { "rkMelodic", true };
    inline constexpr BoolOption rkUseAnimLocks { "rkUseAnimLocks", false };

    // ANIMATE (its RESET TO DEFAULTS removes the six value keys, not the
    // knob mode and not the held list).
    inline constexpr DoubleOption animAmount { "animAmount", 0.35 };
    inline constexpr BoolOption animAmountRandom { "animAmountRandom", false };
    inline constexpr DoubleOption animVariance { "animVariance", 0.5 };
    inline constexpr BoolOption animVarianceRandom { "animVarianceRandom", false };
    inline constexpr DoubleOption animSpeed { "animSpeed", 0.5 };
    inline constexpr BoolOption animMelodic { "animMelodic", true };
    inline constexpr TextOption animKnobMode { "animKnobMode", "custom" };
    inline constexpr TextOption knobHeld { "knobHeld", "" };
    inline constexpr BoolOption animOn { "animOn", false };

    // Written by the generator itself. The roll's tempo is read as 0 when
    // absent by the tempo roll (so any tempo may come) and as 100 by the smart
    // relationships (a moderate tempo to derive times from).
    inline constexpr DoubleOption generationTempo { "generationTempo", 0.0 };
    inline constexpr DoubleOption generationTempoForSmart { "generationTempo", 100.0 };
    inline constexpr IntOption lastSoundDirection { "lastSoundDirection", 0, 0, 3 };
    inline constexpr IntOption lastPalette { "lastPalette", -1 };
    // True when the roll composed the sequencers' programs itself: REKNOB
    // then keeps them and the idea it named.
    inline constexpr BoolOption smartArrangement { "smartArrangement", false };
    inline constexpr TextOption patchName { "patchName", "" };
    inline constexpr TextOption patchIdea { "patchIdea", "" };
    inline constexpr TextOption smartIdea { "smartIdea", "" };
    // What the last REPATCH rolled, for the report line of its panel.
    inline constexpr DoubleOption rpLastDensity { "rpLastDensity", 0.0 };
    inline constexpr IntOption rpLastCableCount { "rpLastCableCount", 0 };
} // namespace keys

// Readers. A stored value of another type is converted the way juce::var
// converts it (text that is no number reads as 0 or false); a number outside
// int's range saturates instead of overflowing, and NaN counts as absent.
int read (const juce::ValueTree& state, const IntOption& option);
double read (const juce::ValueTree& state, const DoubleOption& option);
bool read (const juce::ValueTree& state, const BoolOption& option);
juce::String read (const juce::ValueTree& state, const TextOption& option);

// The same conversions for a value already taken out of a tree.
int toInt (const juce::var& value, int absent);
double toDouble (const juce::var& value, double absent);
bool toBool (const juce::var& value, bool absent);

// The leading integer of a text as juce::String::getIntValue reads it
// (whitespace, an optional '-', digits; nothing numeric reads as 0), but
// saturating at int's limits instead of wrapping.
int leadingInt (juce::StringRef text);

// The sound directions, indexed by "soundDirection".
inline const juce::StringArray directions { "Explore", "Melodic", "Rhythmic", "Melodic + Rhythmic", "Any" };

// Opens the panel and cable locks and sets the direction to "Any" once for a
// state saved before those defaults changed; later user choices survive.
void migrateDefaults (juce::ValueTree state);

// The configured direction, 0..4.
int direction (const juce::ValueTree& state);

// The direction the last roll used, 0..3 ("Any" resolved).
int resolvedDirection (const juce::ValueTree& state);

// A "may change" flag such as "randCaseSize", "randTheme" or "randCableWay";
// absent means true.
bool varies (const juce::ValueTree& state, const juce::Identifier& key);

// A random even case size within the configured bounds: one draw.
int rollSize (const juce::ValueTree& state, juce::Random& rng);

// A random whole tempo (BPM) within the configured bounds that differs from the
// last rolled tempo whenever the range allows: at most one draw.
int rollTempo (const juce::ValueTree& state, juce::Random& rng);

} // namespace zorlin::generation
