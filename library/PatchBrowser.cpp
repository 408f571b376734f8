/*
 * Shows the patch library as a filtered list. The constructor catalogues every patch once. Each
 * refresh narrows those rows to the chosen collection and search text, and rereads the active
 * favourites from the Patch Archive. visibleRows holds indices into rows, so each list callback
 * reaches its entry through visibleRow. Loading, saving and starring go to the callbacks passed to
 * the constructor: a success moves currentKey or re-catalogues, and a failure only sets the status
 * line. The save strip under the list takes space only while saveShown is set.
 */
#include "library/PatchBrowser.h"

#include "editor/Fonts.h"
#include "library/PatchLibrary.h"

namespace zorlin
{

namespace
{
    // The library window keeps its own dark colours whatever the rack's finish.
    const juce::Colour background (0xFF1A1A1Fu);
    // Fill for the row whose key equals currentKey; it wins over the selection fill.
    const juce::Colour currentFill (0xFF263C49u);
    const juce::Colour selectedFill (0xFF252A32u);
    const juce::Colour currentDot (0xFF86DDD0u);
    const juce::Colour dimText (0xFF9AA8B4u);
    const juce::Colour statusText (0xFFB9C5CEu);
    const juce::Colour starOn (0xFFFFD16Cu);
    const juce::Colour starOff (0xFF8895A2u);

    // Drawn for starred rows, in starOn.
    const juce::String blackStar { juce::CharPointer_UTF8 ("\xe2\x98\x85") };
    // Drawn for rows that are not starred, in starOff.
    const juce::String whiteStar { juce::CharPointer_UTF8 ("\xe2\x98\x86") };

    const char* const noPatchesText = "No patches found. Try another search or collection.";
    const char* const loadFailedText = "Could not load this patch. Your current patch is still open.";
    const char* const starFailedText = "Could not update this favorite.";
    const char* const saveFailedText = "Enter a name, or check that your library is writable.";
    const char* const saveWriteFailedText = "Could not save the patch.";
    const char* const lookNotKeptText = "Could not save your preferences.";

    // A row needs MIDI keys when its play hint starts with "Play MIDI". Such a row shows its hint
    // after loading, and in a single collection it gets the KEYS mark.
    bool asksForKeys (const qorv::PatchEntry& row)
    {
        return row.playHint.startsWith ("Play MIDI");
    }

    // A single-line field cannot show a line break; the name keeps its words.
    juce::String oneLine (const juce::String& text)
    {
        // Each CR and LF becomes one space, so "Warm\r\nPad" turns into "Warm  Pad" with two
        // spaces.
        return text.replaceCharacters ("\r\n", "  ");
    }
} // namespace

PatchBrowser::PatchBrowser (juce::String current, juce::String collection, juce::String name, bool loadLook,
                            LoadCallback load, SaveCallback saveCallback, LookCallback lookChanged, StarCallback star)
    : currentKey (std::move (current)),
      onLoad (std::move (load)),
      onSave (std::move (saveCallback)),
      onLoadLookChanged (std::move (lookChanged)),
      onStar (std::move (star))
{
    setName ("Patch library");
    // The folders are made before cataloguing, so the catalogue reads folders that exist.
    qorv::PatchLibrary::ensureFolders();
    rows = qorv::patchCatalogue (qorv::PatchLibrary::root());

    // The collection list is built before onChange is attached, and it selects with
    // dontSendNotification, so building triggers no refresh.
    buildCollections (collection);
    collectionBox.onChange = [this] { refresh(); };
    addAndMakeVisible (collectionBox);

    searchField.setName ("Search patches");
    searchField.setTextToShowWhenEmpty ("Search patches...", juce::Colours::grey);
    searchField.onTextChange = [this] { refresh(); };
    addAndMakeVisible (searchField);

    list.setName ("Library patches");
    list.setModel (this);
    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, background);
    addAndMakeVisible (list);

    saveNameField.setName ("Save patch name");
    saveNameField.setText (oneLine (name), false);
    saveNameField.setTextToShowWhenEmpty ("Name this patch", juce::Colours::grey);
    // Hidden until showSave (true); the same holds for the category box, Save and Cancel.
    addChildComponent (saveNameField);

