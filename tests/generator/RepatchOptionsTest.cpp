// The REPATCH options on a processor's state: layout, painted values, the
// enable rules, what RESET removes and keeps, the last-repatch line, and
// stored values it must show without writing back.

#include "generator/RepatchOptions.h"

#include "tests/generator/OptionPanelRig.h"

#include <limits>

namespace
{
using zorlin::RepatchOptions;
using Rect = juce::Rectangle<int>;

// The panel's background colour, used both for the pixel check and for testing that the
// last-repatch box is blank.
constexpr juce::uint32 fill = 0xff1a1a1f;
// The area where the last-repatch line is drawn.
const Rect lastRepatchBox { 16, 526, 360, 16 };

// These are the fourteen keys RESET must remove; rpLastDensity and rpLastCableCount are
// deliberately left out so they survive a reset.
const char* const optionKeys[] { "rpAllModules", "rpAllOsc", "rpReverb", "rpDelay", "rpMidi", "rpReorder", "rpFlowOrder",
                                 "rpDensityRandom", "rpMelodicRandom", "rpUseAnimLocks", "rpDensity", "rpMelodic",
                                 "rpKnobVar", "rpStack" };

using RepatchPanel = testing_support::OptionPanelRig;
} // namespace

TEST_F (RepatchPanel, LayoutDefaultsAndTooltips)
{
    RepatchOptions panel (p.apvts);
    EXPECT_EQ (panel.getWidth(), 392);
    EXPECT_EQ (panel.getHeight(), 588);
    // The pixel at (4, 4) falls inside the background fill.
    EXPECT_EQ (render (panel).getPixelAt (4, 4).getARGB(), fill);

    auto& density = panel.sliders[RepatchOptions::density];
    EXPECT_EQ (density.getName(), "Cable density");
    EXPECT_EQ (density.getBounds(), Rect (16, 56, 360, 20));
    EXPECT_EQ (panel.sliders[RepatchOptions::stacking].getBounds(), Rect (16, 252, 360, 20));
    EXPECT_EQ (panel.toggles[RepatchOptions::rollDensity].getBounds(), Rect (16, 78, 360, 20));
    EXPECT_EQ (panel.toggles[RepatchOptions::reorder].getBounds(), Rect (16, 412, 360, 21));
    // The flow-order toggle is indented 18 pixels and narrowed by the same amount, placing it
    // under the reorder toggle.
    EXPECT_EQ (panel.toggles[RepatchOptions::flowOrder].getBounds(), Rect (34, 436, 342, 21));
    EXPECT_EQ (panel.toggles[RepatchOptions::animatorLocks].getBounds(), Rect (16, 464, 360, 21));
    EXPECT_EQ (panel.soundDirectionButton.getBounds(), Rect (16, 554, 180, 24));
    EXPECT_EQ (panel.resetButton.getBounds(), Rect (242, 554, 134, 24));
    EXPECT_EQ (panel.soundDirectionButton.getButtonText(), "SOUND DIRECTION...");
    EXPECT_EQ (panel.resetButton.getButtonText(), "RESET TO DEFAULTS");

    // All four sliders share a 0..1 range in 0.01 steps and show their value as a whole percent.
    for (const auto& slider : panel.sliders)
    {
        EXPECT_EQ (slider.getMinimum(), 0.0);
        EXPECT_EQ (slider.getMaximum(), 1.0);
        EXPECT_DOUBLE_EQ (slider.getInterval(), 0.01);
    }
    // Defaults in slider-index order: density 60 %, melodic 70 %, knob variation 25 %, stacking 45
    // %.
    const char* values[] { "60%", "70%", "25%", "45%" };
    for (int i = 0; i < RepatchOptions::numSliders; ++i)
        EXPECT_EQ (panel.valueText (i), values[i]);

    const char* texts[] { "Use every module", "Use every oscillator", "Include reverb", "Include delay", "Include MIDI input",
                          "Reorder module positions", "...in signal-flow order", "Roll the density each time",
                          "Roll the melodic amount", "Use animator knob selection" };
    // Default states in toggle-index order: only reverb, delay and MIDI input start on.
    const bool on[] { false, false, true, true, true, false, false, false, false, false };
    for (int i = 0; i < RepatchOptions::numToggles; ++i)
    {
        EXPECT_EQ (panel.toggles[(size_t) i].getButtonText(), texts[i]);
        EXPECT_EQ (panel.toggles[(size_t) i].getToggleState(), on[i]) << texts[i];
    }

    EXPECT_EQ (density.getTooltip(),
               "Sparse to dense cabling. Use every module sets coverage; this controls extra routes and modulation.");
    EXPECT_EQ (panel.sliders[RepatchOptions::stacking].getTooltip(),
               "Share modulation across destinations and combine distinct signals at one input. Zero adds no control-input layers.");
    EXPECT_EQ (panel.toggles[RepatchOptions::animatorLocks].getTooltip(),
               "Follow All knobs, No knobs or Custom from ANIMATE, even while animation is stopped. Locked knobs also skip "
               "routing adjustments. Off ignores animator locks.");
}

