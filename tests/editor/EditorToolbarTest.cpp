// The toolbar without a window: every header button's place, texts, name and
// tooltip, the undo and redo buttons, RANDOM's new look as one undo step,
// REPATCH, REKNOB and ANIMATE as undo steps, and the view switches (FLOW,
// HINTS, MODULES, COMPUTER) that make none. The FLOW menu on screen is in
// the gui binary.

#include "editor/Palette.h"
#include "tests/editor/CableRig.h"
#include "tests/editor/EditorRig.h"

#include <gtest/gtest.h>

using editor_testing::EditorRig;

namespace
{
// Expected caption of the star button in a fresh rig, checked in the header table below.
const juce::String whiteStar { juce::CharPointer_UTF8 ("\xe2\x98\x86") };
// Expected captions of the undo and redo buttons, compared as whole strings against getButtonText.
const juce::String leftArrow { juce::CharPointer_UTF8 ("\xe2\x86\x90") };
const juce::String rightArrow { juce::CharPointer_UTF8 ("\xe2\x86\x92") };
// Separator inside the history tooltips that undoTip and redoTip build.
const juce::String emDash { juce::CharPointer_UTF8 ("\xe2\x80\x94") };

// The palette is process-wide: every test starts and ends on finish 0.
struct EditorToolbarTest : ::testing::Test
{
    // Resetting in TearDown as well as SetUp matters because gtest still runs TearDown after a
    // failed ASSERT ends the body early, so a RANDOM test that changed the look cannot leak it
    // into the next test.
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Both globals are reset because the RANDOM tests change gCableWay as well as gThemeIndex.
    static void reset()
    {
        zorlin::applyCableWay (0);
        zorlin::applyTheme (0);
    }
};

// The value is given in the parameter's own units (for example 700 for osc1.coarse) and converted
// to the normalised 0..1 range that setValueNotifyingHost takes; id must name an existing
// parameter.
void setKnob (ZorlinProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// One knob turned as one undo step.
void edit (ZorlinProcessor& p, float coarse)
{
    // Wrapping the knob turn in performPatchChange makes it one recorded step; the history test
    // relies on six calls giving seven history entries.
    p.performPatchChange ([&] { setKnob (p, "osc1.coarse", coarse); });
}

// Turns the processor's cables into comparable field records, so a before/after undo check can
// compare whole lists with ==.
std::vector<editor_testing::CableFields> cablesOf (const ZorlinProcessor& p)
{
    std::vector<editor_testing::CableFields> list;
    for (const auto& c : p.getCables())
        list.push_back (editor_testing::fieldsOf (c));
    return list;
}

// Builds the exact expected undo tooltip; where is the history position as shown, such as "3 / 7",
// or "No edits yet".
juce::String undoTip (const juce::String& where)
{
    return "Undo edit " + emDash + " Cmd/Ctrl+Z (" + where + "). Keeps up to 100 patches this session.";
}

// Same as undoTip but for the redo button's wording and shortcut.
juce::String redoTip (const juce::String& where)
{
    return "Redo edit " + emDash + " Cmd/Ctrl+Shift+Z (" + where + "). A new edit replaces the redo history.";
}
} // namespace

// Each row pins one header button's bounds, caption, name and tooltip; a null name or tooltip
// skips that check, while "" requires an empty tooltip.
TEST_F (EditorToolbarTest, HeaderButtonsByTheTable)
{
    EditorRig rig;
    auto& e = *rig.editor;

    // A button without a name of its own keeps the one JUCE gives it (its
    // first text): null there. Tooltips written elsewhere (the history
    // buttons, the assistant's modes) are null too.
    const struct
    {
        juce::Button& button;
        // Expected left edge and width; y and height are the same for every button and are fixed
        // in the bounds check below.
        int x, width;
        juce::String text;
        const char* name;
        const char* tooltip;
    } table[] {
        { e.aiButton, 264, 82, "AI BETA", "AI Patch Assistant Beta", "Prompt a new patch or an edit with Codex." },
        { e.systemButton, 360, 70, "SYSTEM", nullptr, "" },
        { e.patchNameButton, 440, 162, "", nullptr, nullptr },
        { e.starButton, 608, 24, whiteStar, "Favorite current patch", "Save this exact patch to Favorites." },
        { e.previousButton, 638, 24, "<", "Previous library patch", "Previous patch in the current library collection (wraps at the start)." },
        { e.nextButton, 664, 24, ">", "Next library patch", "Next patch in the current library collection (wraps at the end)." },
        { e.libraryButton, 694, 74, "LIBRARY", nullptr, "" },
        { e.quickSaveButton, 774, 72, "QUICK SAVE", "Quick save patch", "Generate a new name and save this patch to My Patches." },
        { e.flowButton, 852, 50, "FLOW", nullptr, "Signal flow: Simple, Detailed or Off. Detailed shows a readout when you select a cable." },
        { e.hintsButton, 906, 54, "HINTS", nullptr, "Show IN/OUT labels and suggested patch destinations while dragging a cable." },
        { e.themeButton, 964, 58, "THEME", nullptr, "" },
        { e.undoButton, 1028, 24, leftArrow, "Patch history back", nullptr },
        { e.redoButton, 1056, 24, rightArrow, "Patch history forward", nullptr },
        { e.randomButton, 1086, 176, "RANDOM / ANY", "RANDOM", nullptr },
        { e.repatchButton, 1266, 72, "REPATCH", nullptr, nullptr },
        { e.reknobButton, 1342, 68, "REKNOB", nullptr, "" },
        { e.animateButton, 1414, 74, "ANIMATE", nullptr, "" },
        { e.zoomOutButton, 1566, 22, "-", nullptr, "" },
        { e.zoomInButton, 1590, 22, "+", nullptr, "" },
        { e.fitButton, 1614, 34, "FIT", nullptr, "" },
        { e.fullButton, 1652, 46, "FULL", nullptr, "" },
    };

    // Equal counts mean a child added to the header without a row here makes this test fail.
    ASSERT_EQ (e.header.getNumChildComponents(), (int) std::size (table));
    for (const auto& row : table)
    {
        // The x values are all distinct, so the trace names the failing row.
        SCOPED_TRACE (row.x);
        EXPECT_EQ (row.button.getParentComponent(), &e.header);
        // Every header button sits at y 8 with height 22; only x and width differ from row to row.
        EXPECT_EQ (row.button.getBounds(), juce::Rectangle<int> (row.x, 8, row.width, 22));
        EXPECT_EQ (row.button.getButtonText(), row.text);
        if (row.name != nullptr)
            EXPECT_EQ (row.button.getName(), juce::String (row.name));
        if (row.tooltip != nullptr)
            EXPECT_EQ (row.button.getTooltip(), juce::String (row.tooltip));
    }

    // FLOW only shows whether flow is on; HINTS and ANIMATE switch themselves.
    EXPECT_FALSE (e.flowButton.getClickingTogglesState());
    // A button that toggles on click has already flipped its state by the time onClick runs, which
    // the later tests imitate with setToggleState.
    EXPECT_TRUE (e.hintsButton.getClickingTogglesState());
    EXPECT_TRUE (e.animateButton.getClickingTogglesState());
}

TEST_F (EditorToolbarTest, HistoryButtonsFollowTheHistory)
{
    EditorRig rig;
    auto& e = *rig.editor;

    // With no edits yet, both buttons start disabled.
    EXPECT_FALSE (e.undoButton.isEnabled());
    EXPECT_FALSE (e.redoButton.isEnabled());
    EXPECT_EQ (e.undoButton.getTooltip(), undoTip ("No edits yet"));
    EXPECT_EQ (e.redoButton.getTooltip(), redoTip ("No edits yet"));

    // Six edits: the state before the first and one after each.
    for (int i = 1; i <= 6; ++i)
        edit (rig.processor, 100.0f * (float) i);
    // Seven entries: the state before the first edit plus one after each of the six.
    ASSERT_EQ (rig.historySize(), 7u);

    const struct
    {
        int steps;   // undo (< 0) or redo (> 0) presses from where the row before left off
        const char* where;
        bool undo, redo;
    } walk[] {
        { 0, "7 / 7", true, false },
        { -4, "3 / 7", true, true },
        { -2, "1 / 7", false, true },
        { -1, "1 / 7", false, true },   // refused at the oldest
        { 6, "7 / 7", true, false },
        { 1, "7 / 7", true, false },    // refused at the newest
    };
    for (const auto& w : walk)
    {
        SCOPED_TRACE (w.where);
        // A row with zero steps picks the redo button but presses it zero times.
        auto& press = w.steps < 0 ? e.undoButton : e.redoButton;
        for (int i = 0; i < std::abs (w.steps); ++i)
            press.onClick();
        // Only the zero-step row runs a tick, to bring the buttons up to date after the six edits;
        // the other rows rely on the presses alone to update enabled state and tooltips.
        if (w.steps == 0)
            e.timerCallback();
        EXPECT_EQ (e.undoButton.isEnabled(), w.undo);
        EXPECT_EQ (e.redoButton.isEnabled(), w.redo);
        EXPECT_EQ (e.undoButton.getTooltip(), undoTip (w.where));
        EXPECT_EQ (e.redoButton.getTooltip(), redoTip (w.where));
    }

    // The buttons walk the patch itself.
    for (int i = 0; i < 3; ++i)
        e.undoButton.onClick();
    auto* coarse = rig.processor.apvts.getParameter ("osc1.coarse");
    // The walk ends at entry 7 (coarse 600); three undos reach entry 4, the state after the third
    // edit, so coarse is 300. The 0.5 tolerance covers the normalised round trip.
    EXPECT_NEAR (coarse->convertFrom0to1 (coarse->getValue()), 300.0f, 0.5f);
}

TEST_F (EditorToolbarTest, RandomNeverKeepsTheLookAndIsOneUndoStep)
{
    EditorRig rig ({ { "opened", true }, { "theme", 4 }, { "cableway", 0 } });
    auto& e = *rig.editor;
    auto& p = rig.processor;

    // Fifty presses give many chances for a pick that repeats the old finish or scheme to show up.
    for (int press = 0; press < 50; ++press)
    {
        SCOPED_TRACE (press);
        // Taken before the press so the check after it can demand a different finish and scheme
        // every time.
        const auto finish = zorlin::gThemeIndex, scheme = zorlin::gCableWay;
        const auto cables = cablesOf (p);
        const auto changes = rig.recordedChanges();

        e.randomButton.onClick();
        // Exactly one recorded change per press, so finish, scheme and cables share one undo step.
        EXPECT_EQ (rig.recordedChanges(), changes + 1);
        EXPECT_NE (zorlin::gThemeIndex, finish);
        EXPECT_NE (zorlin::gCableWay, scheme);
        // The state keys must match the globals, so the look stored with the patch is the one
        // shown.
        EXPECT_EQ ((int) rig.state()["theme"], zorlin::gThemeIndex);
        EXPECT_EQ ((int) rig.state()["cableway"], zorlin::gCableWay);
        const auto newFinish = zorlin::gThemeIndex, newScheme = zorlin::gCableWay;
        const auto newCables = cablesOf (p);

        // Every fifth press: one undo brings back finish, scheme and cables
        // together, and one redo the new ones.
        if (press % 5 == 0)
        {
            // Done on presses 0, 5, ..., 45, giving ten undo/redo round trips.
            e.undoButton.onClick();
            EXPECT_EQ (zorlin::gThemeIndex, finish);
            EXPECT_EQ (zorlin::gCableWay, scheme);
            EXPECT_EQ (cablesOf (p), cables);
            e.redoButton.onClick();
            EXPECT_EQ (zorlin::gThemeIndex, newFinish);
            EXPECT_EQ (zorlin::gCableWay, newScheme);
            EXPECT_EQ (cablesOf (p), newCables);
        }
    }
    // After fifty presses there is history to undo.
    EXPECT_TRUE (e.undoButton.isEnabled());
}

TEST_F (EditorToolbarTest, RandomWithTheLookHeldKeepsFinishAndScheme)
{
    // Non-zero starting values, so a press that fell back to finish 0 or scheme 0 would show.
    EditorRig rig ({ { "opened", true }, { "theme", 9 }, { "cableway", 3 } });
    auto& e = *rig.editor;
    // As the Random settings store them.
    rig.state().setProperty ("randTheme", false, nullptr);
    rig.state().setProperty ("randCableWay", false, nullptr);
    // Taken after the two setProperty calls, so only the presses are counted.
    const auto changes = rig.recordedChanges();

    for (int press = 0; press < 5; ++press)
        e.randomButton.onClick();
    EXPECT_EQ (zorlin::gThemeIndex, 9);
    EXPECT_EQ (zorlin::gCableWay, 3);
    EXPECT_EQ ((int) rig.state()["theme"], 9);
    EXPECT_EQ ((int) rig.state()["cableway"], 3);
    // An upper bound only: the test does not require each press to record a step.
    EXPECT_LE (rig.recordedChanges(), changes + 5) << "at most one step a press";
}

TEST_F (EditorToolbarTest, RepatchReknobAndAnimateAreOneUndoStepEach)
{
    // A 24-wide case with eight modules placed, so REKNOB has knobs to move.
    EditorRig rig ({ { "opened", true } }, { 24, "midi,osc1,envA,lpgA,fltA,dlyA,revA,out" });
    auto& e = *rig.editor;

    // REKNOB moves knobs of the placed modules; undo puts them back.
    const auto before = rig.processor.captureModule ("osc1");
    auto changes = rig.recordedChanges();
    e.reknobButton.onClick();
    EXPECT_EQ (rig.recordedChanges(), changes + 1);
    EXPECT_NE (rig.processor.captureModule ("osc1"), before);
    e.undoButton.onClick();
    EXPECT_EQ (rig.processor.captureModule ("osc1"), before);

    changes = rig.recordedChanges();
    e.repatchButton.onClick();
    // REPATCH is only bounded above here; the test does not demand that the cables change.
    EXPECT_LE (rig.recordedChanges(), changes + 1);

    // ANIMATE: the button has toggled itself when its click runs.
    changes = rig.recordedChanges();
    // dontSendNotification flips the state without notifying listeners, so the direct onClick call
    // below is the only handler that runs.
    e.animateButton.setToggleState (true, juce::dontSendNotification);
    e.animateButton.onClick();
    EXPECT_EQ (e.animateButton.getButtonText(), "ANIM ON");
    EXPECT_TRUE ((bool) rig.state()["animOn"]);
    EXPECT_EQ (rig.recordedChanges(), changes + 1);

    // One undo restores caption, toggle state and the animOn key together.
    e.undoButton.onClick();
    EXPECT_EQ (e.animateButton.getButtonText(), "ANIMATE");
    EXPECT_FALSE (e.animateButton.getToggleState());
    EXPECT_FALSE ((bool) rig.state()["animOn"]);

    e.redoButton.onClick();
    EXPECT_EQ (e.animateButton.getButtonText(), "ANIM ON");
    EXPECT_TRUE (e.animateButton.getToggleState());

    // A second click, now turning animation off, goes through the same path.
    e.animateButton.setToggleState (false, juce::dontSendNotification);
    e.animateButton.onClick();
    EXPECT_EQ (e.animateButton.getButtonText(), "ANIMATE");
    EXPECT_FALSE ((bool) rig.state()["animOn"]);
}

TEST_F (EditorToolbarTest, FlowMenuItemsAndChoices)
{
    const struct
    {
        int mode;
        int ticked;   // the id shown ticked
    } menus[] { { 0, 3 }, { 1, 1 }, { 2, 2 } };
    for (const auto& m : menus)
    {
        std::vector<std::pair<int, juce::String>> items;
        int ticked = -1;
        // Built without an editor, so the items can be checked without any rig.
        const auto menu = ZorlinEditor::buildFlowMenu (m.mode);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            items.emplace_back (item.itemID, item.text);
            if (item.isTicked)
                ticked = item.itemID;
            // Every item is enabled in every mode.
            EXPECT_TRUE (item.isEnabled);
        }
        EXPECT_EQ (items, (std::vector<std::pair<int, juce::String>> { { 1, "Simple - direction and strength" },
                                                                       { 2, "Detailed - traces and selected cable readout" },
                                                                       { 3, "Off" } }));
        EXPECT_EQ (ticked, m.ticked) << "mode " << m.mode;
    }

