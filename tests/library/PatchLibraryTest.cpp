// The user's patch folders: where they are, what they list, how a new file is
// named and written, and what the readers refuse.

#include "tests/library/LibraryTesting.h"

#include <gtest/gtest.h>

using library_testing::ScopedHome;
using library_testing::ScopedMode;
using library_testing::filesBelow;
using library_testing::writeText;

namespace
{
juce::StringArray baseNames (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileNameWithoutExtension());
    return names;
}
} // namespace

TEST (PatchLibrary, FoldersLiveUnderTheApplicationData)
{
    ScopedHome home;
    EXPECT_EQ (qorv::PatchLibrary::root(), home.home.getChildFile (".config/Application Support/ZORLIN/Patches"));
    EXPECT_EQ (qorv::PatchLibrary::archiveFolder(), home.home.getChildFile (".config/Application Support/ZORLIN/Patch Archive"));

    // Categories: the folders directly inside, ignoring case, hidden ones too;
    // asking for them makes the root and My Patches.
    for (const char* folder : { "Bass", "ambient", ".drafts", "Bass/Deep" })
        home.patches().getChildFile (folder).createDirectory();
    writeText (home.patches().getChildFile ("loose.zrack"), "<PARAMS/>");
    EXPECT_EQ (qorv::PatchLibrary::categories(), juce::StringArray ({ ".drafts", "ambient", "Bass", "My Patches" }));

    // A category's patches: *.zrack files directly inside, by base name.
    const auto bass = home.patches().getChildFile ("Bass");
    for (const char* name : { "sub.zrack", "Acid.zrack", "notes.txt", "Deep/inner.zrack" })
        writeText (bass.getChildFile (name), "<PARAMS/>");
    bass.getChildFile ("folder.zrack").createDirectory();
    EXPECT_EQ (baseNames (qorv::PatchLibrary::patches ("Bass")), juce::StringArray ({ "Acid", "sub" }));
    EXPECT_TRUE (qorv::PatchLibrary::patches ("Nowhere").isEmpty());
    EXPECT_TRUE (qorv::PatchLibrary::patches ("").isEmpty());
}

TEST (PatchLibrary, NewFilesAreNamedFreeAndWrittenWhole)
{
    ScopedHome home;
    const auto folder = home.myPatches();
    ZorlinProcessor p;
    auto xml = p.createPatchXml();
    ASSERT_NE (xml, nullptr);

    const struct
    {
        const char* wanted;
        const char* stored;
    } cases[] {
        { "Night Bell", "Night Bell" },
        { "Night Bell", "Night Bell2" },
        { "Night Bell", "Night Bell3" },
        { "Take 1", "Take 1" },
        { "Take 1", "Take 1_2" },
        { "Pad (3)", "Pad (3)" },
        { "Pad (3)", "Pad (4)" },
        { "Lead/Pad: 2", "LeadPad 2" },            // no folder, no drive letter
        { ".hidden", "hidden" },                   // would vanish from the file browser
        { "...", "Untitled patch" },
        { "", "Untitled patch2" },
        { "~root", "~root" },                      // a file in the folder, not a home folder
        { "../../escape", "escape" },              // the slashes go, then the leading dots
    };
    for (const auto& c : cases)
    {
        const auto file = qorv::PatchLibrary::saveNew (home.patches(), c.wanted, *xml);
        EXPECT_EQ (file.getParentDirectory(), folder) << c.wanted;
        EXPECT_EQ (file.getFileName(), juce::String (c.stored) + ".zrack") << c.wanted;
        EXPECT_EQ (xml->getStringAttribute ("patchName"), file.getFileNameWithoutExtension());
    }
    EXPECT_EQ (filesBelow (home.patches()).size(), (int) std::size (cases)) << "nothing replaced, no temporary file left";

    // JUCE's default text: the declaration, CR LF line ends, root PARAMS
    // carrying the base name.
    const auto night = folder.getChildFile ("Night Bell2.zrack");
    const auto text = night.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    const auto stored = qorv::PatchLibrary::readXml (night);
    ASSERT_NE (stored, nullptr);
    EXPECT_TRUE (stored->hasTagName ("PARAMS"));
    EXPECT_EQ (stored->getStringAttribute ("patchName"), "Night Bell2");
}

