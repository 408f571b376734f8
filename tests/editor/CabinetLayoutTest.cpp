// The rack laid out from the cabinet: empty plates, sizes, the drawer's
// tiles, the slot under a point and moving modules by dragging.

#include "tests/editor/EditorRig.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>

using editor_testing::Cabinet;
using editor_testing::EditorRig;
using editor_testing::seedCabinet;

namespace
{
// Counts the cables with the module at either end; a cable whose source and destination are both
// this module counts once, because the two tests are joined by or.
size_t cablesOf (ZorlinProcessor& p, const juce::String& key)
{
    const auto index = p.indexForKey (key);
    size_t n = 0;
    for (const auto& cable : p.getCables())
        n += (cable.srcModule == index || cable.dstModule == index) ? 1 : 0;
    return n;
}

// An empty plate as the view shows it: its accessible name and its bounds in content pixels.
struct Slot
{
    juce::String name;
    juce::Rectangle<int> bounds;
};

// Only visible blank panels count, so the result holds just the plates the current layout shows,
// in the editor's order.
std::vector<Slot> emptySlots (ZorlinEditor& e)
{
    std::vector<Slot> slots;
    for (auto& blank : e.blankPanels)
        if (blank->isVisible())
            slots.push_back ({ blank->getName(), blank->getBounds() });
    return slots;
}

// Expected bounds of slot i: six slots to a row, 300 wide on a 300 pitch, 432 high on a 444 pitch,
// rows starting at y 40. For example, slot 7 with x0 198 is column 1 of row 1, giving (498, 484,
// 300, 432).
juce::Rectangle<int> slotArea (int x0, int i)
{
    return { x0 + (i % 6) * 300, 40 + (i / 6) * 444, 300, 432 };
}

juce::StringArray tileTitles (ZorlinEditor& e)
{
    juce::StringArray titles;
    for (auto& tile : e.shelfTiles)
        titles.add (tile->title);
    return titles;
}

// Type tiles carry a drag id of the form "type:" plus the type, and an unracked module's tile
// carries the module's key; nullptr when no tile has the id.
const zorlin::ShelfTile* tileFor (ZorlinEditor& e, const juce::String& dragId)
{
    for (auto& tile : e.shelfTiles)
        if (tile->dragId == dragId)
            return tile.get();
    return nullptr;
}

// Collects the text of every item in menu order, section headers included, so index 0 is the
// header.
juce::StringArray menuTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    juce::PopupMenu::MenuItemIterator items (menu);
    while (items.next())
        texts.add (items.getItem().text);
    return texts;
}

// A module drag as tiles and headers send it, between content points.
struct Drag
{
    ZorlinEditor& e;
    juce::String id, label;

    // Drag events take screen points, so each content point is mapped through the content's
    // transform and rounded.
    juce::Point<int> screen (juce::Point<float> p) const { return e.content.localPointToGlobal (p).roundToInt(); }
    // The third argument is the drag phase: 0 press, 1 move, 2 release.
    void press (juce::Point<float> p) { e.moduleDragEvent (id, label, 0, screen (p)); }
    void move (juce::Point<float> p) { e.moduleDragEvent (id, label, 1, screen (p)); }
    void release (juce::Point<float> p) { e.moduleDragEvent (id, label, 2, screen (p)); }
    // A full drag with a move halfway and one at the target before the release, so the overlay has
    // seen the target before the drop.
    void from (juce::Point<float> a, juce::Point<float> b)
    {
        press (a);
        move ((a + b) / 2.0f);
        move (b);
        release (b);
    }
};

// -1 means the key has no placement, whether it is unknown, unracked or taken out.
int slotOf (ZorlinProcessor& p, const juce::String& key)
{
    for (const auto& [k, slot] : p.getPlacements())
        if (k == key)
            return slot;
    return -1;
}

// The centre of slot i in content pixels.
juce::Point<float> centreOf (ZorlinEditor& e, int i)
{
    // For example, slot 3 with rackLeft 198 gives (1248, 256).
    return slotArea (e.rackLeft(), i).getCentre().toFloat();
}
} // namespace

