// The standalone settings file as real machines leave it: written by JUCE,
// cut short by a full disk, replaced by another program, edited by hand.
// What fails the checks must be moved aside byte for byte before JUCE opens
// it; what passes must be a file JUCE reads safely and the processor restores.

#include "app/AppSettings.h"
#include "app/SettingsFile.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace sf = zorlin::settingsFile;

// Builds a settings file in the text form JUCE's PropertiesFile writes: an XML declaration, a
// PROPERTIES root and one VALUE named filterState. `more` is spliced in raw before the closing
// tag, so callers pass complete, already escaped VALUE elements.
std::string settingsWith (const juce::String& filterState, const std::string& more = {})
{
    // filterState goes in without escaping, so callers pass only text that needs none, such as
    // base64 and digits. A quote or '<' in it would break the XML itself rather than test the
    // state.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"filterState\" val=\""
         + filterState.toStdString() + "\"/>\n" + more + "</PROPERTIES>\n";
}

// What this process has read through system calls so far, from the kernel's
// count in /proc/self/io.
long long bytesReadSoFar()
{
    const auto io = juce::File ("/proc/self/io").loadFileAsString();
    // rchar counts the bytes passed through read-type system calls, page-cache hits included, so
    // it measures what the process asked for rather than disk traffic. The read of /proc/self/io
    // itself is counted too.
    return io.fromFirstOccurrenceOf ("rchar:", false, false).trim().getLargeIntValue();
}

// Encodes an arbitrary XML element the way the processor's state is stored: copyXmlToBinary's
// block, then JUCE's size-dot-characters base64 text. Cases can then build states that decode
// cleanly yet carry the wrong content.
juce::String stateText (const juce::XmlElement& xml)
{
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);
    return state.toBase64Encoding();
}

// Each test gets an empty folder of its own, the settings path inside it (not created yet) and a
// valid processor state to write there.
struct SettingsFile : ::testing::Test
{
    // The age given to files left by a crashed save. It is far older than the zero, five-minute
    // and clock-ahead ages that the tests expect to be kept.
    static constexpr std::time_t day = 24 * 60 * 60;

    // Only a fresh path: SetUp makes a directory there and TearDown deletes it with everything
    // inside.
    juce::TemporaryFile folder;
    juce::File file;
    // A default processor's state as base64 text, in the form the holder stores it.
    juce::String goodState;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works in a folder
        // that doesn't exist.
        ASSERT_TRUE (folder.getFile().createDirectory());
        file = folder.getFile().getChildFile ("Tidewell.settings");
        // A freshly built processor holds the default patch, so goodState is what a first save
        // would write.
        ZorlinProcessor p;
        juce::MemoryBlock state;
        p.getStateInformation (state);
        goodState = state.toBase64Encoding();
    }

    void TearDown() override { folder.getFile().deleteRecursively(); }

    // What JUCE's standalone holder itself writes.
    void writeAsJuce (const juce::String& state)
    {
        // With default options the file is saved in XML, the form the checks are written for.
        juce::PropertiesFile settings (file, {});
        settings.setValue ("filterState", state);
        // An XML value is stored by JUCE as a child element of its VALUE, not as an attribute,
        // which is the shape the first readable case depends on.
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        settings.setValue ("audioSetup", &setup);
        settings.setValue ("windowX", 40);
        // An ASSERT in a helper only returns from the helper; the calling test goes on, with the
        // failure recorded.
        ASSERT_TRUE (settings.save());
    }

    // Writes the exact bytes, control bytes and invalid UTF-8 included, with no text conversion.
    void write (const std::string& bytes) { ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size())); }

    // Sets a file's times to `secondsAgo` before now (after it, when negative).
    static bool lastWritten (const juce::File& f, std::time_t secondsAgo)
    {
        // times[0] is the access time and times[1] the modification time; both are set, so a check
        // by either sees the same age.
        struct timespec times[2] {};
        // A negative age gives a future time: -600 puts the file ten minutes ahead of now.
        times[0].tv_sec = times[1].tv_sec = std::time (nullptr) - secondsAgo;
        // AT_SYMLINK_NOFOLLOW stamps a link itself rather than the file it points to.
        return ::utimensat (AT_FDCWD, f.getFullPathName().toRawUTF8(), times, AT_SYMLINK_NOFOLLOW) == 0;
    }

    juce::Array<juce::File> siblings() const
    {
        // Hidden files are included, since the flag that skips them isn't given, so leftover
        // ".saving-" files count. Directories are not.
        auto all = folder.getFile().findChildFiles (juce::File::findFiles, false);
        // Sorted, so the result doesn't depend on the order the directory lists its entries.
        all.sort();
        return all;
    }
};
} // namespace

