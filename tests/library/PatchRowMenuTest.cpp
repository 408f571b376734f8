// The browser's row menu, its items and their actions, without a window: the
// star, the factory-candidate mark, restoring the patch from before an AI
// edit, showing files in the file manager through a stand-in xdg-open, and
// the Trash. The menu on screen and the note dialog are checked in the gui
// binary.

#include "app/AppSettings.h"
#include "library/PatchBrowser.h"
#include "tests/editor/EditorRig.h"
#include "tests/library/BrowserTesting.h"
#include "tests/support/MessagePump.h"
#include "tests/support/OwnProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>

using editor_testing::EditorRig;
using editor_testing::pumpMessages;
using library_testing::BrowserCalls;
using library_testing::choose;
using library_testing::recordingBrowser;
using library_testing::saveTinyVersion;
using library_testing::ScopedHome;
using library_testing::ScopedMode;
using library_testing::starTiny;
using library_testing::visibleRowOf;
using library_testing::whiteStar;
using library_testing::writeText;

namespace
{
// A copy of one menu item's text, tick, enabled flag and action, taken so a test can compare whole
// menus and still run an action after the menu, or the browser that built it, is gone.
struct Item
{
    juce::String text;
    bool ticked = false, enabled = false;
    std::function<void()> action;
};

// Walks the menu with JUCE's MenuItemIterator and copies the items in order. Tests index the
// result by position, e.g. index 1 of a favourite row is Factory candidate, so the order the
// browser builds matters.
std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.text, item.isTicked, item.isEnabled, item.action });
    }
    return items;
}

// Keeps only the texts, in menu order, so a whole menu can be checked with one EXPECT_EQ against a
// StringArray.
juce::StringArray textsOf (const std::vector<Item>& items)
{
    juce::StringArray texts;
    for (const auto& item : items)
        texts.add (item.text);
    return texts;
}

// Runs the item with this text of the row's menu, as a choice in it would.
void chooseItem (zorlin::PatchBrowser& b, int row, const juce::String& text)
{
    // Builds a fresh menu for the row on each call, so the items reflect the browser's state at
    // that moment. Runs the first item whose text matches exactly.
    for (const auto& item : itemsOf (b.buildRowMenu (row)))
        if (item.text == text)
        {
            // An ASSERT inside a void helper returns only from this helper. The calling test keeps
            // running after a fatal failure here.
            ASSERT_TRUE (item.action != nullptr) << text;
            item.action();
            return;
        }
    // Reached only when no item matched, and that includes an empty menu.
    FAIL() << "no item " << text;
}

// Builds a new PatchArchive on each call over the library's archive folder. The tests use it to
// read the favourites and to annotate a favourite's file directly.
zorlin::PatchArchive archive()
{
    return zorlin::PatchArchive (qorv::PatchLibrary::archiveFolder());
}

// Each test gets its own ScopedHome member, set up before the test body and undone after it.
struct PatchRowMenuTest : ::testing::Test
{
    // gtest runs this once, before the first test of the suite.
    static void SetUpTestSuite() { appSettings(); }
    ScopedHome home;
};

