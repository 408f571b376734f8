// The editor's frame without a window: component tree, view keys, first run,
// the THEME menu, history keys, the knob opt-out and bad stored values.

#include "editor/Palette.h"
#include "generator/KnobLocks.h"
#include "panels/PanelBase.h"
#include "tests/editor/EditorRig.h"
#include "tests/editor/RepaintLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>

using editor_testing::EditorRig;

namespace
{
// Depth first, the root before its children and children in order; gives the first component with
// that name, or nullptr if there is none.
juce::Component* findNamed (juce::Component& root, const juce::String& name)
{
    if (root.getName() == name)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findNamed (*child, name))
            return found;
    return nullptr;
}

// The palette is process-wide: every test starts and ends on finish 0.
struct EditorFrameTest : ::testing::Test
{
    // Setting up and tearing down the same way keeps a finish or scheme chosen in one test out of
    // the next.
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        zorlin::applyCableWay (0);
        zorlin::applyTheme (0);
    }
};

// Built through CharPointer_UTF8 so juce reads the bytes as UTF-8; these are the texts of three
// header buttons.
const juce::String star { juce::CharPointer_UTF8 ("\xe2\x98\x86") };
const juce::String leftArrow { juce::CharPointer_UTF8 ("\xe2\x86\x90") };
const juce::String rightArrow { juce::CharPointer_UTF8 ("\xe2\x86\x92") };
} // namespace

TEST_F (EditorFrameTest, ComponentTreeNamesAndHeaderButtons)
{
    EditorRig rig;
    auto& e = *rig.editor;

    auto* scroll = dynamic_cast<juce::Viewport*> (findNamed (e, "Rack scroll"));
    ASSERT_NE (scroll, nullptr);
    EXPECT_EQ (scroll->getParentComponent(), &e);
    // The rack's scroll bars are 12 pixels thick; the drawers below use 9.
    EXPECT_EQ (scroll->getScrollBarThickness(), 12);
    EXPECT_EQ (scroll->getViewedComponent(), &e.zoomHolder);
    EXPECT_EQ (e.content.getParentComponent(), &e.zoomHolder);

    // findNamed's result is used without a null check, so both of these components must exist.
    for (const char* name : { "Fixed rack controls", "Fixed toolbar and drawer" })
        EXPECT_EQ (findNamed (e, name)->getParentComponent(), &e.content) << name;
    EXPECT_EQ (findNamed (e, "Fixed toolbar")->getParentComponent(), &e.toolbarLayer);
    EXPECT_EQ (e.computerDrawer.getParentComponent(), &e.rackControls);

    for (const char* name : { "Module drawer", "Computer drawer" })
    {
        auto* drawer = dynamic_cast<juce::Viewport*> (findNamed (e, name));
        ASSERT_NE (drawer, nullptr) << name;
        EXPECT_TRUE (drawer->isVerticalScrollBarShown());
        EXPECT_FALSE (drawer->isHorizontalScrollBarShown());
        EXPECT_EQ (drawer->getScrollBarThickness(), 9);
    }

    // Bottom to top: the cables pass over the computer drawer, under the toolbar.
    const auto& layers = e.content.getChildren();
    // Children are drawn in order, so these adjacent indexes place the overlay just above the rack
    // controls and just below the toolbar layer.
    EXPECT_EQ (layers.indexOf (&e.rackControls) + 1, layers.indexOf (&e.overlay));
    EXPECT_EQ (layers.indexOf (&e.overlay) + 1, layers.indexOf (&e.toolbarLayer));
    // The content's popup menus use the editor's own LookAndFeel colours.
    EXPECT_EQ (e.content.getLookAndFeel().findColour (juce::PopupMenu::highlightedBackgroundColourId),
               e.lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId));

    const struct
    {
        juce::String text;
        int x, width;
    } buttons[] {
        { "SYSTEM", 360, 70 }, { "", 440, 162 },   { "<", 638, 24 },       { ">", 664, 24 },
        { "LIBRARY", 694, 74 }, { "QUICK SAVE", 774, 72 }, { star, 608, 24 }, { "AI BETA", 264, 82 },
        { leftArrow, 1028, 24 }, { rightArrow, 1056, 24 }, { "FLOW", 852, 50 }, { "HINTS", 906, 54 },
        { "THEME", 964, 58 },  { "RANDOM / ANY", 1086, 176 }, { "REPATCH", 1266, 72 }, { "REKNOB", 1342, 68 },
        { "ANIMATE", 1414, 74 }, { "-", 1566, 22 }, { "+", 1590, 22 }, { "FIT", 1614, 34 }, { "FULL", 1652, 46 },
    };
    // The list is in child order, not left to right: the star at x 608 comes after QUICK SAVE at
    // 774. Every button is 22 pixels high at y 8.
    const auto& children = e.header.getChildren();
    ASSERT_EQ (children.size(), 21);
    for (int i = 0; i < 21; ++i)
    {
        auto* button = dynamic_cast<juce::TextButton*> (children[i]);
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getButtonText(), buttons[i].text) << i;
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (buttons[i].x, 8, buttons[i].width, 22)) << i;
    }
    // Component names differ from the button texts, so lookups by name don't change when the texts
    // do.
    EXPECT_EQ (e.randomButton.getName(), "RANDOM");
    EXPECT_EQ (e.aiButton.getName(), "AI Patch Assistant Beta");

    // The default rack: 24 slots in four rows, the module drawer open.
    EXPECT_EQ (e.contentWidth, 2036);
    EXPECT_EQ (e.contentHeight, 1830);
    EXPECT_FALSE (e.fullButton.isEnabled()) << "no resizable window around the editor";
}

