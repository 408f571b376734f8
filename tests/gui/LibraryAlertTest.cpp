// The library's failures on a real (virtual) screen: each shows one warning
// box with its own words and leaves the patch, its keys and the disk as they
// were.

#include "app/AppSettings.h"
#include "library/PatchCatalogue.h"
#include "tests/editor/EditorRig.h"
#include "tests/gui/Alerts.h"
#include "tests/library/LibraryTesting.h"

#include <gtest/gtest.h>

using editor_testing::EditorRig;
using library_testing::ScopedHome;
using library_testing::ScopedMode;
using library_testing::filesBelow;
using library_testing::writePatch;
using library_testing::writeText;

namespace
{
using gui_testing::takeAlerts;

// Unlike gui_testing::expectOneWarning, the icon is not checked. takeAlerts closes every box it
// finds, so none is left for the next check. A failed ASSERT_EQ returns only from this helper, and
// the calling test goes on.
void expectOneAlert (const juce::String& title, const juce::String& text)
{
    const auto alerts = takeAlerts();
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].title, title);
    EXPECT_EQ (alerts[0].text, text);
}

// SetUpTestSuite runs appSettings() once before the suite's first test. Each test gets its own
// ScopedHome, and the tests build their patch, My Patches and archive folders from it.
struct LibraryAlertTest : ::testing::Test
{
    static void SetUpTestSuite() { appSettings(); }
    ScopedHome home;
};
} // namespace

TEST_F (LibraryAlertTest, AQuickSaveThatCannotWrite)
{
    // The state starts with a name, a library file and a collection, so the test can check that a
    // failed save leaves all three as they were.
    EditorRig rig ({ { "opened", true }, { "patchName", "Kept" }, { "libraryFile", "/old/Kept.zrack" }, { "libraryCollection", "Saved / old" } });
    auto& e = *rig.editor;
    // The folders are made while they can still be written, so that ScopedMode has a My Patches
    // folder to make read-only.
    qorv::PatchLibrary::ensureFolders();
    {
        // 0555 grants read and execute but no write, and only inside this block. The click happens
        // inside it, while the boxes are checked after it.
        ScopedMode readOnly (home.myPatches(), 0555);
        e.quickSaveButton.onClick();
    }

    expectOneAlert ("Patch could not be saved",
                    "Tidewell could not write to My Patches: you do not have permission to write there. Your current patch is still open.");
    EXPECT_EQ (e.quickSaveButton.getButtonText(), "QUICK SAVE");
    EXPECT_EQ (e.quickSaveButton.getTooltip(), "Save failed. Click to try saving to My Patches again.");
    EXPECT_EQ (e.quickSaveMoment, 0.0);
    EXPECT_EQ (rig.state()["patchName"].toString(), "Kept");
    EXPECT_EQ (rig.state()["libraryFile"].toString(), "/old/Kept.zrack");
    EXPECT_EQ (rig.state()["libraryCollection"].toString(), "Saved / old");
    // Nothing may be written anywhere under the patches folder. The joined list in the message
    // names any file that was left.
    EXPECT_TRUE (filesBelow (home.patches()).isEmpty()) << filesBelow (home.patches()).joinIntoString (", ");

    // A further click tries again. SAVED shows for a moment only: it is read
    // before the message loop runs, however long the loop then takes.
    e.quickSaveButton.onClick();
    // The folder is writable again, so this click saves.
    EXPECT_EQ (e.quickSaveButton.getButtonText(), "SAVED");
    EXPECT_TRUE (takeAlerts().empty());
}

TEST_F (LibraryAlertTest, StepsWithNothingElseReadableKeepThePatch)
{
    EditorRig rig;
    auto& e = *rig.editor;
    const auto folder = home.myPatches();
    // A separate processor writes the patch files, so the rig's own state is untouched until A is
    // loaded.
    ZorlinProcessor author;
    const auto a = writePatch (author, folder.getChildFile ("A.zrack"));
    writeText (folder.getChildFile ("B.zrack"), "not XML");
    writeText (folder.getChildFile ("C.zrack"), "<PATCH/>");
    // Only A loads. B is not XML, C is an empty PATCH element, and D is made unreadable during
    // each step.
    const auto locked = writePatch (author, folder.getChildFile ("D.zrack"));

    qorv::PatchEntry row;
    row.name = "A";
    row.collection = "Saved / My Patches";
    row.file = a;
    // Loading A through a library entry records it as the library file, which is where next and
    // previous step from.
    ASSERT_TRUE (e.loadLibraryEntry (row));
    juce::MemoryBlock before;
    rig.processor.getStateInformation (before);
    // The state bytes and the undo revision are kept so that each failed step can be compared
    // against them.
    const auto steps = rig.processor.history.revision;

    for (const auto direction : { 1, -1 })
    {
        {
            // Mode 0 removes every permission on D, but only for the click.
            ScopedMode unreadable (locked, 0);
            (direction > 0 ? e.nextButton : e.previousButton).onClick();
        }
        expectOneAlert ("Patch could not be loaded", "The saved patch is unreadable. Your current patch is still open.");
        EXPECT_EQ (rig.state()["libraryFile"].toString(), a.getFullPathName());
        EXPECT_EQ (rig.processor.history.revision, steps);
        juce::MemoryBlock after;
        rig.processor.getStateInformation (after);
        // A byte-for-byte equal state shows that nothing was loaded partway.
        EXPECT_TRUE (after == before);
    }
}

TEST_F (LibraryAlertTest, AStarThatCannotWrite)
{
    EditorRig rig;
    auto& e = *rig.editor;
    // The archive folder must exist before its mode can be set.
    home.archive().createDirectory();
    {
        ScopedMode readOnly (home.archive(), 0555);
        e.starButton.onClick();
    }

    expectOneAlert ("Favorite could not be saved",
                    "The patch archive could not be written: you do not have permission to write there. Your patch is still open.");
    // The expected text is built from UTF-8 bytes, so the comparison does not depend on the source
    // file's encoding.
    EXPECT_EQ (e.starButton.getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x86")));
    EXPECT_EQ (e.starButton.getTooltip(), "Could not save favorite.");
    EXPECT_TRUE (filesBelow (home.archive()).isEmpty());
}