// An xdg-open first on PATH that writes each argument it gets on a line of
// its own into `record`.
struct StandInFileManager
{
    // Writes a shell script named xdg-open into a bin folder and puts that folder at the front of
    // PATH. A process started through PATH then finds this script before any other.
    explicit StandInFileManager (const juce::File& folder)
        : bin (folder.getChildFile ("bin")), record (folder.getChildFile ("xdg-open.txt"))
    {
        bin.createDirectory();
        const auto script = bin.getChildFile ("xdg-open");
        // printf '%s\n' writes each argument on a line of its own. An argument holding spaces,
        // quotes or shell signs therefore stays a single line in the record.
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
                                + record.getFullPathName() + "'\n", false, false, "\n");
        // Without the execute bit the script could not be started as xdg-open.
        script.setExecutePermission (true);
        const char* path = std::getenv ("PATH");
        // An unset PATH is kept as an empty string. The destructor then sets PATH to that empty
        // string.
        oldPath = path != nullptr ? path : "";
        ::setenv ("PATH", (bin.getFullPathName() + ":" + juce::String (oldPath)).toRawUTF8(), 1);
    }

    // Puts PATH back as it was before construction, which drops the bin folder from the search.
    ~StandInFileManager() { ::setenv ("PATH", oldPath.c_str(), 1); }

    // The arguments it was started with, once `count` have arrived: the
    // processes run on their own, so this polls the record they write.
    juce::StringArray calls (int count)
    {
        juce::StringArray lines;
        // wideDeadlineMs bounds the wait, so a reveal that never starts fails the test rather than
        // hanging it.
        const auto end = juce::Time::getMillisecondCounterHiRes() + testing_support::wideDeadlineMs;
        for (;;)
        {
            // The whole record is read again on each round, so the lines from the last round are
            // dropped first.
            lines.clear();
            lines.addLines (record.loadFileAsString());
            // Drops blank lines, such as the empty one after the last newline, so only real
            // arguments are counted.
            lines.removeEmptyStrings();
            // Stops at count or more, not exactly count. The caller's comparison catches any extra
            // calls.
            if (lines.size() >= count)
                break;
            if (juce::Time::getMillisecondCounterHiRes() > end)
            {
                // A timeout is a non-fatal failure. The lines that did arrive are returned, so the
                // caller's comparison shows them.
                ADD_FAILURE() << "gave up waiting for " << count << " file manager calls; got " << lines.size();
                break;
            }
            juce::Thread::sleep (5);
        }
        return lines;
    }

    juce::File bin, record;
    std::string oldPath;
};
} // namespace

// Each case opens one collection, finds one kind of row by its key and checks the full item list.
TEST_F (PatchRowMenuTest, EachKindOfRowHasItsOwnItems)
{
    ZorlinProcessor author;
    const auto kick = library_testing::writePatch (author, home.patches().getChildFile ("Drums/Kick.zrack"));
    const auto snare = library_testing::writePatch (author, home.patches().getChildFile ("Drums/Snare.zrack"));
    // The third argument is the source the favourite came from. It is why factory row 3 shows as
    // starred in the cases below.
    const auto liked = starTiny ("Liked", 0.25, "factory:3");
    // The last argument true marks the favourite as a factory candidate. That is why the favourite
    // row expects item 1 to be ticked.
    ASSERT_TRUE (archive().annotate (liked, true, "", true));
    starTiny ("Snare favourite", 0.75, snare.getFullPathName());
    const auto version = saveTinyVersion ("Darker pad");

    BrowserCalls calls;
    auto b = recordingBrowser (calls);
    const struct
    {
        const char* why;
        int id;
        juce::String key;
        juce::StringArray texts;
        int ticked;   // index of the ticked item, or -1
    } cases[] {
        { "a factory row", 1, "factory:0", { "Favorite this patch" }, -1 },
        { "a starred factory row", 1, "factory:3", { "Remove from Favorites" }, -1 },
        { "a favourite", 1001, liked.getFullPathName(),
          { "Remove from Favorites", "Factory candidate", "Edit favorite note...", "Show saved snapshot in Finder" }, 1 },
        { "an AI version", 1003, version.getFullPathName(),
          { "Favorite this patch", "Restore version before this edit", "Show saved versions in Finder" }, -1 },
        { "a patch file", 3, kick.getFullPathName(), { "Favorite this patch", "Move Kick to Trash" }, -1 },
        { "a starred patch file", 3, snare.getFullPathName(), { "Remove from Favorites", "Move Snare to Trash" }, -1 },
    };
    // Rows are found by key after choosing the collection, since row numbers depend on what that
    // collection lists.
    for (const auto& c : cases)
    {
        choose (*b, c.id);
        const auto row = visibleRowOf (*b, c.key);
        ASSERT_GE (row, 0) << c.why;
        const auto items = itemsOf (b->buildRowMenu (row));
        EXPECT_EQ (textsOf (items), c.texts) << c.why;
        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_TRUE (items[i].enabled) << c.why;
            // When ticked is -1 no index equals it, so no item may be ticked. Otherwise exactly
            // that one item is ticked.
            EXPECT_EQ (items[i].ticked, (int) i == c.ticked) << c.why << " " << items[i].text;
            EXPECT_TRUE (items[i].action != nullptr) << c.why;
        }
    }
}