TEST (CabinetLayout, SlotsAndSizesPerCase)
{
    // Each case gives a cabinet size and the open drawers, with the number of plates, the rack
    // height and the content width the layout must produce. The table shows at least 4 plates and
    // at most 24, whatever the size: 0, -5, a non-number, 1000.
    const struct
    {
        const char* why;
        juce::var caseSize;
        bool shelf, sys;
        int slots, rackHeight, contentWidth;
    } cases[] {
        { "two slots show four", 2, true, false, 4, 484, 1712 },
        { "thirty slots show 24", 30, true, false, 24, 1816, 2036 },
        { "thirteen slots take three rows", 13, true, false, 13, 1372, 2036 },
        { "six slots, both drawers open", 6, true, true, 6, 484, 2328 },
        { "four slots, both drawers closed", 4, false, false, 4, 484, 1712 },
        { "no slots", 0, true, false, 4, 484, 1712 },
        { "a negative case", -5, true, false, 4, 484, 1712 },
        { "a thousand slots", 1000, false, true, 24, 1816, 2168 },
        { "a size that is no number", "many", true, false, 4, 484, 1712 },
    };
    for (const auto& c : cases)
    {
        // The cabinet holds no modules, so every shown slot is an empty plate.
        EditorRig rig ({ { "opened", true }, { "shelfOpen", c.shelf }, { "sysOpen", c.sys } }, { c.caseSize, "" });
        auto& e = *rig.editor;
        // The rack starts 198 pixels in with the module drawer open and 38 with it closed.
        const auto x0 = c.shelf ? 198 : 38;
        EXPECT_EQ (e.rackLeft(), x0);

        const auto slots = emptySlots (e);
        ASSERT_EQ ((int) slots.size(), c.slots) << c.why;
        for (int i = 0; i < c.slots; ++i)
        {
            EXPECT_EQ (slots[(size_t) i].name, "Empty rack slot " + juce::String (i + 1)) << c.why;
            EXPECT_EQ (slots[(size_t) i].bounds, slotArea (x0, i)) << c.why;
        }
        // The height is 40 plus 444 per row: 13 slots make 3 rows, 40 + 3 * 444 = 1372.
        EXPECT_EQ (e.rackHeight, c.rackHeight) << c.why;
        EXPECT_EQ (e.contentHeight, c.rackHeight + 14) << c.why;
        EXPECT_EQ (e.contentWidth, c.contentWidth) << c.why;
        EXPECT_EQ (e.content.getBounds(), juce::Rectangle<int> (0, 0, e.contentWidth, e.contentHeight));
        EXPECT_EQ (e.overlay.getBounds(), e.content.getBounds());
        // Rows round up: 13 plates give (13 + 5) / 6 = 3, and 4 plates give 1.
        EXPECT_EQ (e.content.rows, (c.slots + 5) / 6);
        EXPECT_EQ (e.content.rackHeight, c.rackHeight);

        // Panels, then the rack controls, the cables, the toolbar on top.
        const auto& children = e.content.getChildren();
        const auto n = children.size();
        // The last three children are checked, so the cables and the toolbar draw over every panel
        // added before them.
        EXPECT_EQ (children[n - 3], &e.rackControls);
        EXPECT_EQ (children[n - 2], &e.overlay);
        EXPECT_EQ (children[n - 1], &e.toolbarLayer);
    }
}

