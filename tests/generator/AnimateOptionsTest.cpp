// The ANIMATE options on a processor's state: layout, which callback each
// change runs, the painted values, RESET, and the knob selection, also
// while the animation runs.

#include "generator/AnimateOptions.h"
#include "generator/Animator.h"

#include "tests/generator/OptionPanelRig.h"

#include <limits>

namespace
{
using Rect = juce::Rectangle<int>;

struct AnimatePanel : testing_support::OptionPanelRig
{
    int rebuilds = 0, speeds = 0, selections = 0;

    std::unique_ptr<AnimateOptions> open()
    {
        return std::make_unique<AnimateOptions> (p.apvts, [this] { ++rebuilds; }, [this] { ++speeds; },
                                                 [this] { ++selections; });
    }

    // The panel as the editor wires it to the processor.
    std::unique_ptr<AnimateOptions> openOnProcessor()
    {
        return std::make_unique<AnimateOptions> (p.apvts, [this] { p.rebuildAnimation(); }, [this] { p.applyAnimSpeed(); },
                                                 [this] { p.syncAnimationSelection(); });
    }
};
} // namespace

// Each row pairs a stored animKnobMode value with the label of the one toggle that should be on; a
// void value means the key is removed, and both a missing key and the unknown "sometimes" show
// Custom.
TEST_F (AnimatePanel, LayoutAndTheStoredSelectionWithoutACallback)
{
    const struct
    {
        juce::var stored;
        const char* on;
    } modes[] { { {}, "Custom (right-click a knob)" }, { "all", "All knobs" }, { "none", "No knobs" },
                { "sometimes", "Custom (right-click a knob)" } };

    for (const auto& mode : modes)
    {
        if (mode.stored.isVoid())
            state().removeProperty ("animKnobMode", nullptr);
        else
            setOption ("animKnobMode", mode.stored);

        // StateWrites collects the keys written to the state while it lives, so opening the panel
        // must only read the selection, never store one.
        testing_support::StateWrites writes (state());
        auto panel = open();
        auto& selection = panel->selection;
        // All three toggles share one radio group, and only the toggle whose label matches the row
        // is on.
        for (auto* toggle : { &selection.allKnobs, &selection.noKnobs, &selection.custom })
        {
            EXPECT_EQ (toggle->getRadioGroupId(), 7311);
            EXPECT_EQ (toggle->getToggleState(), toggle->getButtonText() == mode.on) << toggle->getButtonText();
        }
        EXPECT_TRUE (writes.keys.isEmpty());
    }
    // Across the four openings none of the three counted callbacks ran.
    EXPECT_EQ (rebuilds + speeds + selections, 0);

    auto panel = open();
    EXPECT_EQ (panel->getWidth(), 392);
    EXPECT_EQ (panel->getHeight(), 408);
    EXPECT_EQ (render (*panel).getPixelAt (4, 4).getARGB(), 0xff1a1a1fu);
    // The toggles' bounds are relative to the selection box: All and No share its first row, and
    // Custom spans the full 360 width at y 24.
    EXPECT_EQ (panel->selection.getBounds(), Rect (16, 56, 360, 46));
    EXPECT_EQ (panel->selection.allKnobs.getBounds(), Rect (0, 0, 110, 21));
    EXPECT_EQ (panel->selection.noKnobs.getBounds(), Rect (116, 0, 110, 21));
    EXPECT_EQ (panel->selection.custom.getBounds(), Rect (0, 24, 360, 21));
    EXPECT_EQ (panel->sliders[AnimateOptions::speed].getBounds(), Rect (16, 132, 360, 20));
    EXPECT_EQ (panel->sliders[AnimateOptions::amount].getBounds(), Rect (16, 184, 360, 20));
    EXPECT_EQ (panel->rollAmount.getBounds(), Rect (16, 206, 360, 20));
    EXPECT_EQ (panel->sliders[AnimateOptions::variance].getBounds(), Rect (16, 258, 360, 20));
    EXPECT_EQ (panel->rollVariance.getBounds(), Rect (16, 280, 360, 20));
    EXPECT_EQ (panel->musical.getBounds(), Rect (16, 312, 360, 21));
    EXPECT_EQ (panel->resetButton.getBounds(), Rect (242, 374, 134, 24));
    // With no values stored, the texts show the defaults: speed 1.00x, amount 35%, variance 50%.
    EXPECT_EQ (panel->valueText (AnimateOptions::speed), "1.00x");
    EXPECT_EQ (panel->valueText (AnimateOptions::amount), "35%");
    EXPECT_EQ (panel->valueText (AnimateOptions::variance), "50%");
}

