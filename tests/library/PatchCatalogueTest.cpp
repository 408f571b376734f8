// The catalogue: which rows it lists in which order, the search rule, the
// row of the loaded patch and the step to a neighbour within a collection.

#include "library/PatchCatalogue.h"
#include "tests/library/LibraryTesting.h"

#include <gtest/gtest.h>

using library_testing::ScopedHome;
using library_testing::writeText;

namespace
{
// The same minimal XML is written into every saved file, so the rows differ only by path, file
// name and folder.
const juce::String tinyPatch ("<PARAMS/>");

// Keeps the rows whose factoryIndex is negative, which are the saved, favourite and version rows.
// It returns pointers into the caller's vector, so that vector must outlive the result.
std::vector<const qorv::PatchEntry*> fileRows (const std::vector<qorv::PatchEntry>& rows)
{
    std::vector<const qorv::PatchEntry*> files;
    for (const auto& row : rows)
        if (row.factoryIndex < 0)
            files.push_back (&row);
    return files;
}

// Builds a saved row whose path takes the folder from the text after the last "/ " of the
// collection. For example, "Saved / My Patches" with "A" gives "/lib/My Patches/A.zrack".
// factoryIndex keeps its default, and the "a listed file" case below expects that to be -1.
qorv::PatchEntry fileRow (const char* name, const char* collection)
{
    qorv::PatchEntry row;
    row.name = name;
    row.collection = collection;
    row.file = juce::File ("/lib/" + juce::String (collection).fromLastOccurrenceOf ("/ ", false, false) + "/" + name + ".zrack");
    return row;
}

// Builds a factory row named "F" plus its index, with no file. For example, index 2 gives "F2",
// and by the first test its key is "factory:2".
qorv::PatchEntry factoryRow (int index, const char* collection)
{
    qorv::PatchEntry row;
    row.name = "F" + juce::String (index);
    row.collection = collection;
    row.factoryIndex = index;
    return row;
}
} // namespace

TEST (PatchCatalogue, AnEmptyLibraryListsTheFactoryPatches)
{
    ScopedHome home;
    // With nothing saved in the scoped home, only factory rows come back, one for each factory
    // definition and in the same order.
    const auto rows = qorv::patchCatalogue (qorv::PatchLibrary::root());
    const auto& factory = presets::factory();
    ASSERT_EQ (rows.size(), factory.size());
    // The count is pinned, so adding or removing a factory patch fails here until this number is
    // updated.
    ASSERT_EQ (rows.size(), 144u);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        EXPECT_EQ (row.factoryIndex, (int) i);
        EXPECT_EQ (row.name, factory[i].name);
        EXPECT_EQ (row.collection, "Factory / " + factory[i].category);
        EXPECT_EQ (row.description, factory[i].idea);
        EXPECT_EQ (row.key(), "factory:" + juce::String (i));
        EXPECT_EQ (row.file, juce::File());
        // The instruments are exactly the rows that wait for notes.
        EXPECT_EQ (row.playHint == "Play MIDI or the Contact Plate", factory[i].category == "MIDI Instruments") << i;
        EXPECT_FALSE (row.favorite || row.factoryCandidate || row.aiVersion);
    }
    EXPECT_EQ (rows[1].name, "Ion Injector");
}

