// The generator buttons' option call-outs in a window on the virtual screen:
// right and ctrl presses open each panel in a box at its button, a plain
// press does not, REPATCH's "SOUND DIRECTION..." opens the compact Random
// settings over the window, and ANIMATE's panel drives the running animation.

#include "editor/CallOutFit.h"
#include "generator/AnimateOptions.h"
#include "generator/Animator.h"
#include "generator/GenerationControls.h"
#include "generator/ReknobOptions.h"
#include "generator/RepatchOptions.h"
#include "tests/editor/EditorRig.h"
#include "tests/gui/RackWindow.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using editor_testing::EditorRig;
using gui_testing::click;
using gui_testing::ShownEditor;
using testing_support::flushMessages;
using testing_support::pumpUntil;

namespace
{
// Collects only the call-out boxes that are direct children of `parent`, so a box attached to the
// top-level window is not counted when the editor is searched, and the reverse; the compact-panel
// test relies on that split.
std::vector<juce::CallOutBox*> boxesIn (juce::Component& parent)
{
    std::vector<juce::CallOutBox*> boxes;
    for (auto* child : parent.getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
            boxes.push_back (box);
    return boxes;
}

// The box's own child list is not searched; the panel is reached through
// `FittedCallOut::contentOf`, the accessor the other tests use too.
juce::Component* panelOf (juce::CallOutBox& box)
{
    return zorlin::FittedCallOut::contentOf (box);
}

// Cancels every modal component at once, boxes and menus alike, so the next press starts from no
// box; `boxesIn` can only be expected empty once the flush has run.
void closeAll()
{
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    // The cancelled boxes are deleted by a posted update.
    EXPECT_TRUE (flushMessages());
}

// Returns null unless `parent` holds exactly one box: with two boxes it picks neither, and a
// single box showing another panel type also gives null.
template <typename Panel>
Panel* onlyPanel (juce::Component& parent)
{
    const auto boxes = boxesIn (parent);
    if (boxes.size() != 1)
        return nullptr;
    return dynamic_cast<Panel*> (panelOf (*boxes.front()));
}
} // namespace

// Each of the four buttons is pressed twice, with the right button alone and then the left button
// with ctrl held. Each press must open exactly one box showing that button's panel, without
// toggling ANIMATE or recording a change. A plain left press must open nothing.
TEST (OptionCallOuts, RightAndCtrlPressesOpenEachPanelAtItsButton)
{
    EditorRig rig;
    auto& e = *rig.editor;
    ShownEditor shown (e);

    // Pairs each button with a test for its panel. Random's test accepts only the full
    // RandomOptions, one that is not compact and is named "Random settings", so the compact
    // variant would fail here.
    const struct
    {
        ZorlinEditor::DiceButton& button;
        std::function<bool (juce::Component*)> isItsPanel;
    } buttons[] {
        { e.randomButton, [] (juce::Component* c)
          {
              auto* p = dynamic_cast<zorlin::RandomOptions*> (c);
              return p != nullptr && ! p->compact && p->getName() == "Random settings";
          } },
        { e.repatchButton, [] (juce::Component* c) { return dynamic_cast<zorlin::RepatchOptions*> (c) != nullptr; } },
        { e.reknobButton, [] (juce::Component* c) { return dynamic_cast<zorlin::ReknobOptions*> (c) != nullptr; } },
        { e.animateButton, [] (juce::Component* c) { return dynamic_cast<AnimateOptions*> (c) != nullptr; } },
    };

    const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
    const juce::ModifierKeys right = juce::ModifierKeys::rightButtonModifier;
    const juce::ModifierKeys ctrl = juce::ModifierKeys::ctrlModifier;

    for (const auto& b : buttons)
    {
        // Taken before this button's two option presses, so the checks after the inner loop can
        // show that neither press acted as a click.
        const auto animating = e.animateButton.getToggleState();
        const auto revision = rig.recordedChanges();
        // The first press is the right button with no keys; the second is the left button with
        // ctrl held. Both must open the options.
        for (const auto& [mouse, keys] : { std::pair { right, juce::ModifierKeys() }, std::pair { left, ctrl } })
        {
            click (b.button, mouse, keys);
            // The label names the button, so a timeout says whose box never came.
            EXPECT_TRUE (pumpUntil ([&] { return ! boxesIn (e).empty(); }, "the options box of " + b.button.getButtonText().toStdString()));
            const auto boxes = boxesIn (e);
            ASSERT_EQ (boxes.size(), 1u) << b.button.getButtonText();
            auto& box = *boxes.front();
            EXPECT_TRUE (b.isItsPanel (panelOf (box))) << b.button.getButtonText();
            EXPECT_TRUE (box.isShowing());

            // Below the button, reaching across its middle.
            const auto at = e.getLocalArea (&b.button, b.button.getLocalBounds());
            // Compared in editor coordinates: the box's top is not above the button's top, and its
            // span from left to right covers the button's centre x.
            EXPECT_GE (box.getY(), at.getY()) << b.button.getButtonText();
            EXPECT_LE (box.getX(), at.getCentreX());
            EXPECT_GE (box.getRight(), at.getCentreX());
            // The box is closed before the next press, so the one-box assertion at the top of the
            // loop holds again.
            closeAll();
            EXPECT_TRUE (boxesIn (e).empty()) << "the box took its panel with it";
        }
        EXPECT_EQ (e.animateButton.getToggleState(), animating) << "an options press is no click";
        EXPECT_EQ (rig.recordedChanges(), revision);
    }

    // A plain press is the button's own action, at most one undo step. These
    // come last: a roll may give the rack a case too small to hold a call-out
    // below the buttons.
    for (const auto& b : buttons)
    {
        // Taken per button, because a plain press may record one change of its own.
        const auto revision = rig.recordedChanges();
        click (b.button, left);
        // Once what the press posted has run, a box that is not there will not come.
        EXPECT_TRUE (flushMessages());
        EXPECT_TRUE (boxesIn (e).empty()) << "a plain press opens nothing: " << b.button.getButtonText();
        // Zero or one new step is allowed, since some buttons change the patch on a plain press
        // and others may not.
        EXPECT_LE (rig.recordedChanges(), revision + 1);
        // Clears any modal state the press left, so the next button's press starts clean.
        closeAll();
    }
}

// REPATCH's sound-direction button opens the compact GenerationControls in a box on the top-level
// window while the REPATCH box stays on the editor. A direction chosen there lands in the state
// and shows in the full Random panel. No undo step is recorded.
TEST (OptionCallOuts, SoundDirectionFromRepatchOpensTheCompactPanelOverTheWindow)
{
    EditorRig rig;
    auto& e = *rig.editor;
    ShownEditor shown (e);
    // Checked at the end: opening panels and changing the sound direction add no recorded change.
    const auto revision = rig.recordedChanges();

    e.showRepatchOptions();
    EXPECT_TRUE (pumpUntil ([&] { return onlyPanel<zorlin::RepatchOptions> (e) != nullptr; }, "the REPATCH options"));
    auto* repatch = onlyPanel<zorlin::RepatchOptions> (e);
    ASSERT_NE (repatch, nullptr);

    click (repatch->soundDirectionButton, juce::ModifierKeys::leftButtonModifier);
    // Searched in the window, not the editor, because the compact box is attached to the top-level
    // window.
    EXPECT_TRUE (pumpUntil ([&] { return onlyPanel<zorlin::GenerationControls> (shown.window) != nullptr; }, "the compact Random settings"));
    auto* compact = onlyPanel<zorlin::GenerationControls> (shown.window);
    ASSERT_NE (compact, nullptr) << "a box of the top-level window";
    EXPECT_TRUE (compact->compact);
    EXPECT_EQ (boxesIn (e).size(), 1u) << "the REPATCH box stays open beneath it";

    // A synchronous notification runs the combo box's handler before the next line reads
    // `soundDirection` from the state.
    compact->direction.setText ("Rhythmic", juce::sendNotificationSync);
    EXPECT_EQ (rig.state().getProperty ("soundDirection"), juce::var (2));
    closeAll();

    // A fresh full panel is built after `closeAll`, so its direction text comes from the stored
    // property and not from the compact panel.
    e.showRandomOptions();
    EXPECT_TRUE (pumpUntil ([&] { return onlyPanel<zorlin::RandomOptions> (e) != nullptr; }, "the Random settings"));
    auto* full = onlyPanel<zorlin::RandomOptions> (e);
    ASSERT_NE (full, nullptr);
    EXPECT_EQ (full->direction.getText(), "Rhythmic");
    closeAll();
    EXPECT_EQ (rig.recordedChanges(), revision);
}

// Starts the animator, then checks that ANIMATE's sliders and knob selection change its lanes
// directly and record no undo step.
TEST (OptionCallOuts, TheAnimatePanelDrivesTheRunningAnimation)
{
    EditorRig rig;
    auto& e = *rig.editor;
    ShownEditor shown (e);
    auto& p = rig.processor;
    // `setAnimating (true)` must create the animator with at least one lane, or the per-lane
    // checks below would pass on nothing.
    p.setAnimating (true);
    ASSERT_NE (p.animator, nullptr);
    // With its timer stopped, the animator cannot change rates or depths between a slider change
    // and the check that follows.
    p.animator->stopTimer();
    ASSERT_FALSE (p.animator->lanes.empty());
    const auto revision = rig.recordedChanges();

    e.showAnimateOptions();
    EXPECT_TRUE (pumpUntil ([&] { return onlyPanel<AnimateOptions> (e) != nullptr; }, "the ANIMATE options"));
    auto* panel = onlyPanel<AnimateOptions> (e);
    ASSERT_NE (panel, nullptr);

    // With speed at 1.0, every lane's rate must become its `baseRate` times `speedFactorFor
    // (1.0)`. The comparison is done as floats.
    panel->sliders[AnimateOptions::speed].setValue (1.0, juce::sendNotificationSync);
    for (const auto& lane : p.animator->lanes)
        EXPECT_FLOAT_EQ (lane.rate, lane.baseRate * zorlin::animation::speedFactorFor (1.0));

    // Only the first lane's depth is compared, before and after the amount change.
    const auto depthsBefore = p.animator->lanes.front().depth;
    panel->sliders[AnimateOptions::amount].setValue (1.0, juce::sendNotificationSync);
    EXPECT_GT (p.animator->lanes.front().depth, depthsBefore) << "new depths from the amount";

    // Choosing no knobs must leave the animator with no lanes at all.
    click (panel->selection.noKnobs, juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (p.animator->lanes.empty());
    closeAll();
    EXPECT_EQ (rig.recordedChanges(), revision);
}

// Opens two option boxes, which makes two modal components, then closes the editor while both are
// up. Both boxes must be gone afterwards, with none left attached to the window.
TEST (OptionCallOuts, AnEditorClosedWithItsPanelsOpenLeavesNothingBehind)
{
    EditorRig rig;
    ShownEditor shown (*rig.editor);
    rig.editor->showAnimateOptions();
    rig.editor->showRandomOptions();
    EXPECT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 2; }, "both option boxes to open"));
    ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 2);

    // The editor is detached from the window before `rig.close()`, so the window no longer shows
    // it when the rig closes it.
    shown.window.clearContentComponent();
    rig.close();
    EXPECT_TRUE (pumpUntil ([&] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0 && boxesIn (shown.window).empty(); },
                            "the boxes to close with their panels"));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "the boxes closed with their panels";
    EXPECT_TRUE (boxesIn (shown.window).empty());
}