    categoryBox.setName ("Save patch category");
    categoryBox.addItemList (qorv::PatchLibrary::categories(), 1);
    // A save goes to "My Patches" unless the user picks another category.
    categoryBox.setText ("My Patches", juce::dontSendNotification);
    addChildComponent (categoryBox);

    saveCopyButton.onClick = [this] { showSave (! saveShown); };
    addAndMakeVisible (saveCopyButton);
    saveButton.onClick = [this] { save(); };
    addChildComponent (saveButton);
    cancelButton.onClick = [this] { showSave (false); };
    addChildComponent (cancelButton);
    loadLookToggle.setToggleState (loadLook, juce::dontSendNotification);
    loadLookToggle.onClick = [this]
    {
        // Without a callback the toggle still flips, but nothing keeps the choice.
        if (! onLoadLookChanged)
            return;
        // The choice holds for this session either way; only keeping it failed.
        if (const auto saved = onLoadLookChanged (loadLookToggle.getToggleState()); ! saved)
            showStatus (fileWrite::withCause (lookNotKeptText, saved.problem));
    };
    addAndMakeVisible (loadLookToggle);
    doneButton.onClick = [this]
    {
        // Closes the enclosing call-out box; without one, Done does nothing.
        if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
    };
    addAndMakeVisible (doneButton);

    titleLabel.setText ("Patch library", juce::dontSendNotification);
    titleLabel.setFont (fonts::make (19.0f, true));
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    countLabel.setFont (fonts::make (12.0f));
    countLabel.setJustificationType (juce::Justification::centredRight);
    countLabel.setColour (juce::Label::textColourId, dimText);
    statusLabel.setFont (fonts::make (12.0f));
    statusLabel.setColour (juce::Label::textColourId, statusText);
    for (auto* label : { &statusLabel, &titleLabel, &countLabel })
        addAndMakeVisible (label);

    setSize (600, 480);
    // Runs last because it reads the search field and the collection box, and sets the labels
    // built above.
    refresh();
}

PatchBrowser::~PatchBrowser()
{
    // The list must not call back into a model that is half gone.
    list.setModel (nullptr);
}

void PatchBrowser::buildCollections (const juce::String& collection)
{
    // These three fixed entries fill indices 0 to 2. Each later collection at index i gets combo
    // id i + 1, so "Factory / Bass" at index 4 has id 5.
    collections = { "All patches", "Factory / All", "Saved / All" };
    juce::StringArray factory, saved;
    for (const auto& row : rows)
        if (! row.favorite && ! row.aiVersion)
            (row.factoryIndex >= 0 ? factory : saved).addIfNotAlreadyThere (row.collection);
    factory.sort (true);
    saved.sort (true);
    // The playable instruments close the factory list, where a player looks
    // for them after the sounds.
    const juce::String instruments ("Factory / MIDI Instruments");
    if (factory.contains (instruments))
    {
        // Moving the entry to the end puts it after the sorted factory names.
        factory.removeString (instruments);
        factory.add (instruments);
    }
    collections.addArray (factory);
    collections.addArray (saved);

    collectionBox.setName ("Patch collection");
    collectionBox.addItem ("All patches", 1);
    collectionBox.addItem ("All factory patches", 2);
    collectionBox.addItem ("All my patches", 3);
    collectionBox.addItem ("Favorites", favoritesId);
    collectionBox.addItem ("Factory candidates", candidatesId);
    collectionBox.addItem ("AI Versions", versionsId);
    collectionBox.addSectionHeading ("FACTORY SOUNDS");
    // The loops start at 3 to skip the fixed entries; "Factory / All" would otherwise match the
    // prefix.
    for (int i = 3; i < collections.size(); ++i)
        if (collections[i].startsWith ("Factory / "))
            collectionBox.addItem (collections[i], i + 1);
    collectionBox.addSectionHeading ("MY PATCHES");
    for (int i = 3; i < collections.size(); ++i)
        if (collections[i].startsWith ("Saved / "))
            collectionBox.addItem (collections[i], i + 1);

    // A collection that is gone opens "All patches".
    const auto index = collections.indexOf (collection);
    // Index 0 or -1 (not found) both give id 1. "Factory / All" at index 1 gives id 2, the "All
    // factory patches" item.
    auto id = index >= 1 ? index + 1 : 1;
    if (collection == "Favorites")
        id = favoritesId;
    else if (collection == "Factory candidates")
        id = candidatesId;
    else if (collection == "AI Versions")
        id = versionsId;
    collectionBox.setSelectedId (id, juce::dontSendNotification);
}

