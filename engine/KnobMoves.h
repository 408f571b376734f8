#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <utility>
#include <vector>

namespace zorlin
{

// What a knob reads: its 0..1 position and its value in its own units, each
// as the parameter itself holds them.
struct KnobReading
{
    float position = 0.0f;
    float value = 0.0f;
};

// What a knob reads after a move to `position` while it holds the value
// `from`. A float knob held exactly converts a position by the value it
// holds (see ExactFloatParameter), so a run of moves is worked out one move
// after another; the other kinds land where the position alone puts them.
KnobReading readingAfterMove (const juce::RangedAudioParameter& knob, float position, float from);

// What a knob reads on its default.
KnobReading defaultReading (const juce::RangedAudioParameter& knob);

// Knobs a patch change or a load leaves where they stand, and where it would
// have put each of them. The slot morpher keeps the preset computers' own
// settings this way, and the knobs it is about to glide: a knob written to
// its new value and back to its old one plays the new patch for as long as
// the audio thread takes to read it.
struct StandingKnobs
{
    // Which knobs stand; none without it.
    std::function<bool (const juce::RangedAudioParameter&)> stands;

    // Each standing knob the change would have moved or set, with the 0..1
    // position it would have read after it, in parameter order.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> targets;

    bool holds (const juce::RangedAudioParameter& knob) const { return stands != nullptr && stands (knob); }
};

} // namespace zorlin
