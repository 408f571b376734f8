// The patch browser on a real (virtual) screen: LIBRARY and the patch name
// open it in a call-out, a right press on a row opens its menu, whose items
// are chosen as a screen reader would choose them, and the favourite's note
// dialog, also after the browser has closed under it.

#include "app/AppSettings.h"
#include "editor/CallOutFit.h"
#include "library/PatchBrowser.h"
#include "tests/editor/EditorRig.h"
#include "tests/gui/RackWindow.h"
#include "tests/library/BrowserTesting.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

using editor_testing::EditorRig;
using gui_testing::pressAt;
using gui_testing::ShownEditor;
using library_testing::blackStar;
using library_testing::choose;
using library_testing::ScopedHome;
using library_testing::starTiny;
using library_testing::whiteStar;
using testing_support::flushMessages;
using testing_support::pumpUntil;

namespace
{
// Mouse-button masks that are passed as the `buttons` argument of `pressAt` and `pressRow`.
const auto left = juce::ModifierKeys::leftButtonModifier;
const auto right = juce::ModifierKeys::rightButtonModifier;

// Returns the editor's first direct child that is a call-out box, or null when none is open.
juce::CallOutBox* callOutOf (ZorlinEditor& e)
{
    for (auto* child : e.getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
            return box;
    return nullptr;
}

// Null both when no box is open and when the open box shows something other than the browser.
zorlin::PatchBrowser* browserOf (ZorlinEditor& e)
{
    auto* box = callOutOf (e);
    return box != nullptr ? dynamic_cast<zorlin::PatchBrowser*> (zorlin::FittedCallOut::contentOf (*box)) : nullptr;
}

// Presses LIBRARY as a user would; the browser it opened.
zorlin::PatchBrowser* openLibrary (ZorlinEditor& e)
{
    // The press goes through the window's peer at the button's centre, the same path a real click
    // takes.
    pressAt (e.libraryButton, e.libraryButton.getLocalBounds().getCentre(), left);
    EXPECT_TRUE (pumpUntil ([&] { return browserOf (e) != nullptr; }, "the browser to open"));
    return browserOf (e);
}

// A press on visible row `row` of the browser's list, `x` px from its left.
void pressRow (zorlin::PatchBrowser& b, int row, int x, juce::ModifierKeys buttons, juce::ModifierKeys keys = {})
{
    // The row is scrolled into view first, because `getRowPosition (row, true)` gives the row's
    // area relative to the list. The press lands `x` px into the row at its vertical centre, and
    // the flush runs what the press posted.
    b.list.scrollToEnsureRowIsOnscreen (row);
    const auto area = b.list.getRowPosition (row, true);
    pressAt (b.list, { area.getX() + x, area.getCentreY() }, buttons, keys);
    EXPECT_TRUE (flushMessages());
}

// The items of the pop-up menu on screen, as accessibility sees them.
std::vector<juce::AccessibilityHandler*> shownMenuItems()
{
    // Scans every top-level desktop window that is showing and whose dynamic type name contains
    // "MenuWindow", and keeps its children whose accessibility role is menu item. The match
    // depends on the type name that `typeid` reports.
    std::vector<juce::AccessibilityHandler*> items;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (! window->isShowing() || std::string (typeid (*window).name()).find ("MenuWindow") == std::string::npos)
            continue;
        for (auto* child : window->getChildren())
            if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem)
                items.push_back (handler);
    }
    return items;
}

// Lists the item titles, which the tests compare with the expected menu and which `chooseShown`
// prints when an item is missing.
juce::StringArray titlesOf (const std::vector<juce::AccessibilityHandler*>& items)
{
    juce::StringArray titles;
    for (auto* item : items)
        titles.add (item->getTitle());
    return titles;
}

// The items of the menu a press opened, once it shows.
std::vector<juce::AccessibilityHandler*> awaitedMenuItems()
{
    // Waits until any menu item is on screen, then reads the items again, so the list returned is
    // the one that showed.
    EXPECT_TRUE (pumpUntil ([] { return ! shownMenuItems().empty(); }, "the row menu to show"));
    return shownMenuItems();
}