TEST_F (EditorFrameTest, ViewKeysSeedTheView)
{
    const struct
    {
        const char* why;
        std::initializer_list<std::pair<const char*, juce::var>> keys;
        int finish, scheme;
        bool shelf, sys, hints, anim;
        double zoom;
    } cases[] {
        { "no view keys", { { "opened", true } }, 4, 5, true, false, true, false, 1.0 },
        { "only a scheme", { { "opened", true }, { "cableway", 2 } }, 4, 2, true, false, true, false, 1.0 },
        { "finish beyond the table", { { "opened", true }, { "theme", 40 } }, 16, 5, true, false, true, false, 1.0 },
        { "animation on", { { "opened", true }, { "animOn", true } }, 4, 5, true, false, true, true, 1.0 },
        { "drawers and hints", { { "opened", true }, { "shelfOpen", false }, { "sysOpen", "1" }, { "patchHints", "false" } }, 4, 5, false, true, false, false, 1.0 },
        { "zoom too large", { { "opened", true }, { "zoom", 10.0 } }, 4, 5, true, false, true, false, 3.0 },
        { "zoom too small", { { "opened", true }, { "zoom", 0.1 } }, 4, 5, true, false, true, false, 0.25 },
        { "zoom as saved text", { { "opened", true }, { "zoom", "1.3" } }, 4, 5, true, false, true, false, 1.3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        EditorRig rig (c.keys);
        auto& e = *rig.editor;
        EXPECT_EQ (zorlin::gThemeIndex, c.finish);
        EXPECT_EQ (zorlin::gCableWay, c.scheme);
        EXPECT_EQ (e.shelfOpen, c.shelf);
        EXPECT_EQ (e.sysOpen, c.sys);
        EXPECT_EQ (e.moduleDrawer.isVisible(), c.shelf);
        EXPECT_EQ (e.computerDrawer.isVisible(), c.sys);
        EXPECT_EQ (e.hintsButton.getToggleState(), c.hints);
        EXPECT_EQ (e.showJackHints(), c.hints);
        EXPECT_EQ (e.animateButton.getToggleState(), c.anim);
        EXPECT_EQ (e.animateButton.getButtonText(), c.anim ? "ANIM ON" : "ANIMATE");
        EXPECT_DOUBLE_EQ (e.zoom, c.zoom);
        // Reading the view keys adds no undo step.
        EXPECT_EQ (rig.historySize(), 0u);
    }
}

TEST_F (EditorFrameTest, FirstOpeningMarksTheStateWithoutAnUndoStep)
{
    // No keys, so this is a first opening: opened gets set and the zoom is worked out and stored.
    EditorRig first ({});
    EXPECT_TRUE ((bool) first.state().getProperty ("opened"));
    EXPECT_EQ (first.historySize(), 0u);
    // Without a display the fit is 1, and the first zoom never exceeds 1.
    EXPECT_DOUBLE_EQ ((double) first.state().getProperty ("zoom"), juce::jmin (first.editor->fitZoom(), 1.0));

    // A state that was opened before keeps its zoom and rolls nothing.
    EditorRig again ({ { "opened", true }, { "zoom", 1.3 } });
    EXPECT_DOUBLE_EQ (again.editor->zoom, 1.3);
    EXPECT_DOUBLE_EQ ((double) again.state().getProperty ("zoom"), 1.3);
    EXPECT_EQ (again.historySize(), 0u);
}

// Each value is written to every key at once, so each row shows how one value is read as a finish,
// a scheme, a zoom and a drawer flag.
TEST_F (EditorFrameTest, BadStoredValuesAreClampedOrTakenAsAbsent)
{
    const auto inf = std::numeric_limits<double>::infinity();
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        juce::var value;
        int finish;       // as "theme"
        int scheme;       // as "cableway"
        double zoom;      // as "zoom"
        bool shelf;       // as "shelfOpen"
    } cases[] {
        { "Brass", 4, 5, 1.0, true },
        { "", 4, 5, 1.0, true },
        { 1.0e300, 16, 6, 3.0, true },
        { -1.0e300, 0, 0, 0.25, true },
        { nan, 4, 5, 1.0, true },
        { inf, 16, 6, 1.0, true },
        { "inf", 16, 6, 1.0, true },
        { "-inf", 0, 0, 1.0, true },
        { "nan", 4, 5, 1.0, true },
        { "7 ", 7, 6, 3.0, true },
        { 0, 0, 0, 0.25, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value.toString());
        EditorRig rig ({ { "opened", true }, { "theme", c.value }, { "cableway", c.value }, { "zoom", c.value },
                         { "shelfOpen", c.value }, { "animOn", c.value } });
        EXPECT_EQ (zorlin::gThemeIndex, c.finish);
        EXPECT_EQ (zorlin::gCableWay, c.scheme);
        EXPECT_DOUBLE_EQ (rig.editor->zoom, c.zoom);
        EXPECT_EQ (rig.editor->shelfOpen, c.shelf);
        EXPECT_EQ (rig.historySize(), 0u);
    }

    // Junk in the held-knob list loads without effect.
    for (const char* held : { ",,,", "nope.x,,osc1.coarse, ,zz" })
    {
        EditorRig rig ({ { "opened", true }, { "knobHeld", held } });
        // A well-formed key not in the list stays on, and no empty name is added by the blank
        // entries.
        EXPECT_TRUE (zorlin::knobOptOut::isOn ("osc2.coarse"));
        EXPECT_EQ (zorlin::knobOptOut::excluded().count (""), 0u);
        EXPECT_EQ (rig.historySize(), 0u);
    }
}