TEST (CabinetLayout, SlotUnderAPoint)
{
    EditorRig rig ({ { "opened", true } }, { 2, "" });
    auto& e = *rig.editor;
    EXPECT_EQ (e.slotFromPoint (centreOf (e, 0)), 0);
    EXPECT_EQ (e.slotFromPoint (centreOf (e, 1)), 1);
    // Slot 2 is one of the four plates shown, but a case of two has only slots 0 and 1.
    EXPECT_EQ (e.slotFromPoint (centreOf (e, 2)), -1) << "shown, but beyond the case";

    seedCabinet (rig.processor, { 13, "" });
    const struct
    {
        float x, y;
        int slot;
    } points[] {
        { 199, 40 }, { 497.9f, 471 }, { 498, 40 }, { 1997, 300 }, { 250, 484 }, { 250, 928 }, { 250, 1367.9f },
        { 250, 39.9f }, { 250, 1368 }, { 197.9f, 300 }, { 1998, 300 }, { 550, 1000 },
    };
    // The hit areas go by the 444 row pitch, not the 432-high plate. y 471 is still slot 0, y
    // 1367.9 is still slot 12 though its plate ends at 1360, and 1368 is outside. The x edges are
    // 198 inclusive and 1998 exclusive. (550, 1000) would be slot 13, which is beyond a case of
    // 13.
    const int expected[] { 0, 0, 1, 5, 6, 12, 12, -1, -1, -1, -1, -1 };
    for (size_t i = 0; i < std::size (points); ++i)
        EXPECT_EQ (e.slotFromPoint ({ points[i].x, points[i].y }), expected[i]) << points[i].x << ", " << points[i].y;
}

TEST (CabinetLayout, DrawerTilesByTypeAndUnrackedModules)
{
    EditorRig rig ({ { "opened", true } }, { 6, "seq@5,out@0" });
    auto& e = *rig.editor;

    // Every type with a free instance in table order; the two-slot sequencer
    // at slot 5 does not fit its row and waits in the drawer at its type's place.
    const auto titles = tileTitles (e);
    // 23 tiles: every type with a free instance, plus the unracked sequencer at index 6, next to
    // its type's tile at 7. The placed output module leaves the last entry to CASCADE.
    ASSERT_EQ (titles.size(), 23);
    EXPECT_EQ (titles[0], "TRANSLATOR");
    EXPECT_EQ (titles[2], "WAVEFORM REACTOR");
    EXPECT_EQ (titles[6], "FLIGHT PATH");
    EXPECT_EQ (titles[7], "FLIGHT PATH");
    EXPECT_EQ (titles[22], "CASCADE") << "the output module is placed: no tile";
    const auto* unracked = tileFor (e, "seq");
    ASSERT_NE (unracked, nullptr);
    EXPECT_EQ (unracked, e.shelfTiles[6].get());
    EXPECT_EQ (unracked->subtitle, "16-STAGE SEQUENCER  (unracked)");
    EXPECT_EQ (tileFor (e, "type:seq")->subtitle, "16-STAGE SEQUENCER");
    EXPECT_EQ (emptySlots (e).size(), 5u) << "the unracked module takes no slot";

    for (size_t k = 0; k < e.shelfTiles.size(); ++k)
    {
        // The tiles sit on a 98-pixel pitch but are 104 high, so neighbours overlap by 6 pixels.
        // The drawer content is exactly tiles times 98.
        EXPECT_EQ (e.shelfTiles[k]->getBounds(), juce::Rectangle<int> (6, 98 * (int) k, 150, 104));
        EXPECT_EQ (e.shelfTiles[k]->getParentComponent(), &e.moduleDrawerContent);
    }
    EXPECT_EQ (e.moduleDrawerContent.getBounds(), juce::Rectangle<int> (0, 0, 170, 23 * 98));
    EXPECT_EQ (e.shelfTiles[0]->titleBounds(), juce::Rectangle<int> (12, 10, 126, 40));
    EXPECT_EQ (e.shelfTiles[0]->subtitleBounds(), juce::Rectangle<int> (13, 57, 124, 36));

    e.modulesButton.triggerClick();
    // The click is a posted message.
    ASSERT_TRUE (testing_support::flushMessages());
    // Closing the drawer leaves its content 10 pixels wide.
    EXPECT_EQ (e.moduleDrawerContent.getWidth(), 10);

    // All twelve sequencers placed: no FLIGHT PATH tile, no FLIGHT PATH item.
    juce::StringArray all;
    for (int i = 1; i <= 12; ++i)
        all.add (i == 1 ? "seq" : "seq" + juce::String (i));
    // The first sequencer has key "seq" and the others "seq2" to "seq12", so this places every
    // instance of the type.
    seedCabinet (rig.processor, { 24, all.joinIntoString (",") });
    EXPECT_FALSE (tileTitles (e).contains ("FLIGHT PATH"));
    EXPECT_FALSE (menuTexts (e.buildAddModuleMenu (1)).joinIntoString ("|").contains ("FLIGHT PATH"));
    EXPECT_TRUE (tileTitles (e).contains ("ORBIT"));

    // A drawer with nothing left to offer keeps a height of 1.
    juce::StringArray everything;
    for (const auto& entry : e.pool)
        everything.add (entry.id);
    // The pool's keys are all placed in order, but only the first fill the 24 slots. Every other
    // module becomes an unracked tile, so the height scales to 409 * 98.
    seedCabinet (rig.processor, { 24, everything.joinIntoString (",") });
    // midi, kbd .. kbd11 and osc1 fill the 24 slots; the other 409 modules
    // wait in the drawer, one tile each.
    EXPECT_EQ ((int) e.shelfTiles.size(), 409);
    EXPECT_TRUE (emptySlots (e).empty());
    EXPECT_EQ (e.moduleDrawerContent.getHeight(), 409 * 98);
}

