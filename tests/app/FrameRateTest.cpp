// A display that reports no refresh rate runs its windows' frames at the
// rate the app assumes; a display that reports one keeps it, fast or slow.

#include "app/FrameRate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

TEST (FrameRate, OnlyDisplaysWithoutARateTakeTheAssumedOne)
{
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    const auto kept = displays.displays;

    struct Case
    {
        std::optional<double> reported;
        double expected;
    };
    const Case cases[] {
        { std::nullopt, zorlin::assumedRefreshHz },
        { 0.0, zorlin::assumedRefreshHz },
        { 59.94, 59.94 },
        { 144.0, 144.0 },
        { 30.0, 30.0 },
    };

    displays.displays.clear();
    for (const auto& c : cases)
    {
        juce::Displays::Display display;
        display.totalArea = display.userArea = { 0, 0, 1920, 1080 };
        display.verticalFrequencyHz = c.reported;
        displays.displays.add (display);
    }

    EXPECT_TRUE (zorlin::assumeRefreshRateWhereUnknown());
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (i);
        ASSERT_TRUE (displays.displays[(int) i].verticalFrequencyHz.has_value());
        EXPECT_DOUBLE_EQ (*displays.displays[(int) i].verticalFrequencyHz, cases[i].expected);
    }
    // Once every display has a rate there is nothing left to fill in.
    EXPECT_FALSE (zorlin::assumeRefreshRateWhereUnknown());

    displays.displays = kept;
}