TEST_F (EditorFrameTest, ThemeMenuListsFinishesAndSchemesWithTheCurrentTicked)
{
    EditorRig rig ({ { "opened", true }, { "theme", 7 }, { "cableway", 3 } });

    // Built from the current palette, so the ticks follow the finish and scheme chosen above.
    const auto menu = ZorlinEditor::buildThemeMenu();
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_TRUE (items.getItem().isSectionHeader);
    EXPECT_EQ (items.getItem().text, "PANEL FINISH");

    // One item for each finish, in table order, with only the current one ticked.
    for (int i = 0; i < zorlin::numThemes; ++i)
    {
        ASSERT_TRUE (items.next());
        EXPECT_EQ (items.getItem().text, zorlin::themeDefs()[(size_t) i].name);
        EXPECT_EQ (items.getItem().isTicked, i == 7) << i;
    }
    ASSERT_TRUE (items.next());
    EXPECT_TRUE (items.getItem().isSeparator);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Cable colours");
    ASSERT_NE (items.getItem().subMenu, nullptr);

    juce::StringArray names;
    juce::PopupMenu::MenuItemIterator ways (*items.getItem().subMenu);
    while (ways.next())
    {
        names.add (ways.getItem().text);
        // The seven scheme names follow in order, with only index 3 ticked.
        EXPECT_EQ (ways.getItem().isTicked, names.size() - 1 == 3);
    }
    EXPECT_EQ (names.joinIntoString ("|"),
               "Match the finish|Classic bananas|Studio blacks|Highlighter|Pastel|Signal Core|Copper + ice");
    EXPECT_FALSE (items.next());
}

