// The module preset menu on a real (virtual) screen: where it opens, the
// naming dialog and its keys, copy and paste through the system clipboard,
// and the boxes that show a save or a delete that could not be done.

#include "app/AppSettings.h"
#include "library/ModulePresetStore.h"
#include "tests/gui/Alerts.h"
#include "tests/gui/RackWindow.h"
#include "tests/library/KnobSnapshot.h"
#include "tests/library/LibraryTesting.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using editor_testing::EditorRig;
using gui_testing::openMenu;
using knob_snapshot::allValues;
using knob_snapshot::movedBetween;
using knob_snapshot::set;
using library_testing::ScopedHome;
using library_testing::ScopedMode;
using testing_support::flushMessages;
using testing_support::pumpUntil;

namespace
{
// The slot index is looked up with at(), which throws std::out_of_range for a key that is not in
// the pool. The result is null when the slot's panel is not a PanelBase.
zorlin::PanelBase* panelOf (ZorlinEditor& e, const juce::String& key)
{
    return dynamic_cast<zorlin::PanelBase*> (e.pool[(size_t) e.poolIndex.at (key)].panel.get());
}

// The naming dialog is shown from a posted message, so messages are pumped until a modal
// AlertWindow is current. If none comes, the expectation fails and null is returned.
juce::AlertWindow* openDialog()
{
    const auto shown = [] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); };
    EXPECT_TRUE (pumpUntil ([&] { return shown() != nullptr; }, "the naming dialog to open"));
    return shown();
}

// Only direct children of the dialog are searched. The result is null when no TextButton has
// exactly this text.
juce::TextButton* buttonOf (juce::AlertWindow& dialog, const juce::String& text)
{
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

// A key as the system delivers it: to the focused component, then up. The
// key closes the dialog, which deletes itself once its callback has run.
void press (juce::Component& window, int key)
{
    // The key goes through the window's peer, so the dialog must be on the desktop.
    ASSERT_NE (window.getPeer(), nullptr);
    // The SafePointer turns null once the dialog has deleted itself, which is what the pump waits
    // for.
    juce::Component::SafePointer<juce::Component> dialog (&window);
    window.getPeer()->handleKeyPress (juce::KeyPress (key));
    EXPECT_TRUE (pumpUntil ([&] { return dialog == nullptr; }, "the dialog to close after its key"));
}

// Presses the panel's preset box with the left button and waits for the menu.
juce::Component* openPresetMenu (zorlin::PanelBase& panel)
{
    gui_testing::pressAt (panel, panel.presetBoxBounds().getCentre(), juce::ModifierKeys::leftButtonModifier);
    return openMenu();
}

// With nothing highlighted, Up goes to the last item and then upwards past
// separators and disabled items: "Reset this module", then "Paste settings"
// when it is enabled, else "Copy settings".
void chooseSecondFromTheEnd (juce::Component& menu)
{
    // The keys go straight to the menu component, with no peer involved.
    menu.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    menu.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The chosen item's action is a posted message.
    EXPECT_TRUE (flushMessages());
}

// MenuItemIterator is built without recursion, so only top-level items are searched. The pointer
// it returns points into menu, so a caller that runs its action must keep the menu alive, as
// osc1Menu and menu are kept here.
const juce::PopupMenu::Item* itemNamed (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        if (items.getItem().text == text)
            return &items.getItem();
    return nullptr;
}

struct ModulePresetMenuTest : ::testing::Test
{
    static void SetUpTestSuite() { appSettings(); }

    // This is the folder where presets of one module type are stored. Tests restrict its mode and
    // look for files in it.
    juce::File typeFolder (const juce::String& type) const { return qorv::ModulePresetStore::dirFor (type); }

    ScopedHome home;
};
} // namespace

TEST_F (ModulePresetMenuTest, TheBoxOpensTheMenuRightUnderItAtAnyZoom)
{
    for (const auto zoom : { 1.0, 0.8 })
    {
        EditorRig rig ({ { "opened", true }, { "zoom", zoom } }, { 6, "osc1@0,out@5" });
        auto& e = *rig.editor;
        gui_testing::ShownEditor shown (e);
        auto* panel = panelOf (e, "osc1");
        ASSERT_NE (panel, nullptr);
        ASSERT_TRUE (panel->isShowing());
        // The box bounds are in the panel's own coordinates and are the same at both zooms.
        // localAreaToGlobal then maps them to the screen, including any scaling above the panel.
        ASSERT_EQ (panel->presetBoxBounds(), juce::Rectangle<int> (178, 10, 100, 16)) << "a 300 px panel";

        auto* menu = openPresetMenu (*panel);
        ASSERT_NE (menu, nullptr) << zoom;
        const auto box = panel->localAreaToGlobal (panel->presetBoxBounds());
        const auto shownAt = menu->getScreenBounds();
        // The menu's top must be within 2 px of the box's bottom, and its left edge within 6 px of
        // the box's left edge.
        EXPECT_NEAR (shownAt.getY(), box.getBottom(), 2) << zoom;
        EXPECT_NEAR (shownAt.getX(), box.getX(), 6) << zoom;
        // The menu is closed and its posted deletion run before this zoom's rig goes out of scope.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        EXPECT_TRUE (flushMessages());
    }
}

