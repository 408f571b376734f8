#pragma once

#include <juce_core/juce_core.h>

namespace zorlin::ai
{

// A value as JSON on one line, the way the assistant hands data to an AI:
// members and rows in their stored order, no blanks, real numbers in plain
// decimal notation with at most 15 decimal places (trailing zeros dropped),
// text escaped as strict JSON asks (JUCE's own writer prints up to twenty
// decimals and lets "\a" through, which a strict reader refuses).
// Whole numbers stay whole; a non-finite number, void and anything that is
// not a JSON value become null.
juce::String toJsonLine (const juce::var& value);

// One real number as toJsonLine writes it.
juce::String jsonNumber (double value);

} // namespace zorlin::ai