TEST_F (PatchRowMenuTest, TheStarItemStarsAndUnstarsThroughTheEditor)
{
    EditorRig rig;
    const auto b = rig.editor->createPatchBrowser();
    choose (*b, 1);

    // In collection 1, row 5 is the factory patch whose key is factory:5, as the stored source
    // checked below shows.
    chooseItem (*b, 5, "Favorite this patch");
    auto favourites = archive().favorites();
    ASSERT_EQ (favourites.size(), 1u);
    EXPECT_EQ (favourites[0].source, "factory:5");
    EXPECT_EQ (textsOf (itemsOf (b->buildRowMenu (5))), juce::StringArray ("Remove from Favorites"));

    chooseItem (*b, 5, "Remove from Favorites");
    EXPECT_TRUE (archive().favorites().empty());
    EXPECT_EQ (b->rowLook (5, 564, 42, false).star, whiteStar) << "the star empties after the reload";
    EXPECT_TRUE (favourites[0].file.existsAsFile()) << "the snapshot stays";

    // Unstarring a favourite row takes it out of Favorites.
    chooseItem (*b, 5, "Favorite this patch");
    // Collection 1001 lists the favourites. Unstarring its only row leaves the list empty, and the
    // status line shows the empty-list text.
    choose (*b, 1001);
    ASSERT_EQ (b->visibleRows.size(), 1u);
    chooseItem (*b, 0, "Remove from Favorites");
    EXPECT_TRUE (b->visibleRows.empty());
    EXPECT_EQ (b->statusLabel.getText(), "No patches found. Try another search or collection.");

    // A refusal says so and changes nothing.
    choose (*b, 1);
    // The Favorites folder is created first so that ScopedMode has a folder to make read-only.
    // Inside that scope, starring row 7 fails.
    home.archive().getChildFile ("Favorites").createDirectory();
    {
        ScopedMode readOnly (home.archive().getChildFile ("Favorites"), 0555);
        chooseItem (*b, 7, "Favorite this patch");
    }
    // The refusal text names the permission cause, and the archive still holds no favourite.
    EXPECT_EQ (b->statusLabel.getText(), "Could not update this favorite: you do not have permission to write there.");
    EXPECT_TRUE (archive().favorites().empty());
}

TEST_F (PatchRowMenuTest, FactoryCandidateTwiceReturnsToTheStart)
{
    const auto liked = starTiny ("Liked", 0.25, "factory:3");
    ASSERT_TRUE (archive().annotate (liked, true, "warm", false));
    BrowserCalls calls;
    // The browser opens on the Favorites collection with factory:0 as its current key. The
    // favourite made above is its only row.
    auto b = recordingBrowser (calls, "factory:0", "Favorites");
    ASSERT_EQ (b->visibleRows.size(), 1u);

    chooseItem (*b, 0, "Factory candidate");
    auto stored = archive().favorites();
    ASSERT_EQ (stored.size(), 1u);
    EXPECT_TRUE (stored[0].factoryCandidate);
    EXPECT_EQ (stored[0].note, "warm") << "the note stays";
    // Index 1 is Factory candidate, ticked once the mark is set.
    EXPECT_TRUE (itemsOf (b->buildRowMenu (0))[1].ticked);
    // Collection 1002 lists the candidates. The favourite shows there while marked and leaves it
    // when the mark is removed.
    choose (*b, 1002);
    ASSERT_EQ (b->visibleRows.size(), 1u) << "listed as a candidate";

    chooseItem (*b, 0, "Factory candidate");
    EXPECT_FALSE (archive().favorites()[0].factoryCandidate);
    EXPECT_TRUE (b->visibleRows.empty());
    choose (*b, 1001);
    EXPECT_FALSE (itemsOf (b->buildRowMenu (0))[1].ticked);
    EXPECT_TRUE (calls.stars.empty()) << "the mark is no star";

    // Refusals: a favourite file that cannot be rewritten, and one that was
    // unstarred after the menu opened.
    const auto menu = itemsOf (b->buildRowMenu (0));
    {
        ScopedMode readOnly (home.archive().getChildFile ("Favorites"), 0555);
        // This action comes from a menu built before the change. With Favorites read-only,
        // rewriting the favourite fails and the mark stays off.
        menu[1].action();
    }
    EXPECT_EQ (b->statusLabel.getText(), "Could not update this favorite: you do not have permission to write there.");
    EXPECT_FALSE (archive().favorites()[0].factoryCandidate);
    // Unstars the favourite outside the browser, so the menu already built now acts on a file that
    // is no longer an active favourite.
    ASSERT_TRUE (archive().annotate (liked, false, "warm", false));
    // The status line is cleared so that the next message can only come from the second action.
    b->statusLabel.setText ({}, juce::dontSendNotification);
    menu[1].action();
    // This refusal gives no cause, unlike the permission case above, and neither flag is set in
    // the file.
    EXPECT_EQ (b->statusLabel.getText(), "Could not update this favorite.");
    EXPECT_FALSE (qorv::PatchLibrary::readXml (liked)->getBoolAttribute ("factoryCandidate"));
    EXPECT_FALSE (qorv::PatchLibrary::readXml (liked)->getBoolAttribute ("favoriteActive"));
}