//==============================================================================
bool PatchBrowser::inChosenCollection (const qorv::PatchEntry& row) const
{
    // Id 0, when nothing is selected, falls through every test and shows all plain patches.
    const auto id = collectionBox.getSelectedId();
    if (id == versionsId)
        return row.aiVersion;
    if (id == candidatesId)
        return row.favorite && row.factoryCandidate;
    if (id == favoritesId)
        return row.favorite;
    // Favourites and versions are copies of patches listed elsewhere.
    if (row.favorite || row.aiVersion)
        return false;
    if (id == 2)
        return row.factoryIndex >= 0;
    if (id == 3)
        return row.factoryIndex < 0;
    // Collection ids start at 4, and the box text of such an id is the collection name itself.
    if (id >= 4)
        return row.collection == collectionBox.getText();
    return true;
}

void PatchBrowser::refresh()
{
    // Favourites are reread on each refresh, so a star set elsewhere shows on the next filter
    // change.
    favorites = PatchArchive (qorv::PatchLibrary::archiveFolder()).favorites();

    visibleRows.clear();
    int selected = -1;
    const auto query = searchField.getText();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        if (! inChosenCollection (row) || ! row.matches (query))
            continue;
        // selected becomes the visible index of the current patch, or stays -1 when that patch is
        // filtered out.
        if (row.key() == currentKey)
            selected = (int) visibleRows.size();
        visibleRows.push_back ((int) i);
    }

    // The status is cleared first; an empty result sets the "no patches" text again below.
    statusLabel.setText ({}, juce::dontSendNotification);
    list.updateContent();
    if (selected >= 0)
    {
        list.selectRow (selected);
        list.scrollToEnsureRowIsOnscreen (selected);
    }
    else
    {
        list.deselectAllRows();
    }
    list.repaint();

    countLabel.setText (juce::String ((int) visibleRows.size()) + " patches", juce::dontSendNotification);
    if (visibleRows.empty())
        showStatus (noPatchesText);
}

void PatchBrowser::reload()
{
    // Starring adds or removes favourite rows, so the catalogue is read again, not just filtered
    // again.
    rows = qorv::patchCatalogue (qorv::PatchLibrary::root());
    refresh();
}

void PatchBrowser::showStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

const qorv::PatchEntry* PatchBrowser::visibleRow (int row) const
{
    // The guard also covers the list asking for rows past the end while its content changes.
    if (row < 0 || row >= (int) visibleRows.size())
        return nullptr;
    return &rows[(size_t) visibleRows[(size_t) row]];
}

bool PatchBrowser::isStarred (const qorv::PatchEntry& row) const
{
    if (row.favorite)
        return true;
    const auto key = row.key();
    // A plain row also counts as starred when an active favourite was made from its key or is its
    // file.
    for (const auto& favourite : favorites)
        if (favourite.source == key || favourite.file == row.file)
            return true;
    return false;
}

//==============================================================================
void PatchBrowser::loadRow (int row)
{
    const auto* found = visibleRow (row);
    if (found == nullptr)
        return;

    jassert (onLoad != nullptr);
    // The entry is copied, so the lines after onLoad use this copy and not a pointer into rows.
    const auto entry = *found;
    if (onLoad != nullptr && onLoad (entry))
    {
        currentKey = entry.key();
        saveNameField.setText (oneLine (entry.name), false);
        // A successful load clears the old status unless the patch waits for MIDI keys, in which
        // case its play hint is shown.
        showStatus (asksForKeys (entry) ? entry.playHint : juce::String());
    }
    else
    {
        showStatus (loadFailedText);
    }
    // The current-row marks move; the browser stays open for the next try.
    list.repaint();
}

