#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zorlin
{

// Steers RANDOM: what a roll may change, the ranges of rack size, cable
// density and tempo, the sound direction with its style, key and scale, and
// the extras a roll may place. Every change goes straight into the state tree
// the roll reads. The compact form holds only the sound-direction rows.
class GenerationControls : public juce::Component
{
public:
    GenerationControls (juce::ValueTree state, bool compact);

    // The three range captions and every enable state, from the controls.
    void sync();

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr juce::uint32 fill = 0xff171e27;
    static constexpr int width = 388;
    static constexpr int fullHeight = 686;
    static constexpr int compactHeight = 320;

    // "Rack range: 4–24 spaces" and its two siblings for the given values.
    static juce::String rackCaption (int lo, int hi);
    static juce::String densityCaption (double lo, double hi);
    static juce::String tempoCaption (int lo, int hi);

    const bool compact;

    // In the order they are built.
    juce::Label title;
    juce::ToggleButton lockRack { "Lock rack" }, lockPanels { "Lock panels" }, lockCables { "Lock cables" };
    juce::Label rackRange, densityRange;
    juce::Slider rackSize, density;
    juce::Label directionLabel, styleLabel;
    juce::ComboBox direction, style, key, scale;
    juce::Label keyLabel, scaleLabel, tempoRange;
    juce::Slider tempo;
    juce::ToggleButton includeMidi { "Include MIDI input" }, reverb { "Reverb" }, delay { "Delay" };
    juce::ToggleButton varyFill { "Vary how full the rack gets" }, varyKeyScale { "Vary key & scale" };
    juce::Label note;

private:
    juce::ValueTree state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenerationControls)
};

// The full panel as the RANDOM button and the SYSTEM menu open it.
class RandomOptions : public GenerationControls
{
public:
    explicit RandomOptions (juce::ValueTree stateToUse) : GenerationControls (std::move (stateToUse), false) {}
};

} // namespace zorlin
