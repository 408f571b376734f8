// The toolbar in a window on the virtual screen: the FLOW menu opened by a
// press on FLOW and chosen with the keyboard, HINTS pressed, and the tick's
// fallback that draws the cables of a showing editor that has none drawn.

#include "tests/editor/CableRig.h"
#include "tests/editor/EditorRig.h"
#include "tests/editor/RepaintLog.h"
#include "tests/gui/RackWindow.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using editor_testing::EditorRig;
using gui_testing::click;
using gui_testing::openMenu;
using gui_testing::ShownEditor;
using testing_support::flushMessages;
using testing_support::pumpUntil;

namespace
{
// The menu's choosable rows on screen.
int visibleItems (juce::Component& menu)
{
    int items = 0;
    for (auto* item : menu.getChildren())
        items += item->isVisible() ? 1 : 0;
    return items;
}

void chooseItem (juce::Component& menu, int position)
{
    for (int i = 0; i < position; ++i)
        menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The menu's result reaches its callback as a posted message.
    EXPECT_TRUE (flushMessages());
}
} // namespace

TEST (ToolbarWindow, FlowMenuAndHintsChangeTheViewWithoutAnUndoStep)
{
    EditorRig rig ({ { "opened", true }, { "zoom", 1.0 }, { "flowMode", 2 }, { "patchHints", true } });
    auto& e = *rig.editor;
    ShownEditor shown (e);
    const auto changes = rig.recordedChanges();
    ASSERT_TRUE (e.flowButton.getToggleState());

    const struct
    {
        int position;   // of the item among the menu's rows, from 1
        bool flow;
        int mode;
    } choices[] { { 3, false, 0 }, { 1, true, 1 }, { 2, true, 2 } };
    for (const auto& c : choices)
    {
        SCOPED_TRACE (c.position);
        click (e.flowButton, juce::ModifierKeys::leftButtonModifier);
        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr);
        EXPECT_EQ (visibleItems (*menu), 3);
        EXPECT_EQ (e.flowButton.getToggleState(), e.overlay.flowMode != 0) << "a press does not switch FLOW";

        chooseItem (*menu, c.position);
        EXPECT_TRUE (pumpUntil ([&] { return (int) rig.state()["flowMode"] == c.mode; }, "the chosen flow mode"));
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        EXPECT_EQ ((bool) rig.state()["flow"], c.flow);
        EXPECT_EQ ((int) rig.state()["flowMode"], c.mode);
        EXPECT_EQ (e.flowButton.getToggleState(), c.flow);
    }

    // A dismissed menu changes nothing.
    click (e.flowButton, juce::ModifierKeys::leftButtonModifier);
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    menu->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // The dismissal reaches the menu's callback as a posted message.
    EXPECT_TRUE (flushMessages());
    EXPECT_EQ ((int) rig.state()["flowMode"], 2);

    click (e.hintsButton, juce::ModifierKeys::leftButtonModifier);
    EXPECT_FALSE ((bool) rig.state()["patchHints"]);
    EXPECT_FALSE (e.overlay.showHints);
    click (e.hintsButton, juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE ((bool) rig.state()["patchHints"]);

    EXPECT_EQ (rig.recordedChanges(), changes);
}

TEST (ToolbarWindow, TheTickDrawsCablesTheOverlayLacks)
{
    editor_testing::CableRig r;
    ShownEditor shown (r.editor);
    ASSERT_TRUE (r.add ("osc1", 0, "lpgA", 0));
    ASSERT_TRUE (r.add ("envA", 0, "lpgA", 4));
    ASSERT_EQ (r.editor.overlay.cables.size(), 2u);

    r.editor.overlay.cables.clear();
    r.editor.timerCallback();
    EXPECT_EQ (r.editor.overlay.cables.size(), 2u);

    // Cables that all belong to modules out of the case (a loaded patch may
    // hold such) stay unseen, and looking for them again each tick repaints
    // nothing.
    r.processor.performPatchChange ([&]
    {
        for (const auto& cable : r.processor.getCables())
            r.processor.removeCableAndPersist (cable);
    });
    ASSERT_FALSE (r.processor.getPlacedModules().contains ("osc9"));
    ASSERT_TRUE (r.add ("osc9", 0, "lpgJ", 0));
    r.editor.timerCallback();
    ASSERT_TRUE (r.editor.overlay.cables.empty());
    auto& log = editor_testing::RepaintLog::on (r.editor.overlay);
    for (int i = 0; i < 3; ++i)
        r.editor.timerCallback();
    EXPECT_TRUE (log.areas.empty());
    r.editor.overlay.setCachedComponentImage (nullptr);
}
