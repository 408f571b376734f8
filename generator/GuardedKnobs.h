#pragma once

#include "generator/KnobLocks.h"

#include <juce_core/juce_core.h>

namespace zorlin
{
class DraftKnobs;
}

// Knob reads and writes of the generator's re-voicing steps, by parameter id,
// on a draft: reads see the draft's earlier moves. A step's draws never
// depend on whether an id exists or is locked: these only decide what
// reaches the draft.
namespace zorlin::guardedKnobs
{

// The knob's value in its own range; `absent` when no parameter has the id or
// its value is not a number.
float read (DraftKnobs& knobs, const juce::String& id, float absent);

// A switch, table or mode position: the value truncated towards zero, then
// limited to lo..hi, so a stored value can never index past a table.
int readIndex (DraftKnobs& knobs, const juce::String& id, int lo, int hi, int absent);

// Writes a value given in the knob's own range (limited to it). A missing id
// does nothing, and a continuous knob whose id is locked keeps its value;
// switches, tables, modes and stepped knobs are always written.
void write (DraftKnobs& knobs, const juce::String& id, float value, const KnobLocks& locks);

// The frequency an oscillator module is tuned to, in Hz: its Frequency knob
// (middle C when it has none) moved by its Transpose, in whole semitones, and
// its Fine knob.
double oscillatorPitch (DraftKnobs& knobs, const juce::String& moduleKey);

} // namespace zorlin::guardedKnobs