// Chooses the shown menu's item with this text.
void chooseShown (const juce::String& text)
{
    // Uses the press action a screen reader would invoke. When no item matches, the test fails
    // with the titles that were shown. The ASSERTs end only this helper, not the calling test.
    for (auto* item : shownMenuItems())
        if (item->getTitle() == text)
        {
            ASSERT_TRUE (item->getActions().invoke (juce::AccessibilityActionType::press)) << text;
            // The item's action and the menu's dismissal are posted messages.
            ASSERT_TRUE (flushMessages());
            return;
        }
    FAIL() << "no item " << text << " in " << titlesOf (shownMenuItems()).joinIntoString (", ");
}

// The first alert window among the top-level desktop components, or null.
juce::AlertWindow* shownAlert()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            return alert;
    return nullptr;
}

// Finds a dialog button by its exact text; null when no button has that text.
juce::TextButton* alertButton (juce::AlertWindow& alert, const juce::String& text)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

// `appSettings()` runs once for the suite. Each test gets its own `home`, from which the tests
// read the patches and the archive. TearDown closes any menu or modal box a failed test left open,
// and flushes, so the next test starts with none.
struct PatchBrowserWindowTest : ::testing::Test
{
    static void SetUpTestSuite() { appSettings(); }
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        EXPECT_TRUE (flushMessages());
    }

    ScopedHome home;
};
} // namespace

// After catalogue entry 72 is loaded, both LIBRARY and the patch-name button must open the browser
// modally, sized to the window, with that patch as its current key. The box points just below
// LIBRARY, and Done closes it.
TEST_F (PatchBrowserWindowTest, LibraryAndThePatchNameOpenItAtLibrary)
{
    EditorRig rig;
    auto& e = *rig.editor;
    ShownEditor shown (e);
    ASSERT_TRUE (e.loadLibraryEntry (qorv::patchCatalogue (home.patches())[72]));

    for (auto* opener : { &e.libraryButton, &e.patchNameButton })
    {
        pressAt (*opener, opener->getLocalBounds().getCentre(), left);
        ASSERT_TRUE (pumpUntil ([&] { return browserOf (e) != nullptr; }, "the browser to open from " + opener->getName().toStdString()));
        auto* box = callOutOf (e);
        auto* b = browserOf (e);
        ASSERT_NE (b, nullptr) << opener->getName();
        EXPECT_TRUE (box->isCurrentlyModal());
        // Width is the editor width less 32, capped at 600; height is the editor height capped at
        // 512, less 32. For example, an 800 by 700 editor gives 600 by 480.
        EXPECT_EQ (b->getWidth(), juce::jmin (e.getWidth() - 32, 600));
        EXPECT_EQ (b->getHeight(), juce::jmin (e.getHeight(), 512) - 32);
        EXPECT_EQ (b->currentKey, "factory:72");
        EXPECT_EQ (b->saveNameField.getText(), "Cryo Bay") << "a factory load names it after the patch";

        // Pointing at LIBRARY whichever button opened it: just below it.
        const auto library = e.getLocalArea (&e.libraryButton, e.libraryButton.getLocalBounds());
        // The box's top is between LIBRARY's centre and 40 px below its bottom, and it overlaps
        // LIBRARY horizontally.
        EXPECT_GE (box->getY(), library.getCentreY());
        EXPECT_LT (box->getY(), library.getBottom() + 40);
        EXPECT_TRUE (box->getBounds().getHorizontalRange().intersects (library.getHorizontalRange()));

        // Done is pressed through the peer like any other click, and the box must go.
        pressAt (b->doneButton, b->doneButton.getLocalBounds().getCentre(), left);
        EXPECT_TRUE (pumpUntil ([&] { return callOutOf (e) == nullptr; }, "the call-out to close"));
        EXPECT_EQ (callOutOf (e), nullptr) << "Done closes it";
    }
}

