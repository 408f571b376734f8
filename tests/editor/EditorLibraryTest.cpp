// The editor's library actions without a window: QUICK SAVE and the
// browser's save, loading rows as undo steps with or without their look,
// files the engine refuses, connection settings that stay, stepping with
// "<" and ">", and the favourite star. The message boxes of failures need a
// window peer and are checked in the gui binary.

#include "app/AppSettings.h"
#include "editor/Palette.h"
#include "generator/Recipes.h"
#include "library/PatchCatalogue.h"
#include "tests/editor/EditorRig.h"
#include "tests/editor/StarWait.h"
#include "tests/library/LibraryTesting.h"

#include <gtest/gtest.h>

using editor_testing::EditorRig;
using library_testing::ScopedHome;
using library_testing::filesBelow;
using library_testing::writePatch;
using library_testing::writeText;

namespace
{
const juce::String blackStar { juce::CharPointer_UTF8 ("\xe2\x98\x85") };
const juce::String whiteStar { juce::CharPointer_UTF8 ("\xe2\x98\x86") };

// Each test gets its own ScopedHome, and reset runs both before and after every test. The cable
// way and theme are process-wide, and so is the saved-look preference, so a test that changes
// them, such as the look test below, cannot leak into the next one.
struct EditorLibraryTest : ::testing::Test
{
    // The preferences file is opened once per process: here, under the
    // suite's own home, not under a test's folder that is gone afterwards.
    static void SetUpTestSuite() { appSettings(); }
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Puts the rack look back to index 0 for both the theme and the cable way, and turns the
    // saved-look preference back on. The preference call returns whether it could be stored, so a
    // failed write shows up as a test failure.
    static void reset()
    {
        zorlin::applyCableWay (0);
        zorlin::applyTheme (0);
        EXPECT_TRUE (ZorlinEditor::setLoadWithSavedLook (true));
    }

