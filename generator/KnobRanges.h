#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

namespace zorlin
{

// Where generated knob motion may take a knob, in normalised 0..1 values,
// judged by its parameter id. REKNOB's moves and the animator's swings share
// it: a level never drops near silence, an attack stays short enough to
// speak, a cutoff or a frequency stays out of the extremes where the voice
// disappears or screams, a resonance stops short of self-oscillation.
struct KnobRange
{
    float lo = 0.0f;
    float hi = 1.0f;

    float clamp (float v) const noexcept { return juce::jlimit (lo, hi, v); }
};

KnobRange knobRange (const juce::String& parameterId);

// Whether the id ends with one of the suffixes.
bool endsWithAny (const juce::String& parameterId, std::initializer_list<const char*> suffixes);

// A level of some kind: ".level", ".lev..." (channel levels), ".master",
// ".gain" or ".mix". REKNOB never moves these.
bool isLevelKnob (const juce::String& parameterId);

} // namespace zorlin
