// The SYSTEM and SLOT menus without a window: their items as built, each
// action and result run directly (what a choice in the open menu runs), the
// undo steps they make, and menus that outlive their editor. Actions that
// open a window or a call-out are checked in the gui binary.

#include "library/Presets.h"
#include "tests/editor/EditorRig.h"
#include "tests/editor/MenuItems.h"
#include "tests/library/LibraryTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using editor_testing::Cabinet;
using editor_testing::EditorRig;
using editor_testing::chooseItem;
using editor_testing::findItem;
using library_testing::ScopedHome;

namespace
{
// A menu's rows as a reader sees them: separators as "---", section
// headers as "# " and their text.
juce::StringArray rows (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        texts.add (item.isSeparator ? juce::String ("---") : (item.isSectionHeader ? "# " : "") + item.text);
    }
    return texts;
}

const juce::PopupMenu& subMenu (const juce::PopupMenu& menu, const juce::String& text)
{
    // When no item has this text, or the item has no submenu, callers get a shared empty menu
    // instead of null. rows and tickedRows of a missing submenu are then simply empty.
    static const juce::PopupMenu none;
    const auto* item = findItem (menu, text);
    return item != nullptr && item->subMenu != nullptr ? *item->subMenu : none;
}

// The iterator here does not descend into submenus, so only top-level ticks are listed; case sizes
// need subMenu first.
juce::StringArray tickedRows (const juce::PopupMenu& menu)
{
    juce::StringArray ticked;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().isTicked)
            ticked.add (it.getItem().text);
    return ticked;
}

struct EditorMenus : ::testing::Test
{
    ScopedHome home;
};
} // namespace

TEST_F (EditorMenus, SystemMenuListsItsItemsInOrder)
{
    // Case size 12, holding the two modules midi and out.
    EditorRig rig ({ { "opened", true } }, Cabinet { 12, "midi,out" });
    const auto menu = rig.editor->buildSystemMenu();

    EXPECT_EQ (rows (menu), juce::StringArray ({ "Open AI Patch Assistant...", "---", "MIDI + OSC connections...",
                                                 "Sound direction / Random settings...", "Case size", "---",
                                                 "Random patches use MIDI input", "Randomize system  (rack + patch)",
                                                 "Clear system  (silence + init)" }));
    EXPECT_EQ (tickedRows (menu), juce::StringArray ("Random patches use MIDI input")) << "randomMidi is on by default";

    const auto& sizes = subMenu (menu, "Case size");
    // One item per even size from 4 to 24: eleven items in all.
    juce::StringArray expected;
    for (int n = 4; n <= 24; n += 2)
        expected.add (juce::String (n) + " KTV case");
    EXPECT_EQ (rows (sizes), expected);
    EXPECT_EQ (tickedRows (sizes), juce::StringArray ("12 KTV case"));
}

TEST_F (EditorMenus, CaseSizeTicksOnlyAnEvenStoredSize)
{
    // A stored size is ticked only when an item has exactly that value, so 13 and 2 tick nothing.
    const struct
    {
        juce::var stored;
        juce::StringArray ticked;
    } cases[] {
        { 4, { "4 KTV case" } },
        { 24, { "24 KTV case" } },
        { 13, {} },   // odd sizes have no item
        { 2, {} },    // below the smallest item
    };
    for (const auto& c : cases)
    {
        EditorRig rig ({ { "opened", true } }, Cabinet { c.stored, "midi,out" });
        EXPECT_EQ (tickedRows (subMenu (rig.editor->buildSystemMenu(), "Case size")), c.ticked) << c.stored.toString();
    }
}

TEST_F (EditorMenus, ChoosingACaseSizeIsOneUndoStepAndRelaysTheRack)
{
    EditorRig rig ({ { "opened", true } }, Cabinet { 12, "midi,out" });
    auto& e = *rig.editor;
    // At size 12 the rack lays out two rows; at 6, one.
    ASSERT_EQ (e.content.rows, 2);
    // recordedChanges counts undo steps recorded so far.
    const auto changes = rig.recordedChanges();

    chooseItem (subMenu (e.buildSystemMenu(), "Case size"), "6 KTV case");
    EXPECT_EQ (rig.processor.getCaseSize(), 6);
    EXPECT_EQ (rig.recordedChanges(), changes + 1);
    EXPECT_EQ (e.content.rows, 1) << "the rack follows through the cabinet callback";

    // Undoing the size change brings back 12, and the rack lays out again.
    ASSERT_TRUE (rig.processor.stepPatchHistory (-1));
    EXPECT_EQ (rig.processor.getCaseSize(), 12);
    EXPECT_EQ (e.content.rows, 2);

    chooseItem (subMenu (e.buildSystemMenu(), "Case size"), "12 KTV case");
    // The undo itself was recorded, while choosing the size already set made no step.
    EXPECT_EQ (rig.recordedChanges(), changes + 2) << "the undo counts, the unchanged size does not";
}

