// The patch browser without a window: its widgets and layout, the collection
// chooser, filtering and searching, the rows as drawn into an image, star and
// load clicks, "Save a copy", the look toggle, and input a library may hold.

#include "app/AppSettings.h"
#include "library/PatchBrowser.h"
#include "tests/editor/EditorRig.h"
#include "tests/library/BrowserTesting.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <set>

using editor_testing::EditorRig;
using library_testing::BrowserCalls;
using library_testing::blackStar;
using library_testing::choose;
using library_testing::chooserIdOf;
using library_testing::mouseAt;
using library_testing::recordingBrowser;
using library_testing::ScopedHome;
using library_testing::starTiny;
using library_testing::visibleRowOf;
using library_testing::whiteStar;
using library_testing::writeText;

namespace
{
// Each test gets its own ScopedHome. TearDown puts loadWithSavedLook back to true, and requires
// the setter to succeed, so a toggle test does not change the start state of the tests after it.
struct PatchBrowserTest : ::testing::Test
{
    // The preferences file is opened once per process, under the suite's home.
    static void SetUpTestSuite() { appSettings(); }
    // Runs after every test in the suite, including those that never touch the toggle.
    void TearDown() override { EXPECT_TRUE (ZorlinEditor::setLoadWithSavedLook (true)); }

