#include "engine/PluginProcessor.h"
#include "library/ModulePresetStore.h"
#include "tests/library/KnobSnapshot.h"
#include "tests/library/LibraryTesting.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <future>

#include <fcntl.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using qorv::ModulePresetStore;
using qorv::ModuleSettings;
using knob_snapshot::allValues;
using knob_snapshot::movedBetween;
using knob_snapshot::set;

namespace
{
// Every test gets a home folder of its own, so the store's folders under the
// application data folder (~/.config on Linux) start empty and no real
// user's presets are touched.
class ModulePresetStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv ("HOME"))
            oldHome = old;
        // The store follows XDG_CONFIG_HOME; without it, HOME decides.
        if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
            oldConfig = old;
        ::unsetenv ("XDG_CONFIG_HOME");
        // A name no other process can be given at the same moment: the
        // suite runs as several processes at once, and a folder two of them
        // shared would be emptied under one by the other's TearDown.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tidewell-presets-home-XXXXXX").getFullPathName().toStdString();
        ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
        home = juce::File (juce::String (pattern));
        // As a folder made with the usual umask is.
        ::chmod (home.getFullPathName().toRawUTF8(), 0755);
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        ::setenv ("HOME", oldHome.toRawUTF8(), 1);
        if (oldConfig.isNotEmpty())
            ::setenv ("XDG_CONFIG_HOME", oldConfig.toRawUTF8(), 1);
        // Folders a test made read-only must be writable again to go.
        for (const auto& dir : home.findChildFiles (juce::File::findDirectories, true))
            ::chmod (dir.getFullPathName().toRawUTF8(), 0755);
        home.deleteRecursively();
    }

    juce::File presetsRoot() const
    {
        return home.getChildFile (".config/Application Support/ZORLIN/Module Presets");
    }

    void writeFile (const juce::String& type, const juce::String& fileName, const juce::MemoryBlock& bytes)
    {
        const auto dir = presetsRoot().getChildFile (type);
        ASSERT_TRUE (dir.createDirectory().wasOk());
        ASSERT_TRUE (dir.getChildFile (fileName).replaceWithData (bytes.getData(), bytes.getSize()));
    }

    void writeFile (const juce::String& type, const juce::String& fileName, const char* text)
    {
        writeFile (type, fileName, juce::MemoryBlock (text, std::strlen (text)));
    }

    juce::File home;
    juce::String oldHome;
    juce::String oldConfig;
};

float valueOf (ZorlinProcessor& p, const juce::String& id)
{
    auto* parameter = p.apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

// Runs a file operation as a user that folder permissions bind: root writes
// into read-only folders, so as root the operation runs in a child process
// that gave up root. 1 or 0 is the operation's result, -1 means no
// unprivileged user could be had.
int runUnprivileged (const std::function<bool()>& operation)
{
    if (::geteuid() != 0)
        return operation() ? 1 : 0;

    const pid_t child = ::fork();
    if (child == 0)
    {
        if (::setgid (65534) != 0 || ::setuid (65534) != 0)
            ::_exit (77);
        ::_exit (operation() ? 1 : 0);
    }
    if (child < 0)
        return -1;

    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
    if (! WIFEXITED (status) || WEXITSTATUS (status) > 1)
        return -1;
    return WEXITSTATUS (status);
}

const ModuleSettings someSettings { { ".timbre", 3.0f }, { ".sym", 4.0f } };
} // namespace

