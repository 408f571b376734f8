/*
 * Builds the REKNOB options panel: an amount slider and two toggles, each bound through the
 * option-panel helpers to one key of the shared state tree, plus a reset button. paint draws the
 * title, the headings, two notes and the current amount. resized places the controls in fixed rows
 * that fit between those painted texts. The slider's callback repaints the panel, so the painted
 * percentage follows the slider while it is dragged.
 */
#include "generator/ReknobOptions.h"

#include "editor/Palette.h"
#include "generator/GenerationSettings.h"
#include "generator/OptionPanels.h"

namespace zorlin
{
namespace
{
    namespace keys = generation::keys;
    namespace panels = optionPanels;
} // namespace

ReknobOptions::ReknobOptions (juce::AudioProcessorValueTreeState& parameters) : state (parameters.state)
{
    // The slider stops at 5 %: a stored smaller amount shows as 5 % and stays
    // stored until the slider moves.
    panels::bindSlider (amount, state, keys::rkAmount, 0.05, 1.0, 0.01, [this] { repaint(); });
    addAndMakeVisible (amount);

    // The toggles get no callback: a change only writes the state tree, and nothing painted
    // depends on them.
    panels::bindToggle (musical, state, keys::rkMelodic, {});
    addAndMakeVisible (musical);

    panels::bindToggle (animatorLocks, state, keys::rkUseAnimLocks, {});
    animatorLocks.setTooltip ("Follow All knobs, No knobs or Custom from ANIMATE, even while animation is stopped. "
                              "Off ignores animator locks.");
    addAndMakeVisible (animatorLocks);

    resetButton.onClick = [this] { resetToDefaults(); };
    addAndMakeVisible (resetButton);

    setSize (width, height);
}

juce::String ReknobOptions::amountText() const
{
    return panels::percent (amount.getValue());
}

void ReknobOptions::resetToDefaults()
{
    // The keys are removed rather than overwritten, so the tree no longer holds any of the three
    // options after a reset.
    for (const auto& key : { keys::rkAmount.id(), keys::rkMelodic.id(), keys::rkUseAnimLocks.id() })
        state.removeProperty (key, nullptr);

    // The controls do not watch the tree, so each one is told which default to show after its key
    // is removed.
    panels::showDefault (animatorLocks, keys::rkUseAnimLocks);
    panels::showDefault (amount, keys::rkAmount);
    panels::showDefault (musical, keys::rkMelodic);
    // Repaints so the amount text shows the default instead of the old value.
    repaint();
}

void ReknobOptions::paint (juce::Graphics& g)
{
    using juce::Justification;
    g.fillAll (juce::Colour (panels::darkFill));
    panels::drawRow (g, "REKNOB", { 16, 10, 200, 18 }, colours::accent.getARGB(), 12.0f, Justification::left, true);
    panels::drawRow (g, "How far the knobs move", { 16, 36, 240, 16 }, panels::headingColour, 11.0f, Justification::left);
    panels::drawRow (g, "Uses All, None or Custom from ANIMATE.", { 16, 148, 360, 16 }, panels::valueColour, 11.0f, Justification::left);
    panels::drawRow (g, "Keeps mix levels and gate offsets in place.", { 16, 166, 360, 16 }, panels::valueColour, 11.0f, Justification::left);
    // The value is right-aligned in a 100-pixel box that ends 16 pixels from the right edge, on
    // the heading's row.
    panels::drawRow (g, amountText(), { getWidth() - 116, 36, 100, 16 }, panels::valueColour, 11.0f, Justification::right);
}

void ReknobOptions::resized()
{
    const auto w = getWidth();
    // The slider sits at y 56 under its heading at 36, and the toggles at 88 and 116 sit above the
    // notes painted from 148.
    amount.setBounds (16, 56, w - 32, 20);
    musical.setBounds (16, 88, w - 32, 21);
    animatorLocks.setBounds (16, 116, w - 32, 21);
    resetButton.setBounds (w - 150, getHeight() - 34, 134, 24);
}

} // namespace zorlin
