/*
 * Builds the panel knobs and the semitone stepper on top of juce sliders and parameter
 * attachments. setUpKnob gives every knob one rotary style on a shared arc. bindKnob ties a knob
 * to its parameter, wires the right click that toggles the knob's animation opt-out, and sets the
 * double-click default. RClickSlider records a press in knobTouch::active and a left press through
 * onHeld until release or destruction. LabeledKnob adds its name and scale numbers on the same
 * arc, formatted by formatValue. LabeledKnob and MiniKnob draw the red ring when showsHeldRing
 * allows it.
 */
#include "panels/Knobs.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "editor/ViewKeys.h"
#include "generator/KnobLocks.h"

#include <cmath>

namespace zorlin
{

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr float arcStart = 1.2f * pi;
    // The arc runs clockwise from 1.2 pi to 2.8 pi, angles measured from twelve o'clock. That is
    // 288 degrees through the top, leaving a 72 degree gap centred straight down.
    constexpr float arcEnd = 2.8f * pi;
    const juce::Colour heldRingColour { 0xffb43a32 };

    bool isPopupClick (const juce::MouseEvent& e)
    {
        return e.mods.isRightButtonDown() || e.mods.isCtrlDown();
    }

    juce::String withoutTrailingZeros (juce::String text)
    {
        // Every trailing zero goes, so it is only given text with a decimal point. For example
        // ".050" becomes ".05", and ".000" becomes ".", which formatValue catches.
        while (text.endsWithChar ('0'))
            text = text.dropLastCharacters (1);
        return text;
    }

    juce::String withoutPointZero (const juce::String& text)
    {
        // "2.0" becomes "2", and "1.5" is kept.
        return text.endsWith (".0") ? text.dropLastCharacters (2) : text;
    }

    // "0.5" -> ".5", "-0.05" -> "-.05": scale numbers are tiny.
    juce::String withoutLeadingZero (const juce::String& text)
    {
        // Only the first "0." is replaced, so the text must have a zero integer part. Callers use
        // it only below 0.95, because "10.5" would become "1.5".
        return text.replaceFirstOccurrenceOf ("0.", ".");
    }

    // The rotary style every panel knob shares; the scale ring sits on this arc.
    void setUpKnob (RClickSlider& slider, int capRole)
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // With stopAtEnd true, dragging halts at the arc's ends instead of wrapping.
        slider.setRotaryParameters (arcStart, arcEnd, true);
        slider.getProperties().set ("caprole", capRole);
        // Shows the value bubble while dragging, not on hover, and hides it after 2000 ms.
        slider.setPopupDisplayEnabled (true, false, nullptr, 2000);
    }

    // Attachment, animation opt-out on the right click and the double click
    // back to the default, for a knob bound to parameterId.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
        bindKnob (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, RClickSlider& slider,
                  juce::Component& knob)
    {
        // param is set before the null check, so an unknown id still gets the opt-out toggle but
        // no attachment. Callers treat a null param as unbound.
        slider.param = tree.getParameter (parameterId);
        // The knob is reached through a SafePointer: the toggle always runs, and only the repaint
        // is skipped if the knob is gone.
        slider.onRightClick = [parameterId, safe = juce::Component::SafePointer<juce::Component> (&knob)]
        {
            knobOptOut::set (parameterId, ! knobOptOut::isOn (parameterId));
            if (safe != nullptr)
                safe->repaint();
        };

        if (slider.param == nullptr)
            return nullptr;

        auto attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, parameterId, slider);
        // The default is stored normalised. convertFrom0to1 maps it into the real range the slider
        // works in.
        slider.setDoubleClickReturnValue (true, slider.param->convertFrom0to1 (slider.param->getDefaultValue()));
        return attachment;
    }

    void drawHeldRing (juce::Graphics& g, juce::Rectangle<float> area)
    {
        g.setColour (heldRingColour.withAlpha (0.85f));
        g.drawEllipse (area, 1.6f);
    }
} // namespace

