#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace zorlin
{

// Steers REPATCH, the roll that rewires the modules already in the case: how
// dense and how melodic the new wiring is, how far knobs move, how much
// modulation is shared, which modules take part, whether positions are
// reordered, and whether the animator's knob selection locks knobs. Every
// change goes straight into the state tree the roll reads.
class RepatchOptions : public juce::Component
{
public:
    explicit RepatchOptions (juce::AudioProcessorValueTreeState& parameters);

    void paint (juce::Graphics& g) override;
    void resized() override;

    enum SliderIndex { density, melodic, knobVariation, stacking, numSliders };
    enum ToggleIndex
    {
        allModules, allOscillators, includeReverb, includeDelay, includeMidi, reorder, flowOrder,
        rollDensity, rollMelodic, animatorLocks, numToggles
    };

    // The value painted beside a slider's heading: its percentage, or
    // "rolled" while the roll picks that amount itself.
    juce::String valueText (int slider) const;
    // "Last repatch: 60% / 37 cables", or empty before the first REPATCH.
    juce::String lastRepatchText() const;

    // Removes the fourteen option keys (the last-repatch report stays) and
    // shows every default, running no control's callback.
    void resetToDefaults();
    // A compact sound-direction panel on the same state, in a call-out
    // attached to the top-level window.
    void openSoundDirection();

    static constexpr int width = 392;
    static constexpr int height = 588;

    std::array<juce::Slider, numSliders> sliders;
    std::array<juce::ToggleButton, numToggles> toggles;
    juce::TextButton soundDirectionButton { "SOUND DIRECTION..." };
    juce::TextButton resetButton { "RESET TO DEFAULTS" };

private:
    // Density and melodic sliders follow their roll toggles; the flow order
    // only means something while positions are reordered.
    void applyEnableRules();

    juce::ValueTree state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepatchOptions)
};

} // namespace zorlin
