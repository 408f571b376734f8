// The editor on a real (virtual) screen of 2560 x 1600 px: fitting the rack,
// full screen in a window on the desktop, and mouse presses through a peer.

#include "editor/Palette.h"
#include "tests/editor/EditorRig.h"
#include "tests/gui/RackWindow.h"
#include "tests/gui/StartupPalette.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using editor_testing::EditorRig;
using gui_testing::RackWindow;

using gui_testing::click;
using testing_support::flushMessages;
using testing_support::pumpUntil;

namespace
{
// Fires once, `ms` after it is started: started after another timer of no
// longer a delay, it fires after that one.
struct OneShot : juce::Timer
{
    void timerCallback() override
    {
        stopTimer();
        fired = true;
    }

    bool fired = false;
};
} // namespace

TEST (Window, PaletteAtStartUp)
{
    EXPECT_EQ (gui_testing::startup.panel, juce::Colour (0xffd6d5d0));
    EXPECT_EQ (gui_testing::startup.capRed, juce::Colour (0xffb43a32));
    EXPECT_EQ (gui_testing::startup.cabinet, juce::Colour (0xff2b2018));
    EXPECT_FLOAT_EQ (gui_testing::startup.gloss, 0.35f);
    EXPECT_EQ (gui_testing::startup.themeIndex, 0);
    EXPECT_EQ (gui_testing::startup.cableWay, 0);
    EXPECT_EQ (gui_testing::startup.themeGen, 0);
}

TEST (Window, FitUsesTheScreenLessTheFallbackFrame)
{
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);
    EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } });
    auto& e = *rig.editor;

    // No peer reports a frame: 2560 - 8 by 1600 - 34, for the default
    // 2036 x 1830 rack.
    EXPECT_NEAR (e.fitZoom(), 1566.0 / 1830.0, 1.0e-9);
    EXPECT_NEAR (e.fitZoom(), 0.85574, 1.0e-5);

    e.fitButton.triggerClick();
    // The click is a posted message.
    ASSERT_TRUE (flushMessages());
    EXPECT_EQ (e.zoomHolder.getBounds(), juce::Rectangle<int> (0, 0, 1742, 1566));
    EXPECT_EQ (e.getWidth(), 1742);
    EXPECT_EQ (e.getHeight(), 1566);

    // A rack larger than the screen: the window stops at the screen and scrolls.
    e.setZoom (3.0);
    EXPECT_EQ (e.zoomHolder.getWidth(), 6108);
    EXPECT_EQ (e.getWidth(), 2552);
    EXPECT_EQ (e.getHeight(), 1566);

    // A first opening fits the screen but never zooms in: a rack of four
    // slots would fit at 1.49. (The first opening rolls a patch; its case
    // stays at four slots.)
    EditorRig first ({ { "randSizeMin", 4 }, { "randSizeMax", 4 } }, { 4, "midi,out" });
    EXPECT_NEAR (first.editor->fitZoom(), 2552.0 / 1712.0, 1.0e-9);
    EXPECT_DOUBLE_EQ (first.editor->zoom, 1.0);
}

TEST (Window, ARackThatGrowsMovesTheWindowUpAndLeftToStayOnTheScreen)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto screen = display->userArea;

    struct Growth
    {
        const char* what;
        juce::Point<int> at;            // where the window stands first
        std::function<void (ZorlinEditor&, ZorlinProcessor&)> grow;
    };
    const Growth growths[] {
        { "zoom in", { 400, 900 }, [] (ZorlinEditor& e, ZorlinProcessor&) { e.setZoom (2.2); } },
        { "zoom in near the right edge", { 500, 100 }, [] (ZorlinEditor& e, ZorlinProcessor&) { e.setZoom (1.2); } },
        { "four rows", { 300, 700 }, [] (ZorlinEditor&, ZorlinProcessor& p) { editor_testing::seedCabinet (p, { 24, "osc1@0,out@23" }); } },
    };

    for (const auto& growth : growths)
    {
        EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } }, { 6, "osc1@0,out@5" });
        gui_testing::ShownEditor shown (*rig.editor);
        auto& window = shown.window;
        window.setTopLeftPosition (growth.at);
        EXPECT_TRUE (flushMessages());
        const auto before = window.getBounds();
        ASSERT_TRUE (screen.contains (before)) << growth.what << ": the window starts on the screen";

        growth.grow (*rig.editor, rig.processor);
        EXPECT_TRUE (flushMessages());
        const auto after = window.getBounds();
        EXPECT_TRUE (after.getWidth() > before.getWidth() || after.getHeight() > before.getHeight()) << growth.what;
        EXPECT_TRUE (screen.contains (after)) << growth.what << ": " << after.toString() << " is not inside " << screen.toString();
        // It moves only as far as it must: an edge that had room stays put.
        if (before.getY() + after.getHeight() <= screen.getBottom())
            EXPECT_EQ (after.getY(), before.getY()) << growth.what;
        if (before.getX() + after.getWidth() <= screen.getRight())
            EXPECT_EQ (after.getX(), before.getX()) << growth.what;
    }
}

