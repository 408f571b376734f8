#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

// Readers for the editor's view keys. A patch file may hold anything in
// them: text, huge numbers, NaN, infinity. A value that is no number counts
// as absent; a number outside the range is clamped.
namespace zorlin::viewKeys
{

// The number a stored value holds: a numeric var, a bool, or text that is a
// number as a whole (surrounding blanks allowed). NaN counts as none.
std::optional<double> number (const juce::var& value);

int readInt (const juce::ValueTree& state, const juce::Identifier& key, int absent, int lo, int hi);

// True and false also as the words "true"/"false" and "yes"/"no".
bool readBool (const juce::ValueTree& state, const juce::Identifier& key, bool absent);

// A finite number, or none (absent, not a number, infinite).
std::optional<double> readFinite (const juce::ValueTree& state, const juce::Identifier& key);

} // namespace zorlin::viewKeys
