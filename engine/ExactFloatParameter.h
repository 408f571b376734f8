#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace zorlin
{

// A float knob whose value is a real value in its range's units, held
// exactly. The host, the editor and the parameter tree know a knob by its
// 0..1 position, and the tree reads a knob back by converting its position:
// on a skewed range that round trip lands a float step or two away from the
// value (5 Hz reads 4.9999957), so a loaded or undone patch would differ
// from the one saved, by an amount that depends on where the knob stood
// before. Here the conversion from a position returns the knob's own value
// when given the position the knob stands at, so everything that reads the
// knob through its position (the tree's raw value the modules read, the
// saved state) gets the value itself; every other position converts as the
// plain skewed range does, except the default's position, which is the
// default exactly.
class ExactFloatParameter : public juce::AudioParameterFloat
{
public:
    ExactFloatParameter (const juce::ParameterID& id, const juce::String& name,
                         juce::NormalisableRange<float> range, float defaultValue);

    // Sets the knob to this real value exactly (snapped to the range's
    // steps, clamped to its ends) and tells the listeners and the host as a
    // move to its position would. A NaN is refused: false, nothing changed.
    // Message thread (or the one thread that owns the processor).
    bool setExactly (float value);

    // The default, exactly.
    float getExactDefault() const noexcept { return exactDefault; }

    // The value the knob holds now, and the one it would hold after a move
    // to `position` (0..1) while holding `from`: what a draft of knob moves
    // reads back before any of them reaches the knob.
    float getExactValue() const noexcept { return held.load(); }
    float valueAfterMove (float position, float from) const;

protected:
    void valueChanged (float newValue) override;

private:
    // The plain skewed range: positions to values and back as JUCE has them.
    const juce::NormalisableRange<float> plain;
    const float exactDefault;
    const float defaultPosition;
    // The knob's value: what the tree reads back and saves.
    std::atomic<float> held;

    static juce::NormalisableRange<float> exactRange (const juce::NormalisableRange<float>& plain, ExactFloatParameter& owner);
    float fromPosition (float position) const;
    float fromPosition (float position, float holding) const;
};

} // namespace zorlin