TEST (CabinetLayout, UnknownKeysAndSlotsBeyondTheCaseNeverBreakTheRack)
{
    // The list mixes unknown keys, a key with no slot, a slot beyond the case, an empty entry, an
    // empty key and slot, and a negative slot. The assertions only require that the layout
    // survives and that out keeps slot index 5.
    EditorRig rig ({ { "opened", true } }, { 6, "bogus@2,osc99,prgA@3,osc1@40,out@5,,@,osc2@-3" });
    auto& e = *rig.editor;
    // osc1 at slot 40 lies beyond the case and waits in the drawer.
    ASSERT_NE (tileFor (e, "osc1"), nullptr);
    EXPECT_NE (tileFor (e, "type:osc"), nullptr) << "osc3 and the rest are free";
    // The keys that name no rack module take no slot in the view.
    const auto slots = emptySlots (e);
    for (const auto& slot : slots)
        EXPECT_NE (slot.name, "Empty rack slot 6") << "out sits in slot 6";
    EXPECT_GE (slots.size(), 3u);

    // A slot number too large for any integer and a non-numeric case size fall back to the
    // four-plate layout with osc1 unplaced.
    seedCabinet (rig.processor, { "huge", "osc1@99999999999999999999" });
    EXPECT_EQ (emptySlots (e).size(), 4u);
}