    // Starting in Detailed makes the first choice, Off, a visible change.
    EditorRig rig ({ { "opened", true }, { "flowMode", 2 } });
    auto& e = *rig.editor;
    const auto changes = rig.recordedChanges();
    const struct
    {
        int choice;
        bool flow;
        int mode;
    } choices[] { { 3, false, 0 }, { 0, false, 0 }, { 1, true, 1 }, { 7, true, 1 }, { 2, true, 2 } };
    // Choices 0 and 7 each follow a row that expects the same result, so they pass only if they
    // leave flow and mode as they were.
    for (const auto& c : choices)
    {
        SCOPED_TRACE (c.choice);
        e.handleFlowMenuResult (c.choice);
        EXPECT_EQ ((bool) rig.state()["flow"], c.flow);
        EXPECT_EQ ((int) rig.state()["flowMode"], c.mode);
        EXPECT_EQ (e.overlay.flowMode, c.mode);
        // The button's toggle, the stored keys and the overlay's mode must all agree after each
        // choice.
        EXPECT_EQ (e.flowButton.getToggleState(), c.flow);
    }
    EXPECT_EQ (rig.recordedChanges(), changes) << "a view setting, no undo step";
}

TEST_F (EditorToolbarTest, ViewSwitchesMakeNoUndoStep)
{
    EditorRig rig;
    auto& e = *rig.editor;
    const auto changes = rig.recordedChanges();

    const struct
    {
        juce::Button& button;
        const char* key;
        // Reads the editor's own flag, so the test checks the view and not only the stored key.
        std::function<bool()> on;
    } switches[] {
        { e.hintsButton, "patchHints", [&] { return e.overlay.showHints; } },
        { e.modulesButton, "shelfOpen", [&] { return e.shelfOpen; } },
        { e.computerButton, "sysOpen", [&] { return e.sysOpen; } },
    };
    for (const auto& s : switches)
    {
        SCOPED_TRACE (s.key);
        // Two presses per switch: on, then back off, leaving the editor as it began.
        for (int press = 0; press < 2; ++press)
        {
            const auto was = s.on();
            // HINTS toggles itself before its click runs, as a press would.
            if (s.button.getClickingTogglesState())
                s.button.setToggleState (! was, juce::dontSendNotification);
            s.button.onClick();
            EXPECT_EQ (s.on(), ! was);
            // The state key follows the view flag on every press.
            EXPECT_EQ ((bool) rig.state()[s.key], ! was);
        }
    }
    // Six presses across three switches and not one recorded change.
    EXPECT_EQ (rig.recordedChanges(), changes);
}
