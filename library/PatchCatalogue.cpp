/*
 * Builds the library's rows and answers questions about them. patchCatalogue lists the factory
 * presets in list order, then every .zrack file a bounded scan finds below the root, sorted by
 * relative path, then the favourites and AI versions read from the sibling "Patch Archive" folder.
 * Each row carries its search texts for matches and a key() that stays the same across rebuilds.
 * patchLocation and adjacentPatch work only on an already built row list, so a caller builds the
 * catalogue first and passes it in.
 */
#include "library/PatchCatalogue.h"

#include "library/PatchArchive.h"
#include "library/PatchLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

namespace presets
{

juce::String moduleKeywords (const Def& def)
{
    // A preset with no placements is described by its layout: a fixed base list of module names,
    // plus the words each layout adds.
    if (def.placements.empty())
    {
        juce::String text ("Waveform Reactor Thruster Array Iris Gate Bridge Void Chamber reverb ");
        const auto layout = def.layout;
        if (layout == Rhythmic || layout == Sequence)
            text << "Flight Path Time Rift delay ";
        if (layout == OrbitSequence)
            text << "Orbit Time Rift delay ";
        if (layout == Rhythmic)
            text << "Pulsar ";
        if (layout == Spectral)
            text << "Spectra Uncertainty Drive ";
        if (layout == Atmospheric || layout == Effects)
            text << "Prism Uncertainty Drive ";
        if (layout == Effects)
            text << "Flight Path Time Rift delay ";
        return text;
    }

    juce::StringArray words;
    for (const auto& [key, slot] : def.placements)
    {
        juce::ignoreUnused (slot);
        // The first matching test wins, and "seq" must match exactly. Unknown keys add nothing,
        // and addIfNotAlreadyThere keeps one word when several slots share a prefix, such as two
        // "dly" slots.
        const char* word = key.startsWith ("atl")   ? "Riraz"
                         : key.startsWith ("pdx")   ? "Zavaded"
                         : key.startsWith ("cas")   ? "Rozezir"
                         : key.startsWith ("mm")    ? "Utility Bay"
                         : key == "seq"             ? "Flight Path"
                         : key.startsWith ("pen")   ? "Pulsar"
                         : key.startsWith ("rev")   ? "Void Chamber reverb"
                         : key.startsWith ("dly")   ? "Time Rift delay"
                                                    : nullptr;
        if (word != nullptr)
            words.addIfNotAlreadyThere (word);
    }
    return words.joinIntoString (" ");
}

} // namespace presets

namespace qorv
{

namespace
{
    std::string canonicalPath (const juce::File& f)
    {
        std::string result;
        // An empty result, for a missing or unresolvable path, makes the scan skip that entry.
        // realpath with a null buffer allocates the result, which free releases.
        if (char* resolved = ::realpath (f.getFullPathName().toRawUTF8(), nullptr))
        {
            result = resolved;
            std::free (resolved);
        }
        return result;
    }

    // `path` is `inner` or one of its parent folders.
    bool holds (const std::string& path, const std::string& inner)
    {
        // With path "/lib", the inner path "/lib/A" is held, but "/lib2" is not, because the
        // character after the prefix must be '/'.
        if (path == "/" || path == inner)
            return true;
        return inner.size() > path.size() && inner.compare (0, path.size(), path) == 0 && inner[path.size()] == '/';
    }

    // Every .zrack file below `folder`, links followed only to folders inside
    // the library: a link to a system folder would otherwise walk thousands
    // of files at every opening and every step to the next patch. A folder is
    // entered once by its real path; depth and the number of entries looked
    // at are bounded, so even a library of hand-made folders lists quickly.
    struct PatchFileScan
    {
        static constexpr int deepest = 12;
        static constexpr int mostEntries = 20000;

        std::string rootPath;
        std::set<std::string> folders, files;
        juce::Array<juce::File> found;
        int entries = 0;

        void scan (const juce::File& folder, int depth)
        {
            const auto path = canonicalPath (folder);
            // An entry is skipped when it cannot be resolved, is too deep, resolves outside the
            // root through a link, or was already entered. The set's insert returning false is
            // what ends link cycles.
            if (path.empty() || depth > deepest || ! holds (rootPath, path) || ! folders.insert (path).second)
                return;

            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories,
                                                                    juce::File::FollowSymlinks::noCycles))
            {
                // The count is shared by the whole scan, so once it passes mostEntries, every open
                // level returns at its next entry.
                if (++entries > mostEntries)
                    return;
                const auto file = entry.getFile();
                if (entry.isDirectory())
                    scan (file, depth + 1);
                else if (file.getFileName().matchesWildcard ("*.zrack", ! juce::File::areFileNamesCaseSensitive())
                         && file.existsAsFile() && files.insert (canonicalPath (file)).second)
                    found.add (file);
            }
        }
    };

    PatchEntry factoryRow (const presets::Def& def, int index)
    {
        PatchEntry row;
        row.name = def.name;
        row.collection = "Factory / " + def.category;
        row.factoryIndex = index;
        row.description = def.idea;
        row.playHint = presets::playsByItself (def) ? "Self-playing" : "Play MIDI or the Contact Plate";
        row.keywords = presets::moduleKeywords (def);
        return row;
    }
} // namespace

