/*
 * Checks the standalone app shell: the options menu's items and separators, the application name,
 * version and multi-instance flag, and how its settings are stored. The standalone's patch-state
 * settings file must differ from the shared preferences file. The preferences object must be a
 * single process-wide instance that returns the caller's default for any key it does not hold.
 */
#include "app/AppSettings.h"
#include "app/StandaloneApp.h"

#include <gtest/gtest.h>

TEST (App, OptionsMenuHasFourItemsAndTwoSeparators)
{
    const auto menu = juce::QvxStandaloneWindow::buildOptionsMenu();
    std::vector<std::pair<int, juce::String>> items;
    int separators = 0;
    // The iterator yields items in menu order, so comparing the whole vector checks each ID, each
    // label and their order at once.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            ++separators;
        else
            items.emplace_back (item.itemID, item.text);
    }
    EXPECT_EQ (items, (std::vector<std::pair<int, juce::String>> {
        { 1, "Audio/MIDI Settings..." }, { 2, "Save current state..." },
        { 3, "Load a saved state..." }, { 4, "Reset to default state" } }));
    EXPECT_EQ (separators, 2);
}

TEST (App, NameVersionAndSettingsFiles)
{
    juce::QvxStandaloneApp app;
    EXPECT_EQ (app.getApplicationName(), "Tidewell");
    EXPECT_EQ (app.getApplicationVersion(), "0.2.3");
    EXPECT_TRUE (app.moreThanOneInstanceAllowed());

    const auto standalone = juce::QvxStandaloneApp::settingsOptions();
    EXPECT_EQ (standalone.applicationName, "Tidewell");
    EXPECT_EQ (standalone.filenameSuffix, ".settings");
    EXPECT_EQ (standalone.folderName, "");
    EXPECT_EQ (standalone.osxLibrarySubFolder, "Application Support");

    const auto prefs = appSettingsOptions();
    EXPECT_EQ (prefs.applicationName, "ZORLIN");
    EXPECT_EQ (prefs.folderName, "ZORLIN");
    // Both default files are built from their options, so a different applicationName and
    // folderName are enough to keep the two paths apart.
    EXPECT_NE (standalone.getDefaultFile(), prefs.getDefaultFile()) << "the preferences live apart from the patch state";
}

TEST (App, MissingPreferencesReadAsDefaults)
{
    // The test suite runs with HOME in the build folder, never a user's files.
    auto& prefs = appSettings();
    // Nothing ever wrote this key, so the default argument true must come back unchanged.
    EXPECT_TRUE (prefs.getBoolValue ("someKeyNobodyWrote", true));
    EXPECT_EQ (&prefs, &appSettings()) << "one object for the whole process";
}