    // Temporary home folder for the test; patches(), myPatches() and archive() are paths below it,
    // so every file a test writes is gone afterwards.
    ScopedHome home;
};

// Builds a library row for a patch file as the browser lists it: the name is the file name without
// its extension. The default collection is the text the editor itself writes to libraryCollection
// after saving into My Patches, so loaded rows and saved rows compare equal.
qorv::PatchEntry fileEntry (const juce::File& file, const juce::String& collection = "Saved / My Patches")
{
    qorv::PatchEntry row;
    row.name = file.getFileNameWithoutExtension();
    row.collection = collection;
    row.file = file;
    return row;
}

// Returns row `index` of the catalogue built from PatchLibrary::root(). The tests treat it as
// factory row `index`, as the getCurrentProgram check after loading it shows. There is no bounds
// check, so the index must lie inside the catalogue.
qorv::PatchEntry factoryEntry (int index)
{
    return qorv::patchCatalogue (qorv::PatchLibrary::root())[(size_t) index];
}

// getValue is normalised to 0..1, and convertFrom0to1 maps it back to the parameter's own units. A
// value written with setValue, such as 700, therefore reads back as about 700, which is why the
// tests compare with EXPECT_FLOAT_EQ.
float valueOf (ZorlinProcessor& p, const char* id)
{
    auto* param = p.apvts.getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}

// Inverse of valueOf. It normalises the value first, and setValueNotifyingHost makes the change
// reach listeners as a normal edit would.
void setValue (ZorlinProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// The processor's whole saved state. Tests compare two of these byte for byte to prove that a
// refused action changed nothing at all.
juce::MemoryBlock stateBytes (ZorlinProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// A patch file with one knob moved and the given root keys.
juce::File savedPatch (const juce::File& file, float coarse, std::initializer_list<std::pair<const char*, juce::var>> keys = {})
{
    // A fresh processor, separate from the rig's. The written file therefore differs from a
    // default patch only in osc1.coarse and in the keys given here.
    ZorlinProcessor author;
    setValue (author, "osc1.coarse", coarse);
    // Keys go onto the root of the state tree, so they become attributes of the file's root
    // element. The look test relies on this for theme and cableway.
    for (const auto& [key, value] : keys)
        author.apvts.state.setProperty (key, value, nullptr);
    return writePatch (author, file);
}
} // namespace

TEST_F (EditorLibraryTest, QuickSaveWritesAGeneratedNameIntoMyPatches)
{
    EditorRig rig;
    auto& e = *rig.editor;
    // Taken before the save, so the test can show that saving adds no undo step.
    const auto steps = rig.historySize();

    // `pressed` and `saved` bracket the save, which bounds the SAVED deadline on both sides.
    // quickSaveMoment must lie between pressed + 2200 and saved + 2200 milliseconds.
    const auto pressed = juce::Time::getMillisecondCounterHiRes();
    e.quickSaveButton.onClick();
    const auto saved = juce::Time::getMillisecondCounterHiRes();

    // Paths are relative to the Patches root, so exactly one entry means the quick save wrote one
    // file and nothing else.
    const auto files = filesBelow (home.patches());
    ASSERT_EQ (files.size(), 1);
    // Drops the leading "My Patches/" to get the file itself below myPatches().
    const auto file = home.myPatches().getChildFile (files[0].fromFirstOccurrenceOf ("/", false, false));
    const auto name = file.getFileNameWithoutExtension();
    EXPECT_TRUE (files[0].startsWith ("My Patches/") && files[0].endsWith (".zrack")) << files[0];
    // The generated name must be "adjective noun". Its text up to the first space has to appear in
    // zorlin::nameAdjectives, and the rest in zorlin::nameNouns.
    const auto listed = [] (const auto& words, const juce::String& word)
    {
        return std::any_of (words.begin(), words.end(), [&] (const char* w) { return word == w; });
    };
    EXPECT_TRUE (listed (zorlin::nameAdjectives, name.upToFirstOccurrenceOf (" ", false, false))) << name;
    EXPECT_TRUE (listed (zorlin::nameNouns, name.fromFirstOccurrenceOf (" ", false, false))) << name;

    const auto text = file.loadFileAsString();
    // The saved file starts with the XML declaration, a blank CRLF line and then the PARAMS root.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMS"));
    EXPECT_EQ (qorv::PatchLibrary::readXml (file)->getStringAttribute ("patchName"), name);

    // After saving, the state names the patch, its full path and its collection; later star and
    // step actions read these keys.
    const auto state = rig.state();
    EXPECT_EQ (state["patchName"].toString(), name);
    EXPECT_EQ (state["libraryFile"].toString(), file.getFullPathName());
    EXPECT_EQ (state["libraryCollection"].toString(), "Saved / My Patches");
    EXPECT_EQ (rig.historySize(), steps) << "saving is no undo step";

    EXPECT_EQ (e.quickSaveButton.getButtonText(), "SAVED");
    EXPECT_EQ (e.quickSaveButton.getTooltip(), "Saved to My Patches: " + name);
    // SAVED shows for 2.2 s from the moment of the save.
    EXPECT_GE (e.quickSaveMoment, pressed + 2200.0);
    EXPECT_LE (e.quickSaveMoment, saved + 2200.0);

    // The tick is driven on a clock of the test's own: a moment still ahead
    // keeps SAVED, one just past ends it.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    e.quickSaveMoment = now + 60000.0;
    e.timerCallback();
    EXPECT_EQ (e.quickSaveButton.getButtonText(), "SAVED") << "before the moment";
    e.quickSaveMoment = now - 1.0;
    e.timerCallback();
    EXPECT_EQ (e.quickSaveButton.getButtonText(), "QUICK SAVE");
    EXPECT_EQ (e.quickSaveMoment, 0.0);
    EXPECT_EQ (e.quickSaveButton.getTooltip(), "Saved to My Patches: " + name) << "the tooltip stays until the next save";
}

TEST_F (EditorLibraryTest, BrowserSaveMakesOneFolderAndATrimmedName)
{
    EditorRig rig;
    auto& e = *rig.editor;

    // Each case is a category and name passed to saveLibraryPatch. Surrounding spaces are trimmed,
    // and a repeated name gets the suffix 2 instead of overwriting the first file. A slash inside
    // the category is dropped ("a/b" becomes "ab"), leading dots are stripped from the name, and a
    // name of dots alone becomes "Untitled patch". Categories such as "..", "." or "" and a blank
    // name return an empty File.
    const struct
    {
        const char* category;
        const char* name;
        const char* stored;   // below the Patches root; null: nothing saved
    } cases[] {
        { "My Patches", "  Night Bell  ", "My Patches/Night Bell.zrack" },
        { "My Patches", "Night Bell", "My Patches/Night Bell2.zrack" },
        { "a/b", "x", "ab/x.zrack" },
        { "  Bass  ", ".hidden", "Bass/hidden.zrack" },
        { "Bass", "...", "Bass/Untitled patch.zrack" },
        { "~root", "~", "~root/~.zrack" },
        { "..", "x", nullptr },
        { ".", "x", nullptr },
        { "", "x", nullptr },
        { ":/", "x", nullptr },
        { "Bass", "   ", nullptr },
    };
    for (const auto& c : cases)
    {
        // Taken per case so that a refused case can be shown to leave the state byte-for-byte
        // unchanged.
        const auto before = stateBytes (rig.processor);
        const auto file = e.saveLibraryPatch (c.category, c.name);
        if (c.stored == nullptr)
        {
            EXPECT_EQ (file, juce::File()) << c.category << " " << c.name;
            EXPECT_TRUE (stateBytes (rig.processor) == before) << c.category << " " << c.name;
            continue;
        }
        EXPECT_EQ (file.getRelativePathFrom (home.patches()), c.stored);
        // The grandparent is the Patches root, so every save makes exactly one folder level, even
        // for a category that contained a slash.
        EXPECT_EQ (file.getParentDirectory().getParentDirectory(), home.patches());
        EXPECT_EQ (rig.state()["patchName"].toString(), file.getFileNameWithoutExtension());
        EXPECT_EQ (rig.state()["libraryFile"].toString(), file.getFullPathName());
        EXPECT_EQ (rig.state()["libraryCollection"].toString(), "Saved / " + file.getParentDirectory().getFileName());
    }
    // One file for each of the six cases that store something; the refused cases wrote none.
    EXPECT_EQ (filesBelow (home.patches()).size(), 6);

    // What the browser's save offered is found again by the catalogue.
    const auto rows = qorv::patchCatalogue (home.patches());
    // The last save was the "~root" case, so the catalogue row found from libraryFile sits in
    // "Saved / ~root". A file row's key is its full path.
    const auto here = qorv::patchLocation (rows, rig.state()["libraryFile"].toString(), "", 0);
    EXPECT_EQ (here.collection, "Saved / ~root");
    EXPECT_EQ (here.key(), rig.state()["libraryFile"].toString());
}

TEST_F (EditorLibraryTest, BrowserSaveOfANameTooLongForTheDisk)
{
    EditorRig rig;
    auto& e = *rig.editor;
    // A name the test treats as too long for a file or folder name on disk, built by repeating one
    // character 100 times.
    const auto pianos = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb9")), 100);

    // The collection's folder and the patch's file, each cut for the disk;
    // the patch keeps its whole name.
    const auto first = e.saveLibraryPatch (pianos, pianos);
    ASSERT_NE (first, juce::File());
    const auto collection = first.getParentDirectory();
    EXPECT_EQ (collection.getParentDirectory(), home.patches());
    EXPECT_TRUE (pianos.startsWith (collection.getFileName())) << collection.getFileName();
    EXPECT_TRUE (pianos.startsWith (first.getFileNameWithoutExtension())) << first.getFileName();
    EXPECT_EQ (rig.state()["patchName"].toString(), pianos);
    EXPECT_EQ (rig.state()["libraryFile"].toString(), first.getFullPathName());
    EXPECT_EQ (rig.state()["libraryCollection"].toString(), "Saved / " + collection.getFileName());

    // Again: the same folder, a file of its own.
    const auto second = e.saveLibraryPatch (pianos, pianos);
    ASSERT_NE (second, juce::File());
    EXPECT_NE (second, first);
    EXPECT_EQ (second.getParentDirectory(), collection);
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_TRUE (library_testing::namesFitTheDisk (home.patches()));

    // The catalogue finds where the state says the patch is.
    const auto rows = qorv::patchCatalogue (home.patches());
    // Given both the file and the patch name, the catalogue picks the second file, the one the
    // state points to.
    const auto here = qorv::patchLocation (rows, rig.state()["libraryFile"].toString(), rig.state()["patchName"].toString(), 0);
    EXPECT_EQ (here.key(), second.getFullPathName());
    EXPECT_EQ (here.collection, "Saved / " + collection.getFileName());

    // Loaded back from the browser, both come back under the whole name,
    // though the row shows the cut file name.
    for (const auto& file : { first, second })
    {
        // The name is set to "Other" before each load. The full name that comes back must
        // therefore be read from the file, not left over in the state.
        rig.state().setProperty ("patchName", "Other", nullptr);
        ASSERT_TRUE (e.loadLibraryEntry (fileEntry (file, here.collection)));
        EXPECT_EQ (rig.state()["patchName"].toString(), pianos) << file.getFileName();
    }
}

TEST_F (EditorLibraryTest, EachLoadIsOneUndoStep)
{
    EditorRig rig;
    auto& e = *rig.editor;
    auto& p = rig.processor;
    // The patch file differs from the default only in osc1.coarse = 700. The ASSERT_NE below makes
    // sure the load is observable.
    const auto file = savedPatch (home.myPatches().getChildFile ("Glass.zrack"), 700.0f);
    const auto coarse = valueOf (p, "osc1.coarse");
    ASSERT_NE (coarse, 700.0f);

    // history.revision grows by one for each undo step.
    const auto steps = p.history.revision;
    ASSERT_TRUE (e.loadLibraryEntry (fileEntry (file)));
    EXPECT_EQ (p.history.revision, steps + 1) << "one undo step";
    EXPECT_FLOAT_EQ (valueOf (p, "osc1.coarse"), 700.0f);
    EXPECT_EQ (rig.state()["patchName"].toString(), "Glass");
    EXPECT_EQ (rig.state()["libraryFile"].toString(), file.getFullPathName());
    EXPECT_EQ (rig.state()["libraryCollection"].toString(), "Saved / My Patches");

    // A factory row: "libraryFile" stays, empty; "patchName" goes.
    ASSERT_TRUE (e.loadLibraryEntry (factoryEntry (3)));
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_TRUE (rig.state().hasProperty ("libraryFile"));
    EXPECT_EQ (rig.state()["libraryFile"].toString(), "");
    EXPECT_FALSE (rig.state().hasProperty ("patchName"));
    EXPECT_EQ (rig.state()["libraryCollection"].toString(), "Factory / " + presets::factory()[3].category);

    // Undo walks back through both loads with their library keys.
    e.recallHistory (-1);
    EXPECT_FLOAT_EQ (valueOf (p, "osc1.coarse"), 700.0f);
    EXPECT_EQ (rig.state()["patchName"].toString(), "Glass");
    EXPECT_EQ (rig.state()["libraryFile"].toString(), file.getFullPathName());
    e.recallHistory (-1);
    EXPECT_FLOAT_EQ (valueOf (p, "osc1.coarse"), coarse);
    EXPECT_FALSE (rig.state().hasProperty ("patchName"));
    EXPECT_FALSE (rig.state().hasProperty ("libraryFile"));
    EXPECT_FALSE (rig.state().hasProperty ("libraryCollection"));
}

TEST_F (EditorLibraryTest, ASavedLookShowsOnlyWhileThePreferenceIsOn)
{
    // Look.zrack carries theme 7 and cable way 3. Bare.zrack is rewritten below without either
    // attribute, so it brings no look of its own.
    const auto file = savedPatch (home.myPatches().getChildFile ("Look.zrack"), 100.0f, { { "theme", 7 }, { "cableway", 3 } });
    const auto bare = savedPatch (home.myPatches().getChildFile ("Bare.zrack"), 100.0f);
    {
        auto xml = qorv::PatchLibrary::readXml (bare);
        xml->removeAttribute ("theme");
        xml->removeAttribute ("cableway");
        ASSERT_TRUE (zorlin::PatchArchive::write (bare, *xml));
    }

    // `finish` is the expected gThemeIndex and `scheme` the expected gCableWay. The rack opens
    // with theme 2 and cable way 5, so 2 and 5 mean the rack kept its look. A factory row brings
    // its preset's look even with the preference off.
    const struct
    {
        const char* why;
        bool savedLook;
        qorv::PatchEntry row;
        int finish, scheme;
    } cases[] {
        { "the preference off keeps the rack's look", false, fileEntry (file), 2, 5 },
        { "the preference on brings the file's", true, fileEntry (file), 7, 3 },
        { "a file without a look keeps the rack's", true, fileEntry (bare), 2, 5 },
        { "a factory row always brings its own", false, factoryEntry (1), presets::factory()[1].theme, presets::factory()[1].cableway },
    };
    for (const auto& c : cases)
    {
        // A fresh rig per case, opened with look 2/5, so one case's loaded look cannot carry into
        // the next.
        EditorRig rig ({ { "opened", true }, { "theme", 2 }, { "cableway", 5 } });
        ASSERT_TRUE (ZorlinEditor::setLoadWithSavedLook (c.savedLook));
        ASSERT_TRUE (rig.editor->loadLibraryEntry (c.row)) << c.why;
        EXPECT_EQ (zorlin::gThemeIndex, c.finish) << c.why;
        EXPECT_EQ (zorlin::gCableWay, c.scheme) << c.why;
        // Only checked when the state holds the key; where it does, it must agree with the
        // process-wide value.
        if (rig.state().hasProperty ("theme"))
            EXPECT_EQ ((int) rig.state()["theme"], c.finish) << c.why;
        if (rig.state().hasProperty ("cableway"))
            EXPECT_EQ ((int) rig.state()["cableway"], c.scheme) << c.why;
    }
}

TEST_F (EditorLibraryTest, TheLookPreferenceIsKeptInThePreferencesFile)
{
    // The parent folder is created so the preferences file can be written and read back below the
    // suite's home.
    const auto file = appSettings().getFile();
    file.getParentDirectory().createDirectory();
    for (const bool on : { false, true })
    {
        ASSERT_TRUE (ZorlinEditor::setLoadWithSavedLook (on));
        // Each pass rereads the file from disk with a default of the opposite value. A pass
        // therefore needs the stored value, not the fallback.
        juce::PropertiesFile reread (file, appSettingsOptions());
        EXPECT_EQ (reread.getBoolValue ("loadWithSavedLook", ! on), on);
    }
}

TEST_F (EditorLibraryTest, RefusedFilesChangeNothing)
{
    EditorRig rig;
    auto& e = *rig.editor;
    const auto folder = home.myPatches();
    // Writes a valid patch, sets the value of its first PARAM element to "nan", and writes it
    // back.
    auto notNumber = qorv::PatchLibrary::readXml (savedPatch (folder.getChildFile ("nan.zrack"), 100.0f));
    notNumber->getChildByName ("PARAM")->setAttribute ("value", "nan");
    ASSERT_TRUE (zorlin::PatchArchive::write (folder.getChildFile ("nan.zrack"), *notNumber));

    const struct
    {
        const char* why;
        qorv::PatchEntry row;
    } cases[] {
        { "malformed", fileEntry (writeText (folder.getChildFile ("bad.zrack"), "<PARAMS><PARAM id=\"osc1.coarse\"")) },
        { "another root", fileEntry (writeText (folder.getChildFile ("other.zrack"), "<PATCH patchName=\"x\"/>")) },
        { "a value that is no number", fileEntry (folder.getChildFile ("nan.zrack")) },
        { "a missing file", fileEntry (folder.getChildFile ("gone.zrack")) },
        { "a folder", fileEntry ([&] { folder.getChildFile ("dir.zrack").createDirectory(); return folder.getChildFile ("dir.zrack"); }()) },
        { "a factory row past the list", [] { qorv::PatchEntry r; r.factoryIndex = 144; return r; }() },
    };
    for (const auto& c : cases)
    {
        // All cases share one rig, so the state bytes, the history revision and the history size
        // are taken anew each time. A refusal must leave all three exactly as they were.
        const auto before = stateBytes (rig.processor);
        const auto steps = rig.processor.history.revision;
        const auto size = rig.historySize();
        EXPECT_FALSE (e.loadLibraryEntry (c.row)) << c.why;
        EXPECT_TRUE (stateBytes (rig.processor) == before) << c.why;
        EXPECT_EQ (rig.processor.history.revision, steps) << c.why;
        EXPECT_EQ (rig.historySize(), size) << c.why;
    }
}

TEST_F (EditorLibraryTest, LoadingAFileKeepsThisMachinesConnections)
{
    // The rig starts with two connection keys set.
    EditorRig rig ({ { "opened", true }, { "ioHost", "127.0.0.1" }, { "ioSendPort", "9001" } });
    // The file carries connection keys of its own, including ioOSC, which the rig does not have.
    const auto file = savedPatch (home.myPatches().getChildFile ("Foreign.zrack"), 300.0f,
                                  { { "ioOSC", 1 }, { "ioHost", "203.0.113.5" }, { "ioReceivePort", "9100" } });

    // Gathers every state property whose name starts with "io" into a name-to-text map, so the
    // sets before and after a load can be compared as wholes.
    const auto connectionKeys = [&]
    {
        juce::StringPairArray keys;
        const auto state = rig.state();
        for (int i = 0; i < state.getNumProperties(); ++i)
            if (const auto name = state.getPropertyName (i).toString(); name.startsWith ("io"))
                keys.set (name, state[state.getPropertyName (i)].toString());
        return keys;
    };
    const auto before = connectionKeys();
    ASSERT_EQ (before.size(), 2);

    // The knob loads from the file, while the io keys stay exactly as they were: none added, none
    // overwritten.
    ASSERT_TRUE (rig.editor->loadLibraryEntry (fileEntry (file)));
    EXPECT_FLOAT_EQ (valueOf (rig.processor, "osc1.coarse"), 300.0f);
    EXPECT_EQ (connectionKeys(), before);

    // A saved state chosen in the app's Options menu, by the same rule.
    ZorlinProcessor author;
    author.apvts.state.setProperty ("ioHost", "198.51.100.7", nullptr);
    setValue (author, "osc1.coarse", 500.0f);
    const auto saved = stateBytes (author);
    EXPECT_TRUE (rig.processor.loadSavedState (saved.getData(), (int) saved.getSize()));
    EXPECT_FLOAT_EQ (valueOf (rig.processor, "osc1.coarse"), 500.0f);
    EXPECT_EQ (connectionKeys(), before);

    const auto afterLoad = stateBytes (rig.processor);
    // Bytes that loadSavedState must refuse. It returns false, and the state stays identical to
    // what it was after the good load.
    const char junk[] = "VC2!\x10\0\0\0<PARAMS";
    EXPECT_FALSE (rig.processor.loadSavedState (junk, sizeof (junk)));
    EXPECT_TRUE (stateBytes (rig.processor) == afterLoad);
}

TEST_F (EditorLibraryTest, StepsWithinTheCollectionPastUnreadableFiles)
{
    EditorRig rig;
    auto& e = *rig.editor;
    auto& p = rig.processor;

    // From factory row 0 as the library loads it: its category's neighbours.
    ASSERT_TRUE (e.loadLibraryEntry (factoryEntry (0)));
    e.nextButton.onClick();
    EXPECT_EQ (p.getCurrentProgram(), 1);
    EXPECT_EQ (presets::factory()[1].name, "Ion Injector");
    // "<" wraps to the category's last row.
    ASSERT_TRUE (e.loadLibraryEntry (factoryEntry (0)));
    // "<" from the category's first row wraps to its last. The category's rows need not be
    // contiguous: here its last is row 110.
    e.previousButton.onClick();
    EXPECT_EQ (p.getCurrentProgram(), 110);
    EXPECT_EQ (presets::factory()[110].name, "Metal Resonator");
    EXPECT_EQ (rig.state()["libraryCollection"].toString(), "Factory / MIDI Instruments");

    // My Patches: A, B (not XML), C. ">" from A passes B over; ">" from C wraps to A.
    const auto folder = home.myPatches();
    const auto a = savedPatch (folder.getChildFile ("A.zrack"), 100.0f);
    writeText (folder.getChildFile ("B.zrack"), "this is not a patch");
    const auto c = savedPatch (folder.getChildFile ("C.zrack"), 300.0f);
    ASSERT_TRUE (e.loadLibraryEntry (fileEntry (a)));
    // ">" from A skips the unreadable B and lands on C with exactly one undo step; B adds none.
    const auto steps = p.history.revision;
    e.nextButton.onClick();
    EXPECT_EQ (rig.state()["libraryFile"].toString(), c.getFullPathName());
    EXPECT_EQ (rig.state()["patchName"].toString(), "C");
    EXPECT_FLOAT_EQ (valueOf (p, "osc1.coarse"), 300.0f);
    EXPECT_EQ (p.history.revision, steps + 1) << "one step, the unreadable file made none";
    // ">" from the last readable file wraps to A, and "<" from A wraps back to C.
    e.nextButton.onClick();
    EXPECT_EQ (rig.state()["libraryFile"].toString(), a.getFullPathName());
    e.previousButton.onClick();
    EXPECT_EQ (rig.state()["libraryFile"].toString(), c.getFullPathName());

    // An unsaved patch with a generated name steps through the category of
    // the factory patch applied last.
    p.applyPreset (40);
    rig.state().setProperty ("patchName", "Amber Drift", nullptr);
    e.nextButton.onClick();
    EXPECT_EQ (rig.state()["libraryCollection"].toString(), "Factory / " + presets::factory()[40].category);
    EXPECT_EQ (p.getCurrentProgram(), 41);
}

TEST_F (EditorLibraryTest, TheHeaderStarStoresAndReleasesTheLivePatch)
{
    EditorRig rig;
    auto& e = *rig.editor;
    // The favourites store below the test home, read independently of the editor.
    const zorlin::PatchArchive archive (home.archive());
    ASSERT_TRUE (e.loadLibraryEntry (factoryEntry (5)));

    // The star stores the live patch as a file named from the digest of its XML, in the favourites
    // folder. A factory load has no patchName, so the source is "factory:5" and the stored name is
    // program 5's name.
    e.starButton.onClick();
    const auto xml = rig.processor.createPatchXml();
    const auto file = archive.favoritesFolder().getChildFile (zorlin::PatchArchive::digest (*xml, true) + ".zrack");
    ASSERT_TRUE (file.existsAsFile());
    auto stored = qorv::PatchLibrary::readXml (file);
    EXPECT_EQ (stored->getStringAttribute ("favoriteActive"), "1");
    EXPECT_EQ (stored->getStringAttribute ("favoriteSource"), "factory:5") << "a factory load has no patch name";
    EXPECT_EQ (stored->getStringAttribute ("patchName"), rig.processor.getProgramName (5));
    EXPECT_EQ (e.starButton.getButtonText(), blackStar);
    EXPECT_EQ (e.starButton.getTooltip(), "Saved to Favorites. Find it in Library > Favorites.");

    // FLOW and HINTS are views of the same patch.
    e.hintsButton.setToggleState (! e.hintsButton.getToggleState(), juce::dontSendNotification);
    rig.state().setProperty ("patchHints", e.hintsButton.getToggleState(), nullptr);
    rig.state().setProperty ("flow", false, nullptr);
    rig.state().setProperty ("flowMode", 0, nullptr);
    EXPECT_TRUE (archive.contains (*rig.processor.createPatchXml()));
    e.starSeenIndex = -2;
    e.starButton.setButtonText (whiteStar);
    EXPECT_EQ (editor_testing::starOnceLookedUp (e), blackStar) << "the timer finds the favourite";

    // A second click releases the favourite: favoriteActive becomes "0", the file stays, and
    // contains() no longer matches.
    e.starButton.onClick();
    stored = qorv::PatchLibrary::readXml (file);
    EXPECT_EQ (stored->getStringAttribute ("favoriteActive"), "0");
    EXPECT_EQ (e.starButton.getButtonText(), whiteStar);
    EXPECT_EQ (e.starButton.getTooltip(), "Removed from Favorites. Its saved snapshot is retained.");
    EXPECT_FALSE (archive.contains (*rig.processor.createPatchXml()));

    // An unsaved random patch: a name, no file, so no source of its own.
    rig.state().setProperty ("patchName", "Amber Drift", nullptr);
    rig.state().removeProperty ("libraryFile", nullptr);
    setValue (rig.processor, "osc1.coarse", 900.0f);
    e.starButton.onClick();
    const auto random = archive.favorites();
    ASSERT_EQ (random.size(), 1u);
    EXPECT_EQ (random[0].name, "Amber Drift");
    EXPECT_EQ (random[0].source, random[0].digest);
}

TEST_F (EditorLibraryTest, StarringALibraryRow)
{
    EditorRig rig;
    auto& e = *rig.editor;
    const zorlin::PatchArchive archive (home.archive());

    const auto row = factoryEntry (72);
    // Starring a factory row stores source "factory:72" under the preset's name.
    ASSERT_TRUE (e.toggleFavoriteEntry (row));
    auto all = archive.favorites();
    ASSERT_EQ (all.size(), 1u);
    EXPECT_EQ (all[0].source, "factory:72");
    EXPECT_EQ (all[0].name, presets::factory()[72].name);

    // The favourite of a factory row is that patch: loading the row lights the star.
    ASSERT_TRUE (e.loadLibraryEntry (row));
    EXPECT_EQ (editor_testing::starOnceLookedUp (e), blackStar);

    // Toggling the row again releases it. No favourites are listed, but the stored file is kept.
    ASSERT_TRUE (e.toggleFavoriteEntry (row));
    EXPECT_TRUE (archive.favorites().empty());
    EXPECT_TRUE (all[0].file.existsAsFile());

    // A file row, then its favourite's own row unstars it.
    const auto file = savedPatch (home.myPatches().getChildFile ("Kept.zrack"), 200.0f);
    // A file row's favourite records the file's full path as its source.
    ASSERT_TRUE (e.toggleFavoriteEntry (fileEntry (file)));
    all = archive.favorites();
    ASSERT_EQ (all.size(), 1u);
    EXPECT_EQ (all[0].source, file.getFullPathName());
    // The favourite's own file, shown as a row in "Favorites"; toggling it releases the same
    // favourite.
    qorv::PatchEntry favouriteRow = fileEntry (all[0].file, "Favorites");
    ASSERT_TRUE (e.toggleFavoriteEntry (favouriteRow));
    EXPECT_TRUE (archive.favorites().empty());

    // A row whose file does not exist cannot be starred, and the call returns false.
    EXPECT_FALSE (e.toggleFavoriteEntry (fileEntry (home.myPatches().getChildFile ("missing.zrack"))));
}
