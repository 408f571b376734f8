// The editor's side of the patch library: loading a catalogue row, stepping
// through a collection with "<" and ">", QUICK SAVE and the browser's save,
// and the favourite star.

#include "editor/PluginEditor.h"

#include "app/AppSettings.h"
#include "editor/CallOutFit.h"
#include "editor/Palette.h"
#include "generator/GenerationSettings.h"
#include "library/FileNames.h"
#include "library/PatchArchive.h"
#include "library/PatchBrowser.h"
#include "library/PatchCatalogue.h"
#include "library/PatchLibrary.h"
#include "library/Presets.h"

#include <algorithm>
#include <set>

namespace
{
    const juce::String blackStar { juce::CharPointer_UTF8 ("\xe2\x98\x85") };
    const juce::String whiteStar { juce::CharPointer_UTF8 ("\xe2\x98\x86") };

    // Logged as well: a message box is gone once closed, and the log keeps
    // why a save failed.
    void showWarning (const juce::String& title, const juce::String& text)
    {
        juce::Logger::writeToLog (title + ": " + text);
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text);
    }

    zorlin::PatchArchive archive()
    {
        return zorlin::PatchArchive (qorv::PatchLibrary::archiveFolder());
    }
} // namespace

void ZorlinEditor::wireLibraryButtons()
{
    previousButton.onClick = [this] { stepLibraryPatch (-1); };
    nextButton.onClick = [this] { stepLibraryPatch (1); };
    starButton.onClick = [this] { toggleCurrentFavorite(); };
    quickSaveButton.onClick = [this] { quickSave(); };
    libraryButton.onClick = [this] { showPatchLibrary(); };
    patchNameButton.onClick = [this] { showPatchLibrary(); };
}

//==============================================================================
bool ZorlinEditor::loadLibraryEntry (const qorv::PatchEntry& entry)
{
    std::unique_ptr<juce::XmlElement> xml;
    if (entry.factoryIndex < 0)
    {
        xml = qorv::PatchLibrary::readXml (entry.file);
        if (xml == nullptr || ! xml->hasTagName (processor.apvts.state.getType().toString()))
            return false;
    }
    else if (entry.factoryIndex >= (int) presets::factory().size())
    {
        return false;
    }

    // A file the engine refuses (a value that is no number, nesting too
    // deep) changes nothing inside the bracket, so it leaves no undo step.
    bool loaded = true;
    processor.performPatchChange ([&]
    {
        if (xml != nullptr)
        {
            const auto finish = zorlin::gThemeIndex;
            const auto scheme = zorlin::gCableWay;
            if (! processor.loadPatchFile (*xml))
            {
                loaded = false;
                return;
            }
            auto state = processor.apvts.state;
            if (! appSettings().getBoolValue ("loadWithSavedLook", true))
            {
                state.setProperty ("theme", finish, nullptr);
                state.setProperty ("cableway", scheme, nullptr);
            }
            state.setProperty ("patchName", qorv::PatchLibrary::nameOnLoad (entry.name, xml->getStringAttribute ("patchName")), nullptr);
            state.setProperty ("libraryFile", entry.file.getFullPathName(), nullptr);
        }
        else
        {
            processor.applyPreset (entry.factoryIndex);
            processor.apvts.state.setProperty ("libraryFile", juce::String(), nullptr);
        }
        processor.apvts.state.setProperty ("libraryCollection", entry.collection, nullptr);
    });
    if (! loaded)
        return false;

    // The look the state now holds (a file without one keeps the current
    // one), the cables, the history buttons and the star.
    refreshPatchAppearance();
    return true;
}

void ZorlinEditor::stepLibraryPatch (int direction)
{
    const auto rows = qorv::patchCatalogue (qorv::PatchLibrary::root());
    const auto& state = processor.apvts.state;
    const auto current = qorv::patchLocation (rows, state["libraryFile"].toString(), state["patchName"].toString(),
                                              processor.getCurrentProgram());
    const auto currentKey = current.key();

    // An unreadable file is passed over for the next row. Each row is tried
    // once; coming round to the loaded patch again ends the search, unless
    // it is the collection's only row, which steps to itself.
    std::set<juce::String> tried;
    for (auto key = currentKey;;)
    {
        const auto i = qorv::adjacentPatch (rows, key, current.collection, direction);
        if (i < 0)
            return;
        const auto& row = rows[(size_t) i];
        key = row.key();
        if (! tried.insert (key).second || (key == currentKey && tried.size() > 1))
            break;
        if (loadLibraryEntry (row))
            return;
    }
    showWarning ("Patch could not be loaded", "The saved patch is unreadable. Your current patch is still open.");
}

