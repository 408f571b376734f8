#pragma once

#include "engine/DraftKnobs.h"
#include "engine/PluginProcessor.h"
#include "generator/KnobLocks.h"

#include <juce_core/juce_core.h>

#include <map>

// The utility bays ("mm") in a RANDOM or REPATCH: every bay of every placed
// utility module gets another type than it had when the roll began, fresh
// knobs and cables. Bays 1 and 2 become modulation sources for a free
// timbre-like input of another module; bays 3 and 4 run in parallel with a
// signal that already reaches the output module.
namespace zorlin::utilityPatching
{

// Bay type id ("mmA3.type") -> the type the bay had, truncated to an integer.
using Snapshot = std::map<juce::String, int>;

// The bay types of the placed utility modules, read before a roll changes
// anything. Draws nothing, writes nothing.
Snapshot snapshot (ZorlinProcessor& processor);

// Types, knobs and cables of every bay of the placed utility modules, drawn
// from `random` in a fixed order. Locked continuous knobs keep their values;
// a bay never starts with the graph above 189 cables and no cable goes past
// 192. Returns how many audio bays (3 and 4) were put beside an output feed.
// The cables and knobs go into the draft of `knobs` (a roll's), read as the
// draft leaves the patch.
int patch (ZorlinProcessor& processor, DraftKnobs& knobs, juce::Random& random,
           const ZorlinProcessor::Placements& placements, const Snapshot& before, const KnobLocks& locks);
// The same on the live patch, applied as one change.
int patch (ZorlinProcessor& processor, juce::Random& random, const ZorlinProcessor::Placements& placements,
           const Snapshot& before, const KnobLocks& locks);

} // namespace zorlin::utilityPatching