// An empty problem string from problemWith means readable. The cases cover broken state encodings,
// wrong roots, truncation, binary data and nesting deep enough to matter to a recursive parser.
TEST_F (SettingsFile, WhatJuceWritesIsReadableAndWhatBreaksItIsNot)
{
    ZorlinProcessor p;
    // The patch with its root renamed: it encodes cleanly but is not the processor's.
    auto foreign = p.createPatchXml();
    foreign->setTagName ("FOREIGN");
    auto notANumber = p.createPatchXml();
    // Sets osc1.coarse to "nan": well-formed XML holding a value the processor refuses.
    notANumber->getChildByAttribute ("id", "osc1.coarse")->setAttribute ("value", "nan");

    // Opening tags, then as many closing ones: deep(2, "<a>", "</a>") gives "<a><a></a></a>".
    const auto deep = [] (int levels, const std::string& open, const std::string& close)
    {
        std::string s;
        for (int i = 0; i < levels; ++i)
            s += open;
        for (int i = 0; i < levels; ++i)
            s += close;
        return s;
    };

    writeAsJuce (goodState);
    // JUCE's real output, used whole for the first case and cut in half for the truncated one.
    const auto juceFile = file.loadFileAsString().toStdString();

    struct Case { std::string bytes; bool readable; const char* why; };
    const Case cases[] {
        { juceFile, true, "the holder's own keys, the device setup as a child element" },
        { settingsWith (goodState), true, "the state alone" },
        { "<PROPERTIES/>", true, "no state: the default patch, nothing to move" },
        { settingsWith ("-1.AAAA"), false, "a negative size" },
        { settingsWith ("4294967295."), false, "a size beyond int, with no data" },
        { settingsWith ("-2000000000."), false, "a huge negative size" },
        { settingsWith ("100.AAAA"), false, "more bytes than the characters hold" },
        { settingsWith (" 12.AAAAAAAAAAAAAAAA"), false, "a size that is no plain number" },
        { settingsWith ("AAAA"), false, "no size at all" },
        { settingsWith ("3.AAA\xc3\xa9"), false, "a character outside the alphabet" },
        { settingsWith ("3.AAAA"), false, "a well-formed prefix over bytes that are no state" },
        { settingsWith (stateText (*foreign)), false, "a state of a foreign root" },
        { settingsWith (stateText (*notANumber)), false, "a state the processor refuses" },
        { juceFile.substr (0, juceFile.size() / 2), false, "a file cut short" },
        { "\x01\x7fgarbage\xff\xfe not xml at all", false, "garbage" },
        { "PROP\xff\xff\xff\x7f", false, "JUCE's binary form, which nobody here writes" },
        { "<?xml version=\"1.0\"?><SETTINGS/>", false, "another program's root" },
        { "<PROPERTIES><VALUE name=\"x\">" + deep (200000, "<a>", "</a>") + "</VALUE></PROPERTIES>", false,
          "200,000 levels of elements" },
        { settingsWith (goodState, "<VALUE name=\"audioSetup\" val=\"" + deep (100, "&lt;a&gt;", "&lt;/a&gt;") + "\"/>"),
          false, "a value JUCE would parse as XML, nested too deep" },
        { settingsWith (goodState, "<VALUE name=\"lastStateFile\" val=\"/home/u/a &lt;b&gt;.state\"/>"), true,
          "a '<' inside a value that JUCE never parses" },
    };

    for (const auto& c : cases)
    {
        // A pointer and a length, so embedded bytes such as \x01 and \xff reach the check
        // unchanged.
        const auto problem = sf::problemWith (c.bytes.data(), c.bytes.size());
        // On failure the problem text is printed too, so a readable file refused by mistake shows
        // its reason.
        EXPECT_EQ (problem.isEmpty(), c.readable) << c.why << ": " << problem;
    }
}