//==============================================================================
TEST_F (ModulePresetStoreTest, SavedFileIsCrLfSixDecimalLinesInParameterOrder)
{
    ZorlinProcessor p;
    ASSERT_TRUE (ModulePresetStore::save ("osc", "Lead", p.captureModule ("osc1")));

    const auto file = presetsRoot().getChildFile ("osc/Lead.txt");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (ModulePresetStore::dirFor ("osc"), presetsRoot().getChildFile ("osc"));
    EXPECT_EQ (ModulePresetStore::fileFor ("osc", "Lead"), file);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const juce::String text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    EXPECT_TRUE (text.startsWith (".coarse=")) << "no byte-order mark";
    EXPECT_FALSE (text.endsWithChar ('\n') || text.endsWithChar ('\r')) << "no line end after the last line";
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "every line end is CR LF";

    const auto lines = juce::StringArray::fromTokens (text.replace ("\r\n", "\n"), "\n", "");
    const char* order[] { ".coarse", ".fine", ".transpose", ".timbre", ".sym", ".order", ".modfreq", ".modwave", ".moddest", ".modindex" };
    ASSERT_EQ (lines.size(), 10);
    for (int i = 0; i < lines.size(); ++i)
    {
        EXPECT_EQ (lines[i].upToFirstOccurrenceOf ("=", false, false), juce::String (order[i]));
        // Six digits after the point, never an exponent.
        const auto value = lines[i].fromFirstOccurrenceOf ("=", false, false);
        EXPECT_TRUE (value.containsOnly ("-0123456789.")) << lines[i];
        EXPECT_EQ (value.length() - value.indexOfChar ('.'), 7) << lines[i];
    }
    for (auto* line : { ".transpose=0.000000", ".timbre=2.500000", ".sym=5.000000", ".modfreq=5.000000" })
        EXPECT_TRUE (lines.contains (line)) << line;

    // The write went through a temporary file that is gone now.
    EXPECT_EQ (presetsRoot().getChildFile ("osc").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // Saving under the name again replaces the file without a question.
    ASSERT_TRUE (ModulePresetStore::save ("osc", "Lead", someSettings));
    EXPECT_EQ (ModulePresetStore::load ("osc", "Lead"), someSettings);
    EXPECT_EQ (ModulePresetStore::names ("osc"), juce::StringArray ("Lead"));
}

TEST_F (ModulePresetStoreTest, NamesAreTheTxtFilesOfTheTypeInNaturalOrder)
{
    EXPECT_TRUE (ModulePresetStore::names ("osc").isEmpty()) << "no folder yet";

    for (auto* name : { "Lead 10", "Pad", "Lead 2", "lead 3", "Bell" })
        ASSERT_TRUE (ModulePresetStore::save ("osc", name, someSettings)) << name;
    ASSERT_TRUE (ModulePresetStore::save ("env", "Lead 1", someSettings));

    // Not presets: other extensions, subfolders and what lies below them,
    // hidden files (no name leads back to them).
    writeFile ("osc", "notes.md", "x=1");
    writeFile ("osc", ".hidden.txt", ".timbre=1");
    writeFile ("osc/Deeper", "Inside.txt", ".timbre=1");
    ASSERT_TRUE (presetsRoot().getChildFile ("osc/Folder.txt").createDirectory().wasOk());

    // A user preset may share a built-in's name ("Bell"); each list keeps its own.
    const juce::StringArray expected { "Bell", "Lead 2", "lead 3", "Lead 10", "Pad" };
    EXPECT_EQ (ModulePresetStore::names ("osc"), expected);
    EXPECT_EQ (ModulePresetStore::names ("env"), juce::StringArray ("Lead 1"));
}

TEST_F (ModulePresetStoreTest, NamesBecomeLegalVisibleFileNames)
{
    struct Case
    {
        const char* name;
        const char* stored;
    };
    const Case cases[] {
        { "Lead", "Lead" },
        { "  Lead  ", "Lead" },
        { "a/b\\c:d*e?f\"g<h>i|j#k@l,m;n^o", "abcdefghijklmno" },
        { ".x", "x" },               // a leading dot would hide the file
        { "...", "Untitled preset" },
        { "..", "Untitled preset" },
        { ". . x", "x" },
        { "/:*", "Untitled preset" },
        { "../../etc/passwd", "etcpasswd" },
        { "Lead 2.5", "Lead 2.5" },
        { "Lead.", "Lead." },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (ModulePresetStore::fileNameFor (c.name), juce::String (c.stored)) << c.name;
        EXPECT_EQ (ModulePresetStore::fileFor ("osc", c.name), presetsRoot().getChildFile ("osc").getChildFile (juce::String (c.stored) + ".txt"))
            << c.name;
    }

    EXPECT_EQ (ModulePresetStore::fileNameFor (juce::String::repeatedString ("x", 300)).length(), 128);

    // Saved and listed by the legal name; nothing lands outside the type folder.
    for (auto* name : { "...", ".x", "../../evil" })
        ASSERT_TRUE (ModulePresetStore::save ("osc", name, someSettings)) << name;
    EXPECT_TRUE (presetsRoot().getChildFile ("osc/Untitled preset.txt").existsAsFile());
    EXPECT_TRUE (presetsRoot().getChildFile ("osc/x.txt").existsAsFile());
    EXPECT_EQ (ModulePresetStore::names ("osc"), juce::StringArray ({ "evil", "Untitled preset", "x" }));
    EXPECT_EQ (presetsRoot().getNumberOfChildFiles (juce::File::findFiles), 0);
    EXPECT_EQ (ModulePresetStore::load ("osc", "..."), someSettings);
}

TEST_F (ModulePresetStoreTest, NamesTheDiskCannotHoldAreCutAndListedCut)
{
    const juce::String piano { juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb9") };
    const auto pianos = juce::String::repeatedString (piano, 100);
    const auto spaced = juce::String::repeatedString (piano + piano + ". ", 40);
    for (const auto& name : { pianos, spaced })
    {
        ASSERT_TRUE (ModulePresetStore::save ("osc", name, someSettings));
        const auto stored = ModulePresetStore::fileNameFor (name);
        EXPECT_TRUE (name.startsWith (stored)) << stored;
        EXPECT_FALSE (stored.endsWithChar ('.') || stored.endsWithChar (' ')) << stored;
        EXPECT_TRUE (ModulePresetStore::names ("osc").contains (stored)) << "listed by its cut name";
        EXPECT_EQ (ModulePresetStore::load ("osc", name), someSettings) << "found by its whole name";
        EXPECT_EQ (ModulePresetStore::load ("osc", stored), someSettings) << "and by the name listed";
    }
    EXPECT_EQ (ModulePresetStore::names ("osc").size(), 2);
    EXPECT_TRUE (library_testing::namesFitTheDisk (presetsRoot()));

    ASSERT_TRUE (ModulePresetStore::remove ("osc", pianos));
    EXPECT_EQ (ModulePresetStore::names ("osc").size(), 1);

    // A name starting with "~" is a file in the type folder, not a home folder.
    ASSERT_TRUE (ModulePresetStore::save ("osc", "~root", someSettings));
    EXPECT_TRUE (ModulePresetStore::names ("osc").contains ("~root"));
    EXPECT_EQ (ModulePresetStore::load ("osc", "~root"), someSettings);
}

TEST_F (ModulePresetStoreTest, LoadReadsTrimmedPairsAndSkipsWhatIsNoNumber)
{
    struct Case
    {
        const char* file;
        ModuleSettings expected;
    };
    const Case cases[] {
        { " .timbre = 3 ", { { ".timbre", 3.0f } } },
        { "a=1\r\nb=2\rc=3\nd=4", { { "a", 1.0f }, { "b", 2.0f }, { "c", 3.0f }, { "d", 4.0f } } },
        { "\xEF\xBB\xBF.timbre=3", { { ".timbre", 3.0f } } },
        // A repeated suffix stays twice: applied in order, the later one wins.
        { ".timbre=1\r\n.timbre=2", { { ".timbre", 1.0f }, { ".timbre", 2.0f } } },
        // No "=", blank lines, and what getFloatValue makes of odd numbers;
        // values that are not finite are skipped.
        { "no equals\n\n   \n=5\n.x=abc\n.v=2=3\n.y=nan\n.z=1e400\n.w=-1e39\n.u=inf\n.t=-2.5e1",
          { { "", 5.0f }, { ".x", 0.0f }, { ".v", 2.0f }, { ".t", -25.0f } } },
        { "", {} },
    };
    for (const auto& c : cases)
    {
        writeFile ("osc", "Case.txt", c.file);
        EXPECT_EQ (ModulePresetStore::load ("osc", "Case"), c.expected) << c.file;
    }

    EXPECT_TRUE (ModulePresetStore::load ("osc", "Missing").empty());
    EXPECT_TRUE (ModulePresetStore::load ("nosuchtype", "Case").empty());
}

// How long these take is measured in bench/HostileInputBench.cpp.
TEST_F (ModulePresetStoreTest, HostileFilesLoadAsNothing)
{
    juce::Random random (36);
    juce::MemoryBlock binary (1 << 20);
    for (size_t i = 0; i < binary.getSize(); ++i)
        binary[i] = (char) random.nextInt (256);
    writeFile ("osc", "Binary.txt", binary);

    // Broken UTF-8 with an "=" in it: a lead byte whose sequence is cut short.
    writeFile ("osc", "Broken.txt", ".timbre=3\r\n.sym=\xE2\x82");

    // Ten megabytes of well-formed lines.
    juce::MemoryOutputStream big;
    while (big.getDataSize() < 10u << 20)
        big << ".timbre=1.000000\r\n";
    writeFile ("osc", "Huge.txt", big.getMemoryBlock());

    // Under the size limit, lots of lines still load.
    juce::MemoryOutputStream many;
    for (int i = 0; i < 5000; ++i)
        many << ".timbre=" << (i % 10) << "\n";
    writeFile ("osc", "Many.txt", many.getMemoryBlock());

    EXPECT_TRUE (ModulePresetStore::load ("osc", "Binary").empty());
    EXPECT_TRUE (ModulePresetStore::load ("osc", "Broken").empty());
    EXPECT_TRUE (ModulePresetStore::load ("osc", "Huge").empty());
    EXPECT_EQ (ModulePresetStore::load ("osc", "Many").size(), 5000u);
}

TEST_F (ModulePresetStoreTest, AFifoOrAFolderNamedLikeAPresetLoadsAsNothingWithoutBlocking)
{
    const auto dir = presetsRoot().getChildFile ("osc");
    ASSERT_TRUE (dir.createDirectory().wasOk());
    const auto pipe = dir.getChildFile ("Pipe.txt");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (dir.getChildFile ("Folder.txt").createDirectory().wasOk());

    // On a thread of its own: an open that waits for a writer is reported,
    // then released so the test ends.
    auto loads = std::async (std::launch::async, []
    {
        return ModulePresetStore::load ("osc", "Pipe").empty() && ModulePresetStore::load ("osc", "Folder").empty();
    });
    if (loads.wait_for (std::chrono::seconds (60)) != std::future_status::ready)
    {
        ADD_FAILURE() << "awaited: the load of a FIFO preset to return; it blocked in open";
        const int w = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (w >= 0)
            ::close (w);
    }
    EXPECT_TRUE (loads.get());
}

TEST_F (ModulePresetStoreTest, DeleteRemovesTheFileAndReportsWhatIsOnDisk)
{
    ASSERT_TRUE (ModulePresetStore::save ("osc", "Lead", someSettings));
    ASSERT_TRUE (ModulePresetStore::save ("osc", "Pad", someSettings));

    EXPECT_TRUE (ModulePresetStore::remove ("osc", "Lead"));
    EXPECT_FALSE (presetsRoot().getChildFile ("osc/Lead.txt").exists());
    EXPECT_EQ (ModulePresetStore::names ("osc"), juce::StringArray ("Pad"));

    EXPECT_TRUE (ModulePresetStore::remove ("osc", "Lead")) << "already gone";
    EXPECT_TRUE (ModulePresetStore::remove ("env", "Lead")) << "no folder";

    // A folder under a preset's file name is not deleted as a preset.
    ASSERT_TRUE (presetsRoot().getChildFile ("osc/Odd.txt").createDirectory().wasOk());
    EXPECT_FALSE (ModulePresetStore::remove ("osc", "Odd"));
    EXPECT_TRUE (presetsRoot().getChildFile ("osc/Odd.txt").isDirectory());
}

TEST_F (ModulePresetStoreTest, ReadOnlyFoldersMakeSaveAndDeleteFailAndChangeNothing)
{
    const auto dir = presetsRoot().getChildFile ("osc");
    ASSERT_TRUE (ModulePresetStore::save ("osc", "Lead", someSettings));
    const auto mode = [&dir] (int bits) { ASSERT_EQ (::chmod (dir.getFullPathName().toRawUTF8(), (mode_t) bits), 0); };

    // The same user can write while the folder allows it, so what fails
    // below is the permission and nothing else.
    mode (0777);
    if (runUnprivileged ([] { return ModulePresetStore::save ("osc", "Probe", someSettings).ok(); }) != 1)
        GTEST_SKIP() << "no unprivileged user that can reach the test folder";
    ASSERT_TRUE (dir.getChildFile ("Probe.txt").existsAsFile());
    ASSERT_EQ (runUnprivileged ([] { return ModulePresetStore::remove ("osc", "Probe"); }), 1);

    mode (0555);
    EXPECT_EQ (runUnprivileged ([] { return ModulePresetStore::save ("osc", "Pad", someSettings).ok(); }), 0);
    EXPECT_EQ (runUnprivileged ([] { return ModulePresetStore::save ("osc", "Lead", { { ".timbre", 9.0f } }).ok(); }), 0);
    EXPECT_EQ (runUnprivileged ([] { return ModulePresetStore::remove ("osc", "Lead"); }), 0);

    mode (0755);
    EXPECT_EQ (ModulePresetStore::names ("osc"), juce::StringArray ("Lead"));
    EXPECT_EQ (ModulePresetStore::load ("osc", "Lead"), someSettings) << "the old file is untouched";
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file left";

    // A file where the type folder should be: the folder cannot be made.
    ASSERT_TRUE (presetsRoot().getChildFile ("env").replaceWithText ("in the way"));
    EXPECT_FALSE (ModulePresetStore::save ("env", "Lead", someSettings));
    EXPECT_TRUE (ModulePresetStore::names ("env").isEmpty());
}

//==============================================================================
TEST_F (ModulePresetStoreTest, ClipboardTextCarriesTheTypeAndLfLines)
{
    ZorlinProcessor p;
    const auto text = qorv::settingsClipboardText ("osc", p.captureModule ("osc1"));
    EXPECT_TRUE (text.startsWith ("qorv-module:osc\n.coarse="));
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_FALSE (text.endsWithChar ('\n'));
    EXPECT_EQ (juce::StringArray::fromLines (text).size(), 11);
    EXPECT_TRUE (juce::StringArray::fromLines (text).contains (".timbre=2.500000"));

    EXPECT_EQ (qorv::settingsClipboardText ("env", {}), "qorv-module:env");
}

TEST_F (ModulePresetStoreTest, PasteIsOfferedOnlyForTheExactHeaderAndASingleLf)
{
    struct Case
    {
        const char* text;
        const char* type;
        bool enabled;
    };
    const Case cases[] {
        { "qorv-module:osc\n.timbre=3", "osc", true },
        { "qorv-module:osc\n", "osc", true },
        { "qorv-module:osc\n.timbre=3", "env", false },    // another type is never pasted
        { "qorv-module:osc\r\n.timbre=3", "osc", false },  // CR LF after the header
        { "qorv-module:osc", "osc", false },               // the header alone
        { "qorv-module:osc\r.timbre=3", "osc", false },
        { "qorv-module:oscx\n.timbre=3", "osc", false },
        { "qorv-module:os\n.timbre=3", "osc", false },
        { "qorv-module:OSC\n.timbre=3", "osc", false },
        { " qorv-module:osc\n.timbre=3", "osc", false },
        { "QORV-MODULE:osc\n.timbre=3", "osc", false },
        { "qorv-module: osc\n.timbre=3", "osc", false },
        { "", "osc", false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (qorv::canPasteSettings (c.text, c.type), c.enabled) << c.text << " into " << c.type;
        if (! c.enabled)
            EXPECT_TRUE (qorv::parsePastedSettings (c.text, c.type).empty()) << c.text << " into " << c.type;
    }
}

TEST_F (ModulePresetStoreTest, PastedLinesKeepTheBlankBeforeTheirEquals)
{
    const ModuleSettings expected { { ".timbre ", 3.0f }, { ".sym", 4.0f }, { "", 5.0f }, { ".x", 0.0f }, { ".fine", -0.5f } };
    EXPECT_EQ (qorv::parsePastedSettings ("qorv-module:osc\n  .timbre = 3  \n.sym=  4\r\nno pair\n\n=5\n.x=abc\n.y=nan\n.z=1e400\n.fine=-0.5",
                                          "osc"),
               expected);

    // The blank keeps ".timbre " from naming a parameter, so nothing moves;
    // the same line in a preset file sets the timbre.
    ZorlinProcessor p;
    const auto before = allValues (p);
    p.applyModule ("osc1", qorv::parsePastedSettings ("qorv-module:osc\n .timbre = 3 ", "osc"));
    EXPECT_TRUE (movedBetween (before, allValues (p)).isEmpty());

    writeFile ("osc", "Blank.txt", " .timbre = 3 ");
    p.applyModule ("osc1", ModulePresetStore::load ("osc", "Blank"));
    EXPECT_EQ (movedBetween (before, allValues (p)), juce::StringArray ("osc1.timbre"));
    EXPECT_FLOAT_EQ (valueOf (p, "osc1.timbre"), 3.0f);
}

TEST_F (ModulePresetStoreTest, CopyAndPasteCarriesEveryValueToAnotherModule)
{
    struct Case
    {
        const char* type;
        const char* from;
        const char* to;
    };
    // seq and seq2: a key that starts the other's ids.
    const Case cases[] { { "osc", "osc1", "osc2" }, { "seq", "seq2", "seq" }, { "env", "envA", "envX" }, { "cas", "casB", "casA" } };

    for (const auto& c : cases)
    {
        ZorlinProcessor p;
        juce::Random random (7);
        for (const auto& [suffix, value] : p.captureModule (c.from))
        {
            auto* parameter = p.apvts.getParameter (c.from + suffix);
            parameter->setValueNotifyingHost (random.nextFloat());
        }
        const auto source = p.captureModule (c.from);
        const auto text = qorv::settingsClipboardText (c.type, source);
        ASSERT_TRUE (qorv::canPasteSettings (text, c.type));

        const auto before = allValues (p);
        p.applyModule (c.to, qorv::parsePastedSettings (text, c.type));
        const auto after = allValues (p);

        for (const auto& id : movedBetween (before, after))
            EXPECT_EQ (p.ownerKeyForParam (id), juce::String (c.to)) << id << " moved";
        // Every target value is the source's to six decimals, give or take
        // the float step of the knob (set to arbitrary positions, not to
        // short decimals).
        for (const auto& [suffix, value] : source)
            EXPECT_NEAR (after.at (c.to + suffix), value, 5.0e-7 + 1.0e-6 * std::max (1.0f, std::abs (value))) << c.to << suffix;
    }
}

TEST_F (ModulePresetStoreTest, LinesNamingAnotherModulesParameterChangeNothing)
{
    struct Case
    {
        const char* type;
        const char* key;
        const char* line;
        const char* foreign;   // the id the line would spell
    };
    const Case cases[] {
        { "osc", "osc1", "0.coarse=100", "osc10.coarse" },
        { "seq", "seq", "2A.rate=3", "seq2A.rate" },
        { "kbd", "kbd", "12.glide=0.4", "kbd12.glide" },
    };

    for (const auto& c : cases)
    {
        ZorlinProcessor p;
        const auto before = allValues (p);

        // From the clipboard and from a preset file alike.
        p.applyModule (c.key, qorv::parsePastedSettings (juce::String ("qorv-module:") + c.type + "\n" + c.line, c.type));
        writeFile (c.type, "Foreign.txt", c.line);
        const auto fromFile = ModulePresetStore::load (c.type, "Foreign");
        ASSERT_EQ (fromFile.size(), 1u);
        p.applyModule (c.key, fromFile);
        EXPECT_TRUE (movedBetween (before, allValues (p)).isEmpty()) << c.line;

        // In matching the pair counts as missing, even where the foreign
        // parameter holds exactly the value.
        set (p, c.foreign, fromFile[0].second);
        EXPECT_FALSE (qorv::settingsMatch (p, c.key, fromFile)) << c.line;
        const auto owner = p.ownerKeyForParam (c.foreign);
        EXPECT_TRUE (qorv::settingsMatch (p, owner, { { juce::String (c.foreign).substring (owner.length()), fromFile[0].second } }))
            << "while its own module matches";
    }

    // A value that is no number never reaches a parameter.
    ZorlinProcessor p;
    const auto before = allValues (p);
    p.applyModule ("osc1", { { ".timbre", std::nanf ("") }, { ".sym", INFINITY }, { ".fine", -INFINITY } });
    EXPECT_TRUE (movedBetween (before, allValues (p)).isEmpty());
}

// How long this takes is measured in bench/HostileInputBench.cpp.
TEST_F (ModulePresetStoreTest, HugeClipboardPastesIntoItsModuleOnly)
{
    juce::MemoryOutputStream text;
    text << "qorv-module:osc";
    for (int i = 0; i < 100000; ++i)
        text << "\n" << (i % 3 == 0 ? ".timbre=" : i % 3 == 1 ? "0.coarse=" : "junk") << (i % 10);

    ZorlinProcessor p;
    const auto before = allValues (p);
    p.applyModule ("osc1", qorv::parsePastedSettings (text.toString(), "osc"));

    EXPECT_EQ (movedBetween (before, allValues (p)), juce::StringArray ("osc1.timbre"));
    EXPECT_FLOAT_EQ (valueOf (p, "osc1.timbre"), 9.0f) << "the last line wins";
}

//==============================================================================
TEST_F (ModulePresetStoreTest, MatchHoldsAtExactlyATenthOfAPercentOfTheRange)
{
    ZorlinProcessor p;
    set (p, "fltA1.freq", 1000.0f);

    // A linear knob, a skewed frequency and a wide cutoff range.
    for (auto* id : { "osc1.timbre", "fltA1.freq", "casA1.cutoff", "dlyA.damp" })
    {
        const juce::String key = p.ownerKeyForParam (id);
        const auto suffix = juce::String (id).substring (key.length());
        auto* parameter = p.apvts.getParameter (id);
        const auto& range = parameter->getNormalisableRange();
        const double tolerance = 0.001 * (range.end - range.start);
        const double current = valueOf (p, id);

        auto matchesAt = [&] (double offset) {
            return qorv::settingsMatch (p, key, ModuleSettings { { suffix, (float) (current + offset) } });
        };
        EXPECT_TRUE (matchesAt (0.0)) << id;
        EXPECT_TRUE (matchesAt (tolerance)) << id;
        EXPECT_TRUE (matchesAt (-tolerance)) << id;
        EXPECT_FALSE (matchesAt (tolerance * 1.001)) << id << " a hair more";
        EXPECT_FALSE (matchesAt (-tolerance * 1.001)) << id << " a hair more";
    }

    // Every pair must hold; parameters the list leaves out play no part.
    set (p, "osc1.sym", 7.0f);
    EXPECT_TRUE (qorv::settingsMatch (p, "osc1", { { ".timbre", 2.5f }, { ".sym", 7.0f } }));
    EXPECT_FALSE (qorv::settingsMatch (p, "osc1", { { ".timbre", 2.5f }, { ".sym", 6.0f } }));
    EXPECT_FALSE (qorv::settingsMatch (p, "osc1", { { ".timbre", 2.5f }, { ".nosuch", 0.0f } }));
    EXPECT_FALSE (qorv::settingsMatch (p, "osc1", ModuleSettings {})) << "an empty list never matches";
    EXPECT_FALSE (qorv::settingsMatch (p, "nosuch", { { ".timbre", 2.5f } }));
    EXPECT_FALSE (qorv::settingsMatch (p, "osc", { { "1.timbre", 2.5f } })) << "a type key owns no parameter";

    // Every module matches its own capture, keys that start other keys too.
    for (auto* key : { "osc1", "osc10", "osc24", "seq", "seq2", "seq12", "kbd", "kbd12", "envA", "mixX", "out", "casX" })
        EXPECT_TRUE (qorv::settingsMatch (p, key, p.captureModule (key))) << key;
}

TEST_F (ModulePresetStoreTest, CurrentNameIsTheFirstBuiltInThenTheFirstUserPresetElseCustom)
{
    ZorlinProcessor p;
    EXPECT_EQ (qorv::currentPresetName (p, "osc1", "osc"), "Custom");
    EXPECT_EQ (qorv::currentPresetName (p, "out", "out"), "Custom") << "no presets of either kind";

    // A user preset that holds the same values as a built-in: the built-in is named.
    const auto& pureSine = qorv::modulePresetsFor ("osc").front();
    ZorlinProcessor::ModuleValues pure;
    for (const auto& [suffix, value] : pureSine.values)
        pure.emplace_back (suffix, value);
    p.applyModule ("osc1", pure);
    ASSERT_TRUE (ModulePresetStore::save ("osc", "Aardvark", p.captureModule ("osc1")));
    EXPECT_EQ (qorv::currentPresetName (p, "osc1", "osc"), "Pure Sine");

    // Two user presets that both match: the first in natural order.
    set (p, "osc1.timbre", 6.0f);
    for (auto* name : { "Lead 10", "Lead 2" })
        ASSERT_TRUE (ModulePresetStore::save ("osc", name, p.captureModule ("osc1")));
    ASSERT_TRUE (ModulePresetStore::save ("osc", "Empty", {}));
    writeFile ("osc", "Broken.txt", "\xFF\xFE");
    EXPECT_EQ (qorv::currentPresetName (p, "osc1", "osc"), "Lead 2");
    EXPECT_EQ (qorv::currentPresetName (p, "osc2", "osc"), "Custom") << "another oscillator's knobs";

    // After a delete the next match shows, then none.
    ASSERT_TRUE (ModulePresetStore::remove ("osc", "Lead 2"));
    EXPECT_EQ (qorv::currentPresetName (p, "osc1", "osc"), "Lead 10");
    ASSERT_TRUE (ModulePresetStore::remove ("osc", "Lead 10"));
    EXPECT_EQ (qorv::currentPresetName (p, "osc1", "osc"), "Custom");

    // Every line holds but one, which spells osc10's coarse tuning: not a match.
    auto foreign = p.captureModule ("osc1");
    foreign.emplace_back ("0.coarse", valueOf (p, "osc10.coarse"));
    ASSERT_TRUE (ModulePresetStore::save ("osc", "Foreign", foreign));
    EXPECT_EQ (qorv::currentPresetName (p, "osc1", "osc"), "Custom");
    foreign.pop_back();
    ASSERT_TRUE (ModulePresetStore::save ("osc", "Foreign", foreign));
    EXPECT_EQ (qorv::currentPresetName (p, "osc1", "osc"), "Foreign");
    ASSERT_TRUE (ModulePresetStore::remove ("osc", "Foreign"));

    // A user preset named like a built-in of the same type is its own entry.
    ASSERT_TRUE (ModulePresetStore::save ("osc", "Bell", p.captureModule ("osc1")));
    EXPECT_EQ (qorv::currentPresetName (p, "osc1", "osc"), "Bell");
    for (const auto& preset : qorv::modulePresetsFor ("osc"))
        EXPECT_FALSE (qorv::presetMatches (p, "osc1", preset)) << preset.name;
}

namespace
{
// What this process has read through system calls so far, from the kernel's
// count in /proc/self/io.
long long bytesReadSoFar()
{
    const auto io = juce::File ("/proc/self/io").loadFileAsString();
    return io.fromFirstOccurrenceOf ("rchar:", false, false).trim().getLargeIntValue();
}
} // namespace

TEST_F (ModulePresetStoreTest, BoxesReadEachPresetFileOnlyWhenItChanged)
{
    ZorlinProcessor p;
    set (p, "osc1.timbre", 6.0f);

    // Forty presets of 30 KB, none of them osc1's settings, written long ago.
    juce::String other;
    while (other.length() < 30000)
        other << ModulePresetStore::fileText (p.captureModule ("osc2")) << "\r\n";
    const auto past = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);
    for (int i = 0; i < 40; ++i)
    {
        const auto name = "Preset " + juce::String (i) + ".txt";
        writeFile ("osc", name, other.toRawUTF8());
        ASSERT_TRUE (ModulePresetStore::dirFor ("osc").getChildFile (name).setLastModificationTime (past));
    }

    auto before = bytesReadSoFar();
    EXPECT_EQ (qorv::PresetNamePass().currentPresetName (p, "osc1", "osc"), "Custom");
    EXPECT_GE (bytesReadSoFar() - before, 40 * 30000) << "the first pass reads every preset";

    for (int pass = 0; pass < 3; ++pass)
    {
        before = bytesReadSoFar();
        EXPECT_EQ (qorv::PresetNamePass().currentPresetName (p, "osc1", "osc"), "Custom");
        EXPECT_LT (bytesReadSoFar() - before, 30000) << "pass " << pass << " with no preset changed";
    }

    // A preset rewritten with osc1's settings, at once and once settled: named.
    ASSERT_TRUE (ModulePresetStore::save ("osc", "Preset 7", p.captureModule ("osc1")));
    EXPECT_EQ (qorv::PresetNamePass().currentPresetName (p, "osc1", "osc"), "Preset 7");
    ASSERT_TRUE (ModulePresetStore::fileFor ("osc", "Preset 7").setLastModificationTime (past));
    EXPECT_EQ (qorv::PresetNamePass().currentPresetName (p, "osc1", "osc"), "Preset 7");
    EXPECT_EQ (qorv::PresetNamePass().currentPresetName (p, "osc1", "osc"), "Preset 7");

    // Rewritten again behind the store's back, to osc2's settings: no longer named.
    writeFile ("osc", "Preset 7.txt", other.toRawUTF8());
    EXPECT_EQ (qorv::PresetNamePass().currentPresetName (p, "osc1", "osc"), "Custom");
}

TEST_F (ModulePresetStoreTest, APresetMatchesWhenEveryLineDoesHoweverOftenASuffixRepeats)
{
    ZorlinProcessor p;
    set (p, "osc1.timbre", 6.0f);
    const auto own = ModulePresetStore::fileText (p.captureModule ("osc1"));
    const auto& range = p.apvts.getParameterRange ("osc1.timbre");
    const auto timbre = valueOf (p, "osc1.timbre");
    const auto nearby = ".timbre=" + juce::String (timbre + 0.0002f * (range.end - range.start), 6);
    const auto faraway = ".timbre=" + juce::String (timbre > range.start + 0.5f * (range.end - range.start) ? range.start : range.end, 6);
    juce::String junk;
    for (int i = 0; i < 1100; ++i)
        junk << "\r\n.junk" << i << "=1";

    const struct
    {
        const char* why;
        juce::String text;
        bool matches;
    } cases[] {
        { "its own lines", own, true },
        { "its own lines twice", own + "\r\n" + own, true },
        { "a repeated timbre within a tenth of a percent", own + "\r\n" + nearby, true },
        { "a repeated timbre elsewhere", own + "\r\n" + faraway, false },
        { "a repeated timbre elsewhere, before its own", faraway + "\r\n" + own, false },
        { "more suffixes than a module has knobs", own + junk, false },
    };
    auto past = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);
    for (const auto& c : cases)
    {
        // Each case stamped apart: two texts of one size must not pass for one file.
        past = past - juce::RelativeTime::seconds (10);
        writeFile ("osc", "Case.txt", c.text.toRawUTF8());
        // Read fresh, then again from what the boxes kept of it.
        EXPECT_EQ (qorv::PresetNamePass().currentPresetName (p, "osc1", "osc"), c.matches ? "Case" : "Custom") << c.why;
        ASSERT_TRUE (ModulePresetStore::fileFor ("osc", "Case").setLastModificationTime (past));
        EXPECT_EQ (qorv::PresetNamePass().currentPresetName (p, "osc1", "osc"), c.matches ? "Case" : "Custom")
            << c.why << ", kept";
    }
}
