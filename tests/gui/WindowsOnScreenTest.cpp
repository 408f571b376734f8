// Windows brought wholly onto the screen by the frame their window manager
// reports. Under the virtual display no window manager runs: a window with
// JUCE's own title bar has no frame outside its bounds, which its peer says
// at once, and so is placed as soon as it shows.

#include "editor/ScreenFit.h"
#include "tests/gui/RackWindow.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using testing_support::pumpUntil;
using zorlin::screenFit::Placement;

juce::Rectangle<int> userArea()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
}

TEST (WindowsOnScreen, EachWindowIsPlacedOnTheScreenOnceItShows)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);
    const auto area = userArea();
    zorlin::screenFit::WindowsOnScreen keeper;
    ASSERT_EQ (zorlin::screenFit::WindowsOnScreen::running(), &keeper);

    const struct
    {
        const char* what;
        Placement how;
        juce::Point<int> placedAt;
    } cases[] {
        // Hanging off the bottom right: moved up and left as little as it takes.
        { "kept nearest", Placement::nearest, { area.getRight() - 600, area.getBottom() - 400 } },
        { "centred", Placement::centred, area.getCentre() - juce::Point<int> (300, 200) },
    };
    for (const auto& c : cases)
    {
        gui_testing::RackWindow window;
        window.setBounds (area.getRight() - 260, area.getBottom() - 150, 600, 400);
        EXPECT_FALSE (zorlin::screenFit::liesOnScreen (window)) << c.what;
        window.setVisible (true);
        keeper.watch (window, c.how);
        EXPECT_TRUE (pumpUntil ([&] { return zorlin::screenFit::liesOnScreen (window); }, "the window on the screen"))
            << c.what;
        EXPECT_EQ (window.getScreenPosition(), c.placedAt) << c.what;
        // Watched only while it settles; the timer stops with the last one.
        EXPECT_TRUE (pumpUntil ([&] { return ! keeper.isWatching (window); }, "the watch to end")) << c.what;
    }
}

TEST (WindowsOnScreen, AWindowTheAppDidNotPlaceIsCaughtAsItTakesTheFocus)
{
    const auto area = userArea();
    zorlin::screenFit::WindowsOnScreen keeper;
    gui_testing::RackWindow window;
    window.setBounds (area.getX() - 200, area.getBottom() - 100, 500, 300);
    window.setVisible (true);
    window.toFront (true);
    ASSERT_TRUE (pumpUntil ([&] { return window.hasKeyboardFocus (true); }, "the window to take the focus"));
    EXPECT_TRUE (pumpUntil ([&] { return zorlin::screenFit::liesOnScreen (window); }, "the window on the screen"));
    EXPECT_EQ (window.getScreenPosition(), juce::Point<int> (area.getX(), area.getBottom() - 300));

    // Once settled, where the user puts it is where it stays.
    ASSERT_TRUE (pumpUntil ([&] { return ! keeper.isWatching (window); }, "the watch to end"));
    window.setTopLeftPosition (area.getRight() - 100, area.getY() + 10);
    window.toFront (true);
    ASSERT_TRUE (testing_support::flushMessages());
    EXPECT_FALSE (keeper.isWatching (window));
    EXPECT_EQ (window.getScreenPosition(), juce::Point<int> (area.getRight() - 100, area.getY() + 10));
}
} // namespace
