#pragma once

#include "engine/PatchDraft.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class ZorlinProcessor;

namespace zorlin
{

// The knobs of a draft as a writer moves them: every move goes into the
// draft, and every read gives what the knob would read once the draft is
// applied (its 0..1 position and its value, each as the parameter itself
// would hold them after the same moves), so a writer that reads a knob it
// moved earlier sees its own move while the live knob stays where it is.
class DraftKnobs
{
public:
    DraftKnobs (ZorlinProcessor& processor, PatchDraft& draft);

    // Every knob of the patch, in the processor's order (read only).
    const juce::Array<juce::AudioProcessorParameter*>& all() const;
    const juce::RangedAudioParameter* parameter (const juce::String& id) const;

    // The knob's value in its own units; `absent` for an unknown id.
    float value (const juce::String& id, float absent) const;
    float value (const juce::RangedAudioParameter& knob) const;
    float position (const juce::RangedAudioParameter& knob) const;

    // A move to a value in the knob's own units, as the patch is given it.
    // An unknown id does nothing.
    void set (const juce::String& id, float value);
    // A move to a 0..1 position the writer computed.
    void moveTo (const juce::RangedAudioParameter& knob, float position);

    // Every knob back to its default, before the moves that follow; the
    // moves drafted before it are dropped.
    void allToDefaults();

    PatchDraft& draft() noexcept { return target; }

private:
    struct Held
    {
        bool drafted = false;
        float position = 0.0f;
        float value = 0.0f;
    };

    void land (const juce::RangedAudioParameter& knob, float position);
    int slot (const juce::RangedAudioParameter& knob) const;

    ZorlinProcessor& processor;
    PatchDraft& target;
    std::vector<Held> held;
};

} // namespace zorlin