TEST_F (EditorFrameTest, AFinishChoiceIsOneUndoStepAndTheKeysWalkTheHistory)
{
    EditorRig rig;
    auto& e = *rig.editor;
    const auto ctrl = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    // Nothing to undo yet: the key is used and nothing changes.
    const auto generation = zorlin::gThemeGen;
    // An undo key with nothing to undo is still taken, and the palette generation does not move.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('z', ctrl, 0)));
    EXPECT_EQ (zorlin::gThemeGen, generation);

    // Menu ids are the finish index plus one, because 0 is a dismissed menu.
    e.handleThemeMenuResult (7 + 1);
    EXPECT_EQ ((int) rig.state().getProperty ("theme"), 7);
    EXPECT_EQ (zorlin::colours::cabinet, juce::Colour (0xff2a1e10));
    EXPECT_EQ (e.themeButton.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff9a6a1e));
    EXPECT_EQ (rig.historySize(), 2u);

    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('z', ctrl, 0)));
    // Undo brings back the finish the state was opened with, together with its palette colours.
    EXPECT_EQ (zorlin::gThemeIndex, 4) << "the state before opened with Blueprint";
    EXPECT_EQ (zorlin::colours::cabinet, juce::Colour (0xff10202e));
    EXPECT_EQ (e.themeButton.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xffe8b83a));

    // Redo answers both shift and command with Z and shift and command with Y.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('Z', ctrl | shift, 0)));
    EXPECT_EQ (zorlin::gThemeIndex, 7);
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('z', ctrl, 0)));
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('y', ctrl | shift, 0)));
    EXPECT_EQ (zorlin::gThemeIndex, 7);

    // A scheme choice is a step of its own; undo brings the earlier scheme back.
    e.handleThemeMenuResult (ZorlinEditor::cableWayMenuBase + 1 + 3);
    EXPECT_EQ (zorlin::gCableWay, 3);
    EXPECT_EQ ((int) rig.state().getProperty ("cableway"), 3);
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('z', ctrl, 0)));
    EXPECT_EQ (zorlin::gCableWay, 5);

    // A dismissed menu and unknown ids change nothing.
    const auto steps = rig.historySize();
    // 0 is a dismissed menu and 99 matches no item; neither adds a step.
    e.handleThemeMenuResult (0);
    e.handleThemeMenuResult (99);
    EXPECT_EQ (rig.historySize(), steps);

    // Keys the editor does not handle, and escape with no drag, are passed on by returning false.
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('a', 0, 'a')));
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('z', 0, 'z')));
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST_F (EditorFrameTest, EscapeCancelsACableDragInProgress)
{
    EditorRig rig;
    auto& overlay = rig.editor->overlay;
    int cancels = 0;
    overlay.onCancelDrag = [&] { ++cancels; };
    overlay.dragging = true;
    // Every mid-drag flag is set, so the check below shows escape clears each one.
    overlay.carrying = overlay.pressArmed = overlay.pressOnPlug = overlay.moverMode = true;

    // Escape with shift is not taken, and the drag stays as it is.
    EXPECT_FALSE (rig.editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    // Plain escape is taken, calls onCancelDrag once and clears all four flags.
    EXPECT_TRUE (rig.editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (cancels, 1);
    EXPECT_FALSE (overlay.carrying || overlay.pressArmed || overlay.pressOnPlug || overlay.moverMode);
}

TEST_F (EditorFrameTest, AuroraTickOnlyMovesTheAuroraFinish)
{
    // Finish 7 is not Aurora, so the ticks must leave the swept colours alone.
    EditorRig rig ({ { "opened", true }, { "theme", 7 } });
    const auto knob = zorlin::colours::knobBlue;
    const auto accent = zorlin::colours::accent;
    for (int i = 0; i < 30; ++i)
        rig.editor->timerCallback();
    EXPECT_EQ (zorlin::colours::knobBlue, knob);
    EXPECT_EQ (zorlin::colours::accent, accent);

    // Menu id auroraTheme + 1 picks the Aurora finish.
    rig.editor->handleThemeMenuResult (zorlin::auroraTheme + 1);
    const auto start = zorlin::colours::knobBlue;
    for (int i = 0; i < 60; ++i)
        rig.editor->timerCallback();
    EXPECT_NE (zorlin::colours::knobBlue, start);
}

// The Aurora sweep shows on the panels, whose faces are kept as images, and
// the rack is drawn again only when a swept colour has moved visibly: where
// the hue turns round, ticks go by with nothing repainted.
TEST_F (EditorFrameTest, TheAuroraSweepShowsOnThePanelsOnlyWhenItMovesVisibly)
{
    EditorRig rig ({ { "opened", true }, { "theme", 7 } });
    auto& e = *rig.editor;
    e.handleThemeMenuResult (zorlin::auroraTheme + 1);
    zorlin::PanelBase* panel = nullptr;
    for (auto& entry : e.pool)
        if (auto* p = dynamic_cast<zorlin::PanelBase*> (entry.panel.get()); p != nullptr && p->getParentComponent() != nullptr && panel == nullptr)
            panel = p;
    ASSERT_NE (panel, nullptr);
    // keepFaceFor makes the panel keep its face as a cached image.
    panel->keepFaceFor (1.0);
    ASSERT_NE (panel->getCachedComponentImage(), nullptr) << "the face is kept as an image";

    // An empty slot's hexagons are drawn in the accent, and its face is kept
    // as an image too.
    zorlin::PanelBase* blank = nullptr;
    for (auto& b : e.blankPanels)
        if (b->isVisible() && blank == nullptr)
            blank = b.get();
    ASSERT_NE (blank, nullptr) << "the rig's rack has an empty slot";
    blank->keepFaceFor (1.0);
    ASSERT_NE (blank->getCachedComponentImage(), nullptr);

    // What the window shows of a panel: its kept face.
    const auto face = [] (zorlin::PanelBase& p)
    {
        juce::Image image (juce::Image::ARGB, p.getWidth(), p.getHeight(), true);
        juce::Graphics g (image);
        p.getCachedComponentImage()->paint (g);
        return image;
    };
    // Counts pixels that differ between two same-sized images.
    const auto changedPixels = [] (const juce::Image& before, const juce::Image& after)
    {
        int changed = 0;
        for (int y = 0; y < before.getHeight(); ++y)
            for (int x = 0; x < before.getWidth(); ++x)
                changed += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
        return changed;
    };
    // Phase 0 is where the hue moves fastest, so 30 ticks change the faces plainly.
    zorlin::gAuroraPhase = 0.0f;   // where the hue moves fastest
    e.timerCallback();
    const auto before = face (*panel);
    const auto blankBefore = face (*blank);
    // The case, the toolbar and the drawers keep their colours: the sweep
    // never asks for the whole rack.
    auto& rackLog = editor_testing::RepaintLog::on (e.content);
    for (int i = 0; i < 30; ++i)
        e.timerCallback();
    EXPECT_GT (changedPixels (before, face (*panel)), 100) << "pixels of the face that took the swept colours";
    EXPECT_GT (changedPixels (blankBefore, face (*blank)), 100) << "pixels of the empty slot's hexagons";
    ASSERT_FALSE (rackLog.areas.empty()) << "the panels' repaints reach the rack";
    // No repaint covers the whole content, so the case, toolbar and drawers are not drawn again.
    for (const auto& area : rackLog.areas)
        EXPECT_NE (area, e.content.getLocalBounds());
    // Removes the repaint log from the content.
    e.content.setCachedComponentImage (nullptr);

    // Counting the panel's repaints: at the turn of the hue almost none, where
    // it moves fastest several but fewer than the ticks.
    auto& log = editor_testing::RepaintLog::on (*panel);
    // Jumps the phase, ticks until auroraCursor goes negative (at most 100 ticks) so the jump's
    // own redraws finish, then counts the whole-panel repaints over the given ticks.
    const auto repaintsOver = [&] (float phase, int ticks)
    {
        zorlin::gAuroraPhase = phase;
        // The jump to the phase is a visible step: its faces are made again
        // over the next few ticks, before the counting starts.
        e.timerCallback();
        for (int i = 0; i < 100 && e.auroraCursor >= 0; ++i)
            e.timerCallback();
        log.areas.clear();
        for (int i = 0; i < ticks; ++i)
            e.timerCallback();
        int whole = 0;
        for (const auto& a : log.areas)
            whole += a == panel->getLocalBounds() ? 1 : 0;
        return whole;
    };
    const auto turning = repaintsOver (0.25f, 30);
    const auto fast = repaintsOver (0.0f, 30);
    EXPECT_LE (turning, 3) << "a second at the turn of the hue";
    // At least three, and at least three times the count at the turn of the hue, yet at most 15 of
    // 30 ticks.
    EXPECT_GE (fast, juce::jmax (3, 3 * turning)) << "a second where the hue moves fastest";
    EXPECT_LE (fast, 15) << "repaints in the 30 ticks of that second";
    panel->setCachedComponentImage (nullptr);
    blank->setCachedComponentImage (nullptr);
}

// Between the sweep's visible steps the palette keeps the colours the rack
// shows, so that whatever is drawn meanwhile matches the rest of the rack;
// a finish just chosen shows the sweep on the next tick.
TEST_F (EditorFrameTest, BetweenVisibleStepsThePaletteKeepsTheColoursShown)
{
    EditorRig rig ({ { "opened", true }, { "theme", 7 } });
    auto& e = *rig.editor;
    namespace c = zorlin::colours;
    // Five palette colours the sweep moves, read afresh on each call.
    const auto swept = [] { return std::array<juce::Colour, 5> { c::knobBlue, c::accent, c::capBlue, c::boxLine, c::jackOrange }; };
    // The largest single channel change, in steps of 0 to 255, between the two sets of colours.
    const auto moved = [] (const std::array<juce::Colour, 5>& a, const std::array<juce::Colour, 5>& b)
    {
        int most = 0;
        for (size_t i = 0; i < a.size(); ++i)
            most = juce::jmax (most, std::abs ((int) a[i].getRed() - (int) b[i].getRed()),
                               std::abs ((int) a[i].getGreen() - (int) b[i].getGreen()),
                               std::abs ((int) a[i].getBlue() - (int) b[i].getBlue()));
        return most;
    };

    zorlin::gAuroraPhase = 0.0f;   // where the hue moves fastest
    e.handleThemeMenuResult (zorlin::auroraTheme + 1);
    const auto table = swept();
    e.timerCallback();
    auto shown = swept();
    // The first tick after choosing Aurora moves the colours by at least 6, so the finish's own
    // table is not what stays on screen.
    EXPECT_GE (moved (shown, table), 6) << "the first tick shows the sweep, not the finish's table";

    int held = 0, steps = 0;
    // Each tick either keeps every colour or moves one by at least 6; a tick that moved a red
    // channel from 100 to 104 would fail.
    for (int i = 0; i < 30; ++i)
    {
        e.timerCallback();
        const auto now = swept();
        if (now == shown)
        {
            ++held;
            continue;
        }
        EXPECT_GE (moved (now, shown), 6) << "tick " << i << ": the palette moved by less than a visible step";
        shown = now;
        ++steps;
    }
    EXPECT_GT (held, 0);
    EXPECT_GE (steps, 3) << "a second where the hue moves fastest";

    // Another finish and back, where the hue turns and the sweep has shown
    // its colours: the finish's table is on screen, and the next ticks draw
    // the panels again in the sweep's colours.
    zorlin::gAuroraPhase = 0.25f;
    for (int i = 0; i < 20; ++i)
        e.timerCallback();
    juce::Component* panel = nullptr;
    for (auto& entry : e.pool)
        if (entry.panel != nullptr && entry.panel->isVisible() && panel == nullptr)
            panel = entry.panel.get();
    ASSERT_NE (panel, nullptr);
    auto& log = editor_testing::RepaintLog::on (*panel);
    // Switching to finish 7 and back puts the finish's table on screen; the following ticks must
    // repaint the panel whole.
    e.handleThemeMenuResult (7 + 1);
    e.handleThemeMenuResult (zorlin::auroraTheme + 1);
    log.areas.clear();
    for (int i = 0; i < 10; ++i)
        e.timerCallback();
    EXPECT_NE (std::find (log.areas.begin(), log.areas.end(), panel->getLocalBounds()), log.areas.end());
    panel->setCachedComponentImage (nullptr);
}

TEST_F (EditorFrameTest, HoldingAKnobOutOfTheAnimationIsOneUndoStep)
{
    {
        EditorRig rig;
        // Holding a knob out writes knobHeld and sets animKnobMode to custom.
        zorlin::knobOptOut::set ("osc1.coarse", false);
        EXPECT_EQ (rig.state().getProperty ("knobHeld").toString(), "osc1.coarse");
        EXPECT_EQ (rig.state().getProperty ("animKnobMode").toString(), "custom");
        // The hold is counted here as two steps in the history; releasing it adds one more.
        EXPECT_EQ (rig.historySize(), 2u);

        zorlin::knobOptOut::set ("osc1.coarse", true);
        EXPECT_EQ (rig.state().getProperty ("knobHeld").toString(), "");
        EXPECT_EQ (rig.historySize(), 3u);
    }
    // Once the rig is destroyed, onChanged is empty, so later calls do not reach the closed
    // editor.
    EXPECT_FALSE ((bool) zorlin::knobOptOut::onChanged) << "the closed editor no longer listens";
}

TEST_F (EditorFrameTest, APressOutsideTheOverlayEndsTheCableSelection)
{
    EditorRig rig;
    auto& e = *rig.editor;
    auto& overlay = e.overlay;
    const auto select = [&]
    {
        // A selection with source module 1 and colour slot 3, with cycling and mover mode on, so
        // each field that a press clears can be checked.
        overlay.selected = { 1, 0, 2, 0, 3 };
        overlay.stackList = { overlay.selected };
        overlay.cycling = overlay.moverMode = true;
        overlay.cycleClock = 1.5f;
    };
    const auto press = [&] (juce::Component& on)
    {
        // A left press at (5, 5) with the given component as both the event's and the original
        // component.
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f },
                                      juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &on, &on, juce::Time::getCurrentTime(), { 5.0f, 5.0f },
                                      juce::Time::getCurrentTime(), 1, false);
        // The editor's own mouseDown handles the press that the component reports.
        e.mouseDown (event);
    };

    select();
    press (overlay);
    // A press on the overlay leaves the selection for the overlay to handle.
    EXPECT_EQ (overlay.selected.srcModule, 1) << "the overlay's own press is left to it";

    press (e.themeButton);
    // A press anywhere else resets the selection to -1, empties the stack, stops cycling and mover
    // mode, and zeroes the clock.
    EXPECT_EQ (overlay.selected.srcModule, -1);
    EXPECT_EQ (overlay.selected.colourSlot, -1);
    EXPECT_TRUE (overlay.stackList.empty());
    EXPECT_FALSE (overlay.cycling || overlay.moverMode);
    EXPECT_EQ (overlay.cycleClock, 0.0f);
}