TEST_F (EditorMenus, MidiToggleWritesTheOppositeOfWhatTheMenuShowedWithoutUndo)
{
    EditorRig rig;
    auto& e = *rig.editor;
    const auto changes = rig.recordedChanges();

    // Built while the option was on. Its action writes the opposite of the shown tick, so choosing
    // it twice writes false twice and does not toggle back.
    const auto shownOn = e.buildSystemMenu();
    chooseItem (shownOn, "Random patches use MIDI input");
    EXPECT_EQ (rig.state()["randomMidi"], juce::var (false));
    EXPECT_TRUE (tickedRows (e.buildSystemMenu()).isEmpty());

    // A second choice in the menu that showed it on still turns it off.
    chooseItem (shownOn, "Random patches use MIDI input");
    EXPECT_EQ (rig.state()["randomMidi"], juce::var (false));

    // A menu built while the option is off writes true. None of the three choices made an undo
    // step.
    chooseItem (e.buildSystemMenu(), "Random patches use MIDI input");
    EXPECT_EQ (rig.state()["randomMidi"], juce::var (true));
    EXPECT_EQ (rig.recordedChanges(), changes) << "never an undo step";
}

TEST_F (EditorMenus, ClearSystemSilencesTheRackAsOneUndoStep)
{
    EditorRig rig;
    auto& p = rig.processor;
    // Applying preset 0 as a patch change gives the rack cables, and coarse is then moved away
    // from its default.
    p.performPatchChange ([&] { p.applyPreset (0); });
    ASSERT_FALSE (p.getCables().empty());
    auto* coarse = p.apvts.getParameter ("osc1.coarse");
    coarse->setValueNotifyingHost (0.9f);
    const auto before = p.createPatchXml();
    const auto changes = rig.recordedChanges();

    // Clearing is one undo step and enables the undo button at once. It removes every cable,
    // leaves only the midi and out modules, and sets every ranged parameter to its default.
    chooseItem (rig.editor->buildSystemMenu(), "Clear system  (silence + init)");
    EXPECT_EQ (rig.recordedChanges(), changes + 1);
    EXPECT_TRUE (rig.editor->undoButton.isEnabled()) << "the undo button lights at once";
    EXPECT_TRUE (p.getCables().empty());
    EXPECT_EQ (rig.state().getChildWithName ("CABINET")["modules"].toString(), "midi,out");
    int moved = 0;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            moved += std::abs (ranged->getValue() - ranged->getDefaultValue()) > 1.0e-6f ? 1 : 0; // skewed ranges round
    EXPECT_EQ (moved, 0) << "every parameter at its default";

    // One undo restores the knob, the cable count and the module list recorded before the clear.
    ASSERT_TRUE (p.stepPatchHistory (-1));
    EXPECT_FLOAT_EQ (coarse->getValue(), 0.9f);
    EXPECT_EQ (p.getCables().size(), (size_t) before->getChildByName ("CABLES")->getNumChildElements());
    EXPECT_EQ (rig.state().getChildWithName ("CABINET")["modules"].toString(),
               before->getChildByName ("CABINET")->getStringAttribute ("modules"));
}

TEST_F (EditorMenus, SlotMenuOffersFactoryRunsAndLibraryFolders)
{
    // My Patches holds A, and Empty is a folder with no files.
    home.myPatches().createDirectory();
    const auto a = home.myPatches().getChildFile ("A.zrack");
    ASSERT_TRUE (a.replaceWithText ("<PARAMS/>"));
    home.patches().getChildFile ("Empty").createDirectory();
    EditorRig rig;

    // The slot index counts from 0 and the header from 1, so slot 3 is shown as SLOT 4. "Roll
    // fresh" has id 1.
    const auto slot = rig.editor->buildSlotMenu (3);
    EXPECT_EQ (rows (slot.menu), juce::StringArray ({ "# SLOT 4", "Roll fresh on next visit", "---", "Factory preset", "Library patch" }));
    const auto* fresh = findItem (slot.menu, "Roll fresh on next visit");
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->itemID, 1);

    const auto& factory = subMenu (slot.menu, "Factory preset");
    const auto runs = rows (factory);
    // The factory submenu groups rows into 39 runs; a category can appear in more than one run.
    ASSERT_EQ (runs.size(), 39);
    EXPECT_EQ (runs[0], "MIDI Instruments");
    EXPECT_EQ (runs[1], "Melodic Sequences");
    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (subMenu (factory, "MIDI Instruments")); it.next();)
        ids.push_back (it.getItem().itemID);
    // Factory item ids are 100 plus the row, so the first run, rows 0 to 15, has ids 100 to 115.
    std::vector<int> firstSixteen (16);
    std::iota (firstSixteen.begin(), firstSixteen.end(), 100);
    EXPECT_EQ (ids, firstSixteen) << "rows 0-15";
    const auto* star = subMenu (factory, "Melodic Sequences").getNumItems() == 1
                           ? findItem (subMenu (factory, "Melodic Sequences"), "Star Chart")
                           : nullptr;
    ASSERT_NE (star, nullptr) << "the second run holds Star Chart alone";
    EXPECT_EQ (presets::factory()[(size_t) (star->itemID - 100)].name, "Star Chart");

    // Every factory row once, in order.
    int next = 100;
    // Descending into every run, the leaf ids rise by one each time from 100, and their count
    // equals the number of factory rows.
    for (juce::PopupMenu::MenuItemIterator it (factory, true); it.next();)
        if (it.getItem().subMenu == nullptr)
            EXPECT_EQ (it.getItem().itemID, next++);
    EXPECT_EQ (next - 100, (int) presets::factory().size());

    const auto& library = subMenu (slot.menu, "Library patch");
    // Every library folder gets a submenu, even an empty one, and library file ids start at 10000.
    EXPECT_EQ (rows (library), juce::StringArray ({ "Empty", "My Patches" })) << "empty folders too";
    EXPECT_EQ (rows (subMenu (library, "My Patches")), juce::StringArray ("A"));
    const auto* first = findItem (library, "A");
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->itemID, 10000);
}

