// Every save the user asks for, on a disk that takes no more: each shows the
// failure with its cause in the words of its own message, shows nothing as
// saved, and leaves every file as it was, with no temporary file beside.

#include "ai/AiKeychain.h"
#include "ai/AiPatchWindow.h"
#include "ai/Keep.h"
#include "app/AppSettings.h"
#include "app/SettingsFile.h"
#include "app/StandaloneApp.h"
#include "library/ModulePresetStore.h"
#include "library/PatchBrowser.h"
#include "tests/ai/AiFakes.h"
#include "tests/gui/Alerts.h"
#include "tests/library/LibraryTesting.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/MessagePump.h"
#include "tests/support/WriteFailures.h"

#include <gtest/gtest.h>

#include <functional>

using editor_testing::EditorRig;
using testing_support::FolderRecord;

namespace
{
// The star button's text while the live patch is a favourite; the failed-star cases compare
// against this and against the one below.
const juce::String blackStar { juce::CharPointer_UTF8 ("\xe2\x98\x85") };
const juce::String whiteStar { juce::CharPointer_UTF8 ("\xe2\x98\x86") };

// What a failed write says, from the file-size limit below.
const juce::String cause = "the file is too large for the disk";

// The text of the one warning box the action left, after checking its title.
juce::String oneWarning (const juce::String& title)
{
    // The checks after each case expect no alerts left, which holds only if this call takes the
    // alerts it returns.
    const auto alerts = gui_testing::takeAlerts();
    EXPECT_EQ (alerts.size(), 1u) << title;
    // With no single alert, an empty string comes back, so the case's text check fails as well
    // instead of reading past the list.
    if (alerts.size() != 1)
        return {};
    EXPECT_EQ (alerts[0].title, title);
    EXPECT_EQ (alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
    return alerts[0].text;
}

// Members are built in declaration order: the runtime folder exists before the variable points at
// it, and the fake store exists before the keychain is bound to it and outlives that binding.
struct SaveFailures : ::testing::Test
{
    // The preferences file is opened once per process, under the binary's
    // own home: it is recorded where it is.
    static void SetUpTestSuite() { appSettings(); }

    library_testing::ScopedHome home;
    ai_fakes::TempFolder runtime;
    // Points the runtime directory at a fresh temporary folder for the test's life.
    ai_fakes::ScopedEnvironment runtimeVariable { "XDG_RUNTIME_DIR", runtime.folder.getFullPathName() };
    testing_support::FakeSecretStore store;
    // While this lives, the keychain reads and writes the fake store.
    zorlin::ai::AiKeychain::UsingStore usingStore { store };
};
} // namespace

TEST_F (SaveFailures, EverySaveTheUserAsksForSaysWhyAndChangesNothing)
{
    // The editor opens on a patch that is already named and filed, so a failed quick save has a
    // name and a library file that must not change.
    EditorRig rig ({ { "opened", true }, { "patchName", "Kept" }, { "libraryFile", "/old/Kept.zrack" },
                     { "libraryCollection", "Saved / old" } },
                   { 6, "osc1@0,out@5" });
    auto& e = *rig.editor;
    auto& state = rig.processor.apvts.state;
    const zorlin::PatchArchive archive (qorv::PatchLibrary::archiveFolder());
    zorlin::AiPatchPanel panel (rig.processor, [] {}, zorlin::AiPromptHistory (zorlin::AiPromptHistory::defaultFolder()));
    const auto browser = e.createPatchBrowser();
    juce::PropertiesFile settings (juce::QvxStandaloneApp::settingsOptions());
    // A digest of the live patch, compared later to show that a failed AI keep leaves the patch
    // alone.
    const auto livePatch = [&] { return zorlin::PatchArchive::digest (*rig.processor.createPatchXml(), false); };
    const auto before = livePatch();

    // With room, every file the cases could replace is there already.
    qorv::PatchLibrary::ensureFolders();
    // The versions folder is made while there is room, so the AI keep case only has to write a
    // file.
    ASSERT_TRUE (archive.versionsFolder().createDirectory());
    // A preset of the same name is stored now, so the preset case writes over an existing file.
    e.storeModulePreset ("osc1", "osc", "Lead");
    ASSERT_TRUE (qorv::ModulePresetStore::fileFor ("osc", "Lead").existsAsFile());
    // Choosing a kind writes the connection file (asserted next), so the later change to kind 3
    // replaces it.
    panel.kindBox.setSelectedId (4, juce::sendNotificationSync);
    ASSERT_TRUE (zorlin::AiPromptHistory::defaultFolder().getChildFile ("Connection.xml").existsAsFile());
    settings.setValue ("windowX", 40);
    // An empty string means the save succeeded; the settings case later tries the same save under
    // the limit.
    ASSERT_EQ (zorlin::settingsFile::save (settings), juce::String());
    ASSERT_TRUE (ZorlinEditor::setLoadWithSavedLook (true));
    // Setup raised no alerts, so any alert seen later comes from a case.
    EXPECT_TRUE (gui_testing::takeAlerts().empty());

    // Stars the live patch in the archive. With active false, the entry is then annotated with a
    // false flag, which gives the unstarred favourite that the first star case presses over.
    const auto favouriteOfLivePatch = [&] (bool active)
    {
        const auto file = archive.star (*rig.processor.createPatchXml(), "Kept", "/old/Kept.zrack");
        ASSERT_NE (file, juce::File());
        if (! active)
            ASSERT_TRUE (archive.annotate (file, false, "a note", false));
    };

    struct Case
    {
        const char* what;
        // Runs with room, before the folders are recorded, so anything it writes counts as the
        // state to preserve.
        std::function<void()> prepare;
        // Runs on the full disk; checks what the window shows besides the
        // words, and returns the words.
        std::function<juce::String()> act;
        // The exact words the user should see, each built around the cause above.
        juce::String shown;
    };
    const Case cases[] {
        { "QUICK SAVE", [] {},
          [&]
          {
              e.quickSaveButton.onClick();
              const auto text = oneWarning ("Patch could not be saved");
              // Compare with the "SAVED" text that a quick save shows once there is room again.
              EXPECT_EQ (e.quickSaveButton.getButtonText(), "QUICK SAVE");
              EXPECT_EQ (state["patchName"].toString(), "Kept");
              EXPECT_EQ (state["libraryFile"].toString(), "/old/Kept.zrack");
              return text;
          },
          "Tidewell could not write to My Patches: " + cause + ". Your current patch is still open." },
        { "Save a copy", [] {},
          [&]
          {
              browser->showSave (true);
              browser->saveNameField.setText ("Night Bell", false);
              browser->categoryBox.setText ("My Patches", juce::dontSendNotification);
              browser->saveButton.onClick();
              // A failed save keeps the area open with the typed name, and the message goes to the
              // status label.
              EXPECT_TRUE (browser->saveShown) << "the save area stays open";
              EXPECT_EQ (state["libraryFile"].toString(), "/old/Kept.zrack");
              return browser->statusLabel.getText();
          },
          "Could not save the patch: " + cause + "." },
        { "the star, over a favourite of the patch that was unstarred", [&] { favouriteOfLivePatch (false); },
          [&]
          {
              e.starButton.onClick();
              const auto text = oneWarning ("Favorite could not be saved");
              // Pressing the star on an unstarred favourite must not light it when the write
              // fails.
              EXPECT_EQ (e.starButton.getButtonText(), whiteStar) << "not lit";
              EXPECT_EQ (e.starButton.getTooltip(), "Could not save favorite.");
              return text;
          },
          "The patch archive could not be written: " + cause + ". Your patch is still open." },
        { "the star of a favourite", [&] { favouriteOfLivePatch (true); },
          [&]
          {
              e.starButton.onClick();
              const auto text = oneWarning ("Favorite could not be saved");
              // The star of a current favourite stays lit when its write fails.
              EXPECT_EQ (e.starButton.getButtonText(), blackStar) << "still a favourite";
              return text;
          },
          "The patch archive could not be written: " + cause + ". Your patch is still open." },
        { "a module preset saved over one of its name", [] {},
          [&]
          {
              e.storeModulePreset ("osc1", "osc", "Lead");
              return oneWarning ("Preset could not be saved");
          },
          "Tidewell could not write the preset file: " + cause + ". Your module settings are unchanged." },
        { "an AI version kept", [] {},
          [&]
          {
              const auto was = rig.processor.createPatchXml();
              // A copy with one attribute changed stands in as the AI's result.
              auto after = *was;
              after.setAttribute ("patchName", "Brighter");
              const auto kept = zorlin::ai::keep (rig.processor, *was, after, "brighter", "Raised", archive, "Codex", "gpt");
              EXPECT_EQ (livePatch(), before) << "the live patch changes only once its version is saved";
              // The error comes back in the result of keep, not as an alert.
              return kept.getErrorMessage();
          },
          "Could not save the AI version: " + cause + ". Your current patch is unchanged." },
        { "a prompt sent", [] {},
          [&]
          {
              panel.promptEditor.setText ("Brighter", false);
              panel.startGeneration (std::nullopt);
              // No job starts, because the prompt could not be recorded first.
              EXPECT_EQ (panel.job, nullptr) << "nothing is sent that is not recorded";
              return panel.progressLabel.getText();
          },
          "Could not save this prompt: " + cause + ". Check the local archive is writable." },
        { "the connection changed", [] {},
          [&]
          {
              // Setup chose kind 4, so choosing 3 is a real change that must be written.
              panel.kindBox.setSelectedId (3, juce::sendNotificationSync);
              return panel.progressLabel.getText();
          },
          "Could not save connection settings: " + cause + "." },
        { "the settings file", [] {},
          [&]
          {
              settings.setValue ("windowX", 77);
              const auto problem = zorlin::settingsFile::save (settings);
              // The change stays pending, so a later save with room still writes it.
              EXPECT_TRUE (settings.needsToBeSaved()) << "the change still waits for a save";
              return problem;
          },
          cause },
        { "the preferences, from the browser's look toggle", [] {},
          [&]
          {
              browser->loadLookToggle.triggerClick();
              // Setup turned the preference on, so the click turns the toggle off while the write
              // fails.
              EXPECT_TRUE (testing_support::pumpUntil ([&] { return ! browser->loadLookToggle.getToggleState(); },
                                                       "the toggle's click"));
              // Runs whatever the click posted, so the status label holds its message before it is
              // read.
              EXPECT_TRUE (testing_support::flushMessages());
              return browser->statusLabel.getText();
          },
          "Could not save your preferences: " + cause + "." },
    };

    // The preferences file lives outside the test home, so its folder is recorded as well.
    const auto preferences = appSettings().getFile().getParentDirectory();
    for (const auto& c : cases)
    {
        c.prepare();
        // Both labels are cleared so a case that returns label text shows only its own message.
        browser->statusLabel.setText ({}, juce::dontSendNotification);
        panel.progressLabel.setText ({}, juce::dontSendNotification);
        // Recorded after prepare and before the limit, so each case is judged only on what it
        // wrote on the full disk.
        const auto homeBefore = FolderRecord::of (home.home);
        const auto preferencesBefore = FolderRecord::of (preferences);

        juce::String shown;
        {
            // Every write past 16 bytes fails: each file is cut short at
            // its first write, as on a disk with almost no room left.
            testing_support::ScopedFileSizeLimit full (16);
            // If the limit cannot be set, the case would not test a full disk, so the test stops
            // here.
            ASSERT_TRUE (full.ok);
            shown = c.act();
        }

        EXPECT_EQ (shown, c.shown) << c.what;
        const auto homeAfter = FolderRecord::of (home.home);
        // A failed save must leave every file as it was, with no temporary file left beside.
        EXPECT_TRUE (homeAfter == homeBefore) << c.what << ":\n" << homeAfter.differencesFrom (homeBefore);
        const auto preferencesAfter = FolderRecord::of (preferences);
        EXPECT_TRUE (preferencesAfter == preferencesBefore) << c.what << ":\n" << preferencesAfter.differencesFrom (preferencesBefore);
        // Alert cases have already taken their single warning, and the other cases must raise
        // none.
        EXPECT_TRUE (gui_testing::takeAlerts().empty()) << c.what;
    }

    // With room again the same saves go through.
    e.quickSaveButton.onClick();
    EXPECT_EQ (e.quickSaveButton.getButtonText(), "SAVED");
    // The preference writes again with room; setup had already set it true.
    EXPECT_TRUE (ZorlinEditor::setLoadWithSavedLook (true));
    EXPECT_EQ (zorlin::settingsFile::save (settings), juce::String());
    EXPECT_TRUE (gui_testing::takeAlerts().empty());
}
