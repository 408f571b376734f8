#pragma once

#include "generator/KnobLocks.h"

#include <juce_core/juce_core.h>

namespace zorlin
{
class DraftKnobs;
}

namespace zorlin::reknob
{

// What ZorlinProcessor::perturbKnobs does, on a draft: every knob the keys
// own (by id prefix) and the locks leave free moves by up to `amount` of its
// travel, pitches by musical steps when melodic, with exactly one draw of
// rng per moved knob, in parameter order. Moves and reads go through `knobs`.
void perturb (DraftKnobs& knobs, juce::Random& rng, const juce::StringArray& keys, float amount, bool melodic,
              const KnobLocks& locks);

} // namespace zorlin::reknob
