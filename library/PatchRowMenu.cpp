// The row menu of the patch browser: star or unstar a row, mark a favourite
// as a factory candidate, edit its note, show it in the file manager, restore
// the patch from before an AI edit, move a patch file to the Trash. The menu
// and the note dialog are asynchronous and may outlive the browser: every
// action that needs it holds a safe pointer and does nothing once it is gone,
// and works on a copy of the row taken when the menu opened.

#include "library/DesktopFiles.h"
#include "library/PatchBrowser.h"
#include "library/PatchLibrary.h"

namespace zorlin
{

namespace
{
    using Browser = juce::Component::SafePointer<PatchBrowser>;

    const char* const updateFailedText = "Could not update this favorite.";
    const char* const restoreFailedText = "Could not load this patch. Your current patch is still open.";
    const char* const trashFailedText = "Could not move this patch to the Trash.";

    PatchArchive archive()
    {
        return PatchArchive (qorv::PatchLibrary::archiveFolder());
    }

    void toggleStar (Browser browser, const qorv::PatchEntry& row)
    {
        if (browser == nullptr || browser->onStar == nullptr)
            return;
        const auto starred = browser->onStar (row);
        if (browser == nullptr)
            return;
        if (starred)
            browser->reload();
        else
            browser->showStatus (fileWrite::withCause (updateFailedText, starred.problem));
    }

    void toggleCandidate (Browser browser, const qorv::PatchEntry& row)
    {
        if (browser == nullptr)
            return;
        const auto favourites = archive();
        bool found = false;
        fileWrite::Result written;
        for (const auto& favourite : favourites.favorites())
        {
            if (favourite.file != row.file)
                continue;
            found = true;
            if (auto result = favourites.annotate (favourite.file, true, favourite.note, ! favourite.factoryCandidate))
                browser->reload();
            else
                written = result;
        }
        // No active favourite left in that file is a refusal too.
        if (! written || ! found)
            browser->showStatus (fileWrite::withCause (updateFailedText, written.problem));
    }

    void editNote (Browser browser, const qorv::PatchEntry& row)
    {
        if (browser == nullptr)
            return;
        auto* dialog = new juce::AlertWindow ("Favorite note", row.name, juce::MessageBoxIconType::NoIcon);
        dialog->addTextEditor ("note", row.description, "What works / what to improve");
        // No shortcut keys: return and escape belong to the note.
        dialog->addButton ("Save", 1, juce::KeyPress(), juce::KeyPress());
        dialog->addButton ("Cancel", 0, juce::KeyPress(), juce::KeyPress());
        // The dialog deletes itself only after this callback has run.
        dialog->enterModalState (true, juce::ModalCallbackFunction::create ([browser, row, dialog] (int result)
        {
            if (result != 1 || browser == nullptr)
                return;
            const auto note = dialog->getTextEditorContents ("note");
            if (const auto written = archive().annotate (row.file, true, note, row.factoryCandidate))
                browser->reload();
            else
                browser->showStatus (fileWrite::withCause (updateFailedText, written.problem));
        }), true);
    }

    // Loads the version's "Before.zrack" as any library file; the browser's
    // current row stays, since the catalogue lists no such file.
    void restoreBefore (Browser browser, const qorv::PatchEntry& row)
    {
        if (browser == nullptr || browser->onLoad == nullptr)
            return;
        auto before = row;
        before.file = row.file.getSiblingFile ("Before.zrack");
        if (const auto xml = qorv::PatchLibrary::readXml (before.file))
        {
            const auto name = xml->getStringAttribute ("patchName");
            before.name = name.isNotEmpty() ? name : juce::String ("Before AI edit");
        }
        const auto loaded = browser->onLoad (before);
        if (! loaded && browser != nullptr)
            browser->showStatus (restoreFailedText);
    }

    void moveToTrash (Browser browser, const qorv::PatchEntry& row)
    {
        if (browser == nullptr)
            return;
        if (desktop::moveToTrash (row.file))
            browser->reload();
        else
            browser->showStatus (trashFailedText);
    }
} // namespace

juce::PopupMenu PatchBrowser::buildRowMenu (int visible)
{
    juce::PopupMenu menu;
    const auto* found = visibleRow (visible);
    if (found == nullptr)
        return menu;

    const auto row = *found;
    const Browser browser (this);
    menu.addItem (isStarred (row) ? "Remove from Favorites" : "Favorite this patch", [browser, row] { toggleStar (browser, row); });
    if (row.favorite)
    {
        menu.addItem ("Factory candidate", true, row.factoryCandidate, [browser, row] { toggleCandidate (browser, row); });
        menu.addItem ("Edit favorite note...", [browser, row] { editNote (browser, row); });
        menu.addItem ("Show saved snapshot in Finder", [file = row.file] { desktop::revealInFileManager (file); });
    }
    if (row.aiVersion)
    {
        menu.addItem ("Restore version before this edit", [browser, row] { restoreBefore (browser, row); });
        menu.addItem ("Show saved versions in Finder", [file = row.file] { desktop::revealInFileManager (file); });
    }
    // Favourites and versions live in the archive; only the user's own
    // patch files go to the Trash.
    if (row.factoryIndex < 0 && ! row.favorite && ! row.aiVersion)
        menu.addItem ("Move " + row.name + " to Trash", [browser, row] { moveToTrash (browser, row); });
    return menu;
}

void PatchBrowser::showRowMenu (int visible)
{
    buildRowMenu (visible).showMenuAsync (juce::PopupMenu::Options());
}

} // namespace zorlin
