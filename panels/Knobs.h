#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace zorlin
{

// The rotary slider inside every panel knob. A right or ctrl click goes to
// onRightClick (the animation opt-out) instead of the slider; a left press is
// reported through onHeld and keeps the parameter in knobTouch::active until
// the release, so the animator leaves a knob alone while a hand is on it.
class RClickSlider : public juce::Slider
{
public:
    RClickSlider();
    ~RClickSlider() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    std::function<void()> onRightClick;
    std::function<void (bool down)> onHeld;
    juce::RangedAudioParameter* param = nullptr;
    bool rightClickDown = false;
    bool leftPressed = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RClickSlider)
};

// A knob with its name underneath and a ring of scale numbers around it. While
// the animator runs, a knob held out of the animation wears a red ring.
class LabeledKnob : public juce::Component
{
public:
    LabeledKnob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                 const juce::String& labelText, int capRole);
    ~LabeledKnob() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // The short scale text of a value: 2k, 1.5k, 250, 2.5, .5, .05, .0004.
    static juce::String formatValue (float v);

    // One number of the scale ring and the box it is drawn in.
    struct ScaleMark
    {
        juce::String text;
        juce::Rectangle<int> area;
    };

    // The ring's numbers: three on a knob narrower than 68 px, else five;
    // none when the knob is bound to nothing.
    std::vector<ScaleMark> scaleMarks() const;

    RClickSlider slider;
    juce::Label label;
    juce::String parameterId;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    juce::AudioProcessorValueTreeState& tree;
    juce::RangedAudioParameter* parameter = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledKnob)
};

// The same knob without name or scale, for dense rows of stages.
class MiniKnob : public juce::Component
{
public:
    MiniKnob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, int capRole);
    ~MiniKnob() override;

    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    RClickSlider slider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    juce::String parameterId;
    juce::AudioProcessorValueTreeState& tree;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiniKnob)
};

// "-" and "+" around a readout such as "+7 ST": a transpose in whole
// semitones, each click one complete gesture (one undo step).
class SemitoneStepper : public juce::Component
{
public:
    SemitoneStepper (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);
    ~SemitoneStepper() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Shows x rounded half away from zero and keeps it as the current value.
    void updateLabel (float x);

    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    float value = 0.0f;
    juce::TextButton minus { "-" };
    juce::TextButton plus { "+" };
    juce::String readout { "0 ST" };
    juce::Rectangle<int> readoutArea;

private:
    void step (int direction);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SemitoneStepper)
};

// Whether a knob bound to this id is held out of the animation while the
// animation runs: it then wears the red ring.
bool showsHeldRing (const juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId);

} // namespace zorlin