TEST_F (PatchRowMenuTest, RestoreLoadsThePatchFromBeforeTheEdit)
{
    const auto nameless = saveTinyVersion ("Darker pad");
    const auto named = saveTinyVersion ("Brighter pad", "Old Pad");
    const auto broken = saveTinyVersion ("Broken pad", "Lost");
    // This Before.zrack has an unclosed root tag. The expected names cover three cases: a default
    // name when the earlier patch had none, the earlier patch's stored name, and the version's own
    // title when Before.zrack does not parse.
    writeText (broken.getSiblingFile ("Before.zrack"), "<PARAMS patchName=\"Lost\"");

    BrowserCalls calls;
    auto b = recordingBrowser (calls, "factory:4", "AI Versions", "Kept");
    ASSERT_EQ (b->visibleRows.size(), 3u);
    const struct
    {
        juce::File after;
        const char* name;
    } cases[] { { nameless, "Before AI edit" }, { named, "Old Pad" }, { broken, "Broken pad" } };
    for (const auto& c : cases)
    {
        // Cleared for each case, so exactly one load is expected per restore.
        calls.loads.clear();
        chooseItem (*b, visibleRowOf (*b, c.after.getFullPathName()), "Restore version before this edit");
        ASSERT_EQ (calls.loads.size(), 1u) << c.name;
        const auto& row = calls.loads[0];
        EXPECT_EQ (row.file, c.after.getSiblingFile ("Before.zrack")) << c.name;
        EXPECT_EQ (row.name, c.name);
        EXPECT_EQ (row.collection, "AI Versions");
        EXPECT_TRUE (row.aiVersion);
        EXPECT_EQ (b->statusLabel.getText(), "") << c.name;
    }
    // Neither the result nor the load moves the browser's marks.
    EXPECT_EQ (b->currentKey, "factory:4");
    EXPECT_EQ (b->saveNameField.getText(), "Kept");

    // With loadResult false the recorded load reports failure. The refusal text shows, while the
    // current key and the count stay as they were.
    calls.loadResult = false;
    chooseItem (*b, 0, "Restore version before this edit");
    EXPECT_EQ (b->statusLabel.getText(), "Could not load this patch. Your current patch is still open.");
    EXPECT_EQ (b->currentKey, "factory:4");
    EXPECT_EQ (b->countLabel.getText(), "3 patches");
}

