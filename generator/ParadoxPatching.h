#pragma once

#include "generator/KnobLocks.h"

#include <juce_core/juce_core.h>

class ZorlinProcessor;

// Re-voicing of the table oscillators ("pdx") for a REPATCH: each placed one
// moves to another modulation set-up, two other tables and another modulator
// wave, with fresh modulator frequency, index, warp, morph and scan amounts.
namespace zorlin
{
class DraftKnobs;
}

namespace zorlin::paradoxPatching
{

// Every placed "pdx" in placement order, drawing from `random` in a fixed
// order. `melodic` keeps to set-ups and tables that stay tonal. Float knobs
// in `locks` keep their values (their draws are still made); switches and
// tables are always written. Makes no cable.
void repatch (ZorlinProcessor& processor, juce::Random& random, bool melodic, const KnobLocks& locks);
// The same, reading the cables and the case through `patch` (a roll's draft).
void repatch (ZorlinProcessor& processor, DraftKnobs& knobs, juce::Random& random, bool melodic,
              const KnobLocks& locks);

} // namespace zorlin::paradoxPatching