TEST (CabinetLayout, DraggingATypeTilePlacesItsFirstFreeModule)
{
    EditorRig rig ({ { "opened", true } }, { 6, "out@5" });
    auto& e = *rig.editor;
    auto& p = rig.processor;
    Drag drag { e, "type:osc", "WAVEFORM REACTOR" };

    drag.press ({ 90, 300 });
    EXPECT_TRUE (e.overlay.ghostVisible);
    EXPECT_EQ (e.overlay.ghostText, "WAVEFORM REACTOR");
    EXPECT_FALSE (e.overlay.ghostRemove) << "a new module is never removed";
    drag.move ({ 1100, 300 });
    // The label box is 150 by 80 and centred on the pointer: 1100 - 75 = 1025 and 300 - 40 = 260.
    // The slot box is slotArea(198, 3).
    EXPECT_EQ (e.overlay.ghostLabelBounds, juce::Rectangle<float> (1025, 260, 150, 80));
    EXPECT_EQ (e.overlay.ghostSlotBounds, juce::Rectangle<float> (1098, 40, 300, 432));

    // A stray event of another drag changes nothing.
    e.moduleDragEvent ("type:lpg", "IRIS GATE", 2, drag.screen (centreOf (e, 2)));
    EXPECT_TRUE (e.overlay.ghostVisible);
    EXPECT_EQ (slotOf (p, "lpgA"), -1);

    const auto before = rig.recordedChanges();
    drag.release (centreOf (e, 3));
    EXPECT_EQ (slotOf (p, "osc1"), 3);
    // The drop is recorded as exactly one undo step.
    EXPECT_EQ (rig.recordedChanges(), before + 1);
    EXPECT_FALSE (e.overlay.ghostVisible);
    EXPECT_TRUE (e.overlay.ghostSlotBounds.isEmpty());
    EXPECT_TRUE (e.moduleDragId.isEmpty());

    // The next one is osc2; dropped on a taken slot it goes to the nearest free one.
    drag.from ({ 90, 300 }, centreOf (e, 3));
    EXPECT_EQ (slotOf (p, "osc2"), 4);

    // A two-slot module over the last column is outlined over the last two.
    Drag seq { e, "type:seq", "FLIGHT PATH" };
    seq.press ({ 90, 600 });
    seq.move (centreOf (e, 5));
    // Over slot 5, the last column, a two-slot module is outlined from slot 4: x 198 + 4 * 300,
    // 600 wide. Its label is also twice as wide.
    EXPECT_EQ (e.overlay.ghostSlotBounds, juce::Rectangle<float> (198 + 1200, 40, 600, 432));
    EXPECT_EQ (e.overlay.ghostLabelBounds.getWidth(), 300.0f);
    seq.move ({ 90, 600 });
    EXPECT_FALSE (e.overlay.ghostRemove);
    const auto beforeSeq = rig.recordedChanges();
    seq.release ({ 90, 600 });
    EXPECT_EQ (slotOf (p, "seq"), -1) << "released over the drawer: nothing placed";
    EXPECT_EQ (rig.recordedChanges(), beforeSeq);

    // A layout in the middle of a tile's drag replaces the tile and ends the drag.
    auto* tile = tileFor (e, "type:lpg");
    ASSERT_NE (tile, nullptr);
    // Pressing on the tile itself starts the drag. layoutCabinet then rebuilds the tiles, so the
    // later release no longer matches a live drag.
    tile->onDrag (nullptr, 0, drag.screen ({ 90, 400 }));
    EXPECT_TRUE (e.overlay.ghostVisible);
    e.layoutCabinet();
    EXPECT_FALSE (e.overlay.ghostVisible);
    EXPECT_TRUE (e.moduleDragId.isEmpty());
    e.moduleDragEvent ("type:lpg", "IRIS GATE", 2, drag.screen (centreOf (e, 0)));
    EXPECT_EQ (slotOf (p, "lpgA"), -1) << "its release is a stray one";

    // A type the rack does not know places nothing and records nothing.
    Drag unknown { e, "type:zzz", "?" };
    unknown.from ({ 90, 300 }, centreOf (e, 0));
    EXPECT_EQ (rig.recordedChanges(), beforeSeq);
    // Only out, osc1 and osc2 are placed; the seq, lpg and unknown drags added nothing.
    EXPECT_EQ (p.getPlacements().size(), 3u);
}

TEST (CabinetLayout, CarryingAModuleOffTheRackTakesItOutWithItsCables)
{
    const struct
    {
        const char* why;
        juce::Point<float> at;   // content point at zoom 1, the whole rack visible
    } drops[] {
        { "over the module drawer", { 100, 300 } },
        { "over the toolbar strip", { 800, 20 } },
        { "below the last row", { 800, 490 } },
        { "over the computer drawer", { 2200, 300 } },
    };
    // Each drop gets a fresh rig with the computer drawer open, so every target is tested from the
    // same cabinet and undo history.
    for (const auto& d : drops)
    {
        EditorRig rig ({ { "opened", true }, { "sysOpen", true } }, { 6, "osc1@1,out@5" });
        auto& e = *rig.editor;
        auto& p = rig.processor;
        // The cable is added inside performPatchChange, so it is its own undo step before the
        // drag.
        p.performPatchChange ([&] { p.addCableAndPersist ({ p.indexForKey ("osc1"), 0, p.outIndex, 0, 0 }); });
        const auto cables = cablesOf (p, "osc1");
        ASSERT_GE (cables, 1u);
        const auto before = rig.recordedChanges();

        Drag drag { e, "osc1", "WAVEFORM REACTOR" };
        // Slot 1's centre is at y 256, so 180 pixels up is near the panel's top, where a header
        // drag starts.
        drag.press (centreOf (e, 1) - juce::Point<float> (0, 180));
        drag.move (d.at);
        EXPECT_TRUE (e.overlay.ghostRemove) << d.why;
        EXPECT_TRUE (e.overlay.ghostSlotBounds.isEmpty()) << d.why;
        drag.release (d.at);
        EXPECT_EQ (slotOf (p, "osc1"), -1) << d.why;
        EXPECT_EQ (cablesOf (p, "osc1"), 0u) << d.why;
        // Removing the module and its cables is recorded as one change, so a single undo brings
        // both back.
        EXPECT_EQ (rig.recordedChanges(), before + 1) << d.why;

        EXPECT_TRUE (p.stepPatchHistory (-1));
        EXPECT_EQ (slotOf (p, "osc1"), 1) << d.why;
        EXPECT_EQ (cablesOf (p, "osc1"), cables) << "undo brings the cables back too";
    }
}