TEST_F (PatchRowMenuTest, ARestoredVersionLoadsAsOneUndoStep)
{
    EditorRig rig;
    const auto version = saveTinyVersion ("Darker pad");
    const auto b = rig.editor->createPatchBrowser();
    choose (*b, 1003);
    // recordedChanges counts undo steps. A restore must add exactly one.
    const auto steps = rig.recordedChanges();
    chooseItem (*b, 0, "Restore version before this edit");
    EXPECT_EQ (rig.recordedChanges(), steps + 1);
    // After the restore, the state records the loaded file, its name and the AI Versions
    // collection.
    EXPECT_EQ (rig.state()["libraryFile"].toString(), version.getSiblingFile ("Before.zrack").getFullPathName());
    EXPECT_EQ (rig.state()["patchName"].toString(), "Before AI edit");
    EXPECT_EQ (rig.state()["libraryCollection"].toString(), "AI Versions");
    EXPECT_EQ (b->statusLabel.getText(), "");
}

TEST_F (PatchRowMenuTest, RevealsOpenTheFoldersAsOneArgumentEach)
{
    StandInFileManager files (home.folder);
    const auto liked = starTiny ("Liked", 0.25);
    // A version folder whose name a shell would run.
    const auto version = saveTinyVersion ("Darker pad");
    // The folder name holds command substitution, backticks, quotes and a backslash. If a shell
    // interpreted it, a file named pwned or pwned2 would appear.
    const auto hostile = version.getParentDirectory().getSiblingFile ("x $(touch pwned) `touch pwned2`; \"q\" 'r' \\");
    ASSERT_TRUE (version.getParentDirectory().moveFileTo (hostile));

    BrowserCalls calls;
    auto b = recordingBrowser (calls, "factory:0", "Favorites");
    // This first reveal runs while the browser still exists.
    chooseItem (*b, 0, "Show saved snapshot in Finder");
    choose (*b, 1003);
    ASSERT_EQ (b->visibleRows.size(), 1u);
    // The browser may be gone by the time a reveal runs.
    const auto reveal = itemsOf (b->buildRowMenu (0))[2];
    ASSERT_EQ (reveal.text, "Show saved versions in Finder");
    b.reset();
    reveal.action();

    // The two reveals run as two processes: either may write its line first.
    auto revealed = files.calls (2);
    revealed.sort (false);
    // Each reveal passes a folder, not a file: the favourite's parent folder and the renamed
    // version folder.
    juce::StringArray expected (liked.getParentDirectory().getFullPathName(), hostile.getFullPathName());
    expected.sort (false);
    EXPECT_EQ (revealed, expected);
    // Checks the three places a marker file could be created: the home folder, beside the version
    // folder and the working directory.
    for (const auto* marker : { "pwned", "pwned2" })
    {
        EXPECT_FALSE (home.folder.getChildFile (marker).exists()) << marker;
        EXPECT_FALSE (hostile.getSiblingFile (marker).exists()) << marker;
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile (marker).exists()) << marker;
    }
    // No reveal loads a patch.
    EXPECT_TRUE (calls.loads.empty());
}

