#pragma once

// A busy patch for the undo history's tests and benchmarks: what a user's
// rack looks like after a RANDOM roll and some playing, every knob away from
// its default, a full cable list and recorded loops.

#include "engine/PluginProcessor.h"

namespace testing_support
{

// Every parameter of the rack set to a value drawn from `seed`, the host
// notified as a knob turn would.
void moveEveryKnob (ZorlinProcessor& processor, int seed);

// The cable list replaced by `count` valid cables drawn from `seed`, each
// through the persisting edits the editor uses.
void replaceCables (ZorlinProcessor& processor, int seed, int count);

// `events` note events drawn from `seed` recorded into the first `loops`
// loop recorders.
void recordLoops (ZorlinProcessor& processor, int seed, int loops, int events);

// All three: every knob, 150 cables, four loops of 256 events.
void makeBusy (ZorlinProcessor& processor, int seed);

} // namespace testing_support