TEST (PatchCatalogue, ModuleKeywordsAndPlayHints)
{
    presets::Def placed;
    placed.placements = { { "seq2", 0 }, { "atlB", 1 }, { "atlA", 2 }, { "revA", 3 }, { "mmA", 4 }, { "osc1", 5 } };
    // seq2 and osc1 add no words here, and the words come out in the order the expected string
    // shows.
    EXPECT_EQ (presets::moduleKeywords (placed), "Riraz Void Chamber reverb Utility Bay") << "seq2 is no Flight Path";
    placed.placements.push_back ({ "seq", 6 });
    EXPECT_EQ (presets::moduleKeywords (placed), "Riraz Void Chamber reverb Utility Bay Flight Path");

    // Every layout starts with these words, each ending in a space. Melodic adds nothing beyond
    // them, and each other layout appends its own words after them.
    const juce::String common ("Waveform Reactor Thruster Array Iris Gate Bridge Void Chamber reverb ");
    const struct
    {
        presets::PatchLayout layout;
        const char* extra;
    } layouts[] {
        { presets::Melodic, "" },
        { presets::Sequence, "Flight Path Time Rift delay " },
        { presets::Atmospheric, "Prism Uncertainty Drive " },
        { presets::Effects, "Prism Uncertainty Drive Flight Path Time Rift delay " },
        { presets::OrbitSequence, "Orbit Time Rift delay " },
        { presets::Spectral, "Spectra Uncertainty Drive " },
        { presets::Rhythmic, "Flight Path Time Rift delay Pulsar " },
    };
    for (const auto& l : layouts)
    {
        presets::Def def;
        def.layout = l.layout;
        EXPECT_EQ (presets::moduleKeywords (def), common + l.extra) << (int) l.layout;
    }

    // A spectral voice whose envelope ends up waiting for a gate: the last
    // value counts.
    ScopedHome home;
    const auto rows = qorv::patchCatalogue (qorv::PatchLibrary::root());
    for (const auto& row : rows)
    {
        // Indexing the factory list by factoryIndex is valid only because an empty home lists
        // nothing but factory rows. The check covers only cable-free Spectral patches, and
        // lastValue returns -1 when envA1.mode is never set.
        const auto& def = presets::factory()[(size_t) row.factoryIndex];
        if (def.cables.empty() && def.layout == presets::Spectral)
            EXPECT_EQ (row.playHint == "Self-playing", presets::lastValue (def, "envA1.mode", -1.0f) == 2.0f) << row.name;
    }
}

TEST (PatchCatalogue, SavedFilesFavouritesAndVersions)
{
    ScopedHome home;
    const auto root = home.patches();
    // These paths cover a root-level file, nested folders, a text file and a folder whose name
    // starts with a dot.
    for (const char* path : { "loose.zrack", "My Patches/Mine.zrack", "Drums/Kicks/Deep.zrack", "Bass/a10.zrack",
                              "Bass/a2.zrack", "Bass/B1.zrack", "Bass/notes.txt", ".hidden/Secret.zrack" })
        writeText (root.getChildFile (path), tinyPatch);
    // A directory named like a patch and a dangling link are not listed. That leaves seven .zrack
    // files plus the favourite and the version, nine rows in all, while notes.txt is skipped by
    // its extension.
    root.getChildFile ("Bass/folder.zrack").createDirectory();
    root.getChildFile ("Bass/dangling.zrack").createSymbolicLink (root.getChildFile ("nowhere"), true);

    const zorlin::PatchArchive archive (home.archive());
    const auto favourite = archive.star (*juce::parseXML (tinyPatch), "Starred", "factory:4");
    ASSERT_TRUE (archive.annotate (favourite, true, "a note", true));
    // The saved revision appears under "AI Versions" as "AI patch", and its description begins
    // with the summary argument followed by a newline.
    const auto version = archive.saveRevision (*juce::parseXML (tinyPatch), *juce::parseXML (tinyPatch), "p", "sum", "", "");

    // This expects the saved rows to come sorted by collection and then by name, numbers by value
    // and letters without regard to case: a2, a10, B1. The loose root file is filed under "My
    // Patches", and favourites and versions follow the saved folders.
    const auto rows = qorv::patchCatalogue (root);
    const auto files = fileRows (rows);
    ASSERT_EQ (files.size(), 9u);

    const struct
    {
        const char* name;
        const char* collection;
    } expected[] {
        { "Secret", "Saved / .hidden" }, { "a2", "Saved / Bass" },          { "a10", "Saved / Bass" },
        { "B1", "Saved / Bass" },         { "Deep", "Saved / Drums/Kicks" }, { "loose", "Saved / My Patches" },
        { "Mine", "Saved / My Patches" }, { "Starred", "Favorites" },        { "AI patch", "AI Versions" },
    };
    for (size_t i = 0; i < files.size(); ++i)
    {
        EXPECT_EQ (files[i]->name, expected[i].name) << i;
        EXPECT_EQ (files[i]->collection, expected[i].collection) << i;
    }
    EXPECT_EQ (files[7]->file, favourite);
    EXPECT_EQ (files[7]->description, "a note");
    EXPECT_TRUE (files[7]->favorite && files[7]->factoryCandidate);
    EXPECT_EQ (files[8]->file, version);
    EXPECT_TRUE (files[8]->description.startsWith ("sum\n"));
    EXPECT_TRUE (files[8]->aiVersion);
    // A saved row's key is its file's full path, while factory rows use "factory:" plus their
    // index.
    EXPECT_EQ (files[1]->key(), root.getChildFile ("Bass/a2.zrack").getFullPathName());
}

