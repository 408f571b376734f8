/*
 * Builds the REPATCH options panel from two row tables: four sliders and ten toggles, each bound
 * to one option key of the shared state tree, with headings and positions taken from its row.
 * Every toggle change reruns applyEnableRules. That greys out the density and melodic sliders
 * while their roll toggles are on, and enables the flow-order toggle only while reordering is on.
 * paint draws the headings, the values or "rolled", two notes, and a summary of the last repatch
 * when the tree holds one. A separate button opens the sound-direction controls in a call-out
 * placed at that button.
 */
#include "generator/RepatchOptions.h"

#include "editor/CallOutFit.h"
#include "editor/Palette.h"
#include "generator/GenerationControls.h"
#include "generator/GenerationSettings.h"
#include "generator/OptionPanels.h"

namespace zorlin
{
namespace
{
    namespace keys = generation::keys;
    namespace panels = optionPanels;

    // All y values are absolute pixel rows in the panel. An empty name or tooltip leaves the
    // slider without one.
    struct SliderRow
    {
        const generation::DoubleOption& option;
        const char* heading;
        int headingY, headingWidth, sliderY;
        const char* name;
        const char* tooltip;
    };

    // Row i is bound to sliders[i], so this order must agree with the density and melodic indices
    // used by applyEnableRules and valueText.
    const std::array<SliderRow, RepatchOptions::numSliders> sliderRows { {
        { keys::rpDensity, "Cable density", 36, 240, 56, "Cable density",
          "Sparse to dense cabling. Use every module sets coverage; this controls extra routes and modulation." },
        { keys::rpMelodic, "How melodic the result is", 108, 240, 128, "", "" },
        { keys::rpKnobVar, "How far the knobs move", 180, 240, 200, "", "" },
        { keys::rpStack, "Shared and layered modulation", 232, 260, 252, "",
          "Share modulation across destinations and combine distinct signals at one input. Zero adds no control-input layers." },
    } };

    struct ToggleRow
    {
        const generation::BoolOption& option;
        const char* text;
        int x, y, height;
        const char* tooltip;
    };