std::unique_ptr<zorlin::PatchBrowser> ZorlinEditor::createPatchBrowser()
{
    const auto rows = qorv::patchCatalogue (qorv::PatchLibrary::root());
    const auto& state = processor.apvts.state;
    const auto program = processor.getCurrentProgram();
    const auto current = qorv::patchLocation (rows, state["libraryFile"].toString(), state["patchName"].toString(), program);

    const auto& factory = presets::factory();
    const auto factoryName = program >= 0 && program < (int) factory.size() ? factory[(size_t) program].name : juce::String();
    const auto name = state.getProperty ("patchName", factoryName).toString();

    // The call-out may outlive the editor by a moment while it closes.
    const juce::Component::SafePointer<ZorlinEditor> editor (this);
    return std::make_unique<zorlin::PatchBrowser> (
        current.key(), current.collection, name, appSettings().getBoolValue ("loadWithSavedLook", true),
        [editor] (const qorv::PatchEntry& row) { return editor != nullptr && editor->loadLibraryEntry (row); },
        [editor] (juce::String category, juce::String patchName, juce::String& problem)
        {
            return editor != nullptr ? editor->saveLibraryPatch (category, patchName, &problem) : juce::File();
        },
        [] (bool on) { return setLoadWithSavedLook (on); },
        [editor] (const qorv::PatchEntry& row)
        {
            return editor != nullptr ? editor->toggleFavoriteEntry (row) : zorlin::fileWrite::Result::failed ("the rack is closed");
        });
}

void ZorlinEditor::showPatchLibrary()
{
    auto browser = createPatchBrowser();
    browser->setSize (juce::jmin (getWidth() - 32, 600), juce::jmin (getHeight(), 512) - 32);
    // In a small window the box shrinks it further, down to the smallest
    // size it lays out at, and scrolls it beyond that.
    zorlin::FittedCallOut::launch (std::move (browser), getLocalArea (&libraryButton, libraryButton.getLocalBounds()), this,
                                   { zorlin::PatchBrowser::minimumWidth, zorlin::PatchBrowser::minimumHeight });
}

//==============================================================================
void ZorlinEditor::quickSave()
{
    juce::String problem;
    const auto file = processor.quickSavePatch (juce::Random::getSystemRandom(), qorv::PatchLibrary::root(), &problem);
    if (file == juce::File())
    {
        quickSaveButton.setButtonText ("QUICK SAVE");
        quickSaveMoment = 0.0;
        quickSaveButton.setTooltip ("Save failed. Click to try saving to My Patches again.");
        showWarning ("Patch could not be saved",
                     zorlin::fileWrite::withCause ("Tidewell could not write to My Patches. Your current patch is still open.",
                                                   problem));
        return;
    }

    auto state = processor.apvts.state;
    state.setProperty ("libraryFile", file.getFullPathName(), nullptr);
    state.setProperty ("libraryCollection", "Saved / My Patches", nullptr);
    quickSaveButton.setButtonText ("SAVED");
    quickSaveMoment = juce::Time::getMillisecondCounterHiRes() + 2200.0;
    quickSaveButton.setTooltip ("Saved to My Patches: " + file.getFileNameWithoutExtension());
}

void ZorlinEditor::tickQuickSave()
{
    if (quickSaveMoment > 0.0 && juce::Time::getMillisecondCounterHiRes() >= quickSaveMoment)
    {
        quickSaveButton.setButtonText ("QUICK SAVE");
        quickSaveMoment = 0.0;
    }
}

juce::File ZorlinEditor::saveLibraryPatch (const juce::String& category, const juce::String& name, juce::String* problem)
{
    // The collection is one folder directly inside the root, whatever was
    // typed, and one whose name the disk holds.
    const auto trimmed = name.trim();
    const auto folderName = zorlin::fileNames::fitted (juce::File::createLegalFileName (category.trim()),
                                                       zorlin::fileNames::longestName);
    if (trimmed.isEmpty() || folderName.isEmpty() || folderName == "." || folderName == "..")
        return {};

    auto xml = processor.createPatchXml();
    if (xml == nullptr)
        return {};

    const auto file = qorv::PatchLibrary::writeNew (qorv::PatchLibrary::child (qorv::PatchLibrary::root(), folderName),
                                                    trimmed, *xml, problem);
    if (file == juce::File())
        return {};

    auto state = processor.apvts.state;
    state.setProperty ("patchName", xml->getStringAttribute ("patchName"), nullptr);
    state.setProperty ("libraryFile", file.getFullPathName(), nullptr);
    state.setProperty ("libraryCollection", "Saved / " + folderName, nullptr);
    return file;
}

