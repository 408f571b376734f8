#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>

namespace zorlin::music
{

// The musical material of one roll, drawn from one style's tables.
struct Phrase
{
    std::array<int, 16> melody {}; // scale degrees, one per step
    std::array<int, 8> bass {};
    std::array<int, 4> harmony {}; // chord degrees, one per bar or section
    std::uint64_t groove = 0;      // four 16-step lanes, see grooves
    int motif = 0;                 // 0..15, or 0..79 for the "Melodic" style
    int grooveIndex = 0;           // 0..7
};

// The style of a roll: the fixed "soundPalette" 0..11 without a draw, or
// (any other value) the next from a shuffle bag of all twelve styles, or of
// the rhythmic styles only. Records the result as "lastPalette".
int select (juce::ValueTree state, juce::Random& rng, bool rhythmic);

// Draws motif, bass line, harmony and groove of a style (0..11), in that
// order, each from the style's own shuffle bag.
Phrase compose (juce::ValueTree state, juce::Random& rng, int palette);

} // namespace zorlin::music