void PatchBrowser::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    const auto* found = visibleRow (row);
    if (found == nullptr)
        return;

    if (event.mods.isPopupMenu())
    {
        showRowMenu (row);
        return;
    }

    // A click within starClickWidth of the list's right edge toggles the star instead of loading.
    // Without onStar, the click loads the patch.
    if (event.x >= list.getWidth() - starClickWidth && onStar != nullptr)
    {
        // Success re-catalogues, because a favourite's row appears or goes away; failure names its
        // cause in the status line.
        if (const auto starred = onStar (*found))
            reload();
        else
            showStatus (fileWrite::withCause (starFailedText, starred.problem));
        return;
    }
    loadRow (row);
}

void PatchBrowser::returnKeyPressed (int row)
{
    loadRow (row);
}

//==============================================================================
void PatchBrowser::showSave (bool show)
{
    saveShown = show;
    for (auto* c : std::initializer_list<juce::Component*> { &saveNameField, &categoryBox, &saveButton, &cancelButton })
        c->setVisible (show);
    statusLabel.setText ({}, juce::dontSendNotification);
    // Layout depends on saveShown, so the list shrinks or grows at once.
    resized();
    if (show)
    {
        saveNameField.grabKeyboardFocus();
        saveNameField.selectAll();
    }
}

void PatchBrowser::save()
{
    jassert (onSave != nullptr);
    juce::String problem;
    const auto file = onSave != nullptr ? onSave (categoryBox.getText(), saveNameField.getText(), problem) : juce::File();
    // An empty File means failure. The problem text tells a failed write apart from a missing
    // name.
    if (file == juce::File())
    {
        // A write that failed says why; without one, the name was missing.
        showStatus (problem.isEmpty() ? juce::String (saveFailedText) : fileWrite::withCause (saveWriteFailedText, problem));
        return;
    }

    rows = qorv::patchCatalogue (qorv::PatchLibrary::root());
    // currentKey takes the saved file's full path.
    currentKey = file.getFullPathName();
    // The new patch opens in its folder's collection. For example, a file in "Drums" selects
    // "Saved / Drums".
    const auto collection = "Saved / " + file.getParentDirectory().getFileName();
    auto index = collections.indexOf (collection);
    if (index < 0)
    {
        collections.add (collection);
        index = collections.size() - 1;
        // A new collection goes at the end of the box, with id size() equal to its index + 1, so
        // the id rule from buildCollections still holds.
        collectionBox.addItem (collection, collections.size());
    }
    collectionBox.setSelectedId (index + 1, juce::dontSendNotification);
    // The search is cleared so that no leftover query hides the new patch.
    searchField.setText ({}, false);
    showSave (false);
    refresh();
}

//==============================================================================
void PatchBrowser::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void PatchBrowser::resized()
{
    // The layout is cut from the outside in: header, chooser, bottom buttons, the save strip when
    // shown, the status line, and the list in what is left.
    auto area = getLocalBounds().reduced (18);

    auto top = area.removeFromTop (28);
    countLabel.setBounds (top.removeFromRight (100));
    titleLabel.setBounds (top);
    area.removeFromTop (12);

    auto chooser = area.removeFromTop (32);
    // The collection box takes half the row, capped at 250; the search field takes the rest after
    // a 10-pixel gap.
    collectionBox.setBounds (chooser.removeFromLeft (juce::jmin (chooser.getWidth() / 2, 250)));
    chooser.removeFromLeft (10);
    searchField.setBounds (chooser);
    area.removeFromTop (12);

    auto bottom = area.removeFromBottom (32);
    doneButton.setBounds (bottom.removeFromRight (70));
    bottom.removeFromRight (8);
    saveCopyButton.setBounds (bottom.removeFromRight (110));
    loadLookToggle.setBounds (bottom);
    area.removeFromBottom (10);

    if (saveShown)
    {
        // The 80 pixels hold an 8-pixel gap, the 32-pixel name field, another 8-pixel gap, and the
        // 32-pixel button row.
        auto strip = area.removeFromBottom (80);
        strip.removeFromTop (8);
        saveNameField.setBounds (strip.removeFromTop (32));
        strip.removeFromTop (8);
        auto buttons = strip.removeFromTop (32);
        cancelButton.setBounds (buttons.removeFromRight (70));
        buttons.removeFromRight (8);
        saveButton.setBounds (buttons.removeFromRight (70));
        buttons.removeFromRight (12);
        categoryBox.setBounds (buttons);
    }

    statusLabel.setBounds (area.removeFromBottom (22));
    area.removeFromBottom (4);
    list.setBounds (area);
}

