#pragma once

#include "library/PresetBuilders.h"

// The sections of the factory list, one source each. Every builder makes the
// row of one index with its own values and idea; the list then runs its
// list-wide passes (returns, categories, look) over all rows.
namespace presets::rows
{

constexpr int count = 144;

// The name of every row and the tempo of the rows that carry a fixed one.
struct Listing
{
    const char* name;
    float tempo;
};
const Listing& listing (int index);

// A row on a built-in layout: `mk` under the listed name, with its idea.
Def layoutRow (const char* section, PatchLayout layout, const ValueList& shared, int index,
               std::initializer_list<Value> own, const char* idea);

Def keyboardVoice (int index);   // 0-15, layout Melodic
Def songline (int index);        // 32-47, layout Sequence or OrbitSequence
Def drone (int index);           // 72-79, layout Atmospheric
Def soundEffect (int index);     // 80-95, layout Effects
Def spectralVoice (int index);   // 96-111, layout Spectral

// Sixteen phrase shapes C[0..15], sixteen scale degrees each (-1 a rest):
// the songlines and the sequenced racks play them.
const int* contour (int k);

// The songline pass, after the effect returns: stages from the row's
// contour, master level, tempo and the delay locked to it, the oscillator's
// modulation, and the composed idea text.
void finishSongline (Def& row, int index);

// Whether `index` is one of the rows with a rack of their own
// (16-31, 48-71, 112-143).
bool isRackRow (int index);

// A row with a rack of its own: its placements, case size, cables, values,
// idea and category, written over the listed name and tempo.
void addRackRecipe (Def& row, int index);

} // namespace presets::rows