TEST_F (ModulePresetMenuTest, NamingDialogSavesOnReturnAndNothingOnEscapeOrABlank)
{
    EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } }, { 6, "osc1@0,out@5" });
    auto& e = *rig.editor;
    gui_testing::ShownEditor shown (e);
    // The count of recorded changes is taken first, so the test can show that saving a preset adds
    // none.
    const auto steps = rig.recordedChanges();

    const struct
    {
        const char* typed;
        int key;
        juce::StringArray saved;
        // Each case gives the text typed, the key that ends the dialog, the preset names expected
        // afterwards and a label for failure messages.
        const char* why;
    } cases[] {
        { "Pad", juce::KeyPress::escapeKey, {}, "Escape cancels" },
        { "   ", juce::KeyPress::returnKey, {}, "a blank name saves nothing" },
        { " Lead ", juce::KeyPress::returnKey, { "Lead" }, "Return saves under the trimmed name" },
    };
    for (const auto& c : cases)
    {
        e.saveModulePreset ("osc1", "osc");
        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr) << c.why;
        EXPECT_EQ (dialog->getName(), "Save OSC1 settings");
        EXPECT_EQ (dialog->getDescription(), "Save OSC1 settings. Name this preset. It will be offered on every OSC you rack.");
        EXPECT_EQ (dialog->getAlertType(), juce::MessageBoxIconType::NoIcon);
        auto* field = dialog->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        // The field starts empty every time, even after "Lead" has been saved.
        EXPECT_TRUE (field->isEmpty());
        EXPECT_TRUE (field->hasKeyboardFocus (false)) << "typing goes into the name";
        auto* save = buttonOf (*dialog, "Save");
        auto* cancel = buttonOf (*dialog, "Cancel");
        ASSERT_TRUE (save != nullptr && cancel != nullptr);
        // Return and Escape are registered as shortcuts of Save and Cancel, which is how press()
        // reaches these buttons through the peer.
        EXPECT_TRUE (save->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_TRUE (cancel->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));

        field->insertTextAtCaret (c.typed);
        press (*dialog, c.key);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << c.why << ": the dialog closed";
        // The first two cases save nothing. The third saves " Lead " trimmed to "Lead".
        EXPECT_EQ (qorv::ModulePresetStore::names ("osc"), c.saved) << c.why;
        EXPECT_TRUE (gui_testing::takeAlerts().empty()) << c.why;
    }
    // The saved file takes the trimmed name with ".txt" added.
    EXPECT_TRUE (typeFolder ("osc").getChildFile ("Lead.txt").existsAsFile());
    EXPECT_EQ (rig.recordedChanges(), steps) << "saving changes no patch state";
}