TEST_F (SettingsFile, StateDecodesOnlyWhenItsSizeFitsItsText)
{
    juce::MemoryBlock original;
    // One byte of each int in memory order, giving 1000 bytes of varied content.
    for (int i = 0; i < 1000; ++i)
        original.append (&i, 1);

    juce::MemoryBlock decoded;
    // toBase64Encoding writes "1000." before the characters, the full form decodeState must
    // accept.
    ASSERT_TRUE (sf::decodeState (original.toBase64Encoding(), decoded));
    EXPECT_EQ (decoded, original);

    const auto text = original.toBase64Encoding();
    // The characters alone, without the size, so the tests can pair them with other sizes.
    const auto data = text.fromFirstOccurrenceOf (".", false, false);
    // 1000 bytes need 1334 characters; 1334 characters hold 1000 bytes.
    EXPECT_TRUE (sf::decodeState ("1000." + data, decoded));
    // 1001 bytes need 8008 bits, but 1334 six-bit characters give only 8004.
    EXPECT_FALSE (sf::decodeState ("1001." + data, decoded)) << "one byte more than the text holds";
    // 1333 characters carry 7998 bits, two short of the 8000 that 1000 bytes need.
    EXPECT_FALSE (sf::decodeState ("1000." + data.dropLastCharacters (1), decoded));
    // A leading plus is refused even though a lenient number parser would take it.
    EXPECT_FALSE (sf::decodeState ("+1000." + data, decoded));
    // More than an int holds; refused instead of wrapping to some other size.
    EXPECT_FALSE (sf::decodeState ("99999999999." + data, decoded));
    // Trailing whitespace after the characters is refused as well.
    EXPECT_FALSE (sf::decodeState ("1000." + data + " ", decoded));
    // After four refusals in a row, decoded still holds the first successful result.
    EXPECT_EQ (decoded, original) << "a refusal leaves the block as it was";
}

TEST_F (SettingsFile, AnUnreadableFileIsMovedAsideByteForByteAndNothingIsReplaced)
{
    // A size beyond int with no data, then bytes that aren't XML, so the copy must keep even the
    // trailing control byte.
    const std::string broken = settingsWith ("4294967295.") + "\n\x01 trailing bytes";
    write (broken);
    // JUCE counts months from 0, so 0 is January, and false means UTC. The fixed time gives the
    // copy a known name.
    const auto now = juce::Time (2024, 0, 2, 3, 4, 5, 0, false);   // 2024-01-02 03:04:05 UTC
    const auto expected = file.getSiblingFile ("Tidewell.settings.unreadable-20240102T030405Z");

    // Earlier copies of the same second stay as they are.
    ASSERT_TRUE (expected.replaceWithText ("an earlier copy"));
    // The plain name and "-2" are both taken, so the next free name ends in "-3".
    ASSERT_TRUE (expected.getSiblingFile (expected.getFileName() + "-2").replaceWithText ("another"));

    // The outcome holds the problem text, whether the original still stands and where the copy
    // went.
    const auto outcome = sf::setAsideIfUnreadable (file, now);
    EXPECT_TRUE (outcome.problem.isNotEmpty());
    EXPECT_FALSE (outcome.stillThere);
    EXPECT_EQ (outcome.copy.getFileName(), "Tidewell.settings.unreadable-20240102T030405Z-3");
    // Nothing is left at the old path, so JUCE starts from defaults instead of reading the broken
    // file.
    EXPECT_FALSE (file.exists());

    juce::MemoryBlock kept;
    ASSERT_TRUE (outcome.copy.loadFileAsData (kept));
    // Compared as a MemoryBlock, byte for byte, the trailing control byte included.
    EXPECT_EQ (kept, juce::MemoryBlock (broken.data(), broken.size()));
    EXPECT_EQ (expected.loadFileAsString(), "an earlier copy");
    EXPECT_EQ (expected.getSiblingFile (expected.getFileName() + "-2").loadFileAsString(), "another");
}

TEST_F (SettingsFile, ReadableAndMissingFilesStayWhereTheyAre)
{
    const auto now = juce::Time::getCurrentTime();
    // A missing file is no problem: the text comes back empty and nothing is created.
    EXPECT_TRUE (sf::setAsideIfUnreadable (file, now).problem.isEmpty()) << "a first start";
    EXPECT_TRUE (siblings().isEmpty());

    writeAsJuce (goodState);
    const auto before = file.loadFileAsString();
    const auto outcome = sf::setAsideIfUnreadable (file, now);
    EXPECT_TRUE (outcome.problem.isEmpty()) << outcome.problem;
    EXPECT_EQ (file.loadFileAsString(), before);
    // The one sibling is the settings file itself; a readable file gets no copy.
    EXPECT_EQ (siblings().size(), 1);
}

