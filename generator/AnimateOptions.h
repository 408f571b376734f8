#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace zorlin
{

// "Which knobs move": every knob, none, or the user's own choice made by
// right-clicking knobs. Stores the choice as "animKnobMode" and, for all or
// none, the matching "knobHeld" list; then tells its owner.
class AnimationKnobSelection : public juce::Component
{
public:
    AnimationKnobSelection (juce::AudioProcessorValueTreeState& parameters, std::function<void()> onSelectionChanged);

    // mode: "all", "none" or "custom" (which keeps the current held set).
    void select (const juce::String& mode);

    void resized() override;

    static constexpr int radioGroup = 7311;

    juce::ToggleButton allKnobs { "All knobs" };
    juce::ToggleButton noKnobs { "No knobs" };
    juce::ToggleButton custom { "Custom (right-click a knob)" };

private:
    juce::AudioProcessorValueTreeState& parameters;
    std::function<void()> onSelectionChanged;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnimationKnobSelection)
};

} // namespace zorlin

// Steers the knob animator: which knobs move, how fast, how far, how much
// modules differ, and whether stepped knobs stay musical. Every change goes
// straight into the state tree and is then reported through the matching
// callback, so a running animation follows at once.
class AnimateOptions : public juce::Component
{
public:
    AnimateOptions (juce::AudioProcessorValueTreeState& parameters, std::function<void()> onRebuild,
                    std::function<void()> onSpeedChanged, std::function<void()> onSelectionChanged);

    void paint (juce::Graphics& g) override;
    void resized() override;

    enum SliderIndex { speed, amount, variance, numSliders };

    // The value painted beside a slider's heading: "1.00x" for the speed,
    // a percentage for amount and variance.
    juce::String valueText (int slider) const;

    // Removes the six value keys (the knob selection stays), shows their
    // defaults without running the controls' callbacks, then onRebuild.
    void resetToDefaults();

    static constexpr int width = 392;
    static constexpr int height = 408;

    // After amount, variance, their roll toggles, the melodic toggle and RESET.
    std::function<void()> onRebuild;
    // After the speed.
    std::function<void()> onSpeedChanged;
    // After a new knob selection.
    std::function<void()> onSelectionChanged;

    zorlin::AnimationKnobSelection selection;
    std::array<juce::Slider, numSliders> sliders;
    juce::ToggleButton rollAmount { "...or roll it each patch" };
    juce::ToggleButton rollVariance { "...or roll it each patch" };
    juce::ToggleButton musical { "Keep the movement musical" };
    juce::TextButton resetButton { "RESET TO DEFAULTS" };

private:
    void run (const std::function<void()>& callback);
    void followRollToggles();

    juce::ValueTree state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnimateOptions)
};
