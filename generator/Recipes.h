#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace zorlin
{

// A kind of patch as a set of module types (the type part of a module key,
// such as "osc" or "env"): the core is placed first, the extras are optional.
// A type listed twice asks for two modules of that type.
struct Recipe
{
    juce::String name;
    juce::StringArray core;
    juce::StringArray extras;
};

// The fifteen recipes, built once on first use and constant afterwards.
const std::vector<Recipe>& recipes();

// The two word lists of patch names.
extern const std::array<const char*, 40> nameAdjectives;
extern const std::array<const char*, 36> nameNouns;

// An adjective and a noun, one blank between: exactly two draws, the
// adjective's first. Names are not checked against existing patches, so one
// can come up again.
juce::String patchName (juce::Random& rng);

} // namespace zorlin
