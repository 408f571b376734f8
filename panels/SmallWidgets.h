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
class Led : public juce::Component
{
public:
    Led();

    void paint (juce::Graphics& g) override;
    void setLevel (float x);

    // The lamp itself, inside the component's bounds.
    juce::Rectangle<float> lampBounds() const;

    juce::Colour colour { 0xffd8402e };
    float level = 0.0f;
};

} // namespace zorlin