bool showsHeldRing (const juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
{
    // The ring shows only while "animOn" is set in the tree state, false when absent, and
    // knobOptOut::isOn is false for the id.
    return viewKeys::readBool (tree.state, "animOn", false) && ! knobOptOut::isOn (parameterId);
}

//==============================================================================
RClickSlider::RClickSlider() = default;

RClickSlider::~RClickSlider()
{
    // A knob that goes away while pressed must not stay "touched".
    knobTouch::active.erase (param);
    // Pairs an onHeld(true) from a left press whose release never arrived.
    if (leftPressed && onHeld)
        onHeld (false);
}

void RClickSlider::mouseDown (const juce::MouseEvent& e)
{
    if (isPopupClick (e))
    {
        // A popup click is swallowed only when a callback exists. Otherwise it continues as an
        // ordinary press. rightClickDown makes drag and release skip the slider.
        rightClickDown = (bool) onRightClick;
        if (rightClickDown)
        {
            onRightClick();
            return;
        }
    }
    rightClickDown = false;
    // Stays false for middle or right presses, so onHeld only ever reports left presses.
    leftPressed = e.mods.isLeftButtonDown();
    if (leftPressed && onHeld)
        onHeld (true);
    if (param != nullptr)
        knobTouch::active.insert (param);
    juce::Slider::mouseDown (e);
}

void RClickSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! rightClickDown)
        juce::Slider::mouseDrag (e);
}

void RClickSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! rightClickDown)
        juce::Slider::mouseUp (e);
    // Runs even after a menu click that inserted nothing, so a release always clears the touch.
    knobTouch::active.erase (param);
    if (leftPressed && onHeld)
        onHeld (false);
    rightClickDown = false;
}

void RClickSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double click with the popup modifier does not reset the knob to its default.
    if (! isPopupClick (e))
        juce::Slider::mouseDoubleClick (e);
}

//==============================================================================
LabeledKnob::LabeledKnob (juce::AudioProcessorValueTreeState& t, const juce::String& id, const juce::String& labelText,
                          int capRole)
    : parameterId (id), tree (t)
{
    setUpKnob (slider, capRole);
    label.setText (labelText, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (fonts::make (9.5f));
    label.setInterceptsMouseClicks (false, false);
    attachment = bindKnob (tree, parameterId, slider, *this);
    parameter = slider.param;
    addAndMakeVisible (slider);
    addAndMakeVisible (label);
}

LabeledKnob::~LabeledKnob() = default;

void LabeledKnob::mouseDown (const juce::MouseEvent& e)
{
    // The label ignores the mouse, so a right click on the name or the scale ring reaches this
    // handler. Other presses there do nothing.
    if (isPopupClick (e) && slider.onRightClick)
        slider.onRightClick();
}

void LabeledKnob::resized()
{
    auto area = getLocalBounds();
    label.setBounds (area.removeFromBottom (juce::jmin (area.getHeight(), 13)));
    // The slider is the shorter side minus 18, leaving 9 px each side for the scale. A 74 x 84
    // knob leaves 74 x 71 above the label, so the slider is 53 px.
    const auto side = juce::jmax (juce::jmin (area.getWidth(), area.getHeight()) - 18, 0);
    slider.setBounds (area.withSizeKeepingCentre (side, side));
}

std::vector<LabeledKnob::ScaleMark> LabeledKnob::scaleMarks() const
{
    std::vector<ScaleMark> marks;
    if (parameter == nullptr)
        return marks;

    const auto s = slider.getBounds().toFloat();
    const auto centre = s.getCentre();
    const auto n = getWidth() >= 68 ? 5 : 3;
    // The numbers sit 6.5 px outside the slider's edge: 33 px from the centre for a 53 px slider.
    const auto radius = 6.5f + s.getWidth() * 0.5f;
    for (int i = 0; i < n; ++i)
    {
        // Evenly spaced in normalised value. With five marks, t is 0, .25, .5, .75 and 1, and t =
        // .5 lands at the top of the arc.
        const auto t = (float) i / (float) (n - 1);
        const auto a = arcStart + t * (arcEnd - arcStart);
        const auto x = (int) (centre.x + radius * std::sin (a));
        const auto y = (int) (centre.y - radius * std::cos (a));
        // Each 22 x 8 box is centred on its point but kept inside the knob's width on both sides.
        const auto left = x < 11 ? 0 : juce::jmin (getWidth() - 22, x - 11);
        // The value comes from convertFrom0to1, so a skewed range shows its skewed values, not
        // even steps.
        marks.push_back ({ formatValue (parameter->convertFrom0to1 (t)), { left, y - 4, 22, 8 } });
    }
    return marks;
}

void LabeledKnob::paint (juce::Graphics& g)
{
    if (parameter == nullptr)
        return;

    if (showsHeldRing (tree, parameterId))
    {
        const auto s = slider.getBounds().toFloat().expanded (3.0f);
        drawHeldRing (g, s.withSize (juce::jmax (s.getWidth(), 0.0f), juce::jmax (s.getHeight(), 0.0f)));
    }

    g.setColour (colours::text);
    g.setFont (fonts::make (6.5f));
    for (const auto& mark : scaleMarks())
        g.drawText (mark.text, mark.area, juce::Justification::centred, true);
}

juce::String LabeledKnob::formatValue (float v)
{
    if (! std::isfinite (v))
        return {};

    const auto a = std::abs (v);
    // 1500 gives "1.5k", and 2000 gives "2.0k" trimmed to "2k".
    if (a >= 1000.0f)
        return withoutPointZero (juce::String (v / 1000.0f, 1)) + "k";
    if (a >= 10.0f)
        return juce::String (juce::roundToInt (v));
    // 9.96 gives "10.0", then "10". 0.96 gives "1.0", then "1".
    if (a >= 0.95f)
        return withoutPointZero (juce::String (v, 1));
    // 0.5 gives "0.5", then ".5". 0.12 gives ".1".
    if (a >= 0.095f)
        return withoutLeadingZero (juce::String (v, 1));
    if (a == 0.0f)
        return "0";

    // 0.05 gives "0.050", then ".050", then ".05". -0.05 ends as "-.05".
    auto text = withoutTrailingZeros (withoutLeadingZero (juce::String (v, 3)));
    if (text == "." || text == "-.")
    {
        // Three decimals would leave a lone point: show the first digit that
        // is not zero instead.
        const auto decimals = (int) std::ceil (-std::log10 ((double) a));
        text = withoutTrailingZeros (withoutLeadingZero (juce::String ((double) v, decimals)));
    }
    return text;
}

//==============================================================================
MiniKnob::MiniKnob (juce::AudioProcessorValueTreeState& t, const juce::String& id, int capRole)
    : parameterId (id), tree (t)
{
    setUpKnob (slider, capRole);
    attachment = bindKnob (tree, parameterId, slider, *this);
    addAndMakeVisible (slider);
}

MiniKnob::~MiniKnob() = default;

void MiniKnob::resized()
{
    slider.setBounds (getLocalBounds());
}

void MiniKnob::paintOverChildren (juce::Graphics& g)
{
    if (slider.param == nullptr || ! showsHeldRing (tree, parameterId))
        return;
    const auto b = getLocalBounds().toFloat();
    // Inset 1.5 px so the 1.6 px stroke stays inside the knob's own bounds.
    drawHeldRing (g, { b.getX() + 1.5f, b.getY() + 1.5f, juce::jmax (b.getWidth() - 3.0f, 0.0f),
                       juce::jmax (b.getHeight() - 3.0f, 0.0f) });
}

//==============================================================================
SemitoneStepper::SemitoneStepper (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
    : parameter (tree.getParameter (parameterId))
{
    minus.onClick = [this] { step (-1); };
    plus.onClick = [this] { step (1); };
    addAndMakeVisible (minus);
    addAndMakeVisible (plus);

    if (parameter != nullptr)
    {
        attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float x) { updateLabel (x); });
        // Sets the readout to the parameter's current value at construction instead of the "0 ST"
        // placeholder.
        attachment->sendInitialUpdate();
    }
}

