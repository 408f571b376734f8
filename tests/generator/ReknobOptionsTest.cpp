// The REKNOB options on a processor's state: layout, the 5 % floor that
// leaves a smaller stored amount alone, the toggles and RESET.

#include "generator/ReknobOptions.h"

#include "tests/generator/OptionPanelRig.h"

namespace
{
using zorlin::ReknobOptions;
using Rect = juce::Rectangle<int>;
using ReknobPanel = testing_support::OptionPanelRig;
} // namespace

TEST_F (ReknobPanel, LayoutAndDefaults)
{
    // The panel reads its state from the fixture's fresh processor, so every value checked here is
    // a default.
    ReknobOptions panel (p.apvts);
    EXPECT_EQ (panel.getWidth(), 392);
    EXPECT_EQ (panel.getHeight(), 228);
    // The pixel at (4, 4) falls inside the background fill.
    EXPECT_EQ (render (panel).getPixelAt (4, 4).getARGB(), 0xff1a1a1fu);

    EXPECT_EQ (panel.amount.getBounds(), Rect (16, 56, 360, 20));
    EXPECT_EQ (panel.musical.getBounds(), Rect (16, 88, 360, 21));
    EXPECT_EQ (panel.animatorLocks.getBounds(), Rect (16, 116, 360, 21));
    EXPECT_EQ (panel.resetButton.getBounds(), Rect (242, 194, 134, 24));
    // The minimum of 0.05 is the 5 % floor; the slider cannot show or set anything below it.
    EXPECT_DOUBLE_EQ (panel.amount.getMinimum(), 0.05);
    EXPECT_DOUBLE_EQ (panel.amount.getMaximum(), 1.0);
    EXPECT_DOUBLE_EQ (panel.amount.getInterval(), 0.01);

    EXPECT_EQ (panel.amountText(), "45%");
    EXPECT_EQ (panel.musical.getButtonText(), "Keep oscillators and sequencers musical");
    EXPECT_TRUE (panel.musical.getToggleState());
    EXPECT_FALSE (panel.animatorLocks.getToggleState());
    EXPECT_EQ (panel.animatorLocks.getTooltip(), "Follow All knobs, No knobs or Custom from ANIMATE, even while animation "
                                                 "is stopped. Off ignores animator locks.");
}

TEST_F (ReknobPanel, ASmallerStoredAmountShowsFivePercentUntilTheSliderMoves)
{
    // The stored 0.01 lies below the slider's floor, so the slider can only display it as the
    // minimum.
    setOption ("rkAmount", 0.01);
    // Writes are recorded from here on, so only the panel's constructor can add keys.
    testing_support::StateWrites writes (state());
    ReknobOptions panel (p.apvts);
    EXPECT_EQ (panel.amountText(), "5%");
    // Showing the floor does not write the clamped value back; 0.01 stays stored until the user
    // moves the slider.
    EXPECT_TRUE (writes.keys.isEmpty());
    EXPECT_EQ (stored ("rkAmount"), juce::var (0.01));

    // The slider clamps a value below its range, so only the following move to 0.62 is checked as
    // a stored write.
    panel.amount.setValue (0.0, juce::sendNotificationSync);
    panel.amount.setValue (0.62, juce::sendNotificationSync);
    EXPECT_NEAR ((double) stored ("rkAmount"), 0.62, 1.0e-9);
    EXPECT_EQ (panel.amountText(), "62%");
}

TEST_F (ReknobPanel, TogglesStoreAndResetRemovesTheThreeKeys)
{
    // rpDensity belongs to the REPATCH options and is set here to show that REKNOB's reset leaves
    // it alone.
    setOption ("rpDensity", 0.2);
    ReknobOptions panel (p.apvts);
    click (panel.musical);
    EXPECT_FALSE (stored ("rkMelodic"));
    click (panel.animatorLocks);
    EXPECT_TRUE (stored ("rkUseAnimLocks"));
    panel.amount.setValue (0.9, juce::sendNotificationSync);

    // Recording starts after the toggles and the slider have already stored values, so only
    // reset's removals are counted.
    testing_support::StateWrites writes (state());
    click (panel.resetButton);
    // Sorting makes the comparison independent of the order in which reset removes the keys.
    writes.keys.sort (false);
    EXPECT_EQ (writes.keys, juce::StringArray ({ "rkAmount", "rkMelodic", "rkUseAnimLocks" }));
    EXPECT_FALSE (has ("rkAmount"));
    EXPECT_FALSE (has ("rkMelodic"));
    EXPECT_FALSE (has ("rkUseAnimLocks"));
    EXPECT_EQ (stored ("rpDensity"), juce::var (0.2)) << "another panel's key stays";

    // Once the keys are gone, the controls fall back to the defaults checked in LayoutAndDefaults:
    // 45 %, musical on, locks off.
    EXPECT_EQ (panel.amountText(), "45%");
    EXPECT_TRUE (panel.musical.getToggleState());
    EXPECT_FALSE (panel.animatorLocks.getToggleState());
}