TEST (PatchCatalogue, ALinkUpTheTreeListsEveryFileOnce)
{
    ScopedHome home;
    const auto root = home.patches();
    writeText (root.getChildFile ("My Patches/One.zrack"), tinyPatch);
    writeText (root.getChildFile ("Bass/Two.zrack"), tinyPatch);
    // This favourite carries favoriteActive="0" and is expected to be absent from the rows.
    writeText (home.archive().getChildFile ("Favorites/x.zrack"), "<PARAMS favoriteActive=\"0\"/>");
    // These links point back to the root, past it to its parent, and across to Bass again. Every
    // file still appears once, and the link pointing above the root adds nothing.
    root.getChildFile ("Bass/up").createSymbolicLink (root, true);
    root.getChildFile ("Bass/top").createSymbolicLink (root.getParentDirectory(), true);
    root.getChildFile ("again").createSymbolicLink (root.getChildFile ("Bass"), true);

    const auto catalogue = qorv::patchCatalogue (root);
    juce::StringArray names;
    for (const auto* row : fileRows (catalogue))
        names.add (row->name);
    // The names are sorted here because this test checks only which files are listed, not their
    // order.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "One", "Two" }));
}

TEST (PatchCatalogue, LinksLeadOnlyWithinTheLibraryAndDeepOrHugeFoldersAreCut)
{
    ScopedHome home;
    const auto root = home.patches();
    writeText (root.getChildFile ("My Patches/One.zrack"), tinyPatch);

    // A folder outside the library, with patches in it, linked in as a
    // collection: its files are not the library's.
    const auto outside = home.archive().getSiblingFile ("Elsewhere");
    writeText (outside.getChildFile ("Foreign.zrack"), tinyPatch);
    root.getChildFile ("Linked").createSymbolicLink (outside, true);
    // A link to another collection inside the library is followed.
    writeText (root.getChildFile ("Bass/Two.zrack"), tinyPatch);
    // Bass is reachable both directly and through this link, yet Two must be listed only once.
    root.getChildFile ("My Patches/bass").createSymbolicLink (root.getChildFile ("Bass"), true);

    // Twenty levels of folders: the bottom one is beyond any collection.
    auto deep = root.getChildFile ("Deep");
    for (int i = 0; i < 20; ++i)
        deep = deep.getChildFile ("d");
    writeText (deep.getChildFile ("Bottom.zrack"), tinyPatch);

    // The rows are kept: fileRows points into them.
    const auto catalogue = qorv::patchCatalogue (root);
    juce::StringArray names;
    for (const auto* row : fileRows (catalogue))
        names.add (row->name);
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "One", "Two" }));

    // A folder of many thousands of entries is looked at only up to a bound.
    const auto crowd = root.getChildFile ("Crowd");
    ASSERT_TRUE (crowd.createDirectory());
    // The files are empty, yet many of them become rows, so listing does not read their contents.
    for (int i = 0; i < 30000; ++i)
        ASSERT_TRUE (crowd.getChildFile ("f" + juce::String (i) + ".zrack").create());
    const auto crowded = qorv::patchCatalogue (root);
    const auto rows = fileRows (crowded);
    // Both bounds are loose, so the test proves that a cap exists without fixing its exact value.
    EXPECT_GT (rows.size(), 1000u);
    EXPECT_LT (rows.size(), 30000u);
}