TEST (Window, FullScreenFitsTheRackAndGivesTheWindowBack)
{
    EditorRig rig ({ { "opened", true }, { "zoom", 1.15 } });
    auto& e = *rig.editor;
    {
        RackWindow window;
        window.setContentNonOwned (&e, true);
        gui_testing::show (window);
        EXPECT_TRUE (e.fullButton.isEnabled());
        const auto windowed = window.getBounds();

        EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::F11Key)));
        EXPECT_TRUE (window.isFullScreen());
        EXPECT_EQ (e.fullButton.getButtonText(), "WINDOW");
        EXPECT_DOUBLE_EQ (e.savedZoom, 1.15);

        EXPECT_TRUE (pumpUntil ([&] { return std::abs (e.zoom - 1566.0 / 1830.0) < 1.0e-9; }, "the rack to be fitted after going full screen"));
        EXPECT_TRUE (flushMessages());
        EXPECT_NEAR (e.zoom, 1566.0 / 1830.0, 1.0e-9) << "fitted shortly after";
        EXPECT_TRUE (window.isFullScreen()) << "zooming keeps the window on the whole screen";
        EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 2560, 1600));
        EXPECT_EQ (e.zoomHolder.getBounds(), juce::Rectangle<int> (0, 0, 1742, 1566));
        EXPECT_EQ (e.rackControls.getWidth(), 2036) << "the whole rack fits the screen";

        e.fullButton.triggerClick();
        ASSERT_TRUE (flushMessages());
        EXPECT_FALSE (window.isFullScreen());
        EXPECT_EQ (e.fullButton.getButtonText(), "FULL");
        EXPECT_DOUBLE_EQ (e.zoom, 1.15);
        EXPECT_DOUBLE_EQ (e.savedZoom, 0.0);
        EXPECT_EQ (window.getBounds(), windowed);

        window.clearContentComponent();
    }
    EXPECT_FALSE (e.fullButton.isEnabled());
}

TEST (Window, AnEditorClosedRightAfterEnteringFullScreenLeavesNothingBehind)
{
    RackWindow window;
    gui_testing::show (window);
    OneShot fitTime;
    {
        EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } });
        window.setContentNonOwned (rig.editor.get(), true);
        ASSERT_TRUE (flushMessages());
        rig.editor->setFullScreen (true);
        // Started after the editor's 60 ms fit, with a longer delay.
        fitTime.startTimer (120);
        EXPECT_TRUE (window.isFullScreen());
        window.clearContentComponent();
        rig.close();
    }
    // The fit would have run by now; it went with the editor.
    EXPECT_TRUE (pumpUntil ([&] { return fitTime.fired; }, "the time the fit would have come"));
    EXPECT_TRUE (flushMessages());
    EXPECT_TRUE (window.isFullScreen());
}

TEST (Window, DiceButtonRightAndCtrlPressesOpenTheOptions)
{
    zorlin::ZorlinLookAndFeel lookAndFeel;
    juce::Component desk;
    desk.setSize (200, 100);
    ZorlinEditor::DiceButton dice ("RANDOM");
    dice.setBounds (20, 20, 120, 30);
    desk.addAndMakeVisible (dice);
    desk.addToDesktop (0);
    gui_testing::show (desk);

    int options = 0, clicks = 0;
    dice.onClick = [&] { ++clicks; };
    dice.onOptions = [&] { ++options; };

    click (dice, juce::ModifierKeys::rightButtonModifier);
    click (dice, juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (options, 2);
    EXPECT_EQ (clicks, 0);

    click (dice, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (clicks, 1);

    // Without options every press is an ordinary one.
    dice.onOptions = nullptr;
    click (dice, juce::ModifierKeys::rightButtonModifier);
    click (dice, juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (clicks, 3);
    EXPECT_EQ (options, 2);

    desk.removeFromDesktop();
}
