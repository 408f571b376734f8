#pragma once

#include "library/PatchArchive.h"
#include "library/PatchCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace zorlin
{

// The library window: every catalogue row under a collection chooser and a
// search field, the loaded patch marked, stars, loading by click or return,
// "Save a copy" into a category and the "Load patch look" choice. It never
// touches the processor: the editor hands it four callbacks, and the browser
// is made anew each time the library opens. A right click on a row opens the
// row menu (PatchRowMenu.cpp).
class PatchBrowser : public juce::Component,
                     public juce::ListBoxModel
{
public:
    // The save answers with the file written, or File() with the reason a
    // write failed in `problem` (empty when nothing was tried: no name, no
    // patch); the look and star callbacks with a result that says why.
    using LoadCallback = std::function<bool (const qorv::PatchEntry&)>;
    using SaveCallback = std::function<juce::File (juce::String category, juce::String name, juce::String& problem)>;
    using LookCallback = std::function<fileWrite::Result (bool)>;
    using StarCallback = std::function<fileWrite::Result (const qorv::PatchEntry&)>;

    // `currentKey`: the row key of the loaded patch; `collection`: the one to
    // open; `name`: the save field's first text; `loadLook`: the toggle's
    // first state. onLoad and onSave must be set; without onStar a click on
    // the star area loads the row.
    PatchBrowser (juce::String currentKey, juce::String collection, juce::String name, bool loadLook,
                  LoadCallback onLoad, SaveCallback onSave, LookCallback onLoadLookChanged, StarCallback onStar);
    ~PatchBrowser() override;

    // The visible rows again from the chooser and the search, with the list,
    // its selection and the labels.
    void refresh();
    // A new catalogue from disk, then refresh.
    void reload();
    // Loads visible row `row` through onLoad.
    void loadRow (int row);
    void showSave (bool show);
    // One line in statusLabel.
    void showStatus (const juce::String& text);

    // The row the list shows at `row`, or null outside the visible rows.
    const qorv::PatchEntry* visibleRow (int row) const;
    // A favourite row, or a row some active favourite was made from.
    bool isStarred (const qorv::PatchEntry& row) const;

    // What a row shows, worked out apart from the drawing.
    struct RowLook
    {
        juce::Colour fill;      // transparent: no highlight
        bool dot = false;       // the loaded patch's mark
        juce::String name, detail, star;
        juce::Rectangle<int> nameArea, detailArea, starArea;
        juce::Colour starColour;
    };
    RowLook rowLook (int row, int width, int height, bool selected) const;

    // The row menu of visible row `row` (empty outside the visible rows); its
    // items carry their actions (PatchRowMenu.cpp).
    juce::PopupMenu buildRowMenu (int row);

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::String getNameForRow (int row) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    void returnKeyPressed (int row) override;
    juce::String getTooltipForRow (int row) override;

    static constexpr int favoritesId = 1001;
    static constexpr int candidatesId = 1002;
    static constexpr int versionsId = 1003;
    static constexpr int rowHeight = 42;
    // A click this close to the list's right edge is on the star.
    static constexpr int starClickWidth = 48;
    // The smallest size its layout works at: the bottom row's buttons side
    // by side, and two rows of the list above the open save area. Smaller
    // than that it is scrolled rather than squeezed.
    static constexpr int minimumWidth = 360;
    static constexpr int minimumHeight = 360;

    //==============================================================================
    std::vector<qorv::PatchEntry> rows;
    std::vector<PatchArchive::Favorite> favorites;
    // Indices into rows, in catalogue order.
    std::vector<int> visibleRows;
    // Index 0..2 stand for "All patches", "All factory patches" and "All my
    // patches"; a chooser item's id is its index + 1.
    juce::StringArray collections;
    juce::String currentKey;

    juce::ComboBox collectionBox;
    juce::TextEditor searchField;
    juce::ListBox list;
    juce::TextEditor saveNameField;
    juce::ComboBox categoryBox;
    juce::Label statusLabel;
    juce::Label titleLabel;
    juce::Label countLabel;
    juce::TextButton saveCopyButton { "Save a copy" };
    juce::TextButton doneButton { "Done" };
    juce::TextButton saveButton { "Save" };
    juce::TextButton cancelButton { "Cancel" };
    bool saveShown = false;
    juce::ToggleButton loadLookToggle { "Load patch look" };

    // Released first when the browser goes.
    LoadCallback onLoad;
    SaveCallback onSave;
    LookCallback onLoadLookChanged;
    StarCallback onStar;

private:
    void buildCollections (const juce::String& collection);
    bool inChosenCollection (const qorv::PatchEntry& row) const;
    void save();
    void showRowMenu (int row);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchBrowser)
};

} // namespace zorlin