zorlin::fileWrite::Result ZorlinEditor::setLoadWithSavedLook (bool on)
{
    appSettings().setValue ("loadWithSavedLook", on);
    return saveAppSettings();
}

//==============================================================================
zorlin::fileWrite::Result ZorlinEditor::toggleFavoriteEntry (const qorv::PatchEntry& entry)
{
    const auto favourites = archive();
    const auto source = entry.key();
    starSeenIndex = -2;
    starSeenSize = -1;

    if (favourites.containsSource (source))
        return favourites.unstarSource (source);

    std::unique_ptr<juce::XmlElement> xml;
    if (entry.factoryIndex < 0)
    {
        xml = qorv::PatchLibrary::readXml (entry.file);
    }
    else if (entry.factoryIndex < (int) presets::factory().size())
    {
        // The factory patch as patch XML, made on a processor of its own.
        ZorlinProcessor offline;
        offline.applyPreset (entry.factoryIndex);
        xml = offline.createPatchXml();
    }
    if (xml == nullptr)
        return zorlin::fileWrite::Result::failed ("the patch is unreadable");
    juce::String problem;
    if (favourites.star (*xml, entry.name, source, &problem) == juce::File())
        return zorlin::fileWrite::Result::failed (problem);
    return {};
}

void ZorlinEditor::toggleCurrentFavorite()
{
    const auto xml = processor.createPatchXml();
    if (xml == nullptr)
        return;

    const auto favourites = archive();
    const auto digest = zorlin::PatchArchive::digest (*xml, true);
    const auto all = favourites.favorites();
    const auto found = std::find_if (all.begin(), all.end(), [&] (const auto& f) { return f.digest == digest; });

    // A change that failed leaves the star as it was: lit only while the
    // archive holds the patch as an active favourite.
    const bool wasStarred = found != all.end();
    juce::String problem;
    bool ok = false;
    if (wasStarred)
    {
        const auto written = favourites.annotate (found->file, false, found->note, found->factoryCandidate);
        ok = written.ok();
        problem = written.problem;
    }
    else
    {
        const auto& state = processor.apvts.state;
        const auto program = processor.getCurrentProgram();
        const auto name = state.getProperty ("patchName", processor.getProgramName (program)).toString();
        auto source = state["libraryFile"].toString();
        if (source.isEmpty() && ! state.hasProperty ("patchName"))
            source = "factory:" + juce::String (program);
        ok = favourites.star (*xml, name, source, &problem) != juce::File();
    }
    const bool starred = ok != wasStarred;

    if (! ok)
        showWarning ("Favorite could not be saved",
                     zorlin::fileWrite::withCause ("The patch archive could not be written. Your patch is still open.", problem));
    // A lookup asked before this click would show the star as it was.
    starLookup.forget();
    starButton.setButtonText (starred ? blackStar : whiteStar);
    starButton.setTooltip (! ok     ? "Could not save favorite."
                           : starred ? "Saved to Favorites. Find it in Library > Favorites."
                                     : "Removed from Favorites. Its saved snapshot is retained.");
    starSeenIndex = -2;
    starSeenSize = -1;
}

void ZorlinEditor::pollFavoriteStar()
{
    // The answer to the last question, asked a tick or more ago.
    if (const auto starred = starLookup.take())
        starButton.setButtonText (*starred ? blackStar : whiteStar);

    static const juce::Identifier patchNameKey = zorlin::generation::keys::patchName.id();
    const auto& history = processor.history;
    const auto name = processor.apvts.state[patchNameKey].toString();
    const auto program = processor.getCurrentProgram();
    const auto size = (int) history.snapshots.size();
    if (history.revision == starSeenRevision && history.index == starSeenIndex && size == starSeenSize
        && program == starSeenProgram && name == starSeenName)
        return;

    starSeenRevision = history.revision;
    starSeenIndex = history.index;
    starSeenSize = size;
    starSeenProgram = program;
    starSeenName = name;
    starLookup.ask (processor.snapshotPatchState(), archive());
}
