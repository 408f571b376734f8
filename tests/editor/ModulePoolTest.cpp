// The module pool against the registry, the panel context, and what the
// editor hooks into a panel it is given.

#include "editor/ModuleTable.h"
#include "editor/PanelFactory.h"
#include "engine/ModuleTypes.h"
#include "generator/KnobLocks.h"
#include "modules/MemoryCore.h"
#include "panels/PanelTable.h"
#include "tests/editor/EditorRig.h"
#include "tests/panels/PanelRig.h"

#include <gtest/gtest.h>

using editor_testing::EditorRig;
using panel_testing::mouseAt;

namespace
{
// Searches the editor's pool front to back for the entry of that type and zero-based instance.
// When none matches it throws rather than returning a reference, so a test that asks for a missing
// entry fails with an exception.
const ZorlinEditor::PoolEntry& entryOf (ZorlinEditor& e, const juce::String& type, int instance)
{
    for (const auto& entry : e.pool)
        if (entry.type == type && entry.index == instance)
            return entry;
    throw std::runtime_error ("no such pool entry");
}

// A small oscillator face: one knob, one input, one output.
std::unique_ptr<zorlin::TablePanel> oscillatorPanel (ZorlinEditor& e, const ZorlinEditor::PoolEntry& entry)
{
    namespace rows = zorlin::rows;
    // The panel takes the entry's own module index, id, type, name and description, so it stands
    // in for that module's face. The letter is always "A", whatever the instance. Each row's
    // numbers are its place on the face, as the row helpers take them.
    auto panel = std::make_unique<zorlin::TablePanel> (
        e.processor.apvts, e, entry.moduleIndex, entry.id, entry.type, entry.name, entry.description, "A",
        zorlin::PanelTable { rows::knob (".timbre", "TIMBRE", 14, 168, 76, 94), rows::input ("pitch", "PITCH", 186, 168),
                             rows::output ("final", "OUT", 234, 390) });
    return panel;
}
} // namespace

TEST (ModuleTypeTable, AgreesWithTheRegistry)
{
    // Count and width of every rack type as the rack shows them.
    const struct
    {
        const char* type;
        // count is the number of instances of the type, and width is the value
        // ZorlinProcessor::moduleWidth must report for it.
        int count, width;
    } expected[] {
        { "midi", 1, 1 }, { "kbd", 12, 2 }, { "osc", 24, 1 }, { "env", 24, 1 }, { "lpg", 24, 1 }, { "flt", 24, 1 },
        { "seq", 12, 2 }, { "rot", 12, 2 }, { "spc", 12, 2 }, { "dly", 24, 1 }, { "rev", 24, 1 }, { "sou", 24, 1 },
        { "pen", 24, 1 }, { "mm", 24, 1 }, { "mix", 24, 1 }, { "rtr", 12, 2 }, { "loop", 12, 2 }, { "tws", 24, 1 },
        { "shf", 24, 1 }, { "atl", 24, 1 }, { "pdx", 12, 2 }, { "cas", 24, 1 }, { "out", 1, 1 },
    };
    const auto& table = zorlin::rackTypeTable();
    // Stops before the loop when the sizes differ, because the loop reads expected[i] at the
    // table's positions.
    ASSERT_EQ (table.size(), std::size (expected));

    int total = 0;
    juce::StringArray rackTypes;
    for (size_t i = 0; i < table.size(); ++i)
    {
        // The table is compared in order, so both membership and order must match.
        EXPECT_STREQ (table[i].type, expected[i].type);
        const auto* type = zorlin::findModuleType (table[i].type);
        ASSERT_NE (type, nullptr) << table[i].type;
        EXPECT_EQ (type->instances, expected[i].count) << table[i].type;
        EXPECT_EQ (type->width, expected[i].width) << table[i].type;
        // Only the key of instance 0 is checked against the processor's width.
        EXPECT_EQ (ZorlinProcessor::moduleWidth (type->instanceKey (0)), type->width) << "the cabinet agrees";
        total += type->instances;
        rackTypes.add (table[i].type);
    }
    // This is the sum of the counts above: fourteen types of 24, seven of 12 and two of 1 give 336
    // + 84 + 2 = 422.
    EXPECT_EQ (total, 422);

    // Every registered type is in the rack but the preset computer.
    for (const auto& type : zorlin::moduleTypes())
        EXPECT_EQ (rackTypes.contains (type.key), juce::String (type.key) != "prg") << type.key;
}

