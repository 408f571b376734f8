#pragma once

#include "engine/PatchDraft.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace zorlin
{

// Something that moves the patch's knobs on its own (the animation, the slot
// glide) and must follow a change the processor applies: it hears of each
// applied draft once the new patch is in, before the change notices go out.
// The processor knows its followers only through this interface.
class PatchFollower
{
public:
    virtual ~PatchFollower() = default;

    // Called on the message thread after `draft` became the live patch.
    virtual void patchApplied (const PatchDraft& draft) = 0;

    // Knobs this follower holds away from where the user left them, with
    // those resting places (0..1): the undo history records the resting
    // values, never a passing one.
    virtual void addRestingValues (std::vector<std::pair<juce::RangedAudioParameter*, float>>&) const {}
};

} // namespace zorlin
