#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace qorv
{

// The user's patch folders: the Patches root under the application data
// folder, one direct subfolder per collection ("My Patches" and whatever the
// user made), one .zrack file per patch. Static functions only; every call
// reads the disk again, so nothing here can go stale.
class PatchLibrary
{
public:
    PatchLibrary() = delete;

    // Application Support/ZORLIN/Patches in the user's application data folder,
    // and its sibling "Patch Archive" (favourites and AI versions).
    static juce::File root();
    static juce::File archiveFolder();

    // Creates the root and "My Patches"; failures show up later as failed writes.
    static void ensureFolders();

    // The folders directly inside the root, hidden ones included, sorted
    // ignoring case.
    static juce::StringArray categories();

    // The .zrack files directly inside one category folder, by base name
    // ignoring case; empty when there is no such folder.
    static juce::Array<juce::File> patches (const juce::String& category);

    // Writes `xml` as a new file in the root's "My Patches" (see writeNew).
    // File() when nothing was written.
    static juce::File saveNew (const juce::File& root, const juce::String& name, juce::XmlElement& xml,
                               juce::String* problem = nullptr);

    // Writes `xml` as a new file in `folder` (made when missing) under a free
    // name for `name`, with its "patchName" set to the file's base name, or
    // to the whole legal name when the file's name had to be cut short for
    // the disk. Never replaces a file and leaves no temporary file behind;
    // File() when the write failed, with the reason in `problem` in words
    // for a message ("the disk is full").
    static juce::File writeNew (const juce::File& folder, const juce::String& name, juce::XmlElement& xml,
                                juce::String* problem = nullptr);

    // The name a patch is stored under: legal as a file name, without
    // leading dots (a hidden file would vanish from Finder), "Untitled patch"
    // when nothing is left, and cut on a character boundary to what the disk
    // holds with ".zrack" and the write's temporary file.
    static juce::String fileNameFor (const juce::String& name);

    // The name a patch file loads under: its file's base name, which the
    // user may have renamed in the file manager; but the whole "patchName"
    // the file holds when the file's name is that name cut short for the
    // disk (with the number a free name took).
    static juce::String nameOnLoad (const juce::String& fileBaseName, const juce::String& storedName);

    // The first free "<name>.zrack" in `folder`: then name2, name3 ...
    // ("Take 1" counts on as "Take 1_2", "Pad (3)" as "Pad (4)"), the name
    // cut short where it and its number would not fit on the disk.
    static juce::File freeFile (const juce::File& folder, const juce::String& legalName);

    // `name` (one path component) inside `folder`. A name starting with "~"
    // would otherwise be read as a home folder, outside the library.
    static juce::File child (const juce::File& folder, const juce::String& name);

    // Patch files larger than this are not patches: a real one, with every
    // loop recorder full, stays below 2 MB.
    static constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;

    // A patch or archive file read through the engine's checked XML reader;
    // null when it is missing, unreadable, too large or not plain XML.
    static std::unique_ptr<juce::XmlElement> readXml (const juce::File& file);

    // Only the outer element with its attributes (no children), after the
    // same checks: what listings need of a favourite or a version record.
    // Read from the file's first headBytes when its start tag ends there,
    // as it does unless the outer element carries texts of that size; the
    // rest of the file, megabytes of parameters perhaps, is not read.
    static std::unique_ptr<juce::XmlElement> readOuterElement (const juce::File& file);
    static constexpr size_t headBytes = 64 * 1024;
};

} // namespace qorv