TEST (ModulePool, EntriesKeysAndGraphIndices)
{
    EditorRig rig;
    auto& e = *rig.editor;
    // 422 is the rack table's total from the test above: one pool entry per instance.
    ASSERT_EQ (e.pool.size(), 422u);

    juce::StringArray first;
    for (size_t i = 0; i < 14; ++i)
        first.add (e.pool[i].id);
    EXPECT_EQ (first, juce::StringArray ({ "midi", "kbd", "kbd2", "kbd3", "kbd4", "kbd5", "kbd6", "kbd7", "kbd8", "kbd9",
                                           "kbd10", "kbd11", "kbd12", "osc1" }));
    // The pool follows rack-table order, so the lone output instance comes last.
    EXPECT_EQ (e.pool.back().id, "out");
    EXPECT_EQ (e.pool.back().name, "THE BRIDGE");

    const struct
    {
        const char* type;
        int instance;
        const char* key;
        const char* letter;
    } keys[] { { "seq", 0, "seq", "A" }, { "seq", 1, "seq2", "B" }, { "osc", 0, "osc1", "A" }, { "osc", 23, "osc24", "X" },
               { "env", 23, "envX", "X" }, { "rtr", 11, "rtrL", "L" }, { "kbd", 1, "kbd2", "B" }, { "midi", 0, "midi", "A" } };
    for (const auto& k : keys)
    {
        const auto& entry = entryOf (e, k.type, k.instance);
        EXPECT_EQ (entry.id, k.key);
        const auto context = e.panelContext (entry);
        EXPECT_EQ (context.key, k.key);
        EXPECT_EQ (context.letter, k.letter) << k.key;
        EXPECT_EQ (context.instance, k.instance);
        EXPECT_EQ (context.type, k.type);
        EXPECT_EQ (context.moduleIndex, entry.moduleIndex);
        // The host is compared by address with the editor seen through its CableHost base.
        EXPECT_EQ (&context.host, static_cast<zorlin::CableHost*> (&e));
    }

    for (size_t i = 0; i < e.pool.size(); ++i)
    {
        const auto& entry = e.pool[i];
        // An entry's graph index must be what the processor finds for its key, and poolIndex must
        // map that key back to the entry's position.
        EXPECT_EQ (entry.moduleIndex, rig.processor.indexForKey (entry.id)) << entry.id;
        EXPECT_EQ (e.poolIndex.at (entry.id), (int) i);
        // Panels are made when a module is first placed, and only for the
        // types whose panel class has landed.
        const auto placed = rig.processor.getPlacedModules().contains (entry.id);
        EXPECT_EQ (entry.panel != nullptr, placed && zorlin::findPanelMaker (entry.type) != nullptr) << entry.id;
    }
    EXPECT_EQ (e.poolIndex.size(), e.pool.size());
    // The preset computer type is left out of the rack table, so none of its keys is indexed.
    EXPECT_EQ (e.poolIndex.count ("prgA"), 0u);
}

TEST (ModulePool, InstalledPanelGetsTheHooksAndItsJacksCount)
{
    // The rig opens the editor with a patch that places osc1 and out, so both take part in the
    // cabinet layout.
    EditorRig rig ({ { "opened", true } }, { 6, "osc1@1,out@5" });
    auto& e = *rig.editor;
    auto& entry = e.pool[(size_t) e.poolIndex.at ("osc1")];
    // installPanel moves the unique_ptr into the entry and returns the raw pointer; the next line
    // checks that it is the one the entry now owns.
    auto* face = e.installPanel (entry, oscillatorPanel (e, entry));
    ASSERT_EQ (entry.panel.get(), face);

    // Behind the fixed layers; its jacks join the list at once.
    const auto& children = e.content.getChildren();
    EXPECT_EQ (face->getParentComponent(), &e.content);
    // A lower child index is painted earlier, so the face sits under rackControls.
    EXPECT_LT (children.indexOf (face), children.indexOf (&e.rackControls));
    std::vector<zorlin::Jack*> bridgeJacks;
    e.collectJacks (*e.pool[(size_t) e.poolIndex.at ("out")].panel, bridgeJacks);
    // The out panel's jacks are counted with collectJacks rather than written as a number, so this
    // check does not depend on that panel's layout.
    ASSERT_EQ (e.jacks.size(), 2u + bridgeJacks.size()) << "its own two and the output module's";
    EXPECT_EQ (e.jacks[0]->getParentComponent(), face);

    ASSERT_TRUE ((bool) face->onHeaderDrag);
    ASSERT_TRUE ((bool) face->onContextMenu);
    EXPECT_FALSE ((bool) face->onPresetMenu) << "no module presets to offer";

    // The next layout puts it in its slot and keeps the same panel.
    e.layoutCabinet();
    // ensurePanel must hand back the installed face rather than make a second panel.
    EXPECT_EQ (e.ensurePanel (entry), face);
    EXPECT_EQ (face->getBounds(), juce::Rectangle<int> (498, 40, 300, 432));
    EXPECT_TRUE (face->isVisible());
    rig.processor.performPatchChange ([&] { rig.processor.removeFromCase ("osc1"); });
    EXPECT_FALSE (face->isVisible()) << "out of the case: hidden, not destroyed";
    rig.processor.performPatchChange ([&] { rig.processor.placeModuleAt ("osc1", 2); });
    EXPECT_EQ (entry.panel.get(), face);
    EXPECT_TRUE (face->isVisible());
    // Slot 2 gives x 798, which is 300 more than the first layout's 498, the same as the face's
    // width.
    EXPECT_EQ (face->getX(), 798);

    // Its header drags the module: released over slot 4 it moves there.
    const auto at = [&] (float x, float y) { return e.content.localPointToGlobal (juce::Point<float> (x, y)).roundToInt(); };
    // The phase argument is used here as 0 to start, 1 to move (which shows the ghost under the
    // type's name) and 2 to drop.
    face->onHeaderDrag (face, 0, at (900, 60));
    face->onHeaderDrag (face, 1, at (1350, 200));
    EXPECT_EQ (e.overlay.ghostText, "WAVEFORM REACTOR");
    face->onHeaderDrag (face, 2, at (1400, 200));
    // After the drop, osc1 appears at index 1 of the placements, in slot 4.
    EXPECT_EQ (rig.processor.getPlacements()[1], std::make_pair (juce::String ("osc1"), 4));

    // The context menu names the module type, not the instance.
    const auto menu = e.buildPanelMenu (e.pool[(size_t) e.poolIndex.at ("envC")]);
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_TRUE (items.getItem().isSectionHeader);
    EXPECT_EQ (items.getItem().text, "THRUSTER ARRAY");
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Remove from case");
    EXPECT_EQ (items.getItem().itemID, 1);
    // The menu holds exactly the header and one item.
    EXPECT_FALSE (items.next());
}

