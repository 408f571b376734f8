// What the editor hooks into the voice and system panels it places, on a real
// (virtual) screen: the panel menu, the knob lens, the preset box, and one
// panel per module however often it comes and goes.

#include "panels/ChannelStripPanels.h"
#include "panels/OscillatorPanels.h"
#include "tests/editor/EditorRig.h"
#include "tests/gui/RackWindow.h"
#include "tests/panels/PanelRig.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>

using editor_testing::EditorRig;
using testing_support::pumpUntil;
using panel_testing::mouseAt;

using gui_testing::openMenu;

namespace
{
// The texts of a shown menu's rows, as it tells assistive software.
juce::StringArray menuTexts (juce::Component& menu)
{
    // Only visible children count. Each row uses its accessibility title, or its component name
    // when it has no handler.
    juce::StringArray texts;
    for (auto* item : menu.getChildren())
    {
        if (! item->isVisible())
            continue;
        auto* handler = item->getAccessibilityHandler();
        texts.add (handler != nullptr ? handler->getTitle() : item->getName());
    }
    return texts;
}

// A cable counts when either its source or its destination is the module.
bool touches (const zorlin::Cable& c, int module) { return c.srcModule == module || c.dstModule == module; }

// `poolIndex.at` throws for a key that is not in the index. The result is null when the pool entry
// has no panel yet or its panel is not a PanelBase.
zorlin::PanelBase* panelOf (ZorlinEditor& e, const juce::String& key)
{
    return dynamic_cast<zorlin::PanelBase*> (e.pool[(size_t) e.poolIndex.at (key)].panel.get());
}
} // namespace

// Removing the envelope through its panel menu must take it and its two cables out in one undo
// step, and leave the oscillator-to-gate cable in place. Undo then brings the module, its cables
// and the same panel back.
TEST (PanelHooks, EnvelopeMenuRemovesTheModuleAndItsCablesInOneStep)
{
    EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } }, { 6, "midi@0,envC@1,lpgA@2,osc1@3,out@5" });
    auto& p = rig.processor;
    auto& e = *rig.editor;
    gui_testing::ShownEditor shown (e);

    const auto env = p.indexForKey ("envC"), lpg = p.indexForKey ("lpgA"), osc = p.indexForKey ("osc1");
    // All three cables are added inside one patch change. Two of them touch the envelope: one from
    // midi into it, and one from it into the gate.
    p.performPatchChange ([&]
    {
        p.addCableAndPersist ({ p.indexForKey ("midi"), 1, env, 0, 0 });   // gate into TRIG 1
        p.addCableAndPersist ({ env, 0, lpg, 4, 1 });                      // envelope 1 opens gate 1
        p.addCableAndPersist ({ osc, 0, lpg, 0, 2 });                      // untouched by the removal
    });
    // A copy of the cable list is taken, so the counts after removal and after undo can be
    // compared with it.
    const auto patched = p.graph.view().cables();
    const auto touching = std::count_if (patched.begin(), patched.end(), [&] (const auto& c) { return touches (c, env); });
    ASSERT_EQ (touching, 2);

    auto* panel = panelOf (e, "envC");
    ASSERT_NE (dynamic_cast<zorlin::ThrusterArrayPanel*> (panel), nullptr);
    ASSERT_TRUE (panel->isShowing());
    const auto before = rig.recordedChanges();

    // The hook is called directly with the panel itself, as a press on it would call it.
    panel->onContextMenu (panel);
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menuTexts (*menu), juce::StringArray ({ "THRUSTER ARRAY", "Remove from case" }));

    // Down highlights the first row that can be chosen, which skips the header, and return chooses
    // "Remove from case".
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([&] { return ! p.getPlacedModules().contains ("envC"); }, "the envelope to leave the case"));

    EXPECT_FALSE (p.getPlacedModules().contains ("envC"));
    const auto left = p.graph.view().cables();
    // Exactly the two envelope cables are gone: the count drops by 2 and the osc-to-lpg cable is
    // still there.
    EXPECT_EQ (left.size(), patched.size() - 2);
    EXPECT_TRUE (std::none_of (left.begin(), left.end(), [&] (const auto& c) { return touches (c, env); }));
    EXPECT_TRUE (std::any_of (left.begin(), left.end(), [&] (const auto& c) { return c.srcModule == osc && c.dstModule == lpg; }));
    EXPECT_EQ (rig.recordedChanges(), before + 1) << "one undo step";
    EXPECT_FALSE (panel->isVisible());

    // `stepPatchHistory (-1)` undoes the removal. The pool still holds the same panel component,
    // which is shown again.
    ASSERT_TRUE (p.stepPatchHistory (-1));
    EXPECT_TRUE (p.getPlacedModules().contains ("envC"));
    EXPECT_EQ (p.graph.view().cables().size(), patched.size()) << "undo brings the cables back with the module";
    EXPECT_EQ (panelOf (e, "envC"), panel);
}