TEST (PatchCatalogue, SearchNeedsEveryWord)
{
    // The file path holds the word "hidden" so the test can show that the path is not searched.
    qorv::PatchEntry row;
    row.name = "Warm Strings";
    row.collection = "Factory / Pads & Drones";
    row.description = "a slow PAD";
    row.keywords = "Flight Path";
    row.file = juce::File ("/patches/hidden word.zrack");

    const struct
    {
        const char* query;
        bool matches;
    } cases[] {
        { "  pad   warm ", true }, { "WARM\tpad", true }, { "pad cold", false }, { "", true }, { "   ", true },
        { "flight", true },        { "drones strings", true }, { "hidden", false }, { "\"warm strings\"", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (row.matches (c.query), c.matches) << c.query;
}

TEST (PatchCatalogue, LocationAndSteppingWithinACollection)
{
    // The two MIDI factory rows have the Pads row between them, and "Twin" appears in two
    // collections, to test skipping and name clashes.
    const std::vector<qorv::PatchEntry> rows {
        factoryRow (0, "Factory / MIDI Instruments"), factoryRow (1, "Factory / Pads"), factoryRow (2, "Factory / MIDI Instruments"),
        fileRow ("A", "Saved / My Patches"),         fileRow ("B", "Saved / My Patches"), fileRow ("C", "Saved / My Patches"),
        fileRow ("Twin", "Saved / Bass"),            fileRow ("Twin", "Saved / Lead"),    fileRow ("Solo", "Saved / Solo"),
    };
    const auto key = [&] (size_t i) { return rows[i].key(); };

    const struct
    {
        const char* why;
        juce::String currentKey;
        const char* collection;
        int direction;
        int expected;
    } steps[] {
        { "forward", key (3), "Saved / My Patches", 1, 4 },
        { "wraps at the end", key (5), "Saved / My Patches", 1, 3 },
        { "wraps at the start", key (3), "Saved / My Patches", -1, 5 },
        { "factory rows of one category", key (0), "Factory / MIDI Instruments", 1, 2 },
        { "factory rows wrap back", key (0), "Factory / MIDI Instruments", -1, 2 },
        { "a key outside goes to the last row", "/elsewhere.zrack", "Saved / My Patches", -1, 5 },
        { "a key outside goes to the first row", "/elsewhere.zrack", "Saved / My Patches", 1, 3 },
        { "direction 0 counts as forward", key (4), "Saved / My Patches", 0, 5 },
        { "a single row steps to itself", key (8), "Saved / Solo", 1, 8 },
        { "an empty collection", key (3), "Saved / None", 1, -1 },
        { "no collection", key (3), "", 1, -1 },
    };
    for (const auto& s : steps)
        EXPECT_EQ (qorv::adjacentPatch (rows, s.currentKey, s.collection, s.direction), s.expected) << s.why;
    // An empty list has no row to return, so the result is -1.
    EXPECT_EQ (qorv::adjacentPatch ({}, "", "", 1), -1);

    const struct
    {
        const char* why;
        juce::String libraryFile, patchName;
        int program;
        juce::String name, collection;
        int factoryIndex;
    } places[] {
        { "a listed file", rows[4].file.getFullPathName(), "ignored", 0, "B", "Saved / My Patches", -1 },
        { "an unlisted file", "/home/u/Patches/Keys/Old.zrack", "", 0, "Old", "Saved / Keys", -1 },
        { "a version's before", "/x/Patch Archive/AI Versions/0123/Before.zrack", "", 0, "Before AI edit", "AI Versions", -1 },
        { "a named version's before", "/x/AI Versions/0123/Before.zrack", "Mine", 0, "Mine", "AI Versions", -1 },
        { "one saved file by name", "", "Solo", 2, "Solo", "Saved / Solo", -1 },
        { "two saved files share the name", "", "Twin", 2, "F2", "Factory / MIDI Instruments", 2 },
        { "a generated name", "", "Amber Drift", 1, "F1", "Factory / Pads", 1 },
        { "a program outside the list", "", "", 99, "", "", -1 },
    };
    for (const auto& p : places)
    {
        const auto row = qorv::patchLocation (rows, p.libraryFile, p.patchName, p.program);
        EXPECT_EQ (row.name, p.name) << p.why;
        EXPECT_EQ (row.collection, p.collection) << p.why;
        EXPECT_EQ (row.factoryIndex, p.factoryIndex) << p.why;
        // The file is compared only when a path was given, because name-based results carry no
        // library path to check.
        if (p.libraryFile.isNotEmpty())
            EXPECT_EQ (row.file.getFullPathName(), p.libraryFile) << p.why;
    }
}