TEST_F (SettingsFile, AHugeFileIsRefusedWithoutReadingIt)
{
    // Sparse: 100 MB claimed by a file that takes no room on disk.
    write (settingsWith ("100000000."));
    // truncate extends the file to 100,000,000 bytes without writing them.
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 100 * 1000 * 1000), 0);

    // Judged by its size: the bytes this process reads are counted by the
    // kernel, and far fewer than the file's are read.
    const auto readBefore = bytesReadSoFar();
    const auto outcome = sf::setAsideIfUnreadable (file, juce::Time::getCurrentTime());
    // Under 1 MiB read in all, the /proc reads included, against the 100 MB the file claims.
    EXPECT_LT (bytesReadSoFar() - readBefore, 1 << 20);
    EXPECT_TRUE (outcome.problem.isNotEmpty());
    EXPECT_FALSE (outcome.stillThere);
    // The copy has the full size, so the whole file was set aside, not just the part looked at.
    EXPECT_EQ (outcome.copy.getSize(), 100 * 1000 * 1000);
}

TEST_F (SettingsFile, WhatCannotBeMovedIsReportedAsStillThere)
{
    // A folder where the file should be: no hard link, no copy.
    ASSERT_TRUE (file.createDirectory());
    // Content inside the directory, to show that nothing in it is touched.
    ASSERT_TRUE (file.getChildFile ("inside").replaceWithText ("kept"));
    const auto outcome = sf::setAsideIfUnreadable (file, juce::Time::getCurrentTime());

    EXPECT_TRUE (outcome.problem.isNotEmpty());
    EXPECT_TRUE (outcome.stillThere);
    // The default juce::File, an empty path, stands for no copy.
    EXPECT_EQ (outcome.copy, juce::File());
    EXPECT_EQ (file.getChildFile ("inside").loadFileAsString(), "kept");
    // Only plain files are counted, so the directory itself doesn't count here.
    EXPECT_EQ (siblings().size(), 0) << "no partial copy is left behind";
}

TEST_F (SettingsFile, OnlyTheTemporaryFilesOfInterruptedSavesAreRemoved)
{
    struct Case { const char* name; bool removed; };
    const Case cases[] {
        { "Tidewell_temp1a2b3c4d.settings", true },
        { "Tidewell_tempFFFFFFFF.settings", true },
        { "Tidewell_temp1a2b_2.settings", true },
        { "Tidewell_template.settings", false },
        { "Tidewell_temp.settings", false },
        { "Tidewell_temp1a2b.settings.bak", false },
        { "Other_temp1a2b.settings", false },
        { "Tidewell.settings", false },
        { "Tidewell.settings.unreadable-20240102T030405Z", false },
        // The checked writer's own, hidden beside the file.
        { ".Tidewell.settings.saving-3fa90c1e0007", true },
        { ".Tidewell.settings.saving-", false },
        { ".Tidewell.settings.saving-draft", false },
        { ".Other.settings.saving-3fa90c1e0007", false },
    };
    // All long left: only the names decide here.
    for (const auto& c : cases)
        ASSERT_TRUE (file.getSiblingFile (c.name).replaceWithText ("x") && lastWritten (file.getSiblingFile (c.name), day));

    // Four go: the three JUCE temp names with hex digits and the one ".saving-" name with a hex
    // tail. Near misses such as "_template", a bare "saving-" and other stems stay.
    EXPECT_EQ (sf::removeInterruptedSaves (file), 4);
    for (const auto& c : cases)
        EXPECT_NE (file.getSiblingFile (c.name).exists(), c.removed) << c.name;
}