TEST_F (RepatchPanel, RollToggleGreysItsSliderAndReadsRolled)
{
    RepatchOptions panel (p.apvts);
    const struct
    {
        RepatchOptions::ToggleIndex toggle;
        RepatchOptions::SliderIndex slider;
        const char* key;
        const char* percent;
    } pairs[] { { RepatchOptions::rollDensity, RepatchOptions::density, "rpDensityRandom", "60%" },
                { RepatchOptions::rollMelodic, RepatchOptions::melodic, "rpMelodicRandom", "70%" } };

    for (const auto& pair : pairs)
    {
        // The first click stores true, disables the paired slider and shows "rolled"; the second
        // click reverses all three and shows the default percent again.
        click (panel.toggles[pair.toggle]);
        EXPECT_TRUE (stored (pair.key));
        EXPECT_FALSE (panel.sliders[pair.slider].isEnabled());
        EXPECT_EQ (panel.valueText (pair.slider), "rolled");

        click (panel.toggles[pair.toggle]);
        EXPECT_FALSE (stored (pair.key));
        EXPECT_TRUE (panel.sliders[pair.slider].isEnabled());
        EXPECT_EQ (panel.valueText (pair.slider), pair.percent);
    }

    // Knob variation has no roll toggle, so a slider move writes rpKnobVar directly and the text
    // follows it.
    panel.sliders[RepatchOptions::knobVariation].setValue (0.33, juce::sendNotificationSync);
    EXPECT_NEAR ((double) stored ("rpKnobVar"), 0.33, 1.0e-9);
    EXPECT_EQ (panel.valueText (RepatchOptions::knobVariation), "33%");
}

TEST_F (RepatchPanel, FlowOrderOnlyWhileReordering)
{
    RepatchOptions panel (p.apvts);
    auto& flow = panel.toggles[RepatchOptions::flowOrder];
    auto& reorder = panel.toggles[RepatchOptions::reorder];

    // While reorder is off the flow toggle is disabled, so a click neither changes it nor writes
    // its key.
    EXPECT_FALSE (flow.isEnabled());
    click (flow);
    EXPECT_FALSE (flow.getToggleState());
    EXPECT_FALSE (has ("rpFlowOrder"));

    // Turning reorder on enables the flow toggle, and a click then stores rpFlowOrder.
    click (reorder);
    EXPECT_TRUE (flow.isEnabled());
    click (flow);
    EXPECT_TRUE (stored ("rpFlowOrder"));

    // Turning reordering off greys the flow order but keeps what it says.
    click (reorder);
    EXPECT_FALSE (flow.isEnabled());
    EXPECT_TRUE (flow.getToggleState());
    EXPECT_TRUE (stored ("rpFlowOrder"));
}