bool PatchEntry::matches (const juce::String& query) const
{
    // Example: the query "void pad" matches when both "void" and "pad" occur somewhere in these
    // joined texts. An empty query yields no tokens, so it matches.
    const auto haystack = name + " " + collection + " " + description + " " + playHint + " " + keywords;
    for (const auto& token : juce::StringArray::fromTokens (query.trim(), false))
        if (! haystack.containsIgnoreCase (token))
            return false;
    return true;
}

juce::String PatchEntry::key() const
{
    return factoryIndex >= 0 ? "factory:" + juce::String (factoryIndex) : file.getFullPathName();
}

std::vector<PatchEntry> patchCatalogue (const juce::File& root)
{
    std::vector<PatchEntry> rows;
    const auto& factory = presets::factory();
    // Only the factory rows are counted here; file and archive rows grow the vector later.
    rows.reserve (factory.size());
    for (size_t i = 0; i < factory.size(); ++i)
        rows.push_back (factoryRow (factory[i], (int) i));

    if (root.isDirectory())
    {
        PatchFileScan scan;
        scan.rootPath = canonicalPath (root);
        scan.scan (root, 0);

        std::vector<std::pair<juce::String, juce::File>> byPath;
        for (const auto& file : scan.found)
            byPath.emplace_back (file.getRelativePathFrom (root), file);
        // Natural order puts "Pad 2" before "Pad 10".
        std::sort (byPath.begin(), byPath.end(), [] (const auto& a, const auto& b)
                   { return a.first.compareNatural (b.first, false) < 0; });

        for (const auto& [path, file] : byPath)
        {
            const auto folder = file.getParentDirectory();
            PatchEntry row;
            row.name = file.getFileNameWithoutExtension();
            // Files lying directly in the root and files in its "My Patches" folder both show as
            // "Saved / My Patches". Deeper files show their relative folder path, for example
            // "Saved / Bass/Deep".
            row.collection = "Saved / " + (folder == root ? juce::String ("My Patches") : folder.getRelativePathFrom (root));
            row.file = file;
            rows.push_back (row);
        }
    }

    // The archive is read even when the root is not a folder.
    const zorlin::PatchArchive archive (root.getSiblingFile ("Patch Archive"));
    for (const auto& favourite : archive.favorites())
    {
        PatchEntry row;
        row.name = favourite.name;
        row.collection = "Favorites";
        row.file = favourite.file;
        row.description = favourite.note;
        row.favorite = true;
        row.factoryCandidate = favourite.factoryCandidate;
        rows.push_back (row);
    }

    for (const auto& version : archive.revisions())
    {
        PatchEntry row;
        row.name = version.name;
        row.collection = "AI Versions";
        row.file = version.folder.getChildFile ("After.zrack");
        row.description = version.summary + "\n" + version.created;
        row.aiVersion = true;
        rows.push_back (row);
    }
    return rows;
}

PatchEntry patchLocation (const std::vector<PatchEntry>& rows, const juce::String& libraryFile,
                          const juce::String& patchName, int currentProgram)
{
    if (libraryFile.isNotEmpty())
    {
        for (const auto& row : rows)
            if (row.file.getFullPathName() == libraryFile)
                return row;

        // A relative path gives an empty File, rather than one resolved against the working
        // folder.
        const juce::File file (juce::File::isAbsolutePath (libraryFile) ? libraryFile : juce::String());
        PatchEntry row;
        row.file = file;
        // A file two levels below a folder named "AI Versions" (the version folder, then the file)
        // counts as an AI version.
        if (file.getParentDirectory().getParentDirectory().getFileName() == "AI Versions")
        {
            row.name = patchName.isNotEmpty() ? patchName : juce::String ("Before AI edit");
            row.collection = "AI Versions";
        }
        else
        {
            row.name = file.getFileNameWithoutExtension();
            // Only the direct parent folder's name is used here, unlike the relative path
            // patchCatalogue shows.
            row.collection = "Saved / " + file.getParentDirectory().getFileName();
        }
        return row;
    }

    // Without a file, a saved row is chosen by name only when exactly one non-factory row has that
    // name. The ++count == 1 test keeps the first match, and a second match makes the name
    // ambiguous.
    const PatchEntry* named = nullptr;
    int count = 0;
    for (const auto& row : rows)
        if (row.factoryIndex < 0 && row.name == patchName && ++count == 1)
            named = &row;
    if (count == 1)
        return *named;

    // The fallback is the factory row at currentProgram, and after that an empty row.
    for (const auto& row : rows)
        if (row.factoryIndex == currentProgram)
            return row;
    return {};
}

int adjacentPatch (const std::vector<PatchEntry>& rows, const juce::String& currentKey,
                   const juce::String& collection, int direction)
{
    std::vector<int> members;
    int current = -1;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (rows[i].collection != collection)
            continue;
        // If the key occurs more than once in the collection, the last occurrence is taken as
        // current.
        if (rows[i].key() == currentKey)
            current = (int) members.size();
        members.push_back ((int) i);
    }

    const auto n = (int) members.size();
    if (n == 0)
        return -1;
    if (current < 0)
        return direction < 0 ? members.back() : members.front();
    const auto step = direction < 0 ? -1 : 1;
    // Adding n keeps the value non-negative. For example, with n = 5: current 4 stepping +1 gives
    // (4+1+5)%5 = 0, and current 0 stepping -1 gives 4.
    return members[(size_t) ((current + step + n) % n)];
}

} // namespace qorv
