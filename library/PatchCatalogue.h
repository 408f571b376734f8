#pragma once

#include "library/Presets.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace qorv
{

// One row of the library: a factory patch, a patch file, an active favourite
// or a saved AI version.
struct PatchEntry
{
    juce::String name;
    juce::String collection;      // "Factory / Pads & Drones", "Saved / My Patches", "Favorites", "AI Versions"
    int factoryIndex = -1;        // the row of presets::factory(), -1 for every file
    juce::File file;              // what to load; empty for factory rows
    juce::String description;
    juce::String playHint;        // factory rows only
    juce::String keywords;        // factory rows only: module names for the search
    bool favorite = false;
    bool factoryCandidate = false;
    bool aiVersion = false;

    // Every word of the query (split at blanks) occurs in the row's texts,
    // ignoring case; an empty query matches everything.
    bool matches (const juce::String& query) const;

    // What identifies the row across rebuilds: "factory:" and the index, or
    // the file's full path.
    juce::String key() const;
};

// Every patch the library can open, built anew from the factory list and the
// folders: factory rows in list order, the patch files below `root` by path
// (natural order, ignoring case), the active favourites, the AI versions.
std::vector<PatchEntry> patchCatalogue (const juce::File& root);

// The row that stands for the loaded patch (see the rules in the source), or
// a row made for a file no row lists, or an empty row.
PatchEntry patchLocation (const std::vector<PatchEntry>& rows, const juce::String& libraryFile,
                          const juce::String& patchName, int currentProgram);

// The index of the next (direction > 0) or previous row of `collection`,
// wrapping at both ends; its first or last row when `currentKey` is not in
// it; -1 when it has no row.
int adjacentPatch (const std::vector<PatchEntry>& rows, const juce::String& currentKey,
                   const juce::String& collection, int direction);

} // namespace qorv

namespace presets
{
// The module names a factory patch is found by.
juce::String moduleKeywords (const Def& def);
} // namespace presets
