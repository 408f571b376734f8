/*
 * Builds the animation options panel: a radio choice of which knobs animate, sliders for speed,
 * amount and variance, two roll toggles, a musical toggle and a reset button, all bound to
 * properties of the parameters' state tree. AnimationKnobSelection turns a chosen toggle into a
 * stored mode and, for "all" or "none", a rewritten held-knob set, then calls its owner.
 * AnimateOptions routes that and every control change to one of its three callbacks, speed changes
 * to their own and the rest to the rebuild. Paint reads the sliders' current values, so changes
 * that alter them repaint.
 */
#include "generator/AnimateOptions.h"

#include "editor/Palette.h"
#include "generator/Animator.h"
#include "generator/GenerationSettings.h"
#include "generator/KnobLocks.h"
#include "generator/OptionPanels.h"

namespace
{
    namespace keys = zorlin::generation::keys;
    namespace panels = zorlin::optionPanels;

    // The option a slider stores, the heading drawn above it, and the y positions of heading and
    // slider.
    struct SliderRow
    {
        const zorlin::generation::DoubleOption& option;
        const char* heading;
        int headingY, sliderY;
    };

    // Row i belongs to sliders[i] in the constructor, valueText, resetToDefaults and the layout,
    // so this order must match the slider indices, with the row at index speed taking the speed
    // callback and "x" text.
    const std::array<SliderRow, AnimateOptions::numSliders> sliderRows { {
        { keys::animSpeed, "How fast it all moves", 112, 132 },
        { keys::animAmount, "How far the knobs travel", 164, 184 },
        { keys::animVariance, "How much modules differ", 238, 258 },
    } };
} // namespace

namespace zorlin
{

AnimationKnobSelection::AnimationKnobSelection (juce::AudioProcessorValueTreeState& p, std::function<void()> changed)
    : parameters (p), onSelectionChanged (std::move (changed))
{
    const auto stored = generation::read (parameters.state, keys::animKnobMode);
    const struct
    {
        juce::ToggleButton& button;
        const char* mode;
    } choices[] { { allKnobs, "all" }, { noKnobs, "none" }, { custom, "custom" } };

    for (const auto& choice : choices)
    {
        // The shared group id keeps exactly one of the three toggles on.
        choice.button.setRadioGroupId (radioGroup, juce::dontSendNotification);
        panels::styleToggle (choice.button);
        // A click that leaves the toggle on (also on the one already on)
        // chooses; the toggles the group turns off stay quiet.
        choice.button.onClick = [this, &button = choice.button, mode = juce::String (choice.mode)]
        {
            if (button.getToggleState())
                select (mode);
        };
        addAndMakeVisible (choice.button);
    }

    // Anything but "all" or "none" is the user's own set.
    auto& shown = stored == "all" ? allKnobs : stored == "none" ? noKnobs : custom;
    // Set without notification, so building the panel neither writes state nor calls back.
    shown.setToggleState (true, juce::dontSendNotification);
}

void AnimationKnobSelection::select (const juce::String& mode)
{
    auto& state = parameters.state;
    if (mode == "all" || mode == "none")
    {
        // Only "all" and "none" rewrite the held set, over every animatable id; "custom" keeps
        // whatever set is stored.
        knobOptOut::setAll (mode == "all", animation::animatableIds (parameters.processor));
        state.setProperty (keys::knobHeld.id(), knobOptOut::toStorage(), nullptr);
    }
    state.setProperty (keys::animKnobMode.id(), mode, nullptr);

    auto& shown = mode == "all" ? allKnobs : mode == "none" ? noKnobs : custom;
    // Also run when select is reached by a click, which keeps the shown toggle in step with the
    // stored mode.
    shown.setToggleState (true, juce::dontSendNotification);

    if (onSelectionChanged)
        onSelectionChanged();
}

void AnimationKnobSelection::resized()
{
    // The second toggle starts 6 pixels after the first's 110, and custom sits on a second row at
    // 24, inside the 46 high area the panel gives this component.
    allKnobs.setBounds (0, 0, 110, 21);
    noKnobs.setBounds (116, 0, 110, 21);
    custom.setBounds (0, 24, getWidth(), 21);
}

} // namespace zorlin