TEST_F (PatchBrowserWindowTest, ARightPressOpensTheRowMenu)
{
    EditorRig rig;
    auto& e = *rig.editor;
    ShownEditor shown (e);
    // `choose (*b, 1)` sets the list up before the row presses; after it, row 3 stands for
    // "factory:3" and row 4 for "factory:4".
    auto* b = openLibrary (e);
    ASSERT_NE (b, nullptr);
    choose (*b, 1);

    // The first right press shows only "Favorite this patch"; once the row is a favourite, the
    // same press shows only "Remove from Favorites".
    pressRow (*b, 3, 30, right);
    EXPECT_EQ (titlesOf (awaitedMenuItems()), juce::StringArray ("Favorite this patch"));
    // The current program is still 0: the right press only opened the menu.
    EXPECT_EQ (rig.processor.getCurrentProgram(), 0) << "a right press loads nothing";
    chooseShown ("Favorite this patch");
    // A fresh PatchArchive reads what is stored in `home`, not what the browser holds in memory.
    EXPECT_TRUE (pumpUntil ([&] { return ! zorlin::PatchArchive (home.archive()).favorites().empty(); }, "the favourite to be stored"));
    const auto favourites = zorlin::PatchArchive (home.archive()).favorites();
    ASSERT_EQ (favourites.size(), 1u);
    EXPECT_EQ (favourites[0].source, "factory:3");
    // The row's look is rebuilt, and its star now shows as `blackStar`.
    EXPECT_EQ (b->rowLook (3, 564, 42, false).star, blackStar);

    pressRow (*b, 3, 30, right);
    EXPECT_EQ (titlesOf (awaitedMenuItems()), juce::StringArray ("Remove from Favorites"));
    chooseShown ("Remove from Favorites");
    EXPECT_TRUE (pumpUntil ([&] { return zorlin::PatchArchive (home.archive()).favorites().empty(); }, "the favourite to be removed"));
    EXPECT_TRUE (zorlin::PatchArchive (home.archive()).favorites().empty());
    EXPECT_EQ (b->rowLook (3, 564, 42, false).star, whiteStar);

    // On Linux a ctrl press is a plain one: it loads.
    pressRow (*b, 4, 30, left, juce::ModifierKeys::ctrlModifier);
    // The load is the sign the press was handled; then no menu may show.
    EXPECT_TRUE (pumpUntil ([&] { return rig.processor.getCurrentProgram() == 4; }, "the row's patch to load"));
    // Checked only after the load, which shows the press was handled, so a menu that was going to
    // appear would be showing by now.
    EXPECT_TRUE (shownMenuItems().empty());
    EXPECT_EQ (rig.processor.getCurrentProgram(), 4);
    EXPECT_EQ (b->currentKey, "factory:4");
    // A load from a row leaves the call-out open.
    EXPECT_NE (browserOf (e), nullptr) << "the browser stays open after a load";
}