SemitoneStepper::~SemitoneStepper() = default;

void SemitoneStepper::step (int direction)
{
    // With an unknown id there is no attachment and parameter is null, so this guard also keeps
    // parameter from being used.
    if (attachment == nullptr)
        return;
    const auto& range = parameter->getNormalisableRange();
    // Steps from the rounded value of the last update and stops at the range ends. At range.end a
    // plus click sends end again.
    const auto target = direction < 0 ? juce::jmax (range.start, value - 1.0f) : juce::jmin (range.end, value + 1.0f);
    attachment->setValueAsCompleteGesture (target);
}

void SemitoneStepper::updateLabel (float x)
{
    // std::round takes halves away from zero: 2.5 gives 3, and -2.5 gives -3.
    const auto n = (int) std::round (x);
    value = (float) n;
    // Only positive values get a sign added: "+7 ST", "0 ST", "-3 ST".
    readout = (n > 0 ? "+" + juce::String (n) : juce::String (n)) + " ST";
    repaint();
}

void SemitoneStepper::resized()
{
    auto area = getLocalBounds();
    // Each button takes up to 22 px from its side, and the readout gets what is left between them.
    minus.setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), 22)));
    plus.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), 22)));
    readoutArea = area;
}

void SemitoneStepper::paint (juce::Graphics& g)
{
    g.setColour (colours::text);
    g.setFont (fonts::make (11.0f, true));
    g.drawText (readout, readoutArea, juce::Justification::centred, true);
}

} // namespace zorlin