//==============================================================================
AnimateOptions::AnimateOptions (juce::AudioProcessorValueTreeState& parameters, std::function<void()> rebuild,
                                std::function<void()> speedChanged, std::function<void()> selectionChanged)
    : onRebuild (std::move (rebuild)),
      onSpeedChanged (std::move (speedChanged)),
      onSelectionChanged (std::move (selectionChanged)),
      selection (parameters, [this] { run (onSelectionChanged); }),
      state (parameters.state)
{
    addAndMakeVisible (selection);

    // Speed only rescales the running lanes; amount and variance draw them anew.
    for (size_t i = 0; i < sliders.size(); ++i)
    {
        // The member is read through this->*after only when the slider changes, so the callback in
        // force at that moment is the one called.
        const auto after = (int) i == speed ? &AnimateOptions::onSpeedChanged : &AnimateOptions::onRebuild;
        panels::bindSlider (sliders[i], state, sliderRows[i].option, 0.0, 1.0, 0.01, [this, after]
        {
            run (this->*after);
            repaint();
        });
        addAndMakeVisible (sliders[i]);
    }

    // Shared by both roll toggles: greys or frees the sliders first, then rebuilds and repaints
    // the values.
    const auto rollChanged = [this]
    {
        followRollToggles();
        run (onRebuild);
        repaint();
    };
    panels::bindToggle (rollAmount, state, keys::animAmountRandom, rollChanged);
    addAndMakeVisible (rollAmount);
    panels::bindToggle (rollVariance, state, keys::animVarianceRandom, rollChanged);
    addAndMakeVisible (rollVariance);
    panels::bindToggle (musical, state, keys::animMelodic, [this] { run (onRebuild); });
    addAndMakeVisible (musical);

    resetButton.onClick = [this] { resetToDefaults(); };
    addAndMakeVisible (resetButton);

    // Run after binding, so the sliders' enabled states match the toggles' stored values from the
    // start.
    followRollToggles();
    setSize (width, height);
}

// Any callback may be empty, in which case nothing happens.
void AnimateOptions::run (const std::function<void()>& callback)
{
    if (callback)
        callback();
}

void AnimateOptions::followRollToggles()
{
    // A rolled amount keeps its stored value on show, only greyed out.
    sliders[amount].setEnabled (! rollAmount.getToggleState());
    sliders[variance].setEnabled (! rollVariance.getToggleState());
}

juce::String AnimateOptions::valueText (int slider) const
{
    const auto value = sliders[(size_t) slider].getValue();
    // Speed is shown as its factor to two decimals, e.g. "1.50x"; the other sliders as a
    // percentage.
    if (slider == speed)
        return juce::String (zorlin::animation::speedFactorFor (value), 2) + "x";
    return panels::percent (value);
}

void AnimateOptions::resetToDefaults()
{
    // Stored values are removed rather than overwritten, so each option falls back to its default;
    // the knob mode and held set are left as they are.
    for (const auto& row : sliderRows)
        state.removeProperty (row.option.id(), nullptr);
    for (const auto& key : { keys::animMelodic.id(), keys::animAmountRandom.id(), keys::animVarianceRandom.id() })
        state.removeProperty (key, nullptr);

    // The controls are updated by hand after the removals, then the roll toggles' greying is
    // reapplied.
    for (size_t i = 0; i < sliders.size(); ++i)
        panels::showDefault (sliders[i], sliderRows[i].option);
    panels::showDefault (musical, keys::animMelodic);
    panels::showDefault (rollAmount, keys::animAmountRandom);
    panels::showDefault (rollVariance, keys::animVarianceRandom);
    followRollToggles();
    run (onRebuild);
    repaint();
}

void AnimateOptions::paint (juce::Graphics& g)
{
    using juce::Justification;
    const auto w = getWidth();

    g.fillAll (juce::Colour (panels::darkFill));
    panels::drawRow (g, "ANIMATE", { 16, 10, 200, 18 }, zorlin::colours::accent.getARGB(), 12.0f, Justification::left, true);
    panels::drawRow (g, "Which knobs move", { 16, 36, 240, 16 }, panels::headingColour, 11.0f, Justification::left);
    for (size_t i = 0; i < sliderRows.size(); ++i)
    {
        const auto y = sliderRows[i].headingY;
        panels::drawRow (g, sliderRows[i].heading, { 16, y, 240, 16 }, panels::headingColour, 11.0f, Justification::left);
        // Values are right-aligned in the last 116 pixels, on the same line as each heading.
        panels::drawRow (g, valueText ((int) i), { w - 116, y, 100, 16 }, panels::valueColour, 11.0f, Justification::right);
    }
    panels::drawRow (g, "Click ANIMATE to start and stop it.", { 16, getHeight() - 30, 300, 16 }, panels::noteColour, 10.0f,
                     Justification::left);
}

void AnimateOptions::resized()
{
    const auto w = getWidth();
    selection.setBounds (16, 56, w - 32, 46);
    for (size_t i = 0; i < sliders.size(); ++i)
        sliders[i].setBounds (16, sliderRows[i].sliderY, w - 32, 20);
    // Each roll toggle sits just below its slider: amount's ends at 204, variance's at 278.
    rollAmount.setBounds (16, 206, w - 32, 20);
    rollVariance.setBounds (16, 280, w - 32, 20);
    musical.setBounds (16, 312, w - 32, 21);
    resetButton.setBounds (w - 150, getHeight() - 34, 134, 24);
}