TEST (ModulePool, AHeldKnobShowsTheLensUntilReleased)
{
    EditorRig rig ({ { "opened", true } }, { 6, "osc1@1,out@5" });
    auto& e = *rig.editor;
    auto& entry = e.pool[(size_t) e.poolIndex.at ("osc1")];
    e.installPanel (entry, oscillatorPanel (e, entry));
    e.layoutCabinet();

    auto* knob = dynamic_cast<zorlin::LabeledKnob*> (entry.panel->getChildComponent (0));
    ASSERT_NE (knob, nullptr);
    auto& slider = knob->slider;
    ASSERT_TRUE ((bool) slider.onHeld);
    // Turning off JUCE's value popup keeps the press below from opening one.
    slider.setPopupDisplayEnabled (false, false, nullptr);

    slider.mouseDown (mouseAt (slider, { 10, 10 }));
    const auto area = e.overlay.getLocalArea (&slider, slider.getLocalBounds().toFloat());
    EXPECT_EQ (e.overlay.lensCentre, area.getCentre());
    // The lens is centred on the slider's area in overlay coordinates, with a radius of half the
    // larger side plus 14.
    EXPECT_FLOAT_EQ (e.overlay.lensRadius, juce::jmax (area.getWidth(), area.getHeight()) * 0.5f + 14.0f);
    // An x beyond the face's left edge of 498 shows the area was converted out of the slider's own
    // coordinates.
    EXPECT_GT (area.getX(), 498.0f) << "in rack coordinates";
    // Releasing must clear the lens and leave no touch recorded in knobTouch::active.
    slider.mouseUp (mouseAt (slider, { 500, 500 }, {}, true));
    EXPECT_EQ (e.overlay.lensRadius, 0.0f);
    EXPECT_TRUE (zorlin::knobTouch::active.empty());

    // Closing the editor while a knob is held leaves nothing behind.
    slider.mouseDown (mouseAt (slider, { 10, 10 }));
    rig.close();
    EXPECT_TRUE (zorlin::knobTouch::active.empty());
    // This process-wide hook is cleared by hand so that later tests start without it.
    zorlin::knobOptOut::onChanged = nullptr;
}

TEST (ModulePool, LoopClearIsOneUndoStep)
{
    EditorRig rig;
    auto& e = *rig.editor;
    // Index 1 of loopModules is checked below through the pool entry keyed loopB.
    auto* loop = rig.processor.loopModules[1];
    loop->decode ("100:0.5:1,2000:0.5:0,");
    // The clear must have something to remove, or the test proves nothing.
    ASSERT_TRUE (loop->encode().isNotEmpty());

    const auto context = e.panelContext (e.pool[(size_t) e.poolIndex.at ("loopB")]);
    ASSERT_TRUE ((bool) context.clearLoop);
    // Only loop entries get a clearLoop callback; an oscillator gets an empty one.
    EXPECT_FALSE ((bool) e.panelContext (e.pool[(size_t) e.poolIndex.at ("osc1")]).clearLoop);

    const auto before = rig.recordedChanges();
    context.clearLoop();
    EXPECT_TRUE (loop->encode().isEmpty());
    // The clear is recorded as exactly one change, however many events the loop held.
    EXPECT_EQ (rig.recordedChanges(), before + 1);
    EXPECT_TRUE (rig.processor.stepPatchHistory (-1));
    // The loop is read again through the processor after the undo.
    EXPECT_TRUE (rig.processor.loopModules[1]->encode().isNotEmpty()) << "undo brings the loop back";
}