//==============================================================================
int PatchBrowser::getNumRows()
{
    return (int) visibleRows.size();
}

PatchBrowser::RowLook PatchBrowser::rowLook (int row, int w, int h, bool selected) const
{
    // A row out of range returns the default look. Its star is empty, and paintListBoxItem draws
    // nothing for it.
    RowLook look;
    const auto* found = visibleRow (row);
    if (found == nullptr)
        return look;

    const auto& entry = *found;
    const auto current = entry.key() == currentKey;
    if (current)
        look.fill = currentFill;
    else if (selected)
        look.fill = selectedFill;
    look.dot = current;

    // The collection column needs room in the wide views; a single
    // collection only marks the patches that wait for keys.
    const auto id = collectionBox.getSelectedId();
    const auto keys = asksForKeys (entry);
    // Views with ids below 4 leave 150 pixels for the collection column. With w = 560 the name is
    // 336 wide, or 421 beside KEYS, or 486 with no detail. The 74 covers the 26-pixel indent and
    // the star column.
    const auto nameWidth = id < 4 ? w - 74 - 150 : keys ? w - 74 - 65 : w - 74;
    look.name = entry.name;
    look.nameArea = { 26, 0, juce::jmax (0, nameWidth), h };
    if (id <= 3)
    {
        const auto at = entry.collection.indexOf (" / ");
        // Only the part after " / " is shown, so "Factory / Bass" reads "Bass". A collection
        // without that separator shows nothing.
        look.detail = at >= 0 ? entry.collection.substring (at + 3) : juce::String();
        // The detail and KEYS areas both end at w - 50, clear of the star area that starts at w -
        // 40.
        look.detailArea = { w - 189, 0, 139, h };
    }
    else if (keys)
    {
        look.detail = "KEYS";
        look.detailArea = { w - 99, 0, 49, h };
    }

    const auto starred = isStarred (entry);
    look.star = starred ? blackStar : whiteStar;
    look.starColour = starred ? starOn : starOff;
    look.starArea = { w - 40, 0, 32, h };
    return look;
}

void PatchBrowser::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected)
{
    const auto look = rowLook (row, w, h, selected);
    // The test is on the star because every valid row gets one, so an empty star means the row is
    // out of range.
    if (look.star.isEmpty())
        return;

    if (! look.fill.isTransparent())
    {
        g.setColour (look.fill);
        // Inset by 1 pixel at the sides and 2 at top and bottom, so neighbouring fills do not
        // touch.
        g.fillRoundedRectangle (1.0f, 2.0f, (float) w - 2.0f, (float) h - 4.0f, 5.0f);
    }
    if (look.dot)
    {
        g.setColour (currentDot);
        // A 6-pixel dot at x 11, centred on the row's height, in the space left of the name's
        // 26-pixel indent.
        g.fillEllipse (11.0f, (float) h / 2.0f - 3.0f, 6.0f, 6.0f);
    }

    g.setColour (juce::Colours::white);
    g.setFont (fonts::make (14.0f));
    g.drawText (look.name, look.nameArea, juce::Justification::centredLeft, true);
    if (look.detail.isNotEmpty())
    {
        g.setColour (dimText);
        g.setFont (fonts::make (11.0f));
        g.drawText (look.detail, look.detailArea, juce::Justification::centredRight, true);
    }
    g.setColour (look.starColour);
    g.setFont (fonts::make (22.0f));
    g.drawText (look.star, look.starArea, juce::Justification::centred, true);
}

juce::String PatchBrowser::getNameForRow (int row)
{
    const auto* found = visibleRow (row);
    return found != nullptr ? found->name : juce::String();
}

juce::String PatchBrowser::getTooltipForRow (int row)
{
    const auto* found = visibleRow (row);
    if (found == nullptr)
        return {};
    auto text = found->description;
    if (found->playHint.isNotEmpty())
        text << "\n" << found->playHint;
    // The hint follows the description even when the description is empty, so the text can begin
    // with a line break.
    return text + "\nClick the star to favorite. Right-click a favorite for notes and factory candidates.";
}

} // namespace zorlin