// A favourite saved with the note "airy" and the candidate mark opens a note dialog from its menu.
// Cancel must leave the file byte for byte unchanged. Save must store at most 2000 characters and
// keep the candidate mark.
TEST_F (PatchBrowserWindowTest, TheNoteDialogStoresOnlyOnSave)
{
    EditorRig rig;
    auto& e = *rig.editor;
    ShownEditor shown (e);
    const auto favourite = starTiny ("Glass Pad", 0.5);
    ASSERT_TRUE (zorlin::PatchArchive (home.archive()).annotate (favourite, true, "airy", true));
    // Reads the raw favourite file, so Cancel is judged on every byte, not only on the note.
    const auto stored = [&] { return favourite.loadFileAsString(); };

    auto* b = openLibrary (e);
    ASSERT_NE (b, nullptr);
    choose (*b, zorlin::PatchBrowser::favoritesId);
    // The favourites list shows that one favourite as row 0, and its menu has four items.
    pressRow (*b, 0, 30, right);
    EXPECT_EQ (titlesOf (awaitedMenuItems()),
               juce::StringArray ("Remove from Favorites", "Factory candidate", "Edit favorite note...", "Show saved snapshot in Finder"));

    // Each call opens the menu again and chooses the note item, then returns the dialog once it
    // shows.
    const auto open = [&]
    {
        pressRow (*b, 0, 30, right);
        awaitedMenuItems();
        chooseShown ("Edit favorite note...");
        EXPECT_TRUE (pumpUntil ([] { return shownAlert() != nullptr; }, "the note dialog to show"));
        return shownAlert();
    };
    auto* alert = open();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Favorite note");
    // The description starts with "Favorite note. ", and the text after that prefix must be the
    // patch name.
    EXPECT_EQ (alert->getDescription().fromFirstOccurrenceOf ("Favorite note. ", false, false), "Glass Pad");
    ASSERT_NE (alert->getTextEditor ("note"), nullptr);
    EXPECT_EQ (alert->getTextEditorContents ("note"), "airy");
    EXPECT_EQ (alert->getNumButtons(), 2);
    // Neither button is registered for return, escape, 's' or 'c', so no key press can save or
    // cancel the note.
    for (const auto* text : { "Save", "Cancel" })
    {
        auto* button = alertButton (*alert, text);
        ASSERT_NE (button, nullptr) << text;
        for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey, (int) 's', (int) 'c' })
            EXPECT_FALSE (button->isRegisteredForShortcut (juce::KeyPress (key))) << text;
    }

    // Cancel writes nothing.
    const auto before = stored();
    // The text is changed before Cancel, so a cancel that still wrote the note would change the
    // file.
    alert->getTextEditor ("note")->setText ("changed my mind");
    alertButton (*alert, "Cancel")->triggerClick();
    // The dialog goes once its callback has run.
    EXPECT_TRUE (pumpUntil ([] { return shownAlert() == nullptr; }, "the note dialog to close"));
    EXPECT_EQ (shownAlert(), nullptr);
    EXPECT_EQ (stored(), before);

    // Save keeps the first 2000 characters, the candidate mark as it was.
    alert = open();
    ASSERT_NE (alert, nullptr);
    // Ten characters repeated 250 times make 2500, so Save must cut the note to the first 2000.
    const auto note = juce::String::repeatedString ("0123456789", 250);
    alert->getTextEditor ("note")->setText (note);
    alertButton (*alert, "Save")->triggerClick();
    EXPECT_TRUE (pumpUntil ([] { return shownAlert() == nullptr; }, "the note dialog to close"));
    const auto favourites = zorlin::PatchArchive (home.archive()).favorites();
    ASSERT_EQ (favourites.size(), 1u);
    EXPECT_EQ (favourites[0].note, note.substring (0, 2000));
    EXPECT_TRUE (favourites[0].factoryCandidate);
    // The row is read back from what the browser shows, so the list must have reloaded after the
    // save.
    EXPECT_EQ (b->visibleRow (0)->description, note.substring (0, 2000)) << "reloaded";
}

// The browser is closed while its note dialog is still up. A Save pressed afterwards must leave
// the favourite's file as it was.
TEST_F (PatchBrowserWindowTest, ANoteForAClosedBrowserIsNotStored)
{
    EditorRig rig;
    auto& e = *rig.editor;
    ShownEditor shown (e);
    const auto favourite = starTiny ("Glass Pad", 0.5);
    const auto before = favourite.loadFileAsString();

    auto* b = openLibrary (e);
    ASSERT_NE (b, nullptr);
    choose (*b, zorlin::PatchBrowser::favoritesId);
    pressRow (*b, 0, 30, right);
    awaitedMenuItems();
    chooseShown ("Edit favorite note...");
    EXPECT_TRUE (pumpUntil ([] { return shownAlert() != nullptr; }, "the note dialog to show"));
    auto* alert = shownAlert();
    ASSERT_NE (alert, nullptr);
    alert->getTextEditor ("note")->setText ("typed while the library closed");

    // The SafePointer turns null once the browser component is deleted, so the test can wait for
    // the close without touching a dead pointer.
    juce::Component::SafePointer<zorlin::PatchBrowser> browser (b);
    // Only the call-out is dismissed; the note dialog is a separate desktop window and stays.
    callOutOf (e)->dismiss();
    EXPECT_TRUE (pumpUntil ([&] { return browser == nullptr; }, "the browser to close"));
    ASSERT_EQ (browser, nullptr);
    ASSERT_EQ (shownAlert(), alert) << "the dialog is still up";

    // The Save comes after the browser is gone; the file is compared only once the dialog has
    // gone, after its callback has run.
    alertButton (*alert, "Save")->triggerClick();
    // The dialog goes once its callback has run: then the file is judged.
    EXPECT_TRUE (pumpUntil ([] { return shownAlert() == nullptr; }, "the note dialog to close"));
    EXPECT_EQ (shownAlert(), nullptr);
    EXPECT_EQ (favourite.loadFileAsString(), before);
}