TEST_F (ModulePresetMenuTest, CopyAndPasteGoThroughTheSystemClipboard)
{
    EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } }, { 6, "osc1@0,osc2@1,envA@2,out@5" });
    auto& e = *rig.editor;
    auto& p = rig.processor;
    gui_testing::ShownEditor shown (e);

    // Three distinct values make the copied text and the pasted result checkable.
    set (p, "osc1.coarse", 110.0f);
    set (p, "osc1.timbre", 6.25f);
    set (p, "osc1.modfreq", 321.0f);
    // copy points into osc1Menu, which stays alive until its action has run.
    const auto osc1Menu = e.buildModulePresetMenu ("osc1", "osc", {});
    const auto* copy = itemNamed (osc1Menu, "Copy settings");
    ASSERT_NE (copy, nullptr);
    const auto steps = rig.recordedChanges();
    copy->action();
    const auto copied = juce::SystemClipboard::getTextFromClipboard();
    // The text starts with the type header, and each value is written with six decimals, for
    // example 110 as "110.000000".
    EXPECT_TRUE (copied.startsWith ("qorv-module:osc\n.coarse=110.000000\n.fine=")) << copied;
    // Lines end with LF only, and no newline follows the last line.
    EXPECT_FALSE (copied.containsChar ('\r'));
    EXPECT_FALSE (copied.endsWithChar ('\n'));
    EXPECT_EQ (rig.recordedChanges(), steps) << "copying changes no patch state";

    // The menu reads the clipboard as it opens: osc2 offers the paste.
    auto* menu = openPresetMenu (*panelOf (e, "osc2"));
    ASSERT_NE (menu, nullptr);
    // The clipboard holds an osc header, so Paste is enabled and two presses of Up land on it.
    chooseSecondFromTheEnd (*menu);
    EXPECT_TRUE (pumpUntil ([&] { return rig.recordedChanges() > steps; }, "the paste to be applied"));
    const auto osc1 = p.captureModule ("osc1");
    const auto osc2 = p.captureModule ("osc2");
    ASSERT_EQ (osc2.size(), osc1.size());
    for (size_t i = 0; i < osc1.size(); ++i)
        EXPECT_EQ (juce::String (osc2[i].second, 6), juce::String (osc1[i].second, 6)) << osc1[i].first;
    // All the pasted values together count as exactly one recorded change.
    EXPECT_EQ (rig.recordedChanges(), steps + 1) << "the paste is one undo step";

    // Texts that may not be pasted there: the paste is skipped, Copy is chosen.
    const struct
    {
        const char* key;
        juce::String clipboard;
        // The cases are an osc text offered to an envelope panel, a text with CRLF line ends, and
        // a header with no values. header is what the clipboard starts with once Copy has run on
        // that panel.
        const char* header;
    } refused[] {
        { "envA", copied, "qorv-module:env\n" },
        { "osc2", "qorv-module:osc\r\n.timbre=3", "qorv-module:osc\n" },
        { "osc2", "qorv-module:osc", "qorv-module:osc\n" },
    };
    for (const auto& c : refused)
    {
        // The clipboard is filled before the menu opens, because the menu reads it then.
        juce::SystemClipboard::copyTextToClipboard (c.clipboard);
        const auto before = allValues (p);
        auto* refusing = openPresetMenu (*panelOf (e, c.key));
        ASSERT_NE (refusing, nullptr);
        // With Paste disabled, the second Up skips it and lands on Copy settings.
        chooseSecondFromTheEnd (*refusing);
        // Copy replacing the clipboard is the sign the choice was handled.
        EXPECT_TRUE (pumpUntil ([&] { return juce::SystemClipboard::getTextFromClipboard().startsWith (c.header); }, "Copy settings to fill the clipboard"));
        // No knob may move when a text is refused.
        EXPECT_TRUE (movedBetween (before, allValues (p)).isEmpty()) << c.key << " with " << c.clipboard.quoted();
        EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().startsWith (c.header)) << "Copy settings was next";
    }
}

TEST_F (ModulePresetMenuTest, AFailedSaveOrDeleteIsShownAndTheDiskDecides)
{
    EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } }, { 6, "osc1@0,out@5" });
    auto& e = *rig.editor;
    gui_testing::ShownEditor shown (e);
    auto* panel = panelOf (e, "osc1");
    set (rig.processor, "osc1.timbre", 7.1f);
    // Storing directly skips the naming dialog. The first store writes Lead.txt and shows its name
    // on the panel.
    e.storeModulePreset ("osc1", "osc", "Lead");
    ASSERT_EQ (panel->presetName, "Lead");
    EXPECT_TRUE (gui_testing::takeAlerts().empty());

    {
        // With the type folder read-only, the new file cannot be created.
        ScopedMode readOnly (typeFolder ("osc"), 0555);
        e.storeModulePreset ("osc1", "osc", "Pad");
    }
    gui_testing::expectOneWarning ("Preset could not be saved",
                                   "Tidewell could not write the preset file: you do not have permission to write there. Your module settings are unchanged.");
    // The menu is rebuilt from the disk, so a preset whose file was never written is not offered.
    EXPECT_FALSE (typeFolder ("osc").getChildFile ("Pad.txt").exists());
    EXPECT_EQ (itemNamed (e.buildModulePresetMenu ("osc1", "osc", {}), "Pad"), nullptr) << "no item for a file that is not there";

    const auto menu = e.buildModulePresetMenu ("osc1", "osc", {});
    const auto* remove = itemNamed (menu, "Delete \"Lead\"");
    ASSERT_NE (remove, nullptr);
    {
        ScopedMode readOnly (typeFolder ("osc"), 0555);
        // Removing a file needs write permission on its folder, so the delete fails while the
        // folder is 0555.
        remove->action();
    }
    gui_testing::expectOneWarning ("Preset could not be deleted", "Tidewell could not remove the preset file. It is still in your presets.");
    // After the failed delete, the file, the panel's preset name and the menu item all still match
    // the disk.
    EXPECT_TRUE (typeFolder ("osc").getChildFile ("Lead.txt").existsAsFile());
    EXPECT_EQ (panel->presetName, "Lead");
    EXPECT_NE (itemNamed (e.buildModulePresetMenu ("osc1", "osc", {}), "Lead"), nullptr);
}