#if JUCE_LINUX
TEST_F (PatchRowMenuTest, MoveToTrashWhereTheDesktopCanRestoreIt)
{
    // GLib reads HOME once in a process: the moves run in a process whose
    // home is this test's fresh one from the start.
    if (! own_process::inChild())
    {
        // runCurrentTest runs this same test again in a child process. The parent only checks that
        // the child exited with 0.
        EXPECT_EQ (own_process::runCurrentTest ({}), 0);
        return;
    }

    ZorlinProcessor author;
    // The name holds a space and a '#'. The trashinfo Path line must encode these, as %20 and %23.
    const auto kick = library_testing::writePatch (author, home.patches().getChildFile ("Drums/Kick #1.zrack"));
    const auto again = library_testing::writePatch (author, home.patches().getChildFile ("Bass/Kick #1.zrack"));
    const auto gone = library_testing::writePatch (author, home.patches().getChildFile ("Drums/Gone.zrack"));
    BrowserCalls calls;
    // Saved / All lists all three files, across both the Drums and the Bass folders.
    auto b = recordingBrowser (calls, kick.getFullPathName(), "Saved / All");
    ASSERT_EQ (b->visibleRows.size(), 3u);

    // A fresh account has no Trash yet: it is made.
    const auto trash = home.home.getChildFile (".local/share/Trash");
    ASSERT_FALSE (trash.exists());
    chooseItem (*b, visibleRowOf (*b, kick.getFullPathName()), "Move Kick #1 to Trash");
    EXPECT_FALSE (kick.exists());
    EXPECT_TRUE (trash.getChildFile ("files/Kick #1.zrack").existsAsFile());
    EXPECT_EQ (visibleRowOf (*b, kick.getFullPathName()), -1) << "the row is gone after the reload";
    EXPECT_EQ (b->visibleRows.size(), 2u);
    EXPECT_EQ (b->statusLabel.getText(), "");
    juce::StringArray record;
    // The info record follows the freedesktop trash layout: a header line, the original path, then
    // the deletion date.
    record.addLines (trash.getChildFile ("info/Kick #1.zrack.trashinfo").loadFileAsString());
    ASSERT_GE (record.size(), 3);
    EXPECT_EQ (record[0], "[Trash Info]");
    EXPECT_EQ (record[1], "Path=" + kick.getFullPathName().replace (" ", "%20").replace ("#", "%23"));
    EXPECT_TRUE (record[2].startsWith ("DeletionDate=")) << record[2];

    // A second file of that name takes a free one beside it.
    chooseItem (*b, visibleRowOf (*b, again.getFullPathName()), "Move Kick #1 to Trash");
    EXPECT_FALSE (again.exists());
    // Two files and two records exist, so the second move took a new name and did not overwrite
    // the first.
    EXPECT_EQ (trash.getChildFile ("files").getNumberOfChildFiles (juce::File::findFiles), 2);
    EXPECT_EQ (trash.getChildFile ("info").getNumberOfChildFiles (juce::File::findFiles, "*.trashinfo"), 2);

    // A file already removed from disk is reported, and its row stays until the next reload.
    const auto row = visibleRowOf (*b, gone.getFullPathName());
    ASSERT_GE (row, 0);
    ASSERT_TRUE (gone.deleteFile());
    chooseItem (*b, row, "Move Gone to Trash");
    EXPECT_EQ (b->statusLabel.getText(), "Could not move this patch to the Trash.");
    // The row keeps the same index, since no reload happened after the failure.
    EXPECT_EQ (visibleRowOf (*b, gone.getFullPathName()), row);
    EXPECT_FALSE (trash.getChildFile ("files/Gone.zrack").exists());
}
#endif

TEST_F (PatchRowMenuTest, ActionsOfAClosedBrowserDoNothing)
{
    ZorlinProcessor author;
    const auto kick = library_testing::writePatch (author, home.patches().getChildFile ("Drums/Kick.zrack"));
    const auto liked = starTiny ("Liked", 0.25);
    const auto version = saveTinyVersion ("Darker pad");
    // With this folder already present, any file a trash move wrote into it would change the list
    // compared at the end.
    home.home.getChildFile (".local/share/Trash/files").createDirectory();
    const auto before = library_testing::filesBelow (home.folder);

    BrowserCalls calls;
    auto b = recordingBrowser (calls);
    std::vector<Item> items;
    for (const auto& [id, key] : std::initializer_list<std::pair<int, juce::String>> {
             { 1, "factory:0" }, { 1001, liked.getFullPathName() }, { 1003, version.getFullPathName() }, { 3, kick.getFullPathName() } })
    {
        choose (*b, id);
        // Finder reveals are left out, because they still act after the browser is gone. The rest
        // come to 1 + 3 + 2 + 2 = 8 items over these four rows.
        for (auto& item : itemsOf (b->buildRowMenu (visibleRowOf (*b, key))))
            if (! item.text.contains ("Finder"))
                items.push_back (item);
    }
    ASSERT_EQ (items.size(), 8u);
    // The browser is destroyed before any action runs, so each action meets a closed browser.
    b.reset();
    for (const auto& item : items)
        item.action();

    EXPECT_TRUE (calls.loads.empty());
    EXPECT_TRUE (calls.stars.empty());
    EXPECT_EQ (library_testing::filesBelow (home.folder), before);
    // The favourite's Factory candidate action ran but did nothing, so the mark stays off.
    EXPECT_FALSE (archive().favorites()[0].factoryCandidate);
}
