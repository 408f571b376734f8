/*
 * Holds the fixed patch recipes and the two word lists used for patch names, and builds a name
 * from two random draws. recipes() returns one list that is built on the first call and never
 * changes. Each entry gives a name, the core module types that are placed first, and optional
 * extra types. patchName draws an adjective and then a noun from the caller's generator.
 * ZorlinProcessor::generatePatchName forwards to patchName, so both give the same name from the
 * same generator state.
 */
#include "generator/Recipes.h"

#include "engine/PluginProcessor.h"

namespace zorlin
{

// Callers get a const reference to the static list. The list lives until program exit, so a caller
// may keep that reference.
const std::vector<Recipe>& recipes()
{
    // A function-local static: built on first use, and C++ guards its
    // construction against a concurrent first call.
    static const std::vector<Recipe> list {
        { "Captured Motion",     { "rot", "osc", "env", "lpg", "loop", "out" },
          { "rev", "dly", "mm", "cas", "kbd" } },
        { "Utility Motion",      { "osc", "mm", "env", "lpg", "out" },
          { "seq", "cas", "rot", "atl", "mm", "mix" } },
        { "Morphing Tables",     { "pdx", "env", "lpg", "cas", "out" },
          { "rev", "sou", "seq", "atl", "dly" } },
        { "Macro Ensemble",      { "atl", "osc", "env", "lpg", "out" },
          { "cas", "rev", "rot", "dly", "atl" } },
        { "Ladder Conversation", { "atl", "pdx", "cas", "out" },
          { "env", "lpg", "seq", "rev", "pen" } },
        { "Sequenced Voice",     { "midi", "seq", "osc", "env", "lpg", "out" },
          { "rev", "dly", "flt", "osc", "sou", "shf" } },
        { "Sorvane Bloom",       { "midi", "osc", "env", "lpg", "out" },
          { "rev", "kbd", "osc", "sou", "flt", "dly" } },
        { "Generative Drone",    { "osc", "osc", "env", "lpg", "sou", "out" },
          { "flt", "rev", "shf", "dly", "spc" } },
        { "Pendulum Rhythm",     { "midi", "pen", "seq", "osc", "env", "lpg", "out" },
          { "dly", "rev", "osc", "flt", "sou" } },
        { "Rotary Melody",       { "rot", "osc", "env", "lpg", "out" },
          { "dly", "rev", "flt", "tws", "sou" } },
        { "Spectral Study",      { "sou", "osc", "spc", "env", "lpg", "out" },
          { "rev", "seq", "dly", "flt" } },
        { "Twisted Machine",     { "seq", "tws", "env", "lpg", "out" },
          { "shf", "dly", "rev", "flt", "sou", "osc" } },
        { "Quad Spatial",        { "seq", "osc", "osc", "env", "lpg", "rtr", "out" },
          { "rev", "sou", "dly" } },
        { "Noise Laboratory",    { "sou", "pen", "flt", "lpg", "env", "out" },
          { "rev", "dly", "shf", "osc", "spc" } },
        { "Mixed Ensemble",      { "seq", "osc", "osc", "env", "lpg", "mix", "out" },
          { "rev", "dly", "flt", "sou", "tws" } },
    };
    // Every call returns the same object, so callers cannot get diverging copies of the recipes.
    return list;
}

// The size is part of the type. A 41st word fails to compile, and a missing word would leave a
// null entry that patchName could pick.
const std::array<const char*, 40> nameAdjectives {
    "Velvet", "Copper", "Glass", "Hollow", "Distant", "Amber", "Cobalt", "Salt", "Iron", "Paper",
    "Quiet", "Silver", "Static", "Tidal", "Woven", "Lucid", "Feral", "Humid", "Marbled", "Opal",
    "Pale", "Slow", "Bright", "Bitter", "Cinder", "Dusty", "Electric", "Frayed", "Granite", "Idle",
    "Lunar", "Mossy", "Nervous", "Ochre", "Patient", "Restless", "Sodium", "Tender", "Vacant",
    "Warm",
};

// With 40 adjectives and 36 nouns there are 1440 possible names.
const std::array<const char*, 36> nameNouns {
    "Pendulum", "Drift", "Bloom", "Lattice", "Rozezir", "Engine", "Chorus", "Circuit", "Orbit",
    "Ritual", "Weather", "Chamber", "Garden", "Harbour", "Mantra", "Beacon", "Tide", "Ladder",
    "Rain", "Bell", "Motor", "Thread", "Spiral", "Field", "Hymn", "Lantern", "Meridian",
    "Nocturne", "Parade", "Quarry", "Signal", "Terrace", "Undertow", "Verge", "Window", "Anchor",
};

juce::String patchName (juce::Random& rng)
{
    // Two statements: the order of the draws is part of the result, and the
    // operands of one + are evaluated in no fixed order.
    const auto adjective = rng.nextInt ((int) nameAdjectives.size());
    // nextInt(n) returns a value from 0 to n-1, so each index stays inside its array.
    const auto noun = rng.nextInt ((int) nameNouns.size());
    // The first operand is made a juce::String so that the + operators join strings rather than
    // pointers.
    return juce::String (nameAdjectives[(size_t) adjective]) + " " + nameNouns[(size_t) noun];
}

} // namespace zorlin

juce::String ZorlinProcessor::generatePatchName (juce::Random& random)
{
    // Uses the caller's generator, which moves it on by exactly two draws.
    return zorlin::patchName (random);
}