TEST_F (AnimatePanel, EachChangeStoresAndRunsItsOneCallback)
{
    // The rows below capture this one panel by reference and run in order, so each row sees the
    // state the rows before it left.
    auto panel = open();
    const struct
    {
        const char* what;
        std::function<void()> act;
        int rebuild, speed, selection;
        const char* key;
        juce::var value;
    } changes[] {
        { "speed", [&] { panel->sliders[AnimateOptions::speed].setValue (0.8, juce::sendNotificationSync); }, 0, 1, 0, "animSpeed", 0.8 },
        { "amount", [&] { panel->sliders[AnimateOptions::amount].setValue (0.6, juce::sendNotificationSync); }, 1, 0, 0, "animAmount", 0.6 },
        { "variance", [&] { panel->sliders[AnimateOptions::variance].setValue (0.2, juce::sendNotificationSync); }, 1, 0, 0, "animVariance", 0.2 },
        { "roll the amount", [&] { click (panel->rollAmount); }, 1, 0, 0, "animAmountRandom", true },
        { "roll the variance", [&] { click (panel->rollVariance); }, 1, 0, 0, "animVarianceRandom", true },
        { "musical", [&] { click (panel->musical); }, 1, 0, 0, "animMelodic", false },
        { "all knobs", [&] { click (panel->selection.allKnobs); }, 0, 0, 1, "animKnobMode", "all" },
        { "custom", [&] { click (panel->selection.custom); }, 0, 0, 1, "animKnobMode", "custom" },
        { "custom again", [&] { click (panel->selection.custom); }, 0, 0, 1, "animKnobMode", "custom" },
        { "reset", [&] { click (panel->resetButton); }, 1, 0, 0, "animSpeed", {} },
    };

    for (const auto& change : changes)
    {
        // Counts are zeroed per row so each row is judged only by the callbacks its own action
        // ran.
        rebuilds = speeds = selections = 0;
        change.act();
        EXPECT_EQ (rebuilds, change.rebuild) << change.what;
        EXPECT_EQ (speeds, change.speed) << change.what;
        EXPECT_EQ (selections, change.selection) << change.what;
        // Doubles are compared within a tolerance; other values, including reset's void, must
        // match exactly.
        if (change.value.isDouble())
            EXPECT_NEAR ((double) stored (change.key), (double) change.value, 1.0e-9) << change.what;
        else
            EXPECT_EQ (stored (change.key), change.value) << change.what;
    }
}

TEST_F (AnimatePanel, ValueTextsAndRolledAmounts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        juce::var speed;
        const char* text;
    } speeds[] { { 0.5, "1.00x" }, { 0.0, "0.18x" }, { 1.0, "5.66x" }, { 3.0, "5.66x" }, { nan, "1.00x" }, { "fast", "1.00x" } };
    for (const auto& s : speeds)
    {
        setOption ("animSpeed", s.speed);
        testing_support::StateWrites writes (state());
        // A fresh panel per value; showing an out-of-range or non-number speed writes nothing
        // back.
        EXPECT_EQ (open()->valueText (AnimateOptions::speed), s.text) << s.speed.toString();
        EXPECT_TRUE (writes.keys.isEmpty());
    }

    // A rolled amount keeps its stored percentage on show, greyed out.
    setOption ("animAmount", 0.8);
    setOption ("animAmountRandom", true);
    // With animAmountRandom set, the amount slider is disabled yet still shows the stored 0.8 as
    // 80%, while variance stays enabled; clicking the roll toggle off enables it again.
    auto panel = open();
    EXPECT_FALSE (panel->sliders[AnimateOptions::amount].isEnabled());
    EXPECT_TRUE (panel->sliders[AnimateOptions::variance].isEnabled());
    EXPECT_EQ (panel->valueText (AnimateOptions::amount), "80%");
    click (panel->rollAmount);
    EXPECT_TRUE (panel->sliders[AnimateOptions::amount].isEnabled());
}

