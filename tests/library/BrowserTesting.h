#pragma once

// The patch browser with callbacks that record what it asks for, mouse
// events for its rows, and small favourites and AI versions on disk.

#include "library/PatchBrowser.h"
#include "tests/library/LibraryTesting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

namespace library_testing
{

const juce::String blackStar { juce::CharPointer_UTF8 ("\xe2\x98\x85") };
const juce::String whiteStar { juce::CharPointer_UTF8 ("\xe2\x98\x86") };

// What the browser asked of the editor, and what the editor answers.
struct BrowserCalls
{
    std::vector<qorv::PatchEntry> loads, stars;
    std::vector<std::pair<juce::String, juce::String>> saves;
    std::vector<bool> looks;
    bool loadResult = true;
    zorlin::fileWrite::Result starResult;
    // The file a save answers with, and the reason it gives for none.
    juce::File saveResult;
    juce::String saveProblem;
};

inline std::unique_ptr<zorlin::PatchBrowser> recordingBrowser (BrowserCalls& calls, const juce::String& key = "factory:0",
                                                               const juce::String& collection = "All patches",
                                                               const juce::String& name = "Night Bell")
{
    return std::make_unique<zorlin::PatchBrowser> (
        key, collection, name, true,
        [&calls] (const qorv::PatchEntry& row) { calls.loads.push_back (row); return calls.loadResult; },
        [&calls] (juce::String category, juce::String patchName, juce::String& problem)
        {
            calls.saves.emplace_back (category, patchName);
            problem = calls.saveProblem;
            return calls.saveResult;
        },
        [&calls] (bool on) { calls.looks.push_back (on); return zorlin::fileWrite::Result(); },
        [&calls] (const qorv::PatchEntry& row) { calls.stars.push_back (row); return calls.starResult; });
}

// A press at `at` on `target` with the given buttons and keys.
inline juce::MouseEvent mouseAt (juce::Component& target, juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &target, &target, now, at, now, 1, false };
}

// The visible row whose key is `key`, or -1.
inline int visibleRowOf (const zorlin::PatchBrowser& browser, const juce::String& key)
{
    for (int r = 0; r < (int) browser.visibleRows.size(); ++r)
        if (browser.visibleRow (r)->key() == key)
            return r;
    return -1;
}

// Chooses a collection as the user does: the chooser tells the browser.
inline void choose (zorlin::PatchBrowser& browser, int id)
{
    browser.collectionBox.setSelectedId (id, juce::sendNotificationSync);
}

inline int chooserIdOf (const zorlin::PatchBrowser& browser, const juce::String& text)
{
    for (int i = 0; i < browser.collectionBox.getNumItems(); ++i)
        if (browser.collectionBox.getItemText (i) == text)
            return browser.collectionBox.getItemId (i);
    return 0;
}

// A patch small enough for listings and stars.
inline std::unique_ptr<juce::XmlElement> tinyPatch (const juce::String& name, double coarse)
{
    auto xml = std::make_unique<juce::XmlElement> ("PARAMS");
    xml->setAttribute ("patchName", name);
    auto* param = xml->createNewChildElement ("PARAM");
    param->setAttribute ("id", "osc1.coarse");
    param->setAttribute ("value", coarse);
    return xml;
}

inline juce::File starTiny (const juce::String& name, double coarse, const juce::String& source = {})
{
    return zorlin::PatchArchive (qorv::PatchLibrary::archiveFolder()).star (*tinyPatch (name, coarse), name, source);
}

// A saved AI version; `beforeName` empty leaves "Before.zrack" without a name.
inline juce::File saveTinyVersion (const juce::String& name, const juce::String& beforeName = {})
{
    auto before = tinyPatch (beforeName, 1.0);
    if (beforeName.isEmpty())
        before->removeAttribute ("patchName");
    return zorlin::PatchArchive (qorv::PatchLibrary::archiveFolder())
        .saveRevision (*before, *tinyPatch (name, 2.0), "make it darker", "Darker", "test", "model");
}

} // namespace library_testing
