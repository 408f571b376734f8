// Where a window is placed on a display's user area: centred for a first
// start, moved as little as it takes otherwise, its frame included.

#include "editor/ScreenFit.h"

#include <gtest/gtest.h>

using zorlin::screenFit::Placement;
using zorlin::screenFit::placedTopLeft;

TEST (ScreenFit, TheWindowAndItsFrameLieOnTheUserArea)
{
    const juce::BorderSize<int> none;
    const juce::BorderSize<int> titled { 28, 2, 2, 2 };
    const juce::Rectangle<int> large { 0, 0, 2560, 1600 };
    const juce::Rectangle<int> small { 0, 0, 1366, 768 };
    // A top panel of 27 px, a second display to the right of the first.
    const juce::Rectangle<int> panelled { 0, 27, 1920, 1053 };
    const juce::Rectangle<int> second { 2560, 0, 1920, 1080 };

    const struct
    {
        const char* what;
        juce::Rectangle<int> window;
        juce::BorderSize<int> frame;
        juce::Rectangle<int> area;
        Placement how;
        juce::Point<int> expected;
    } cases[] {
        // The size a first start had once its border grew it by 3 px a side.
        { "as high as the screen, centred", { 405, 3, 1750, 1600 }, none, large, Placement::centred, { 405, 0 } },
        { "as wide as the screen, centred", { 3, 169, 1366, 429 }, none, small, Placement::centred, { 0, 170 } },
        { "centred with a frame", { 0, 0, 1000, 700 }, titled, small, Placement::centred, { 183, 47 } },
        { "centred below a top panel", { 0, 0, 1920, 1053 }, none, panelled, Placement::centred, { 0, 27 } },
        { "centred with the frame below the top panel", { 0, 0, 1916, 1023 }, titled, panelled, Placement::centred, { 2, 55 } },
        { "a restored place on the screen stays", { 100, 200, 800, 500 }, none, small, Placement::nearest, { 100, 200 } },
        { "hanging off the bottom right moves up and left", { 700, 400, 800, 500 }, none, small, Placement::nearest, { 566, 268 } },
        { "its frame hanging off moves it too", { 566, 268, 800, 500 }, titled, small, Placement::nearest, { 564, 266 } },
        { "above and left of the area moves down and right", { -50, -20, 800, 500 }, titled, panelled, Placement::nearest, { 2, 55 } },
        { "larger than the area keeps its title bar on it", { 300, 300, 3000, 2000 }, titled, large, Placement::nearest, { 2, 28 } },
        { "larger than the area, centred, keeps it too", { 300, 300, 3000, 2000 }, none, large, Placement::centred, { 0, 0 } },
        { "on a second display, kept on that one", { 4000, 600, 800, 600 }, none, second, Placement::nearest, { 3680, 480 } },
    };

    for (const auto& c : cases)
    {
        const auto at = placedTopLeft (c.window, c.frame, c.area, c.how);
        EXPECT_EQ (at, c.expected) << c.what;
        const auto outer = c.frame.addedTo (c.window.withPosition (at));
        if (c.window.getWidth() + c.frame.getLeftAndRight() <= c.area.getWidth()
            && c.window.getHeight() + c.frame.getTopAndBottom() <= c.area.getHeight())
            EXPECT_TRUE (c.area.contains (outer)) << c.what << ": " << outer.toString();
    }
}