TEST_F (AnimatePanel, ResetRemovesTheValuesAndKeepsTheSelection)
{
    const char* const valueKeys[] { "animAmount", "animVariance", "animMelodic", "animSpeed", "animAmountRandom", "animVarianceRandom" };
    // Keys ending in Random get true and the rest 0.1, so every value key differs from what reset
    // restores.
    for (const auto* key : valueKeys)
        setOption (key, juce::String (key).endsWith ("Random") ? juce::var (true) : juce::var (0.1));
    setOption ("animKnobMode", "none");
    setOption ("knobHeld", "osc1.coarse");

    auto panel = open();
    testing_support::StateWrites writes (state());
    click (panel->resetButton);

    EXPECT_EQ (rebuilds, 1);
    // Both lists are sorted because write order is not checked: reset writes exactly these six
    // keys and neither animKnobMode nor knobHeld.
    juce::StringArray expected (valueKeys, (int) std::size (valueKeys));
    expected.sort (false);
    writes.keys.sort (false);
    EXPECT_EQ (writes.keys, expected);
    EXPECT_EQ (stored ("animKnobMode"), juce::var ("none"));
    EXPECT_EQ (stored ("knobHeld"), juce::var ("osc1.coarse"));
    EXPECT_EQ (panel->valueText (AnimateOptions::speed), "1.00x");
    EXPECT_EQ (panel->valueText (AnimateOptions::amount), "35%");
    EXPECT_EQ (panel->valueText (AnimateOptions::variance), "50%");
    // After reset the panel shows the defaults again: musical on, amount not rolled, both sliders
    // enabled.
    EXPECT_TRUE (panel->musical.getToggleState());
    EXPECT_FALSE (panel->rollAmount.getToggleState());
    EXPECT_TRUE (panel->sliders[AnimateOptions::amount].isEnabled());
    EXPECT_TRUE (panel->sliders[AnimateOptions::variance].isEnabled());
}

TEST_F (AnimatePanel, NoKnobsWhileAnimatingStopsEveryLaneWhereItStands)
{
    place ("osc1,envA");
    p.setAnimating (true);
    auto& animator = *p.animator;
    // The timer is stopped so that ticks come only from these loops; 30 ticks give the animator
    // lanes to stop.
    animator.stopTimer(); // ticked by hand
    for (int i = 0; i < 30; ++i)
        animator.timerCallback();
    const auto hasLane = [&animator] (const juce::String& id)
    {
        for (const auto& lane : animator.lanes)
            if (lane.param != nullptr && lane.param->paramID == id)
                return true;
        return false;
    };
    ASSERT_TRUE (hasLane ("osc1.transpose")) << "the musical motion steps the transpose";

    // Wired to the processor, so choosing No knobs reaches syncAnimationSelection and the real
    // animator.
    auto panel = openOnProcessor();
    // Knob values before the click, compared after later ticks to show nothing moved.
    const auto before = values();
    click (panel->selection.noKnobs);

    // Every knob the animator could move: the continuous ones and the
    // integer transposes.
    juce::StringArray movable;
    // The expected held set is every float parameter plus the integer parameters whose ID ends in
    // .transpose; other integers, choices and bools are left out.
    for (auto* q : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (q);
        if (dynamic_cast<juce::AudioParameterFloat*> (q) != nullptr
            || (dynamic_cast<juce::AudioParameterInt*> (q) != nullptr && ranged->paramID.endsWith (".transpose")))
            movable.add (ranged->paramID);
    }
    // knobHeld is a comma-separated list of IDs; both sides are sorted so only membership is
    // compared.
    auto held = juce::StringArray::fromTokens (stored ("knobHeld").toString(), ",", "");
    movable.sort (false);
    held.sort (false);
    EXPECT_EQ (held, movable);
    EXPECT_TRUE (held.contains ("osc1.transpose"));
    EXPECT_EQ (stored ("animKnobMode"), juce::var ("none"));

    // No lanes remain straight after the click, and 20 further ticks leave every value unchanged.
    EXPECT_TRUE (animator.lanes.empty());
    for (int i = 0; i < 20; ++i)
        animator.timerCallback();
    EXPECT_EQ (values(), before) << "every knob stays where it stood";
}

TEST_F (AnimatePanel, AllKnobsEmptiesTheHeldSetAndCustomKeepsIt)
{
    setOption ("knobHeld", "osc1.coarse,envA1.attack");
    // The in-memory opt-out set is loaded to match the stored string before the panel opens.
    zorlin::knobOptOut::fromStorage ("osc1.coarse,envA1.attack");
    auto panel = open();

    // All knobs clears both the stored knobHeld and the in-memory set.
    click (panel->selection.allKnobs);
    EXPECT_EQ (stored ("knobHeld"), juce::var (""));
    EXPECT_EQ (stored ("animKnobMode"), juce::var ("all"));
    EXPECT_TRUE (zorlin::knobOptOut::excluded().empty());

    // The in-memory set now differs from what is stored; choosing Custom neither writes it to
    // knobHeld nor clears it.
    zorlin::knobOptOut::fromStorage ("osc2.fine");
    click (panel->selection.custom);
    EXPECT_EQ (stored ("knobHeld"), juce::var (""));
    EXPECT_EQ (stored ("animKnobMode"), juce::var ("custom"));
    EXPECT_EQ (zorlin::knobOptOut::toStorage(), "osc2.fine") << "custom leaves the set to the knobs' right-clicks";
}
