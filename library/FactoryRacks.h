#pragma once

#include "library/FactoryRows.h"

// What the recipes of the rows with a rack of their own share: placing their
// modules, patching by jack name, and repatching what a builder appended
// where a recipe's own cable order differs. One function per group
// of rows writes the whole recipe of one row.
namespace presets::rows
{

void set (Def& row, const juce::String& id, float value);
void setAll (Def& row, const ValueList& values);

// One module of a rack in placing order; `room` > 0 reserves more slots than
// the module's own width.
struct Slot
{
    const char* key;
    int room = 0;
};

// Places the modules in order, each at the next free slot, moving one that
// would cross the end of a six-slot row to the start of the next. The case
// is 12 slots when they end by slot 12, else 18, and never below `minCase`.
void place (Def& row, const std::vector<Slot>& modules, int minCase = 0);

// A cable between two jacks by the names their module type gives them.
void patch (Def& row, const juce::String& from, const juce::String& output, const juce::String& to,
            const juce::String& input);

// A numbered jack's name: jack ("env", 0) is "env1".
juce::String jack (const char* name, int channel);

// One sequencer row of a recipe: its rate is the row's tempo over
// `rateDivisor`; `pattern` holds `steps` scale degrees, -1 a rest.
struct Lane
{
    int steps;
    float rateDivisor;
    float gate, glide;
    int pattern[16];
};

// Voice strip v (0 or 1) just added by addVoiceStrip, repatched from its
// ladder filter on: the cutoff from envA output `cutoffEnvelope`, and the
// filter's sends to the reverb before the delay when `reverbFirst`.
void rerouteStrip (Def& row, int v, int cutoffEnvelope, bool reverbFirst);

// addOutputAndEffects with its returns patched delay first: dlyA left and
// right, then revA left and right.
void addEffectsDelayReturnsFirst (Def& row, float reverbDecay, float delayFeedback, int division, float returnLevel);

// Removes the last `count` cables a builder appended, for a recipe that
// patches them in its own order.
void dropCables (Def& row, int count);

// The Pulsar's division knob that picks `division` from its "All" set: a
// quarter of the way into the knob's span for that entry.
float clockDivision (int division);

// The groups, each for its own rows.
void sequencedRack (Def& row, int index);   // 16-31
void rhythmRack (Def& row, int index);      // 48-63
void padRack (Def& row, int index);         // 64-71
void bayRack (Def& row, int index);         // 112-119
void macroRack (Def& row, int index);       // 120-131
void sorvaneRack (Def& row, int index);     // 132-137
void dunmereRack (Def& row, int index);     // 138-143

} // namespace presets::rows