    ScopedHome home;
};

// Scrolls first so the row is laid out. The area from getRowPosition is relative to the list, so x
// and y are pixels within that row's snapshot.
juce::Colour pixelOfRow (zorlin::PatchBrowser& b, int row, int x, int y)
{
    b.list.scrollToEnsureRowIsOnscreen (row);
    const auto area = b.list.getRowPosition (row, true);
    const auto image = b.list.createComponentSnapshot (area, true, 1.0f);
    return image.getPixelAt (x, y);
}

// The factory preset count, which is what All patches lists when nothing is saved; the starts
// table adds the three saved files to it.
int factoryRows()
{
    return (int) presets::factory().size();
}

// The chooser as (id, text) pairs, headings with id 0.
std::vector<std::pair<int, juce::String>> chooserItems (zorlin::PatchBrowser& b)
{
    std::vector<std::pair<int, juce::String>> items;
    // Walks the root menu in order, with headings mapped to id 0 whatever itemID they hold.
    for (juce::PopupMenu::MenuItemIterator it (*b.collectionBox.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        items.emplace_back (item.isSectionHeader ? 0 : item.itemID, item.text);
    }
    return items;
}
} // namespace

TEST_F (PatchBrowserTest, WidgetsTakeTheirNamesAndPlaces)
{
    BrowserCalls calls;
    auto b = recordingBrowser (calls);

    EXPECT_EQ (b->getName(), "Patch library");
    EXPECT_EQ (b->collectionBox.getName(), "Patch collection");
    EXPECT_EQ (b->searchField.getName(), "Search patches");
    EXPECT_EQ (b->list.getName(), "Library patches");
    EXPECT_EQ (b->saveNameField.getName(), "Save patch name");
    EXPECT_EQ (b->categoryBox.getName(), "Save patch category");
    EXPECT_EQ (b->searchField.getTextToShowWhenEmpty(), "Search patches...");
    EXPECT_EQ (b->saveNameField.getTextToShowWhenEmpty(), "Name this patch");
    EXPECT_EQ (b->saveNameField.getText(), "Night Bell");
    EXPECT_EQ (b->categoryBox.getText(), "My Patches");
    EXPECT_EQ (b->titleLabel.getText(), "Patch library");
    EXPECT_EQ (b->list.getRowHeight(), 42);
    EXPECT_TRUE (b->loadLookToggle.getToggleState());
    // Building the browser with the toggle already on must not call the look callback.
    EXPECT_TRUE (calls.looks.empty()) << "the start state is no change";

    using R = juce::Rectangle<int>;
    const struct
    {
        juce::Component* c;
        R closed, open;   // without and with the save area
    } places[] {
        { &b->titleLabel, R (18, 18, 464, 28), R (18, 18, 464, 28) },
        { &b->countLabel, R (482, 18, 100, 28), R (482, 18, 100, 28) },
        { &b->collectionBox, R (18, 58, 250, 32), R (18, 58, 250, 32) },
        { &b->searchField, R (278, 58, 304, 32), R (278, 58, 304, 32) },
        { &b->list, R (18, 102, 564, 292), R (18, 102, 564, 212) },
        { &b->statusLabel, R (18, 398, 564, 22), R (18, 318, 564, 22) },
        { &b->loadLookToggle, R (18, 430, 376, 32), R (18, 430, 376, 32) },
        { &b->saveCopyButton, R (394, 430, 110, 32), R (394, 430, 110, 32) },
        { &b->doneButton, R (512, 430, 70, 32), R (512, 430, 70, 32) },
        { &b->saveNameField, R(), R (18, 348, 564, 32) },
        { &b->categoryBox, R(), R (18, 388, 404, 32) },
        { &b->saveButton, R(), R (434, 388, 70, 32) },
        { &b->cancelButton, R(), R (512, 388, 70, 32) },
    };
    // The browser is 600 by 480. The closed column of the table gives the layout before "Save a
    // copy", and an empty rectangle means hidden.
    ASSERT_EQ (b->getBounds(), R (0, 0, 600, 480));
    for (const auto& p : places)
    {
        EXPECT_EQ (p.c->isVisible(), ! p.closed.isEmpty()) << p.c->getName();
        if (! p.closed.isEmpty())
            EXPECT_EQ (p.c->getBounds(), p.closed) << p.c->getName();
    }
    const auto image = b->createComponentSnapshot (b->getLocalBounds());
    // Both corners show the panel's background fill.
    EXPECT_EQ (image.getPixelAt (3, 3), juce::Colour (0xFF1A1A1Fu));
    EXPECT_EQ (image.getPixelAt (596, 476), juce::Colour (0xFF1A1A1Fu));

    b->saveCopyButton.onClick();
    EXPECT_TRUE (b->saveShown);
    // Opening the save area shrinks the list by 80 px (292 to 212) and lifts the status line by 80
    // (398 to 318). The title, chooser, search field and bottom buttons keep their places.
    for (const auto& p : places)
    {
        EXPECT_TRUE (p.c->isVisible()) << p.c->getName();
        EXPECT_EQ (p.c->getBounds(), p.open) << p.c->getName();
    }
    b->cancelButton.onClick();
    EXPECT_FALSE (b->saveShown);
    EXPECT_FALSE (b->saveButton.isVisible());
    // Cancel restores the list to its closed height of 292.
    EXPECT_EQ (b->list.getBounds(), R (18, 102, 564, 292));
}

TEST_F (PatchBrowserTest, TheChooserOffersEachCollectionOnce)
{
    ZorlinProcessor author;
    const auto drums = library_testing::writePatch (author, home.patches().getChildFile ("Drums/Kick.zrack"));
    library_testing::writePatch (author, home.patches().getChildFile ("ambient/Haze.zrack"));
    library_testing::writePatch (author, home.myPatches().getChildFile ("Mine.zrack"));
    // One favourite and one AI version, which the Favorites and AI Versions starts below each
    // expect as one row.
    starTiny ("Liked", 0.25);
    library_testing::saveTinyVersion ("Edited");

    BrowserCalls calls;
    auto b = recordingBrowser (calls);
    const auto items = chooserItems (*b);

    // Fixed items, the factory heading, the factory collections with the
    // playable instruments last, then the saved ones.
    ASSERT_GT (items.size(), 12u);
    // Ids 1 to 3 are the "All" entries and 1001 to 1003 the archive collections. The heading has
    // id 0.
    const std::vector<std::pair<int, juce::String>> fixed {
        { 1, "All patches" }, { 2, "All factory patches" }, { 3, "All my patches" },
        { 1001, "Favorites" }, { 1002, "Factory candidates" }, { 1003, "AI Versions" }, { 0, "FACTORY SOUNDS" },
    };
    const std::vector<std::pair<int, juce::String>> head (items.begin(), items.begin() + 7);
    EXPECT_EQ (head, fixed);
    juce::StringArray tail;
    for (auto i = items.end() - 4; i != items.end(); ++i)
        tail.add (i->second);
    // The saved collections come after their heading, sorted without regard to case: ambient,
    // Drums, My Patches.
    EXPECT_EQ (tail, juce::StringArray ("MY PATCHES", "Saved / ambient", "Saved / Drums", "Saved / My Patches"));
    EXPECT_EQ (items[items.size() - 4].first, 0) << "a heading";

    juce::StringArray factory;
    for (auto i = items.begin() + 7; i != items.end() - 4; ++i)
    {
        EXPECT_TRUE (i->second.startsWith ("Factory / ")) << i->second;
        factory.add (i->second);
    }
    // MIDI Instruments comes last. The other factory collections must already be in ascending
    // order, which the sorted copy checks.
    EXPECT_EQ (factory[factory.size() - 1], "Factory / MIDI Instruments");
    auto sorted = factory;
    sorted.remove (sorted.size() - 1);
    sorted.sort (true);
    EXPECT_EQ (sorted, juce::StringArray (factory.begin(), factory.size() - 1));
    std::set<juce::String> categories;
    for (const auto& def : presets::factory())
        categories.insert ("Factory / " + def.category);
    // One chooser item per distinct factory category, with no duplicates.
    EXPECT_EQ ((size_t) factory.size(), categories.size());

    // Every item's id names its entry in the collections list.
    EXPECT_EQ (juce::StringArray (b->collections.begin(), 3), juce::StringArray ("All patches", "Factory / All", "Saved / All"));
    for (const auto& [id, text] : items)
        if (id >= 4 && id < 1000)
            EXPECT_EQ (b->collections[id - 1], text);
    // Six more than the factory categories: the three "All" entries plus the three saved folders.
    EXPECT_EQ (b->collections.size(), factory.size() + 6);

    // Where the browser opens, and what each choice lists.
    const struct
    {
        const char* collection;
        int id;
        int rows;
    } starts[] {
        { "Saved / Gone", 1, factoryRows() + 3 },
        { "", 1, factoryRows() + 3 },
        { "Factory / All", 2, factoryRows() },
        { "Saved / All", 3, 3 },
        { "Favorites", 1001, 1 },
        { "Factory candidates", 1002, 0 },
        { "AI Versions", 1003, 1 },
        { "Saved / Drums", chooserIdOf (*b, "Saved / Drums"), 1 },
        { "Factory / MIDI Instruments", chooserIdOf (*b, "Factory / MIDI Instruments"), -1 },
    };
    for (const auto& s : starts)
    {
        auto opened = recordingBrowser (calls, "factory:0", s.collection);
        EXPECT_EQ (opened->collectionBox.getSelectedId(), s.id) << s.collection;
        if (s.rows >= 0)
            EXPECT_EQ ((int) opened->visibleRows.size(), s.rows) << s.collection;
        // The count label always reads "<n> patches", even for 1 and 0.
        EXPECT_EQ (opened->countLabel.getText(), juce::String ((int) opened->visibleRows.size()) + " patches");
    }
    auto opened = recordingBrowser (calls, drums.getFullPathName(), "Saved / Drums");
    ASSERT_EQ (opened->visibleRows.size(), 1u);
    // Opening on the Kick file's path selects its row.
    EXPECT_EQ (opened->list.getSelectedRow(), 0) << "the loaded file is selected";
}

TEST_F (PatchBrowserTest, AllPatchesListsTheFactoryAndMarksTheLoadedOne)
{
    EditorRig rig;
    auto& e = *rig.editor;
    // Entry 72 of the catalogue is the factory patch with key factory:72.
    ASSERT_TRUE (e.loadLibraryEntry (qorv::patchCatalogue (home.patches())[72]));
    const auto b = e.createPatchBrowser();
    EXPECT_EQ (b->currentKey, "factory:72");
    // The browser opens on the loaded patch's own factory category.
    EXPECT_EQ (b->collectionBox.getText(), "Factory / " + presets::factory()[72].category);

    choose (*b, 1);
    EXPECT_EQ (b->countLabel.getText(), "144 patches");
    EXPECT_EQ (b->statusLabel.getText(), "");
    // Switching to All patches keeps the loaded row selected, now at index 72.
    ASSERT_EQ (b->list.getSelectedRow(), 72);
    EXPECT_EQ (b->getNameForRow (72), "Cryo Bay");

    // The loaded row, selected: its fill and its dot.
    EXPECT_EQ (pixelOfRow (*b, 72, 5, 21), juce::Colour (0xFF263C49u));
    EXPECT_EQ (pixelOfRow (*b, 72, 14, 21), juce::Colour (0xFF86DDD0u));
    // Another row, selected: the plain selection fill, no dot.
    b->list.selectRow (73);
    // Selecting row 73 gives it the plain selection fill without moving the loaded marking off row
    // 72.
    EXPECT_EQ (pixelOfRow (*b, 73, 5, 21), juce::Colour (0xFF252A32u));
    EXPECT_EQ (pixelOfRow (*b, 73, 14, 21), juce::Colour (0xFF252A32u));
    EXPECT_EQ (pixelOfRow (*b, 72, 5, 21), juce::Colour (0xFF263C49u)) << "still the loaded one";
    EXPECT_EQ (pixelOfRow (*b, 72, 14, 21), juce::Colour (0xFF86DDD0u));
    b->list.scrollToEnsureRowIsOnscreen (74);
    EXPECT_EQ (pixelOfRow (*b, 74, 5, 21), juce::Colour (0xFF1A1A1Fu)) << "an ordinary row has no fill";
}

TEST_F (PatchBrowserTest, SearchNarrowsAndClearingRestores)
{
    BrowserCalls calls;
    auto b = recordingBrowser (calls, "factory:72");
    ASSERT_EQ (b->list.getSelectedRow(), 72);

    // Typing reaches the list through the field's change message.
    b->searchField.setText ("zzqq");
    ASSERT_TRUE (testing_support::flushMessages());
    EXPECT_EQ (b->countLabel.getText(), "0 patches");
    EXPECT_EQ (b->statusLabel.getText(), "No patches found. Try another search or collection.");
    EXPECT_EQ (b->list.getSelectedRow(), -1);

    b->searchField.setText ("");
    ASSERT_TRUE (testing_support::flushMessages());
    EXPECT_EQ (b->countLabel.getText(), "144 patches");
    EXPECT_EQ (b->statusLabel.getText(), "");
    EXPECT_EQ (b->list.getSelectedRow(), 72);

    b->searchField.setText ("  CRYO   bay ");
    ASSERT_TRUE (testing_support::flushMessages());
    ASSERT_EQ (b->countLabel.getText(), "1 patches");
    EXPECT_EQ (b->getNameForRow (0), "Cryo Bay");
    EXPECT_EQ (b->list.getSelectedRow(), 0);
}

TEST_F (PatchBrowserTest, TheStarAreaStarsAndTheRestOfARowLoads)
{
    EditorRig rig;
    auto& e = *rig.editor;
    const auto b = e.createPatchBrowser();
    choose (*b, 1);
    auto loads = 0;
    // Wraps onLoad to count calls while still passing each one through to the editor's real
    // loader.
    const auto load = b->onLoad;
    b->onLoad = [&] (const qorv::PatchEntry& row) { ++loads; return load (row); };

    const auto width = b->list.getWidth();
    // rowLook returns the row's glyphs, colours and areas for a given width and height without
    // painting, so tests can check them directly.
    const auto cryo = b->rowLook (72, width, 42, false);
    EXPECT_EQ (cryo.star, whiteStar);
    EXPECT_EQ (cryo.starColour, juce::Colour (0xFF8895A2u));

    // The rightmost 48 px star the row and load nothing.
    const auto steps = rig.recordedChanges();
    // x = width - 48 is the first pixel of the star zone, and width - 49 at the load click below
    // is the last pixel that loads.
    b->listBoxItemClicked (72, mouseAt (b->list, { (float) (width - 48), 21.0f }));
    EXPECT_EQ (loads, 0);
    // Starring leaves the processor's recorded changes exactly as they were.
    EXPECT_EQ (rig.recordedChanges(), steps);
    const auto favourites = zorlin::PatchArchive (home.archive()).favorites();
    ASSERT_EQ (favourites.size(), 1u);
    // The favourite file is named by the patch's 64-character lowercase hex digest.
    const auto digest = favourites[0].file.getFileNameWithoutExtension();
    EXPECT_EQ (digest.length(), 64);
    EXPECT_TRUE (digest.containsOnly ("0123456789abcdef")) << digest;
    EXPECT_EQ (favourites[0].file.getFileExtension(), ".zrack");
    EXPECT_EQ (favourites[0].file.getParentDirectory(), home.archive().getChildFile ("Favorites"));
    EXPECT_EQ (favourites[0].source, "factory:72");

    // The factory row wears the filled star in every collection it shows in.
    for (const auto id : { 1, 2, chooserIdOf (*b, "Factory / " + presets::factory()[72].category) })
    {
        choose (*b, id);
        const auto r = visibleRowOf (*b, "factory:72");
        ASSERT_GE (r, 0) << id;
        const auto look = b->rowLook (r, width, 42, false);
        EXPECT_EQ (look.star, blackStar) << id;
        EXPECT_EQ (look.starColour, juce::Colour (0xFFFFD16Cu)) << id;
    }

    // A click left of the star area loads: row 0 waits for keys, row 72 plays itself.
    choose (*b, 1);
    b->listBoxItemClicked (0, mouseAt (b->list, { (float) (width - 49), 21.0f }));
    EXPECT_EQ (loads, 1);
    EXPECT_EQ (rig.processor.getCurrentProgram(), 0);
    EXPECT_EQ (b->currentKey, "factory:0");
    EXPECT_EQ (b->saveNameField.getText(), presets::factory()[0].name);
    // Loading row 0 shows its play hint in the status line, and the loaded dot moves to that row.
    EXPECT_EQ (b->statusLabel.getText(), "Play MIDI or the Contact Plate");
    EXPECT_TRUE (b->rowLook (0, width, 42, false).dot);
    EXPECT_FALSE (b->rowLook (72, width, 42, false).dot);

    b->listBoxItemClicked (72, mouseAt (b->list, { 30.0f, 21.0f }));
    EXPECT_EQ (loads, 2);
    EXPECT_EQ (rig.processor.getCurrentProgram(), 72);
    EXPECT_EQ (b->saveNameField.getText(), "Cryo Bay");
    // A self-playing patch leaves the status line empty.
    EXPECT_EQ (b->statusLabel.getText(), "");

    // The star area again: the favourite is released, its file stays.
    b->listBoxItemClicked (72, mouseAt (b->list, { (float) (width - 10), 21.0f }));
    EXPECT_EQ (loads, 2);
    EXPECT_TRUE (zorlin::PatchArchive (home.archive()).favorites().empty());
    // favourites was taken before the unstar, and its file still exists afterwards.
    EXPECT_TRUE (favourites[0].file.existsAsFile());
    EXPECT_EQ (b->rowLook (72, width, 42, false).star, whiteStar);
}

TEST_F (PatchBrowserTest, FailedCallbacksSayWhatFailed)
{
    BrowserCalls calls;
    // Both callbacks fail, so each click shows its error path.
    calls.loadResult = false;
    calls.starResult = zorlin::fileWrite::Result::failed ("the disk is full");
    auto b = recordingBrowser (calls, "factory:3");
    const auto width = b->list.getWidth();

    b->listBoxItemClicked (5, mouseAt (b->list, { 30.0f, 21.0f }));
    ASSERT_EQ (calls.loads.size(), 1u);
    EXPECT_EQ (calls.loads[0].key(), "factory:5");
    // A failed load leaves currentKey and the save name as they were before the click.
    EXPECT_EQ (b->statusLabel.getText(), "Could not load this patch. Your current patch is still open.");
    EXPECT_EQ (b->currentKey, "factory:3");
    EXPECT_EQ (b->saveNameField.getText(), "Night Bell");

    b->listBoxItemClicked (5, mouseAt (b->list, { (float) width - 2.0f, 21.0f }));
    ASSERT_EQ (calls.stars.size(), 1u);
    // The message ends with the Result's own text and a full stop.
    EXPECT_EQ (b->statusLabel.getText(), "Could not update this favorite: the disk is full.");

    // The return key loads the row it is given; rows outside the list do nothing.
    calls.loadResult = true;
    b->returnKeyPressed (7);
    ASSERT_EQ (calls.loads.size(), 2u);
    EXPECT_EQ (b->currentKey, "factory:7");
    // -1, 144 (one past the last of 144 rows) and 100000 are ignored by clicks and the return key,
    // and give empty names, tooltips and menus.
    for (const auto row : { -1, 144, 100000 })
    {
        b->listBoxItemClicked (row, mouseAt (b->list, { 30.0f, 21.0f }));
        b->returnKeyPressed (row);
        EXPECT_EQ (b->getNameForRow (row), "");
        EXPECT_EQ (b->getTooltipForRow (row), "");
        EXPECT_EQ (b->buildRowMenu (row).getNumItems(), 0);
    }
    EXPECT_EQ (calls.loads.size(), 2u);
    EXPECT_EQ (calls.stars.size(), 1u);

    // Without a star callback the star area loads too.
    b->onStar = nullptr;
    // width - 2 is inside the star zone, but with no onStar it loads row 9.
    b->listBoxItemClicked (9, mouseAt (b->list, { (float) width - 2.0f, 21.0f }));
    EXPECT_EQ (calls.loads.size(), 3u);
    EXPECT_EQ (b->currentKey, "factory:9");
}

TEST_F (PatchBrowserTest, RowsShowTheirCollectionOrTheirKeys)
{
    ZorlinProcessor author;
    const auto file = library_testing::writePatch (author, home.patches().getChildFile ("Drums/Kick.zrack"));
    BrowserCalls calls;
    auto b = recordingBrowser (calls);
    const auto& zero = presets::factory()[0];
    const auto& cryo = presets::factory()[72];
    // Row 0 plays from the keys and row 72 plays itself, the two cases the table below needs.
    ASSERT_EQ (b->visibleRow (0)->playHint, "Play MIDI or the Contact Plate");
    ASSERT_EQ (b->visibleRow (72)->playHint, "Self-playing");

    using R = juce::Rectangle<int>;
    const struct
    {
        const char* why;
        int id;
        juce::String key;
        juce::String detail;
        R name, detailArea;
    } cases[] {
        { "a wide view names the category", 1, "factory:0", zero.category, R (26, 0, 326, 42), R (361, 0, 139, 42) },
        { "of a file too", 3, file.getFullPathName(), "Drums", R (26, 0, 326, 42), R (361, 0, 139, 42) },
        { "one collection marks the keys", chooserIdOf (*b, "Factory / " + zero.category), "factory:0", "KEYS", R (26, 0, 411, 42), R (451, 0, 49, 42) },
        { "and nothing for a patch that plays itself", chooserIdOf (*b, "Factory / " + cryo.category), "factory:72", "", R (26, 0, 476, 42), R() },
    };
    for (const auto& c : cases)
    {
        choose (*b, c.id);
        const auto r = visibleRowOf (*b, c.key);
        ASSERT_GE (r, 0) << c.why;
        // At width 550 the star area sits at 510 to 542 whatever the row holds, and detail areas
        // end at x 500. The name widens as the detail shrinks: 326 px beside a category, 411
        // beside KEYS, and 476 with no detail.
        const auto look = b->rowLook (r, 550, 42, false);
        EXPECT_EQ (look.name, b->visibleRow (r)->name) << c.why;
        EXPECT_EQ (look.nameArea, c.name) << c.why;
        EXPECT_EQ (look.detail, c.detail) << c.why;
        EXPECT_EQ (look.detailArea, c.detailArea) << c.why;
        EXPECT_EQ (look.starArea, R (510, 0, 32, 42)) << c.why;
    }

    choose (*b, 1);
    // The tooltip joins the patch idea, the play hint and the star hint. A saved file without idea
    // or hint starts with the newline.
    EXPECT_EQ (b->getTooltipForRow (0), zero.idea + "\nPlay MIDI or the Contact Plate"
                                        "\nClick the star to favorite. Right-click a favorite for notes and factory candidates.");
    choose (*b, 3);
    EXPECT_EQ (b->getTooltipForRow (0), "\nClick the star to favorite. Right-click a favorite for notes and factory candidates.");
    // A file row is named after its file, without the extension.
    EXPECT_EQ (b->getNameForRow (0), "Kick");
}

TEST_F (PatchBrowserTest, SaveACopyWritesIntoTheChosenCategory)
{
    EditorRig rig;
    auto& e = *rig.editor;
    home.patches().getChildFile ("Drums").createDirectory();
    const auto b = e.createPatchBrowser();
    const auto before = b->collectionBox.getNumItems();

    b->saveCopyButton.onClick();
    ASSERT_TRUE (b->saveShown);
    EXPECT_TRUE (b->categoryBox.getNumItems() >= 2);
    // chooserIdOf returns 0 when no item has that text.
    EXPECT_EQ (chooserIdOf (*b, "Saved / Drums"), 0) << "a folder without patches is no collection yet";

    // Refusals leave the area open with what was typed.
    const struct
    {
        const char* category;
        const char* name;
    } refused[] { { "Drums", "   " }, { "..", "Night Bell" }, { "", "Night Bell" } };
    for (const auto& r : refused)
    {
        b->categoryBox.setText (r.category, juce::dontSendNotification);
        b->saveNameField.setText (r.name, false);
        b->saveButton.onClick();
        EXPECT_EQ (b->statusLabel.getText(), "Enter a name, or check that your library is writable.") << r.category;
        EXPECT_TRUE (b->saveShown);
        EXPECT_EQ (b->saveNameField.getText(), r.name);
        EXPECT_EQ (b->categoryBox.getText(), r.category);
    }
    // No refusal wrote anything into the library.
    EXPECT_TRUE (library_testing::filesBelow (home.patches()).isEmpty());

    b->categoryBox.setText ("Drums", juce::dontSendNotification);
    b->saveNameField.setText ("Night Bell", false);
    // Set without notification, then cleared by the save, so the new row is not filtered out.
    b->searchField.setText ("something", false);
    b->saveButton.onClick();

    const auto file = home.patches().getChildFile ("Drums/Night Bell.zrack");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_FALSE (b->saveShown);
    EXPECT_FALSE (b->saveButton.isVisible());
    EXPECT_EQ (b->searchField.getText(), "");
    // The new collection is appended at the old item count and selected.
    EXPECT_EQ (b->collectionBox.getNumItems(), before + 1);
    EXPECT_EQ (b->collectionBox.getItemText (before), "Saved / Drums");
    EXPECT_EQ (b->collectionBox.getSelectedId(), b->collectionBox.getItemId (before));
    EXPECT_EQ (b->collections[b->collectionBox.getSelectedId() - 1], "Saved / Drums");
    EXPECT_EQ (b->currentKey, file.getFullPathName());
    ASSERT_EQ (b->visibleRows.size(), 1u);
    EXPECT_EQ (b->list.getSelectedRow(), 0);
    EXPECT_TRUE (b->rowLook (0, 564, 42, false).dot);
    // The editor's state now names the saved file as its library file.
    EXPECT_EQ (rig.state()["libraryFile"].toString(), file.getFullPathName());

    // The same again: a numbered file in the same collection, no new item.
    b->saveCopyButton.onClick();
    // The same name again gives "Night Bell2" in the same collection, with no new chooser item and
    // both rows listed.
    b->saveButton.onClick();
    EXPECT_TRUE (home.patches().getChildFile ("Drums/Night Bell2.zrack").existsAsFile());
    EXPECT_EQ (b->collectionBox.getNumItems(), before + 1);
    EXPECT_EQ (b->visibleRows.size(), 2u);
}

TEST_F (PatchBrowserTest, TheLookToggleIsWrittenAtOnce)
{
    EditorRig rig;
    const auto b = rig.editor->createPatchBrowser();
    const auto settings = appSettings().getFile();
    EXPECT_EQ (settings.getFileName(), "ZORLIN.settings");
    EXPECT_EQ (settings.getParentDirectory().getFileName(), "ZORLIN");
    ASSERT_TRUE (b->loadLookToggle.getToggleState());

    for (const auto on : { false, true })
    {
        // The click is posted, so the toggle state only changes after the messages are flushed.
        b->loadLookToggle.triggerClick();
        // The click is a posted message.
        ASSERT_TRUE (testing_support::flushMessages());
        EXPECT_EQ (b->loadLookToggle.getToggleState(), on);
        // A fresh PropertiesFile reads the file from disk, so the value has already been saved,
        // not only held in memory.
        juce::PropertiesFile reread (settings, appSettingsOptions());
        ASSERT_TRUE (reread.containsKey ("loadWithSavedLook"));
        // The default is the opposite of the expected value, so a pass means the stored value was
        // read.
        EXPECT_EQ (reread.getBoolValue ("loadWithSavedLook", ! on), on);
        // A browser made afterwards starts from the stored value.
        EXPECT_EQ (rig.editor->createPatchBrowser()->loadLookToggle.getToggleState(), on);
    }
}

TEST_F (PatchBrowserTest, HostileLibrariesStillPaint)
{
    // 5,000 patch files, names across lines and right to left, a 100 KB note.
    const auto folder = home.myPatches();
    folder.createDirectory();
    for (int i = 0; i < 5000; ++i)
        writeText (folder.getChildFile ("Patch " + juce::String (i) + ".zrack"), "<PARAMS/>");
    // A right-to-left name, used both as a file name and inside a favourite's name.
    const juce::String arabic (juce::CharPointer_UTF8 ("\xd9\x84\xd8\xad\xd9\x86 \xd8\xa7\xd9\x84\xd9\x84\xd9\x8a\xd9\x84"));
    writeText (folder.getChildFile (arabic + ".zrack"), "<PARAMS/>");
    // The name holds both LF and CRLF line breaks.
    const auto favourite = starTiny ("Two\nlines\r\nand " + arabic, 0.5);
    auto xml = qorv::PatchLibrary::readXml (favourite);
    ASSERT_NE (xml, nullptr);
    // A 100,000-character note written directly with write, bypassing annotate's 2000-character
    // cap.
    xml->setAttribute ("favoriteNote", juce::String::repeatedString ("long note ", 10000));
    ASSERT_TRUE (zorlin::PatchArchive::write (favourite, *xml));

    BrowserCalls calls;
    auto b = recordingBrowser (calls, "factory:0", "Favorites", "A name\nacross lines");
    // The newline in the given name becomes a space in the save field.
    EXPECT_EQ (b->saveNameField.getText(), "A name across lines");
    ASSERT_EQ (b->visibleRows.size(), 1u);
    EXPECT_TRUE (b->getTooltipForRow (0).startsWith ("long note long note"));
    // The listing keeps the start of a note, as long as a note written here
    // may be, not a hand-made one of any size.
    EXPECT_LT (b->getTooltipForRow (0).length(), 2200);
    b->setSize (300, 300);
    // Still paints at a smaller size.
    EXPECT_FALSE (b->createComponentSnapshot (b->getLocalBounds()).isNull());

    choose (*b, 3);
    // The 5000 files plus the right-to-left one.
    EXPECT_EQ (b->countLabel.getText(), "5001 patches");
    b->list.scrollToEnsureRowIsOnscreen (4000);
    EXPECT_FALSE (b->createComponentSnapshot (b->getLocalBounds()).isNull());

    // A 10,000-character search finds nothing, and refresh applies it without the change message.
    b->searchField.setText (juce::String::repeatedString ("x", 10000), false);
    b->refresh();
    EXPECT_EQ (b->countLabel.getText(), "0 patches");
    b->searchField.setText (arabic, false);
    b->refresh();
    EXPECT_EQ (b->countLabel.getText(), "1 patches");
    // Searching by the right-to-left name finds exactly its one file.
    EXPECT_EQ (b->getNameForRow (0), arabic);
    // The row is too narrow for its name; it paints all the same.
    juce::Image row (juce::Image::ARGB, 60, 42, true);
    juce::Graphics g (row);
    // Painted as a selected row into a 60 px image; the pixel at (12, 5) shows the selection fill.
    b->paintListBoxItem (0, g, 60, 42, true);
    EXPECT_EQ (row.getPixelAt (12, 5), juce::Colour (0xFF252A32u));
}