TEST_F (EditorMenus, SlotResultsStoreReferencesAsUndoSteps)
{
    home.myPatches().createDirectory();
    const auto a = home.myPatches().getChildFile ("A.zrack");
    const auto b = home.myPatches().getChildFile ("B.zrack");
    ASSERT_TRUE (a.replaceWithText ("<PARAMS/>") && b.replaceWithText ("<PARAMS/>"));
    EditorRig rig;
    auto& p = rig.processor;
    p.setSlotRef (3, "f:7");
    const auto slot = rig.editor->buildSlotMenu (3);

    // Results map to slot references: a factory id gives "f:" plus the row (100 + 143 gives
    // "f:143"), a library id gives "l:" plus the path, and 1 gives "". Writing the reference
    // already stored makes no step, while 0, 2 and 10002 leave the slot unchanged.
    const struct
    {
        int result;
        juce::String stored;
        int steps;
    } cases[] {
        { 100, "f:0", 1 },
        { 100, "f:0", 0 },   // the same reference again: no step
        { 10000, "l:" + a.getFullPathName(), 1 },
        { 10001, "l:" + b.getFullPathName(), 1 },
        { 1, "", 1 },
        { 100 + 143, "f:143", 1 },
        { 0, "f:143", 0 },    // dismissed
        { 2, "f:143", 0 },    // no such item
        { 10002, "f:143", 0 }, // beyond the files listed
    };
    for (const auto& c : cases)
    {
        const auto changes = rig.recordedChanges();
        slot.onResult (c.result);
        EXPECT_EQ (p.apvts.state["prgSlot3"].toString(), c.stored) << c.result;
        EXPECT_EQ (rig.recordedChanges(), changes + (juce::uint64) c.steps) << c.result;
    }
    // Only the key of the menu's own slot, prgSlot3, is written.
    EXPECT_FALSE (p.apvts.state.hasProperty ("prgSlot4")) << "only the menu's own slot";

    // A file deleted after the menu was built is still its reference.
    ASSERT_TRUE (b.deleteFile());
    // Result 10001 still maps to B's path; the file is not checked on disk again.
    slot.onResult (10001);
    EXPECT_EQ (p.apvts.state["prgSlot3"].toString(), "l:" + b.getFullPathName());

    // The last step replaced "f:143" with B's path, so one undo restores "f:143".
    ASSERT_TRUE (p.stepPatchHistory (-1));
    EXPECT_EQ (p.apvts.state["prgSlot3"].toString(), "f:143") << "undo brings the old reference back";
}

// Every action reachable in the menus, submenus included.
static void runEveryAction (const juce::PopupMenu& menu, int& ran)
{
    // Walks into submenus too, running and counting every item that carries an action.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().action)
        {
            it.getItem().action();
            ++ran;
        }
}

TEST_F (EditorMenus, MenusThatOutliveTheirEditorDoNothing)
{
    EditorRig rig ({ { "opened", true } }, Cabinet { 12, "midi,osc1,out" });
    auto& p = rig.processor;
    const auto system = rig.editor->buildSystemMenu();
    const auto slot = rig.editor->buildSlotMenu (2);

    // The window rebuilds its editor while both menus are open.
    rig.close();
    rig.open();
    const auto before = p.apvts.state.createCopy();
    const auto changes = rig.recordedChanges();

    int ran = 0;
    runEveryAction (system, ran);
    EXPECT_EQ (ran, 17) << "six items and eleven case sizes carry actions";
    // The slot results for roll fresh, the first factory row and the first library file.
    for (const auto result : { 1, 100, 10000 })
        slot.onResult (result);

    // Nothing the old menus run reaches the processor: the state is unchanged, no undo step is
    // recorded, and the new editor opens no assistant window.
    EXPECT_TRUE (p.apvts.state.isEquivalentTo (before)) << "no key written, no case size, nothing cleared";
    EXPECT_EQ (rig.recordedChanges(), changes);
    EXPECT_EQ (rig.editor->aiWindow, nullptr);
}
