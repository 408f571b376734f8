#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zorlin
{

// A selector bound to a choice parameter: choice k shows item id k + 1.
class ModeBox : public juce::Component
{
public:
    ModeBox (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, const juce::StringArray& items);
    ~ModeBox() override;

    void resized() override;

    juce::ComboBox box;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeBox)
};

// A button that reports whether it is held down: a hand-held gate. It also
// reports hover changes (down = false) while not pressed.
class HoldButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    void buttonStateChanged() override;

    std::function<void (bool down)> onHold;
};

// A round lamp showing a level 0..1, fed by the editor's timer. It repaints
// only when the level moves by more than 0.02, and never takes a click.
//
// A lamp's look is kept as an image at the screen's pixel scale, one per
// step of 1/64 in level, shared by every lamp of the same size and colour
// that falls on the same place between two pixels: a repaint copies it.
class Led : public juce::Component
{
public:
    Led();

    void paint (juce::Graphics& g) override;
    void setLevel (float x);

    // The lamp itself, inside the component's bounds.
    juce::Rectangle<float> lampBounds() const;

    // The lamp's look drawn in place, with its glow when `glowing`.
    static void drawLook (juce::Graphics& g, juce::Rectangle<float> lamp, juce::Colour colour, float level, bool glowing);

    // The steps a level is kept in, and at most how many pixels the kept
    // looks of all lamps hold; a lamp whose look is larger than a
    // thirty-second of that is drawn in place.
    static constexpr int levelSteps = 64;
    static constexpr int keptPixels = 1 << 21;
    // How many pixels the kept looks hold now.
    static int keptPixelCount();

    juce::Colour colour { 0xffd8402e };
    float level = 0.0f;
};

} // namespace zorlin