TEST_F (RepatchPanel, ResetRemovesTheFourteenKeysAndKeepsTheLastRepatch)
{
    for (const auto* key : optionKeys)
        setOption (key, juce::String (key).endsWith ("Random") || juce::String (key).startsWith ("rpAll") ? juce::var (true) : juce::var (0.9));
    setOption ("rpReorder", true);
    setOption ("rpReverb", false);
    // The last-repatch keys fall outside optionKeys and must still be there after the reset.
    setOption ("rpLastDensity", 0.6);
    setOption ("rpLastCableCount", 37);

    RepatchOptions panel (p.apvts);
    // Reorder on enables the flow toggle, and a rolled density disables the density slider, so the
    // reset below has states to undo.
    EXPECT_TRUE (panel.toggles[RepatchOptions::flowOrder].isEnabled());
    EXPECT_FALSE (panel.sliders[RepatchOptions::density].isEnabled());

    // Only writes made by resetToDefaults are recorded.
    testing_support::StateWrites writes (state());
    panel.resetToDefaults();

    juce::StringArray expected;
    for (const auto* key : optionKeys)
        expected.add (key);
    writes.keys.sort (false);
    expected.sort (false);
    // Both lists are sorted, so this compares sets: exactly one removal per option key and no
    // other write.
    EXPECT_EQ (writes.keys, expected) << "only removals of the options, no key rewritten";
    for (const auto* key : optionKeys)
        EXPECT_FALSE (has (key)) << key;
    EXPECT_EQ (stored ("rpLastDensity"), juce::var (0.6));
    EXPECT_EQ (stored ("rpLastCableCount"), juce::var (37));

    const bool on[] { false, false, true, true, true, false, false, false, false, false };
    for (int i = 0; i < RepatchOptions::numToggles; ++i)
        EXPECT_EQ (panel.toggles[(size_t) i].getToggleState(), on[i]) << i;
    const char* values[] { "60%", "70%", "25%", "45%" };
    for (int i = 0; i < RepatchOptions::numSliders; ++i)
        EXPECT_EQ (panel.valueText (i), values[i]);
    EXPECT_TRUE (panel.sliders[RepatchOptions::density].isEnabled());
    EXPECT_TRUE (panel.sliders[RepatchOptions::melodic].isEnabled());
    EXPECT_FALSE (panel.toggles[RepatchOptions::flowOrder].isEnabled());
    // The line is built from the kept keys: 0.6 is shown as 60 % and 37 as the cable count.
    EXPECT_EQ (panel.lastRepatchText(), "Last repatch: 60% / 37 cables");

    // The button does the same.
    setOption ("rpStack", 0.1);
    click (panel.resetButton);
    EXPECT_FALSE (has ("rpStack"));
}

TEST_F (RepatchPanel, LastRepatchLineOnlyAfterARepatch)
{
    {
        RepatchOptions panel (p.apvts);
        EXPECT_EQ (panel.lastRepatchText(), "");
        // With no last-repatch keys the text is empty and the box holds nothing but the background
        // fill.
        EXPECT_TRUE (plain (render (panel), lastRepatchBox, fill));
    }

    setOption ("rpLastDensity", 0.6);
    setOption ("rpLastCableCount", 37);
    RepatchOptions panel (p.apvts);
    EXPECT_EQ (panel.lastRepatchText(), "Last repatch: 60% / 37 cables");
    EXPECT_FALSE (plain (render (panel), lastRepatchBox, fill)) << "the line is drawn";
}

TEST_F (RepatchPanel, StoredValuesAreShownClampedAndNeverWrittenBack)
{
    // Out-of-range numbers are clamped for display (7 shows 100 %, −3 shows 0 %), while unreadable
    // text and NaN show the slider's default.
    const struct
    {
        const char* key;
        juce::var value;
        RepatchOptions::SliderIndex slider;
        const char* shown;
    } cases[] {
        { "rpDensity", 7, RepatchOptions::density, "100%" },
        { "rpMelodic", -3.0, RepatchOptions::melodic, "0%" },
        { "rpKnobVar", "abc", RepatchOptions::knobVariation, "25%" },
        { "rpStack", std::numeric_limits<double>::quiet_NaN(), RepatchOptions::stacking, "45%" },
    };
    for (const auto& c : cases)
        setOption (c.key, c.value);
    // The text "yes" reads as on for the reorder toggle.
    setOption ("rpReorder", "yes");

    testing_support::StateWrites writes (state());
    RepatchOptions panel (p.apvts);
    for (const auto& c : cases)
        EXPECT_EQ (panel.valueText (c.slider), c.shown) << c.key;
    EXPECT_TRUE (panel.toggles[RepatchOptions::reorder].getToggleState());
    // Displaying clamped or default values writes nothing, so the raw 7 is still stored
    // afterwards.
    EXPECT_TRUE (writes.keys.isEmpty()) << writes.keys.joinIntoString (",");
    EXPECT_EQ (stored ("rpDensity"), juce::var (7));
}