TEST_F (SettingsFile, ASaveAnotherRunningCopyIsMakingSurvivesAStart)
{
    // The preferences file is shared by every running copy: one starting
    // while another saves must leave that save's temporary file alone, and
    // take only what an ended save left, by its age.
    write (settingsWith (goodState));
    // secondsAgo is the age stamped on each file; a negative value dates it in the future.
    struct Case { const char* name; std::time_t secondsAgo; bool removed; const char* why; };
    const Case cases[] {
        { ".Tidewell.settings.saving-3fa90c1e0001", 0, false, "just made" },
        { ".Tidewell.settings.saving-3fa90c1e0002", 5 * 60, false, "a save that takes minutes, on a slow network disk" },
        { ".Tidewell.settings.saving-3fa90c1e0003", -10 * 60, false, "made by a machine whose clock is ahead" },
        { ".Tidewell.settings.saving-3fa90c1e0004", day, true, "left by a crash yesterday" },
        { "Tidewell_temp1a2b3c4d.settings", 0, false, "JUCE's, just made" },
        { "Tidewell_temp5e6f7a8b.settings", day, true, "JUCE's, left by a crash yesterday" },
    };
    for (const auto& c : cases)
    {
        const auto f = file.getSiblingFile (c.name);
        ASSERT_TRUE (f.replaceWithText (c.why) && lastWritten (f, c.secondsAgo)) << c.why;
    }

    // A save in progress: its file open and half written while the other
    // copy starts.
    const auto saving = file.getSiblingFile (".Tidewell.settings.saving-3fa90c1e0005");
    // O_EXCL makes a new file. The descriptor stays open through the cleanup, like a save still
    // writing.
    const int fd = ::open (saving.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE (fd, 0);
    const auto newer = settingsWith (goodState, "  <VALUE name=\"windowX\" val=\"77\"/>\n");
    const auto half = newer.size() / 2;
    // Half written, so the file is both incomplete and only just modified.
    ASSERT_EQ (::write (fd, newer.data(), half), (ssize_t) half);

    // Two go: the day-old hidden save and the day-old JUCE temp file. The open file, the
    // five-minute-old one and the future-dated one all stay.
    EXPECT_EQ (sf::removeInterruptedSaves (file), 2);

    for (const auto& c : cases)
        EXPECT_NE (file.getSiblingFile (c.name).exists(), c.removed) << c.why;
    // The interrupted writer finishes through the same descriptor.
    ASSERT_EQ (::write (fd, newer.data() + half, newer.size() - half), (ssize_t) (newer.size() - half));
    EXPECT_EQ (::close (fd), 0);
    // The rename that ends a save works only if the temporary path is still there.
    EXPECT_EQ (::rename (saving.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0)
        << "the save in progress still ends: " << std::strerror (errno);
    // The settings file now holds the later save in full.
    EXPECT_EQ (file.loadFileAsString(), juce::String (newer));
}

TEST_F (SettingsFile, TheStartOfASettingsFileThatIsALinkClearsBesideTheFileItShows)
{
    // The settings kept with the user's dotfiles: saves go through the link
    // and leave their temporary files beside the file it shows.
    const auto dotfiles = folder.getFile().getChildFile ("dotfiles");
    // The real file lives in a subfolder; the settings path is only a link to it.
    const auto real = dotfiles.getChildFile ("tidewell.settings");
    ASSERT_TRUE (dotfiles.createDirectory() && real.replaceWithText ("<PROPERTIES/>"));
    // The relative target is resolved from the link's own folder.
    ASSERT_EQ (::symlink ("dotfiles/tidewell.settings", file.getFullPathName().toRawUTF8()), 0);

    struct Case { juce::File file; std::time_t secondsAgo; bool removed; const char* why; };
    // Both folders are searched: beside the link and beside the file it points to. The writer's
    // names in the dotfiles folder follow the target's own name, "tidewell", not the link's.
    const Case cases[] {
        { dotfiles.getChildFile (".tidewell.settings.saving-3fa90c1e0001"), day, true, "the writer's, left beside the file shown" },
        { dotfiles.getChildFile (".tidewell.settings.saving-3fa90c1e0002"), 0, false, "the writer's, a save in progress" },
        { dotfiles.getChildFile ("notes.txt"), day, false, "the user's own" },
        { file.getSiblingFile (".Tidewell.settings.saving-3fa90c1e0003"), day, true, "left beside the link" },
        { file.getSiblingFile ("Tidewell_temp1a2b3c4d.settings"), day, true, "JUCE's, beside the link it saves over" },
    };
    for (const auto& c : cases)
        ASSERT_TRUE (c.file.replaceWithText ("x") && lastWritten (c.file, c.secondsAgo)) << c.why;

    // Three go, the three day-old leftovers; the fresh save and the user's notes.txt stay.
    EXPECT_EQ (sf::removeInterruptedSaves (file), 3);
    for (const auto& c : cases)
        EXPECT_NE (c.file.exists(), c.removed) << c.why;
    EXPECT_TRUE (file.isSymbolicLink());
    // The link still resolves to the untouched real file.
    EXPECT_EQ (file.loadFileAsString(), "<PROPERTIES/>");
}

TEST_F (SettingsFile, AnUnreadableFileKeptAsALinkIsSetAsideBesideItAndTheLinkStays)
{
    // The settings kept with the user's dotfiles, through a link or a chain
    // of them: the unreadable file is kept beside itself, the link stays,
    // and the fresh session's save reaches the dotfiles folder again.
    const auto dotfiles = folder.getFile().getChildFile ("dotfiles");
    const auto real = dotfiles.getChildFile ("tidewell.settings");
    // The extra link that the chained case puts between the settings path and the real file.
    const auto middle = folder.getFile().getChildFile ("chained.settings");
    struct Case { const char* why; bool chained; };
    const Case cases[] {
        { "a link into the dotfiles folder", false },
        { "a link to a link into it", true },
    };
    const std::string broken = settingsWith ("4294967295.");
    const auto now = juce::Time (2024, 0, 2, 3, 4, 5, 0, false);
    // Each case rebuilds the folder and links from scratch, so the first case leaves nothing
    // behind for the second.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        dotfiles.deleteRecursively();
        file.deleteFile();
        middle.deleteFile();
        ASSERT_TRUE (dotfiles.createDirectory());
        ASSERT_TRUE (real.replaceWithData (broken.data(), broken.size()));
        ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0600), 0);
        if (c.chained)
            ASSERT_EQ (::symlink ("dotfiles/tidewell.settings", middle.getFullPathName().toRawUTF8()), 0);
        // The settings link points either straight at the real file or at the middle link.
        ASSERT_EQ (::symlink (c.chained ? "chained.settings" : "dotfiles/tidewell.settings", file.getFullPathName().toRawUTF8()), 0);

        const auto outcome = sf::setAsideIfUnreadable (file, now);
        EXPECT_TRUE (outcome.problem.isNotEmpty());
        EXPECT_FALSE (outcome.stillThere);
        EXPECT_TRUE (file.isSymbolicLink()) << "the link was moved away";
        // The copy takes the final target's name and folder, with the same UTC time suffix.
        EXPECT_EQ (outcome.copy, dotfiles.getChildFile ("tidewell.settings.unreadable-20240102T030405Z"));
        juce::MemoryBlock kept;
        ASSERT_TRUE (outcome.copy.loadFileAsData (kept));
        EXPECT_EQ (kept, juce::MemoryBlock (broken.data(), broken.size())) << "the unreadable bytes, kept";
        EXPECT_FALSE (real.exists());
        // The link now dangles, and a missing target counts as a first start, not a problem.
        EXPECT_TRUE (sf::problemWith (file).isEmpty()) << "nothing left for JUCE to read";

        // The fresh session, saved as the app saves it.
        juce::PropertiesFile settings (file, {});
        settings.setValue ("filterState", goodState);
        // An empty result means the save succeeded; it writes through the links and creates the
        // target again.
        ASSERT_TRUE (sf::save (settings).isEmpty());
        EXPECT_TRUE (file.isSymbolicLink());
        // In the chained case the middle link also survives the save.
        EXPECT_TRUE (! c.chained || middle.isSymbolicLink());
        EXPECT_TRUE (juce::PropertiesFile (real, {}).getValue ("filterState") == goodState) << "the save reached the dotfiles folder";
        EXPECT_TRUE (sf::problemWith (file).isEmpty());
        // The one copy is in the dotfiles folder, none beside the link.
        EXPECT_TRUE (folder.getFile().findChildFiles (juce::File::findFilesAndDirectories, false, "*.unreadable-*").isEmpty())
            << "a copy beside the link";
    }
}

