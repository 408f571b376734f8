#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace zorlin::smart
{

// Draws one index 0..n-1 from a shuffle bag kept in the state tree: the bag
// key holds the indices not yet drawn (a comma list), the last key the index
// drawn last. An empty bag is refilled, and the first draw of a new filling
// never repeats the previous filling's last draw, so successive rolls do not
// land on the same choice. Stored garbage (words, negatives, stale indices,
// repeats) is dropped and the bag written back clean.
//
// Consumes exactly one nextInt() of rng on every call, so the draws after it
// never depend on what the bag held.
int drawBag (juce::ValueTree state, juce::Random& rng,
             const juce::Identifier& bagKey, const juce::Identifier& lastKey, int n);

} // namespace zorlin::smart
