#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace zorlin
{

// Steers REKNOB, the roll that moves the current knobs and leaves cables and
// modules alone: how far knobs move, whether oscillators and sequencers stay
// musical, and whether the animator's knob selection locks knobs. Every
// change goes straight into the state tree the roll reads.
class ReknobOptions : public juce::Component
{
public:
    explicit ReknobOptions (juce::AudioProcessorValueTreeState& parameters);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The amount as painted beside its heading, e.g. "45%".
    juce::String amountText() const;

    // Removes the three option keys and shows their defaults, running no
    // control's callback.
    void resetToDefaults();

    static constexpr int width = 392;
    static constexpr int height = 228;

    juce::Slider amount;
    juce::ToggleButton musical { "Keep oscillators and sequencers musical" };
    juce::ToggleButton animatorLocks { "Use animator knob selection" };
    juce::TextButton resetButton { "RESET TO DEFAULTS" };

private:
    juce::ValueTree state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReknobOptions)
};

} // namespace zorlin
