#pragma once

#include "generator/KnobLocks.h"

#include <juce_core/juce_core.h>

class ZorlinProcessor;

// Re-voicing of the dual ladder filters ("cas") for a REPATCH: each section
// of every placed one gets another mode and a cutoff that follows the lowest
// oscillator feeding it, with fresh resonance, drive and cutoff-CV depth.
namespace zorlin
{
class DraftKnobs;
}

namespace zorlin::cascadePatching
{

// Every placed "cas" in placement order, section 1 then 2, drawing from
// `random` in a fixed order. `melodic` keeps cutoffs, resonance and drive
// tamer. Float knobs in `locks` keep their values (their draws are still
// made); modes are always written. Makes no cable.
void repatch (ZorlinProcessor& processor, juce::Random& random, bool melodic, const KnobLocks& locks);
// The same, reading the cables and the case through `patch` (a roll's draft).
void repatch (ZorlinProcessor& processor, DraftKnobs& knobs, juce::Random& random, bool melodic,
              const KnobLocks& locks);

} // namespace zorlin::cascadePatching