// Holding the oscillator's frequency knob makes the overlay draw its lens centred on the knob.
// Releasing it clears the lens.
TEST (PanelHooks, FrequencyKnobShowsTheLensWhileHeld)
{
    EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } }, { 6, "osc1@0,out@5" });
    auto& e = *rig.editor;
    gui_testing::ShownEditor shown (e);

    auto* panel = dynamic_cast<zorlin::WaveformReactorPanel*> (panelOf (e, "osc1"));
    ASSERT_NE (panel, nullptr);
    auto* frequency = panel->knob ("osc1.coarse");
    ASSERT_NE (frequency, nullptr);
    auto& slider = frequency->slider;
    // The size is fixed at 71 by 71 px, so a press at (35, 35) lands at the knob's centre.
    ASSERT_EQ (slider.getWidth(), 71);
    ASSERT_EQ (slider.getHeight(), 71);
    // Turns off the slider's value bubble, so the press only drives the held hooks.
    slider.setPopupDisplayEnabled (false, false, nullptr);

    // The mouse event goes straight to the slider, not through the peer, and the slider's held
    // hook sets the overlay's lens.
    slider.mouseDown (mouseAt (slider, { 35, 35 }));
    EXPECT_FLOAT_EQ (e.overlay.lensRadius, 49.5f);
    // The slider's bounds are mapped into overlay coordinates, so the expected centre holds at any
    // position in the rack.
    const auto centre = e.overlay.getLocalArea (&slider, slider.getLocalBounds().toFloat()).getCentre();
    EXPECT_EQ (e.overlay.lensCentre, centre);
    EXPECT_GT (centre.x, 198.0f) << "in rack coordinates, inside slot 1";

    // The release resets the radius to exactly zero, which means no lens is drawn.
    slider.mouseUp (mouseAt (slider, { 35, 35 }));
    EXPECT_EQ (e.overlay.lensRadius, 0.0f);
}

// Both panels show and keep their context-menu hook, but they have neither a preset-menu hook nor
// preset-box bounds.
TEST (PanelHooks, TranslatorAndBridgeHaveNoPresetBox)
{
    EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } }, { 6, "midi@0,out@5" });
    auto& e = *rig.editor;
    gui_testing::ShownEditor shown (e);
    for (const auto* key : { "midi", "out" })
    {
        auto* panel = panelOf (e, key);
        ASSERT_NE (panel, nullptr) << key;
        EXPECT_TRUE (panel->isShowing()) << key;
        EXPECT_FALSE ((bool) panel->onPresetMenu) << key;
        EXPECT_TRUE (panel->presetBoxBounds().isEmpty()) << key;
        EXPECT_TRUE ((bool) panel->onContextMenu) << key;
    }
}

// Placing osc1, removing it and placing it again in another slot must reuse one panel, with the
// same knob and hooks. The editor's jack list does not grow, and the rack's content holds a single
// panel of that type.
TEST (PanelHooks, AModulePlacedAgainKeepsItsOnePanel)
{
    EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } }, { 6, "out@5" });
    auto& p = rig.processor;
    auto& e = *rig.editor;
    gui_testing::ShownEditor shown (e);
    // The key is in the pool index, but no panel is built until the module is first placed.
    ASSERT_EQ (panelOf (e, "osc1"), nullptr) << "never placed, never built";

    p.performPatchChange ([&] { p.placeModuleAt ("osc1", 0); });
    auto* panel = dynamic_cast<zorlin::WaveformReactorPanel*> (panelOf (e, "osc1"));
    ASSERT_NE (panel, nullptr);
    auto* knob = panel->knob ("osc1.coarse");
    // The jack count taken at the first placement is the baseline for the check after placing the
    // module again.
    const auto jacks = e.jacks.size();

    p.performPatchChange ([&] { p.removeFromCase ("osc1"); });
    EXPECT_FALSE (panel->isVisible());
    p.performPatchChange ([&] { p.placeModuleAt ("osc1", 2); });

    EXPECT_EQ (panelOf (e, "osc1"), panel) << "the same component";
    EXPECT_EQ (panel->knob ("osc1.coarse"), knob);
    EXPECT_TRUE (panel->isShowing());
    EXPECT_TRUE ((bool) panel->onHeaderDrag);
    EXPECT_TRUE ((bool) panel->onContextMenu);
    EXPECT_TRUE ((bool) knob->slider.onHeld);
    EXPECT_EQ (e.jacks.size(), jacks) << "its jacks are listed once";
    // Counts the rack content's WaveformReactorPanel children; two placements must still leave
    // exactly one.
    int faces = 0;
    for (auto* child : e.content.getChildren())
        faces += dynamic_cast<zorlin::WaveformReactorPanel*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (faces, 1);
}