TEST_F (SettingsFile, WhatIsNoRegularFileIsMovedAsideWithoutBeingOpenedForReading)
{
    // A FIFO opened the ordinary way would wait for a writer for ever.
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    const auto outcome = sf::setAsideIfUnreadable (file, juce::Time::getCurrentTime());

    // The problem text names the cause.
    EXPECT_TRUE (outcome.problem.contains ("not a regular file")) << outcome.problem;
    EXPECT_FALSE (outcome.stillThere);
    EXPECT_FALSE (file.exists());
    struct stat info {};
    // lstat, not stat, so the type checked is the copy's own.
    ASSERT_EQ (::lstat (outcome.copy.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode)) << "the FIFO itself is what was set aside";
}

TEST_F (SettingsFile, ThePreferencesFileIsJudgedUnderItsOwnSmallerCap)
{
    // The app's preferences go through the same judgement with a cap of
    // their own: JUCE's recursive parser must see none of these.
    const auto prefs = folder.getFile().getChildFile ("ZORLIN.settings");
    // The <a> tags are never closed, so the file isn't even well formed, yet it must be refused
    // before any parser descends into it.
    std::string deep = "<PROPERTIES><VALUE name=\"x\">";
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    deep += "</VALUE></PROPERTIES>";
    const std::string wellFormed = "<PROPERTIES><VALUE name=\"loadWithSavedLook\" val=\"0\"/></PROPERTIES>";
    // A value of appSettingsMaxBytes characters alone takes the file past the preferences' cap.
    const std::string padded = "<PROPERTIES><VALUE name=\"x\" val=\"" + std::string ((size_t) appSettingsMaxBytes, 'x')
                             + "\"/></PROPERTIES>";

    struct Case { std::string bytes; bool setAside; const char* why; };
    const Case cases[] {
        { deep, true, "200,000 levels of elements" },
        { padded, true, "past the preferences' cap, though within the main file's" },
        { wellFormed, false, "what the app writes" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (prefs.replaceWithData (c.bytes.data(), c.bytes.size()));
        // The third argument sets the cap; without it the main file's larger cap applies.
        const auto outcome = sf::setAsideIfUnreadable (prefs, juce::Time::getCurrentTime(), appSettingsMaxBytes);
        EXPECT_EQ (outcome.problem.isNotEmpty(), c.setAside) << c.why << ": " << outcome.problem;
        // A refused file leaves its path; an accepted one stays.
        EXPECT_EQ (prefs.existsAsFile(), ! c.setAside) << c.why;
        if (c.setAside)
            EXPECT_EQ (outcome.copy.getSize(), (juce::int64) c.bytes.size()) << c.why;
        // Removes the copy, so each case starts with only the preferences file.
        outcome.copy.deleteFile();
    }
}

TEST_F (SettingsFile, ASaveThatFailsSaysWhyAndLeavesThePreviousFileWhole)
{
    writeAsJuce (goodState);
    const auto before = file.loadFileAsString();

    juce::PropertiesFile settings (file, {});
    // A pending change, so the save has something to write.
    settings.setValue ("windowX", 77);

    // A file-size limit below the new file's size fails its writes as a
    // full disk does (EFBIG instead of ENOSPC); the signal it would raise
    // is ignored, as the app's write must survive it.
    struct rlimit old {};
    // The current limit is kept so it can be restored right after the save.
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ ends the process by default; while it is ignored, a write past the limit fails with
    // EFBIG instead.
    const auto oldHandler = ::signal (SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);
    // The limit and the handler are restored before any check, so a failed assertion can't leave
    // them in force for later tests.
    const auto problem = sf::save (settings);
    ::setrlimit (RLIMIT_FSIZE, &old);
    ::signal (SIGXFSZ, oldHandler);

    EXPECT_TRUE (problem.isNotEmpty());
    EXPECT_TRUE (problem.containsIgnoreCase ("large")) << problem;   // strerror (EFBIG): "File too large"
    // The change still waits, so a later save tries again.
    EXPECT_TRUE (settings.needsToBeSaved()) << "the change is still waiting for a save";
    EXPECT_EQ (file.loadFileAsString(), before) << "the previous file is whole";
    // The only file is the settings file; the writer's temporary file was removed after the
    // failure.
    EXPECT_EQ (siblings().size(), 1) << "no temporary file is left";

    // With room again the same save succeeds, in the form JUCE reads back,
    // the device setup as an element.
    EXPECT_TRUE (sf::save (settings).isEmpty());
    EXPECT_FALSE (settings.needsToBeSaved());
    juce::PropertiesFile reread (file, {});
    EXPECT_EQ (reread.getIntValue ("windowX"), 77);
    EXPECT_EQ (reread.getValue ("filterState"), goodState);
    // getXmlValue parses the stored element back; a null here would mean the device setup wasn't
    // kept as an element.
    const auto setup = reread.getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "ALSA");
    // The saved file also passes the same check it is judged by at start.
    EXPECT_TRUE (sf::problemWith (file).isEmpty()) << sf::problemWith (file);
}
