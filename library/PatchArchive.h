#pragma once

#include "engine/FileWrite.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace zorlin
{

// Favourites and saved AI versions in the "Patch Archive" folder, and the
// XML write every patch and archive file (and the assistant's own files)
// goes through. A value on the spot: it caches nothing, every call reads or
// writes the disk. Nothing throws or shows a message; failures are results
// that say why, in words for the message the caller shows.
class PatchArchive
{
public:
    struct Favorite
    {
        juce::File file;
        juce::String name, source, digest, note;
        bool factoryCandidate = false;
    };

    struct Revision
    {
        juce::File folder;
        juce::String name, summary, prompt, created;
    };

    explicit PatchArchive (juce::File archiveRoot) : root (std::move (archiveRoot)) {}

    // SHA-256 (64 lower-case hex digits) of what makes the patch sound: the
    // name, idea texts, library bookkeeping, view state, this machine's
    // connection settings, the generator's options and memories and the
    // archive's own marks are left out. With normaliseValues, knob values
    // count to five significant digits.
    static juce::String digest (const juce::XmlElement& patch, bool normaliseValues);

    // Makes or refreshes the favourite of this content; its file, or File()
    // with the reason in `problem` and any earlier favourite of the content
    // unchanged.
    juce::File star (const juce::XmlElement& patch, const juce::String& name, const juce::String& source,
                     juce::String* problem = nullptr) const;
    bool contains (const juce::XmlElement& patch) const;
    bool containsSource (const juce::String& source) const;
    // Marks every active favourite made from `source` inactive; fails when
    // there is none or one could not be rewritten.
    fileWrite::Result unstarSource (const juce::String& source) const;
    // Rewrites the active flag, note (at most 2000 characters) and candidate
    // mark of one file inside Favorites.
    fileWrite::Result annotate (const juce::File& favouriteFile, bool active, const juce::String& note,
                                bool factoryCandidate) const;

    // The active favourites by name, natural order ignoring case.
    std::vector<Favorite> favorites() const;
    // The complete AI versions, newest first.
    std::vector<Revision> revisions() const;

    // Stores one AI version; its "After.zrack", or File() with nothing left
    // behind and the reason in `problem`.
    juce::File saveRevision (const juce::XmlElement& before, const juce::XmlElement& after, const juce::String& prompt,
                             const juce::String& summary, const juce::String& provider, const juce::String& model,
                             juce::String* problem = nullptr) const;

    // Writes the XML in JUCE's default text format through the checked
    // writer: a reader sees the old file or the new one, never half of one,
    // and a failed write leaves the old one as it was.
    static fileWrite::Result write (const juce::File& file, const juce::XmlElement& xml);

    juce::File favoritesFolder() const { return root.getChildFile ("Favorites"); }
    juce::File versionsFolder() const { return root.getChildFile ("AI Versions"); }

    juce::File root;
};

} // namespace zorlin