TEST (PatchLibrary, LongNamesAreCutForTheDiskAndKeptWholeInThePatch)
{
    ScopedHome home;
    const auto folder = home.myPatches();
    ZorlinProcessor p;
    auto xml = p.createPatchXml();
    ASSERT_NE (xml, nullptr);

    const juce::String piano { juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb9") };                       // 4 bytes
    const juce::String mixed { juce::CharPointer_UTF8 ("a\xce\xa9\xe6\x97\xa5\xf0\x9f\x8e\xb9") };   // 1 + 2 + 3 + 4
    const auto letters = juce::String::repeatedString ("abcdefghij", 30);
    const auto pianos = juce::String::repeatedString (piano, 100);
    const auto scripts = juce::String::repeatedString (mixed, 25) + juce::String (juce::CharPointer_UTF8 ("\xe6\x97\xa5")) + "a";
    const auto counted = juce::String::repeatedString (piano + "1", 60);
    ASSERT_EQ (scripts.getNumBytesAsUTF8(), 254u);

    struct Case
    {
        juce::String wanted, whole; // whole: the "patchName" the file keeps
        int number = 0;             // the number a file of the same cut name already there makes it take
    };
    std::vector<Case> cases {
        { pianos, pianos },
        { letters, letters.substring (0, 128) },   // the legal name's 128 characters fit as they are
        { scripts, scripts },
        { pianos + "A", pianos + "A", 2 },         // cut, it is the first name's
        { pianos + "B", pianos + "B", 3 },
        { pianos, pianos, 4 },
        { counted, counted },
        { counted, counted, 2 },
    };
    // Cuts landing on every byte of a run of pianos, a dot and a blank: a
    // file name never ends in the dot or the blank a cut left.
    for (int shift = 0; shift < 14; ++shift)
    {
        const auto name = juce::String::repeatedString ("x", shift) + juce::String::repeatedString (piano + piano + piano + ". ", 22);
        cases.push_back ({ name, name });
    }

    ZorlinProcessor reader;
    juce::Array<juce::File> saved;
    for (const auto& c : cases)
    {
        const auto file = qorv::PatchLibrary::saveNew (home.patches(), c.wanted, *xml);
        ASSERT_NE (file, juce::File()) << c.wanted;
        EXPECT_FALSE (saved.contains (file)) << "nothing replaced";
        saved.add (file);
        EXPECT_EQ (file.getParentDirectory(), folder);

        // The base name: the start of the whole name, then the number as
        // free names count, with "_" before it after a digit.
        auto kept = file.getFileNameWithoutExtension();
        if (c.number > 0)
        {
            ASSERT_TRUE (kept.endsWith (juce::String (c.number))) << kept;
            kept = kept.dropLastCharacters (juce::String (c.number).length());
            const auto underscore = kept.endsWithChar ('_') && juce::CharacterFunctions::isDigit (kept.dropLastCharacters (1).getLastCharacter());
            if (underscore)
                kept = kept.dropLastCharacters (1);
            EXPECT_EQ (underscore, juce::CharacterFunctions::isDigit (kept.getLastCharacter())) << "\"_\" exactly after a digit: " << kept;
        }
        EXPECT_TRUE (c.whole.startsWith (kept)) << kept << " is not the start of " << c.whole;
        if (kept != c.whole)
        {
            EXPECT_GT (file.getFileName().getNumBytesAsUTF8(), 200u) << "cut no more than the disk needs: " << kept;
            EXPECT_FALSE (kept.endsWithChar ('.') || kept.endsWithChar (' ')) << kept;
        }

        const auto stored = qorv::PatchLibrary::readXml (file);
        ASSERT_NE (stored, nullptr) << kept;
        EXPECT_EQ (stored->getStringAttribute ("patchName"), c.whole);
        EXPECT_EQ (xml->getStringAttribute ("patchName"), c.whole);
        ASSERT_TRUE (reader.loadPatchFile (*stored)) << kept;
        EXPECT_EQ (reader.apvts.state["patchName"].toString(), c.whole) << "loaded back under its whole name";
        EXPECT_EQ (qorv::PatchLibrary::nameOnLoad (file.getFileNameWithoutExtension(), c.whole), c.whole)
            << "the library's row loads under its whole name too: " << kept;
    }

    // A file the user renamed loads under its new name, long or short.
    EXPECT_EQ (qorv::PatchLibrary::nameOnLoad ("Night Bell", pianos), "Night Bell");
    EXPECT_EQ (qorv::PatchLibrary::nameOnLoad ("Night Bell", "Glass Harbour"), "Night Bell");
    EXPECT_EQ (qorv::PatchLibrary::nameOnLoad ("Glass", "Glass Harbour"), "Glass") << "a short name is never cut";
    EXPECT_TRUE (library_testing::namesFitTheDisk (home.patches()));
    EXPECT_EQ (qorv::PatchLibrary::patches ("My Patches").size(), (int) cases.size()) << "each listed, no temporary file left";

    // The name suggested for a save elsewhere fits the disk as well.
    const auto suggested = qorv::PatchLibrary::fileNameFor (pianos);
    EXPECT_TRUE (pianos.startsWith (suggested)) << suggested;
    EXPECT_LE ((suggested + ".zrack").getNumBytesAsUTF8(), 255u);
}

TEST (PatchLibrary, AFailedWriteLeavesNothing)
{
    ScopedHome home;
    qorv::PatchLibrary::ensureFolders();
    ZorlinProcessor p;
    auto xml = p.createPatchXml();
    {
        ScopedMode readOnly (home.myPatches(), 0555);
        EXPECT_EQ (qorv::PatchLibrary::saveNew (home.patches(), "Night Bell", *xml), juce::File());
    }
    EXPECT_TRUE (filesBelow (home.patches()).isEmpty());

    // My Patches cannot be made: a file is in its place.
    home.myPatches().deleteRecursively();
    writeText (home.myPatches(), "not a folder");
    EXPECT_EQ (qorv::PatchLibrary::saveNew (home.patches(), "Night Bell", *xml), juce::File());
}

TEST (PatchLibrary, QuickSaveNamesTheFileAndThePatch)
{
    ScopedHome home;
    ZorlinProcessor p;
    const auto steps = p.history.snapshots.size();

    juce::Random first (12345), second (12345);
    const auto a = p.quickSavePatch (first, home.patches());
    const auto b = p.quickSavePatch (second, home.patches());
    EXPECT_EQ (a, home.myPatches().getChildFile ("Distant Parade.zrack"));
    EXPECT_EQ (b, home.myPatches().getChildFile ("Distant Parade2.zrack"));
    EXPECT_EQ (p.apvts.state["patchName"].toString(), "Distant Parade2");
    EXPECT_EQ (qorv::PatchLibrary::readXml (b)->getStringAttribute ("patchName"), "Distant Parade2");
    EXPECT_EQ (p.history.snapshots.size(), steps) << "saving is no undo step";
}

TEST (PatchLibrary, ReadersRefuseWhatIsNoPatchFile)
{
    ScopedHome home;
    const auto folder = home.myPatches();

    const auto good = writeText (folder.getChildFile ("good.zrack"), "<?xml version=\"1.0\"?>\n<PARAMS a=\"1\"><PARAM id=\"x\" value=\"1\"/></PARAMS>");
    ASSERT_NE (qorv::PatchLibrary::readXml (good), nullptr);
    ASSERT_NE (qorv::PatchLibrary::readOuterElement (good), nullptr);
    EXPECT_EQ (qorv::PatchLibrary::readOuterElement (good)->getNumChildElements(), 0);

    juce::MemoryBlock invalidUtf8;
    invalidUtf8.append ("<PARAMS a=\"\xc3\"/>", 14);
    const auto big = folder.getChildFile ("big.zrack");
    {
        // 50 MB of a well-formed patch: nothing is read past the size check.
        juce::FileOutputStream out (big);
        out << "<PARAMS>";
        const juce::String param ("<PARAM id=\"osc1.coarse\" value=\"0.5\"/>\n");
        for (int i = 0; i < 50 * 1024 * 1024 / param.length(); ++i)
            out << param;
        out << "</PARAMS>";
    }
    const auto withNul = folder.getChildFile ("nul.zrack");
    withNul.replaceWithData ("<PARAMS/>\0<x/>", 14);

    // Damage after the root's start tag: a listing reads only the root, so
    // it still names the file; loading it is refused.
    for (const auto& damagedLater : { writeText (folder.getChildFile ("broken.zrack"), "<PARAMS><PARAM id=\"x\"></PARAMS>"), withNul })
    {
        EXPECT_EQ (qorv::PatchLibrary::readXml (damagedLater), nullptr) << damagedLater.getFileName();
        EXPECT_NE (qorv::PatchLibrary::readOuterElement (damagedLater), nullptr) << damagedLater.getFileName();
    }

    const struct
    {
        const char* why;
        juce::File file;
    } cases[] {
        { "a broken root", writeText (folder.getChildFile ("root.zrack"), "<PARAMS a=\"1\" a=\"2\"><PARAM/></PARAMS>") },
        { "an entity bomb", writeText (folder.getChildFile ("dtd.zrack"), "<!DOCTYPE p [<!ENTITY a \"aaaa\">]><PARAMS v=\"&a;\"/>") },
        { "empty", writeText (folder.getChildFile ("empty.zrack"), "") },
        { "invalid UTF-8", [&] { folder.getChildFile ("utf.zrack").replaceWithData (invalidUtf8.getData(), invalidUtf8.getSize()); return folder.getChildFile ("utf.zrack"); }() },
        { "a NUL in the root", [&] { folder.getChildFile ("nulroot.zrack").replaceWithData ("<PARAMS a=\"\0\"/>", 15); return folder.getChildFile ("nulroot.zrack"); }() },
        { "50 MB", big },
        { "a folder", [&] { folder.getChildFile ("x.zrack").createDirectory(); return folder.getChildFile ("x.zrack"); }() },
        { "missing", folder.getChildFile ("gone.zrack") },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (qorv::PatchLibrary::readXml (c.file), nullptr) << c.why;
        EXPECT_EQ (qorv::PatchLibrary::readOuterElement (c.file), nullptr) << c.why;
    }

    ScopedMode unreadable (good, 0);
    EXPECT_EQ (qorv::PatchLibrary::readXml (good), nullptr) << "mode 000";
    EXPECT_EQ (qorv::PatchLibrary::readOuterElement (good), nullptr) << "mode 000";
}
