/*
 * Wraps DraftKnobs reads and writes. Non-finite values fall back to a default, indices stay within
 * their bounds, and locked continuous knobs are skipped. oscillatorPitch combines three guarded
 * reads into a frequency.
 */
#include "generator/GuardedKnobs.h"

#include "engine/DraftKnobs.h"

#include <cmath>

namespace zorlin::guardedKnobs
{

float read (DraftKnobs& knobs, const juce::String& id, float absent)
{
    const float v = knobs.value (id, absent);
    // Infinities fall back to `absent` as well as NaN.
    return std::isfinite (v) ? v : absent;
}

int readIndex (DraftKnobs& knobs, const juce::String& id, int lo, int hi, int absent)
{
    const double v = read (knobs, id, (float) absent);
    // 2.9 gives 2 and -0.5 gives 0 before clamping; 1e9 gives hi.
    return (int) juce::jlimit ((double) lo, (double) hi, std::trunc (v));
}

void write (DraftKnobs& knobs, const juce::String& id, float value, const KnobLocks& locks)
{
    const auto* parameter = knobs.parameter (id);
    if (parameter == nullptr)
        return;
    // Locks apply only to AudioParameterFloat; other parameter types are written even when their
    // ids are locked.
    if (dynamic_cast<const juce::AudioParameterFloat*> (parameter) != nullptr && locks.holds (id))
        return;
    knobs.set (id, value);
}

double oscillatorPitch (DraftKnobs& knobs, const juce::String& moduleKey)
{
    constexpr float middleC = 261.6256f;
    const double coarse = read (knobs, moduleKey + ".coarse", middleC);
    // Transpose is a stepped knob: a whole number of semitones however its
    // value was stored.
    const double transpose = std::round (read (knobs, moduleKey + ".transpose", 0.0f));
    const double fine = read (knobs, moduleKey + ".fine", 0.0f);
    // Coarse 261.6256 with transpose 12 and fine 0 gives 523.25 Hz.
    return coarse * std::pow (2.0, (transpose + fine) / 12.0);
}

} // namespace zorlin::guardedKnobs