TEST (CabinetLayout, MovingAModuleKeepsItsCablesAndASlotBeyondTheCaseKeepsItWhereItWas)
{
    EditorRig rig ({ { "opened", true } }, { 2, "osc1@0,out@1" });
    auto& e = *rig.editor;
    auto& p = rig.processor;
    p.performPatchChange ([&] { p.addCableAndPersist ({ p.indexForKey ("osc1"), 0, p.outIndex, 0, 0 }); });
    const auto cables = cablesOf (p, "osc1");
    const auto before = rig.recordedChanges();

    Drag drag { e, "osc1", "WAVEFORM REACTOR" };
    // In a case of two, slot 3 is beyond the case. The drop leaves osc1 in slot 0 and records
    // nothing.
    drag.from ({ 300, 60 }, centreOf (e, 3));
    EXPECT_FALSE (e.overlay.ghostRemove);
    EXPECT_EQ (slotOf (p, "osc1"), 0) << "slot 4 is shown but beyond a case of two";
    EXPECT_EQ (rig.recordedChanges(), before);

    // Reseeding to six slots makes slot 2 a real target for the same drag.
    seedCabinet (p, { 6, "osc1@0,out@5" });
    drag.from ({ 300, 60 }, centreOf (e, 2));
    EXPECT_EQ (slotOf (p, "osc1"), 2);
    EXPECT_EQ (cablesOf (p, "osc1"), cables) << "a move keeps the cables";

    // A key the pool does not know is never written into the cabinet.
    Drag stray { e, "bogus", "?" };
    stray.from ({ 300, 60 }, centreOf (e, 3));
    // The placements stay at osc1 and out, so the unknown key added none.
    EXPECT_EQ (p.getPlacements().size(), 2u);
}

TEST (CabinetLayout, APanelWhoseModuleLeavesTheCaseMidDragDropsNothing)
{
    // Each takes osc1, placed in slot 1 by an edit of its own, out of the
    // case while its panel is carried by the header.
    const struct
    {
        const char* why;
        std::function<void (ZorlinProcessor&)> takeOut;
    } cases[] {
        { "removed from the case", [] (ZorlinProcessor& p) { p.performPatchChange ([&] { p.removeFromCase ("osc1"); }); } },
        { "undone", [] (ZorlinProcessor& p) { EXPECT_TRUE (p.stepPatchHistory (-1)); } },
        { "a patch without it loaded", [] (ZorlinProcessor& p) { seedCabinet (p, { 6, "out@5" }); } },
    };
    for (const auto& c : cases)
    {
        EditorRig rig ({ { "opened", true } }, { 6, "out@5" });
        auto& e = *rig.editor;
        auto& p = rig.processor;
        // The placement is its own undo step, so the undo case removes just it.
        p.performPatchChange ([&] { p.placeModuleAt ("osc1", 1); });
        ASSERT_EQ (slotOf (p, "osc1"), 1) << c.why;

        Drag drag { e, "osc1", "WAVEFORM REACTOR" };
        drag.press (centreOf (e, 1) - juce::Point<float> (0, 180));
        drag.move (centreOf (e, 3));
        ASSERT_TRUE (e.overlay.ghostVisible) << c.why;

        // Each case takes osc1 out while the drag is in progress, and the overlay must drop its
        // ghost at once, before any further drag event arrives.
        c.takeOut (p);
        ASSERT_EQ (slotOf (p, "osc1"), -1) << c.why;
        EXPECT_FALSE (e.overlay.ghostVisible) << c.why << ": the ghost of a module no longer in the case";
        EXPECT_TRUE (e.overlay.ghostSlotBounds.isEmpty()) << c.why;

        const auto before = rig.recordedChanges();
        drag.move (centreOf (e, 3));
        drag.release (centreOf (e, 3));
        // Later moves and the release of the interrupted drag must neither place the module again
        // nor record a change.
        EXPECT_EQ (slotOf (p, "osc1"), -1) << c.why << ": the release brought it back";
        EXPECT_EQ (rig.recordedChanges(), before) << c.why;
        EXPECT_FALSE (e.overlay.ghostVisible) << c.why;
    }
}

