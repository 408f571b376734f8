// The rack's two popup menus on a real (virtual) screen: the add-module menu
// of an empty slot and a panel's "Remove from case" menu, chosen with the
// keyboard as a user could.

#include "panels/PanelTable.h"
#include "tests/editor/EditorRig.h"
#include "tests/gui/RackWindow.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <set>

using editor_testing::EditorRig;
using testing_support::flushMessages;
using testing_support::pumpUntil;

using gui_testing::openMenu;

namespace
{
// Highlights the first item that can be chosen and chooses it.
void chooseFirstItem (juce::Component& menu)
{
    menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The menu's result reaches its callback as a posted message.
    EXPECT_TRUE (flushMessages());
}

int slotOf (ZorlinProcessor& p, const juce::String& key)
{
    for (const auto& [k, slot] : p.getPlacements())
        if (k == key)
            return slot;
    return -1;
}
} // namespace

TEST (RackMenus, AddModuleMenuOfTheLastSlotOfARow)
{
    EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } }, { 6, "out@0" });
    auto& e = *rig.editor;
    gui_testing::ShownEditor shown (e);

    zorlin::BlankPanel* last = nullptr;
    for (auto& blank : e.blankPanels)
        if (blank->isVisible() && blank->getName() == "Empty rack slot 6")
            last = blank.get();
    ASSERT_NE (last, nullptr);

    ASSERT_TRUE ((bool) last->onClick);
    last->onClick();
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);

    // The header and one row per type, 28 px high, in at most two columns.
    std::set<int> columns;
    int items = 0;
    for (auto* item : menu->getChildren())
    {
        if (! item->isVisible())
            continue;
        columns.insert (item->getX());
        ++items;
        if (items > 1)
            EXPECT_EQ (item->getHeight(), 28);
    }
    EXPECT_EQ (items, 23);
    EXPECT_LE (columns.size(), 2u);

    const auto before = rig.recordedChanges();
    chooseFirstItem (*menu);
    EXPECT_TRUE (pumpUntil ([&] { return slotOf (rig.processor, "midi") == 5; }, "the chosen module to be placed"));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (slotOf (rig.processor, "midi"), 5) << "the translator, the first type, placed at slot 6";
    EXPECT_EQ (rig.recordedChanges(), before + 1);
    EXPECT_FALSE (last->isVisible()) << "the slot is no longer empty";
}

TEST (RackMenus, PanelMenuRemovesTheModuleInsideTheZoomedRack)
{
    EditorRig rig ({ { "opened", true }, { "zoom", 0.8 } }, { 6, "osc1@1,out@5" });
    auto& e = *rig.editor;
    gui_testing::ShownEditor shown (e);

    auto& entry = e.pool[(size_t) e.poolIndex.at ("osc1")];
    namespace rows = zorlin::rows;
    auto* panel = e.installPanel (entry, std::make_unique<zorlin::TablePanel> (
                                             rig.processor.apvts, e, entry.moduleIndex, entry.id, entry.type, entry.name,
                                             entry.description, "A",
                                             zorlin::PanelTable { rows::output ("final", "OUT", 234, 390) }));
    e.layoutCabinet();
    ASSERT_TRUE (panel->isShowing());
    const auto before = rig.recordedChanges();

    panel->onContextMenu (panel);
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->getParentComponent(), &e.content) << "drawn inside the zoomed rack";

    chooseFirstItem (*menu);
    EXPECT_TRUE (pumpUntil ([&] { return slotOf (rig.processor, "osc1") == -1; }, "the module to leave the case"));
    EXPECT_EQ (slotOf (rig.processor, "osc1"), -1);
    EXPECT_EQ (rig.recordedChanges(), before + 1);
    EXPECT_FALSE (panel->isVisible());
}