    // Row i is bound to toggles[i], so this order must agree with the flowOrder, rollDensity and
    // rollMelodic indices. The two roll toggles sit at y 78 and 150, just below the sliders they
    // control.
    const std::array<ToggleRow, RepatchOptions::numToggles> toggleRows { {
        { keys::rpAllModules, "Use every module", 16, 292, 21, "" },
        { keys::rpAllOsc, "Use every oscillator", 16, 316, 21, "" },
        { keys::rpReverb, "Include reverb", 16, 340, 21, "" },
        { keys::rpDelay, "Include delay", 16, 364, 21, "" },
        { keys::rpMidi, "Include MIDI input", 16, 388, 21, "" },
        { keys::rpReorder, "Reorder module positions", 16, 412, 21, "" },
        { keys::rpFlowOrder, "...in signal-flow order", 34, 436, 21, "" },
        { keys::rpDensityRandom, "Roll the density each time", 16, 78, 20, "" },
        { keys::rpMelodicRandom, "Roll the melodic amount", 16, 150, 20, "" },
        { keys::rpUseAnimLocks, "Use animator knob selection", 16, 464, 21,
          "Follow All knobs, No knobs or Custom from ANIMATE, even while animation is stopped. "
          "Locked knobs also skip routing adjustments. Off ignores animator locks." },
    } };
} // namespace

RepatchOptions::RepatchOptions (juce::AudioProcessorValueTreeState& parameters) : state (parameters.state)
{
    for (size_t i = 0; i < sliders.size(); ++i)
    {
        auto& slider = sliders[i];
        const auto& row = sliderRows[i];
        // Every slider covers 0 to 1 in steps of 0.01, which paints as 0% to 100%.
        panels::bindSlider (slider, state, row.option, 0.0, 1.0, 0.01, [this] { repaint(); });
        slider.setName (row.name);
        slider.setTooltip (row.tooltip);
        addAndMakeVisible (slider);
    }

    for (size_t i = 0; i < toggles.size(); ++i)
    {
        auto& toggle = toggles[i];
        toggle.setButtonText (toggleRows[i].text);
        toggle.setTooltip (toggleRows[i].tooltip);
        // Any toggle may change which controls are enabled, so each one rechecks all three rules
        // instead of only its own.
        panels::bindToggle (toggle, state, toggleRows[i].option, [this]
        {
            applyEnableRules();
            repaint();
        });
        addAndMakeVisible (toggle);
    }

    soundDirectionButton.onClick = [this] { openSoundDirection(); };
    addAndMakeVisible (soundDirectionButton);
    resetButton.onClick = [this] { resetToDefaults(); };
    addAndMakeVisible (resetButton);

    // Run once before the first paint, so the enabled states match the stored options before any
    // control is touched.
    applyEnableRules();
    setSize (width, height);
}

void RepatchOptions::applyEnableRules()
{
    sliders[density].setEnabled (! panels::shown (state, keys::rpDensityRandom));
    sliders[melodic].setEnabled (! panels::shown (state, keys::rpMelodicRandom));
    // Reads the tree rather than the toggle, so the rule follows the stored option.
    toggles[flowOrder].setEnabled (panels::shown (state, keys::rpReorder));
}

juce::String RepatchOptions::valueText (int slider) const
{
    // Reads the toggles, not the tree. A slider whose value is rolled each time shows "rolled"
    // instead of its unused percentage.
    if ((slider == density && toggles[rollDensity].getToggleState())
        || (slider == melodic && toggles[rollMelodic].getToggleState()))
        return "rolled";
    return panels::percent (sliders[(size_t) slider].getValue());
}

juce::String RepatchOptions::lastRepatchText() const
{
    // The line stays empty until the tree holds a last density, so paint skips it until then.
    if (! state.hasProperty (keys::rpLastDensity.id()))
        return {};
    // For example: "Last repatch: 40% / 12 cables".
    return "Last repatch: " + panels::percent (panels::shown (state, keys::rpLastDensity)) + " / "
           + juce::String (panels::shown (state, keys::rpLastCableCount)) + " cables";
}

void RepatchOptions::resetToDefaults()
{
    // Clears all fourteen option keys, toggles and sliders alike.
    for (const auto& row : toggleRows)
        state.removeProperty (row.option.id(), nullptr);
    for (const auto& row : sliderRows)
        state.removeProperty (row.option.id(), nullptr);

    for (size_t i = 0; i < toggles.size(); ++i)
        panels::showDefault (toggles[i], toggleRows[i].option);
    for (size_t i = 0; i < sliders.size(); ++i)
        panels::showDefault (sliders[i], sliderRows[i].option);
    // After the defaults are shown, the enabled states have to be worked out again from the
    // cleared tree.
    applyEnableRules();
    repaint();
}

void RepatchOptions::openSoundDirection()
{
    auto* top = getTopLevelComponent();
    auto panel = std::make_unique<GenerationControls> (state, true);
    // When the panel is itself the top-level component, the call-out is placed in screen
    // coordinates with no parent. Otherwise the button's screen area is converted into the top
    // component's space and the call-out opens inside it.
    if (top == this)
    {
        FittedCallOut::launch (std::move (panel), soundDirectionButton.getScreenBounds(), nullptr);
        return;
    }
    FittedCallOut::launch (std::move (panel), top->getLocalArea (nullptr, soundDirectionButton.getScreenBounds()), top);
}

void RepatchOptions::paint (juce::Graphics& g)
{
    using juce::Justification;
    const auto w = getWidth();

    g.fillAll (juce::Colour (panels::darkFill));
    panels::drawRow (g, "REPATCH", { 16, 10, 200, 18 }, colours::accent.getARGB(), 12.0f, Justification::left, true);

    for (size_t i = 0; i < sliderRows.size(); ++i)
    {
        const auto& row = sliderRows[i];
        panels::drawRow (g, row.heading, { 16, row.headingY, row.headingWidth, 16 }, panels::headingColour, 11.0f, Justification::left);
        panels::drawRow (g, valueText ((int) i), { w - 116, row.headingY, 100, 16 }, panels::valueColour, 11.0f, Justification::right);
    }

    // The notes start at y 488, just below the last toggle, which ends at 485.
    panels::drawRow (g, "Left-click REPATCH to rewire the rack you have.", { 16, 488, 360, 16 }, panels::noteColour, 10.0f, Justification::left);
    panels::drawRow (g, "Use every module keeps coverage at any density.", { 16, 506, 360, 16 }, panels::noteColour, 10.0f, Justification::left);

    const auto last = lastRepatchText();
    if (last.isNotEmpty())
        panels::drawRow (g, last, { 16, 526, 360, 16 }, panels::headingColour, 11.0f, Justification::left);
}

void RepatchOptions::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    for (size_t i = 0; i < sliders.size(); ++i)
        sliders[i].setBounds (16, sliderRows[i].sliderY, w - 32, 20);
    for (size_t i = 0; i < toggles.size(); ++i)
    {
        const auto& row = toggleRows[i];
        // The width is measured from each row's own x, so the indented flow-order toggle ends at
        // the same right edge as the others.
        toggles[i].setBounds (row.x, row.y, w - 16 - row.x, row.height);
    }
    // Both buttons sit 34 pixels above the bottom edge, so they follow the panel's height.
    soundDirectionButton.setBounds (16, h - 34, 180, 24);
    resetButton.setBounds (w - 150, h - 34, 134, 24);
}

} // namespace zorlin