TEST (CabinetLayout, AddModuleMenuOfAnEmptySlot)
{
    EditorRig rig ({ { "opened", true } }, { 6, "out@0" });
    auto& e = *rig.editor;

    // The argument is a slot index: 5 is the last column of row one, shown as slot 6. No slot to
    // its right can take a module's second half.
    const auto menu = e.buildAddModuleMenu (5);
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_TRUE (items.getItem().isSectionHeader);
    EXPECT_EQ (items.getItem().text, "ADD MODULE TO SLOT 6");

    int count = 0;
    while (items.next())
    {
        const auto& item = items.getItem();
        // These seven types take two slots. In the last column their items stay in the menu but
        // are disabled and marked.
        const auto twoSlots = item.text.startsWith ("CONTACT PLATE") || item.text.startsWith ("FLIGHT PATH")
                           || item.text.startsWith ("ORBIT") || item.text.startsWith ("SPECTRA")
                           || item.text.startsWith ("VECTOR FIELD") || item.text.startsWith ("MEMORY CORE")
                           || item.text.startsWith ("PARADOX");
        EXPECT_EQ (item.isEnabled, ! twoSlots) << item.text;
        EXPECT_EQ (item.text.endsWith (" (needs two empty slots)"), twoSlots) << item.text;
        EXPECT_TRUE ((bool) item.action);
        ++count;
    }
    // 22 items, one per type, after the header; the output type is left out because its module is
    // placed.
    EXPECT_EQ (count, 22) << "one item per type; the output module is placed";
    EXPECT_EQ (menuTexts (menu)[1], "TRANSLATOR - MIDI + OSC / CONTROL VOLTAGE");
    EXPECT_EQ (menuTexts (menu)[3], "WAVEFORM REACTOR - DUAL FOLDING OSCILLATOR");

    // The first slot of a row takes a two-slot module.
    const auto firstSlotMenu = e.buildAddModuleMenu (1);
    juce::PopupMenu::MenuItemIterator first (firstSlotMenu);
    first.next();
    first.next();
    first.next();
    EXPECT_EQ (first.getItem().text, "CONTACT PLATE - CAPACITIVE TOUCH KEYS");
    EXPECT_TRUE (first.getItem().isEnabled);

    // Choosing an item places that module in the slot, as one undo step.
    juce::PopupMenu::MenuItemIterator choose (menu);
    // The first next() lands on the header and the second on the first module item, TRANSLATOR,
    // whose module is midi.
    choose.next();
    choose.next();
    const auto before = rig.recordedChanges();
    choose.getItem().action();
    EXPECT_EQ (slotOf (rig.processor, "midi"), 5);
    // The choice is one recorded change, like a drop.
    EXPECT_EQ (rig.recordedChanges(), before + 1);

    // Every free slot opens it.
    for (auto& blank : e.blankPanels)
        if (blank->isVisible())
            EXPECT_TRUE ((bool) blank->onClick) << blank->getName();
}
