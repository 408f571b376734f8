// Windows brought wholly onto the screen by the frame their window manager
// reports. Under the virtual display no window manager runs: a window with
// JUCE's own title bar has no frame outside its bounds, which its peer says
// at once, and so is placed as soon as it shows.

#include "ai/AiPatchWindow.h"
#include "editor/ScreenFit.h"
#include "tests/editor/EditorRig.h"
#include "tests/gui/RackWindow.h"
#include "tests/library/LibraryTesting.h"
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
// The desktop as two screens side by side for as long as this lives: the
// virtual display is one screen, but its root window is larger than both,
// so windows stand where the two would be. JUCE reads its list of displays
// again only when the system's scale settings change, which never happens
// under the virtual display.
struct ScopedTwoScreens
{
    ScopedTwoScreens()
    {
        const auto root = displays().getPrimaryDisplay()->totalArea;
        auto left = displays().displays.getReference (0);
        auto right = left;
        left.isMain = true;
        left.totalArea = left.userArea = root.withWidth (root.getWidth() * 2 / 5);
        // A panel along the top of the other one.
        right.isMain = false;
        right.totalArea = root.withLeft (left.totalArea.getRight()).withTrimmedBottom (200);
        right.userArea = right.totalArea.withTrimmedTop (27);
        // At a scale of 1, where the pixels begin is where the area does.
        left.topLeftPhysical = left.totalArea.getTopLeft();
        right.topLeftPhysical = right.totalArea.getTopLeft();
        displays().displays = { left, right };
    }

    ~ScopedTwoScreens() { displays().displays = saved; }

    ScopedTwoScreens (const ScopedTwoScreens&) = delete;
    ScopedTwoScreens& operator= (const ScopedTwoScreens&) = delete;

    static juce::Displays& displays() { return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()); }

    const juce::Array<juce::Displays::Display> saved = displays().displays;
};

juce::Component* assistantWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c->getName() == zorlin::AiPatchWindow::windowTitle && c->isVisible())
            return c;
    return nullptr;
}

TEST (WindowsOnScreen, TheAssistantOpensCentredOnTheScreenThatShowsTheMainWindow)
{
    const library_testing::ScopedHome home;
    const ScopedTwoScreens screens;
    zorlin::screenFit::WindowsOnScreen keeper;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
    {
        const auto area = display.userArea;
        SCOPED_TRACE ("the main window on the screen at " + area.toString().toStdString()
                      + (display.isMain ? " (the primary one)" : ""));
        editor_testing::EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } });
        gui_testing::ShownEditor shown (*rig.editor);
        shown.window.setBounds (area.getX() + 20, area.getY() + 20, juce::jmin (900, area.getWidth() - 40),
                                juce::jmin (600, area.getHeight() - 40));
        ASSERT_TRUE (testing_support::flushMessages());

        rig.editor->showAiPatchPanel();
        juce::Component* assistant = nullptr;
        ASSERT_TRUE (pumpUntil ([&] { return (assistant = assistantWindow()) != nullptr; }, "the assistant's window"));
        ASSERT_TRUE (pumpUntil ([&] { return ! keeper.isWatching (*assistant); }, "the assistant to settle"));
        const auto bounds = assistant->getScreenBounds();
        EXPECT_TRUE (area.contains (bounds)) << bounds.toString();
        EXPECT_LE (bounds.getCentre().getDistanceFrom (area.getCentre()), 1) << bounds.toString();
        rig.close();
        ASSERT_TRUE (testing_support::flushMessages());
    }
}
} // namespace
