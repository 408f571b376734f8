// The checked writer every file the user keeps goes through. A save that
// cannot finish (a write cut short by a full disk, a folder it may not
// write, a folder that cannot be made, a rename refused) must say why in
// words and leave the old file byte for byte, with no temporary file beside.

#include "engine/FileWrite.h"
#include "tests/library/LibraryTesting.h"
#include "tests/support/WriteFailures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>
#include <sys/stat.h>

namespace
{
namespace fw = zorlin::fileWrite;
using testing_support::FolderRecord;

struct FileWrite : ::testing::Test
{
    juce::TemporaryFile temporary;
    juce::File dir;

    void SetUp() override
    {
        dir = temporary.getFile();
        ASSERT_TRUE (dir.createDirectory());
    }
    void TearDown() override
    {
        ::chmod (dir.getFullPathName().toRawUTF8(), 0755);
        dir.deleteRecursively();
    }

    // The permission bits of a file, special bits too; -1 when it is missing.
    static int modeOf (const juce::File& f)
    {
        struct stat info {};
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
    }

    static juce::MemoryBlock bytesOf (const std::string& text) { return { text.data(), text.size() }; }

    // A patch-sized text: larger than any limit the cases set.
    static juce::MemoryBlock newContent()
    {
        std::string text;
        for (int i = 0; text.size() < 40000; ++i)
            text += "<PARAM id=\"osc1.p" + std::to_string (i) + "\" value=\"0.25\"/>\r\n";
        return bytesOf (text);
    }
};

// The process's current folder for the scope.
struct ScopedCurrentFolder
{
    explicit ScopedCurrentFolder (const juce::File& folder) { ok = folder.setAsCurrentWorkingDirectory(); }
    ~ScopedCurrentFolder() { old.setAsCurrentWorkingDirectory(); }
    ScopedCurrentFolder (const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator= (const ScopedCurrentFolder&) = delete;
    const juce::File old = juce::File::getCurrentWorkingDirectory();
    bool ok = false;
};

// The process's umask for the scope.
struct ScopedUmask
{
    explicit ScopedUmask (mode_t mask) : old (::umask (mask)) {}
    ~ScopedUmask() { ::umask (old); }
    ScopedUmask (const ScopedUmask&) = delete;
    ScopedUmask& operator= (const ScopedUmask&) = delete;
    mode_t old;
};
} // namespace

TEST_F (FileWrite, AFailedSaveSaysWhyAndLeavesEverythingAsItWas)
{
    const auto good = bytesOf ("<?xml version=\"1.0\"?>\r\n<PARAMS patchName=\"Kept\"/>\r\n");
    struct Case
    {
        const char* what;
        // Makes the situation and returns the file to write; runs the write
        // itself under whatever the situation needs.
        std::function<juce::File()> prepare;
        std::function<fw::Result (const juce::File&)> write;
        const char* cause;
    };
    const auto plainWrite = [] (const juce::File& f) { return fw::replace (f, newContent()); };
    const Case cases[] {
        { "a write cut short by a file-size limit, as by a nearly full disk",
          [&] { const auto f = dir.getChildFile ("Kept.zrack"); f.replaceWithData (good.getData(), good.getSize()); return f; },
          [] (const juce::File& f)
          {
              testing_support::ScopedFileSizeLimit limit (20000);
              EXPECT_TRUE (limit.ok);
              return fw::replace (f, newContent());
          },
          "the file is too large for the disk" },
        { "a folder it may not write, also for root",
          [&] { const auto f = dir.getChildFile ("Locked/Kept.zrack"); f.getParentDirectory().createDirectory();
                f.replaceWithData (good.getData(), good.getSize()); return f; },
          [] (const juce::File& f)
          {
              const library_testing::ScopedMode readOnly (f.getParentDirectory(), 0555);
              return fw::replace (f, newContent());
          },
          "you do not have permission to write there" },
        { "a folder that cannot be made: a file is where it would be",
          [&] { dir.getChildFile ("Patches").replaceWithData (good.getData(), good.getSize());
                return dir.getChildFile ("Patches/My Patches/New.zrack"); },
          plainWrite, "the folder does not exist" },
        { "a link that leads back to itself",
          [&] { const auto f = dir.getChildFile ("Kept.zrack"); ::symlink ("Kept.zrack", f.getFullPathName().toRawUTF8());
                return f; },
          plainWrite, "the folder's path loops through links" },
        { "a rename refused: a folder full of files holds the target's name",
          [&] { const auto f = dir.getChildFile ("Taken.zrack"); f.createDirectory();
                f.getChildFile ("inside.txt").replaceWithData (good.getData(), good.getSize()); return f; },
          plainWrite, "a folder of that name is in the way" },
    };

    for (const auto& c : cases)
    {
        const auto target = c.prepare();
        const auto before = FolderRecord::of (dir);
        ASSERT_FALSE (before.entries.empty()) << c.what;

        const auto result = c.write (target);

        EXPECT_FALSE (result.ok()) << c.what;
        EXPECT_EQ (result.problem, c.cause) << c.what;
        const auto after = FolderRecord::of (dir);
        EXPECT_TRUE (after == before) << c.what << ":\n" << after.differencesFrom (before);
        dir.deleteRecursively();
        ASSERT_TRUE (dir.createDirectory());
    }
}

TEST_F (FileWrite, ASaveReplacesTheFileWholeAndLeavesNothingElse)
{
    // Over an older, longer file; into folders that do not exist yet; an
    // empty file stays a file.
    const auto file = dir.getChildFile ("Kept.zrack");
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old ", 30000)));
    const auto content = newContent();
    ASSERT_TRUE (fw::replace (file, content).ok());
    juce::MemoryBlock read;
    ASSERT_TRUE (file.loadFileAsData (read));
    EXPECT_TRUE (read == content);

    const auto deep = dir.getChildFile ("Patch Archive/Favorites/f.zrack");
    EXPECT_TRUE (fw::replace (deep, content).ok());
    EXPECT_EQ (deep.getSize(), (juce::int64) content.getSize());

    const auto empty = dir.getChildFile ("Empty.txt");
    EXPECT_TRUE (fw::replace (empty, nullptr, 0).ok());
    EXPECT_TRUE (empty.existsAsFile());
    EXPECT_EQ (empty.getSize(), 0);

    const auto all = FolderRecord::of (dir);
    juce::StringArray names;
    for (const auto& [path, bytes] : all.entries)
        names.add (path);
    EXPECT_EQ (names.joinIntoString (","), "Empty.txt,Kept.zrack,Patch Archive,Patch Archive/Favorites,Patch Archive/Favorites/f.zrack")
        << "no temporary file is left beside any of them";
}

TEST_F (FileWrite, ASavedFileKeepsWhoMayReadIt)
{
    // The old file's bits whatever the umask; for a new file, the umask's.
    struct Case { const char* what; int before; mode_t umask; int after; };
    constexpr int none = -1;
    const Case cases[] {
        { "a private file stays private", 0600, 022, 0600 },
        { "a file shared with the group keeps its bits under a private umask", 0660, 077, 0660 },
        { "a file open to all stays open, beyond what the umask gives", 0666, 022, 0666 },
        { "a read-only file stays read-only", 0444, 022, 0444 },
        { "a new file under the usual umask", none, 022, 0644 },
        { "a new file under a private umask", none, 077, 0600 },
        { "a new file under a umask that leaves the group writing", none, 002, 0664 },
    };
    const auto content = newContent();
    for (const auto& c : cases)
    {
        const auto file = dir.getChildFile ("Kept.zrack");
        file.deleteFile();
        if (c.before != none)
        {
            ASSERT_TRUE (file.replaceWithText ("old"));
            ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), (mode_t) c.before), 0);
        }
        {
            const ScopedUmask mask (c.umask);
            EXPECT_TRUE (fw::replace (file, content).ok()) << c.what;
        }
        EXPECT_EQ (modeOf (file), c.after) << c.what;
        juce::MemoryBlock read;
        EXPECT_TRUE (file.loadFileAsData (read) && read == content) << c.what;
    }
}

TEST_F (FileWrite, ALinkStaysALinkAndTheFileItShowsGetsTheBytes)
{
    // A settings file kept with the user's dotfiles: the link in the
    // settings folder must stay, and the file it shows must change. Link
    // texts starting with '@' are made absolute below `dir`.
    struct Link { const char* path; const char* text; };
    struct Case
    {
        const char* what;
        std::vector<Link> links;
        // The file that gets the bytes; made first (mode 0600) unless new.
        const char* real;
        bool isNew;
        const char* written;   // the path the save is given
    };
    const Case cases[] {
        { "an absolute link", { { "config/Tidewell.settings", "@/dotfiles/tidewell.settings" } },
          "dotfiles/tidewell.settings", false, "config/Tidewell.settings" },
        { "a relative link, from the link's own folder",
          { { "config/Tidewell.settings", "../dotfiles/tidewell.settings" } },
          "dotfiles/tidewell.settings", false, "config/Tidewell.settings" },
        { "a chain of two links, the second relative to its own folder",
          { { "config/Tidewell.settings", "../dotfiles/current" }, { "dotfiles/current", "tidewell.settings" } },
          "dotfiles/tidewell.settings", false, "config/Tidewell.settings" },
        { "a relative link in a folder reached through a link: \"..\" goes up from where the folder is",
          { { "home/.config", "../stow/config" }, { "stow/config/Tidewell.settings", "../tidewell.settings" } },
          "stow/tidewell.settings", false, "home/.config/Tidewell.settings" },
        { "a dangling link, into a folder not made yet",
          { { "config/Tidewell.settings", "../dotfiles/new/tidewell.settings" } },
          "dotfiles/new/tidewell.settings", true, "config/Tidewell.settings" },
    };

    const auto textOf = [this] (const Link& link)
    {
        return link.text[0] == '@' ? dir.getFullPathName() + (link.text + 1) : juce::String (link.text);
    };
    const auto content = newContent();
    for (const auto& c : cases)
    {
        const auto real = dir.getChildFile (c.real);
        ASSERT_TRUE (real.getParentDirectory().createDirectory() || c.isNew) << c.what;
        if (! c.isNew)
        {
            ASSERT_TRUE (real.replaceWithText ("old"));
            ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0600), 0);
        }
        for (const auto& link : c.links)
        {
            const auto at = dir.getChildFile (link.path);
            ASSERT_TRUE (at.getParentDirectory().createDirectory());
            ASSERT_EQ (::symlink (textOf (link).toRawUTF8(), at.getFullPathName().toRawUTF8()), 0) << link.path;
        }
        const auto written = dir.getChildFile (c.written);
        EXPECT_EQ (fw::realTarget (written), real) << c.what;

        {
            // Deep elsewhere, so that a relative link read from the current
            // folder would lead somewhere else than from its own.
            const auto elsewhere = dir.getChildFile ("elsewhere/deeper");
            ASSERT_TRUE (elsewhere.createDirectory());
            const ScopedCurrentFolder current (elsewhere);
            ASSERT_TRUE (current.ok);
            const ScopedUmask mask (022);
            const auto result = fw::replace (written, content);
            EXPECT_TRUE (result.ok()) << c.what << ": " << result.problem;
        }

        for (const auto& link : c.links)
        {
            const auto at = dir.getChildFile (link.path);
            EXPECT_TRUE (at.isSymbolicLink()) << c.what << ": " << link.path << " is still a link";
            char text[4096] {};
            const auto length = ::readlink (at.getFullPathName().toRawUTF8(), text, sizeof (text) - 1);
            EXPECT_EQ (juce::String::fromUTF8 (text, (int) std::max<ssize_t> (length, 0)), textOf (link))
                << c.what << ": " << link.path << " shows what it showed";
        }
        juce::MemoryBlock read;
        EXPECT_TRUE (real.loadFileAsData (read) && read == content) << c.what;
        EXPECT_EQ (modeOf (real), c.isNew ? 0644 : 0600) << c.what;
        for (const auto& [path, bytes] : FolderRecord::of (dir).entries)
            EXPECT_FALSE (path.contains (".saving-")) << c.what << ": left " << path;

        dir.deleteRecursively();
        ASSERT_TRUE (dir.createDirectory());
    }
}

TEST_F (FileWrite, XmlIsWrittenByteForByteAsJuceWritesIt)
{
    // What the files held before this writer: JUCE's own file output, with
    // its declaration, CR LF line ends and wrapped attribute lists.
    juce::XmlElement patch ("PARAMS");
    patch.setAttribute ("patchName", juce::CharPointer_UTF8 ("Nacht \xc3\xbc \"Glocke\" & <Hall>"));
    for (int i = 0; i < 12; ++i)
        patch.createNewChildElement ("PARAM")->setAttribute ("id", "osc1.knob" + juce::String (i));
    patch.createNewChildElement ("IDEA")->addTextElement ("two\nlines");

    const auto ours = dir.getChildFile ("ours.zrack");
    const auto juces = dir.getChildFile ("juces.zrack");
    ASSERT_TRUE (fw::replace (ours, patch).ok());
    ASSERT_TRUE (patch.writeTo (juces, juce::XmlElement::TextFormat()));
    juce::MemoryBlock a, b;
    ASSERT_TRUE (ours.loadFileAsData (a));
    ASSERT_TRUE (juces.loadFileAsData (b));
    EXPECT_GT (a.getSize(), 300u);
    EXPECT_TRUE (a == b) << ours.loadFileAsString() << "\n---\n" << juces.loadFileAsString();
}

namespace
{
// Where the traced halves of the tests below write.
constexpr const char* tracedFolderVariable = "TIDEWELL_TRACED_WRITES";

// One system call of a trace: its name, the text between its parentheses,
// the strings in it and what it returned.
struct TracedCall
{
    juce::String name, arguments;
    juce::StringArray strings;
    juce::int64 result = -1;
};

// The calls of a log strace wrote with -f, in order; a call another thread
// interrupted ("<unfinished ...>", then "<... name resumed>") is joined.
std::vector<TracedCall> tracedCalls (const juce::File& log)
{
    std::map<juce::String, juce::String> unfinished;
    std::vector<TracedCall> calls;
    for (auto line : juce::StringArray::fromLines (log.loadFileAsString()))
    {
        const auto pid = line.upToFirstOccurrenceOf (" ", false, false);
        line = line.fromFirstOccurrenceOf (" ", false, false).trim();
        if (line.endsWith ("<unfinished ...>"))
        {
            unfinished[pid] = line.upToLastOccurrenceOf ("<unfinished ...>", false, false);
            continue;
        }
        if (line.startsWith ("<..."))
            line = unfinished[pid] + line.fromFirstOccurrenceOf ("resumed>", false, false);
        // The result follows the call after padding: "fsync(5)    = 0".
        const auto equals = line.lastIndexOf (" = ");
        const auto text = line.substring (0, std::max (equals, 0)).trimEnd();
        if (equals < 0 || ! text.containsChar ('(') || ! text.endsWithChar (')'))
            continue;

        TracedCall call;
        call.name = text.upToFirstOccurrenceOf ("(", false, false);
        call.arguments = text.fromFirstOccurrenceOf ("(", false, false).dropLastCharacters (1);
        call.result = line.substring (equals + 3).getLargeIntValue();
        for (auto rest = call.arguments; rest.containsChar ('"');)
        {
            const auto from = rest.fromFirstOccurrenceOf ("\"", false, false);
            call.strings.add (from.upToFirstOccurrenceOf ("\"", false, false));
            rest = from.fromFirstOccurrenceOf ("\"", false, false);
        }
        calls.push_back (call);
    }
    return calls;
}

// Whether, after call `after`, `folder` is opened as a folder and that
// descriptor's next call is an fsync that succeeds.
bool syncedAfter (const std::vector<TracedCall>& calls, size_t after, const juce::String& folder)
{
    for (auto i = after + 1; i < calls.size(); ++i)
    {
        const auto& open = calls[i];
        if (! open.name.startsWith ("open") || open.result < 0 || ! open.arguments.contains ("O_DIRECTORY")
            || ! open.strings.contains (folder))
            continue;
        const auto fd = juce::String (open.result);
        for (auto j = i + 1; j < calls.size(); ++j)
            if (calls[j].arguments == fd)
            {
                if (calls[j].name == "fsync" && calls[j].result == 0)
                    return true;
                break;
            }
    }
    return false;
}

juce::String parentOf (const juce::String& path)
{
    return path.upToLastOccurrenceOf ("/", false, false);
}

// What a traced half did: the calls; or why none could be traced here
// (`skipped`), or why the trace itself went wrong (`failed`).
struct Trace
{
    std::vector<TracedCall> calls;
    juce::String skipped, failed;
    // Whether the traced process passed.
    bool passed = false;
};

// Runs one test of FileWriteTraced in a process of its own under strace,
// writing into `dir`: nothing but a trace of the system calls shows what
// the writer asked of the system.
Trace traceWrites (const juce::File& dir, const char* helperTest)
{
    Trace trace;
   #if ! defined(__linux__)
    trace.skipped = "traced with strace, on Linux";
   #else
    juce::File strace;
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin"), ":", ""))
        if (juce::File (folder).getChildFile ("strace").existsAsFile())
            strace = juce::File (folder).getChildFile ("strace");
    if (strace == juce::File())
    {
        trace.skipped = "strace is not installed";
        return trace;
    }

    const juce::TemporaryFile log;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::ChildProcess traced;
    // The helper runs whichever shard of the suite this process is.
    if (! traced.start (juce::StringArray {
            "env", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_INDEX",
            juce::String (tracedFolderVariable) + "=" + dir.getFullPathName(),
            strace.getFullPathName(), "-f", "-qq", "-s", "4096", "-o", log.getFile().getFullPathName(),
            "-e", "trace=?mkdir,mkdirat,?open,openat,fsync,close,?rename,renameat,renameat2",
            self.getFullPathName(), juce::String ("--gtest_filter=FileWriteTraced.") + helperTest }, 0))
    {
        trace.failed = "strace could not be started";
        return trace;
    }
    if (! traced.waitForProcessToFinish (5 * 60 * 1000))
    {
        traced.kill();
        trace.failed = "the traced writes did not end within 5 minutes";
        return trace;
    }
    trace.calls = tracedCalls (log.getFile());
    if (trace.calls.empty())
        trace.skipped = "strace may not trace here (it ended with " + juce::String ((int) traced.getExitCode()) + ")";
    trace.passed = traced.getExitCode() == 0;
   #endif
    return trace;
}
} // namespace

// The traced half of FileWrite.EveryNewEntryIsSyncedIntoItsFolder: the
// writes alone, into the folder that test prepared, with nothing else
// touching it.
TEST (FileWriteTraced, WritesIntoThePreparedFolder)
{
    const auto* folder = std::getenv (tracedFolderVariable);
    if (folder == nullptr)
        GTEST_SKIP() << "only run, under strace, by FileWrite.EveryNewEntryIsSyncedIntoItsFolder";
    const juce::File dir { juce::String (folder) };
    EXPECT_TRUE (fw::replace (dir.getChildFile ("made/deeper/New.zrack"), "new", 3).ok());
    EXPECT_TRUE (fw::replace (dir.getChildFile ("Tidewell.settings"), "new", 3).ok());
}

// The traced half of FileWrite.TheCopyOfAPrivateFileIsNeverOpenToOthers.
TEST (FileWriteTraced, ReplacesThePreparedPrivateFile)
{
    const auto* folder = std::getenv (tracedFolderVariable);
    if (folder == nullptr)
        GTEST_SKIP() << "only run, under strace, by FileWrite.TheCopyOfAPrivateFileIsNeverOpenToOthers";
    // No umask to narrow what the writer asks for.
    const ScopedUmask mask (0);
    EXPECT_TRUE (fw::replace (juce::File (juce::String (folder)).getChildFile ("Tidewell.settings"), "new", 3).ok());
}

TEST_F (FileWrite, EveryNewEntryIsSyncedIntoItsFolder)
{
    // After a power cut a file is only there if its name is on the disk:
    // each folder the writer makes is synced into its parent, and the real
    // target's folder after the rename. Nothing but a trace of the system
    // calls shows a sync.

    // A folder to make two levels deep, and a settings file linked into a
    // dotfiles folder whose own folder for it does not exist yet.
    ASSERT_TRUE (dir.getChildFile ("dotfiles").createDirectory());
    ASSERT_EQ (::symlink ("dotfiles/new/tidewell.settings", dir.getChildFile ("Tidewell.settings").getFullPathName().toRawUTF8()), 0);

    const auto trace = traceWrites (dir, "WritesIntoThePreparedFolder");
    ASSERT_TRUE (trace.failed.isEmpty()) << trace.failed;
    if (trace.skipped.isNotEmpty())
        GTEST_SKIP() << trace.skipped;
    ASSERT_TRUE (trace.passed) << "the traced writes succeed";
    const auto& calls = trace.calls;

    const auto root = dir.getFullPathName();
    juce::StringArray made, renamedTo;
    for (size_t i = 0; i < calls.size(); ++i)
    {
        const auto& call = calls[i];
        if (call.name.startsWith ("mkdir") && call.result == 0 && call.strings[0].startsWith (root + "/"))
        {
            made.add (call.strings[0].substring (root.length() + 1));
            EXPECT_TRUE (syncedAfter (calls, i, parentOf (call.strings[0]))) << "the parent of " << call.strings[0];
        }
        if (call.name.startsWith ("rename") && call.result == 0 && call.strings[0].contains (".saving-"))
        {
            renamedTo.add (call.strings[1].substring (root.length() + 1));
            EXPECT_TRUE (syncedAfter (calls, i, parentOf (call.strings[1]))) << "the folder of " << call.strings[1];
        }
    }
    EXPECT_EQ (made.joinIntoString (","), "made,made/deeper,dotfiles/new");
    EXPECT_EQ (renamedTo.joinIntoString (","), "made/deeper/New.zrack,dotfiles/new/tidewell.settings");
}

TEST_F (FileWrite, TheCopyOfAPrivateFileIsNeverOpenToOthers)
{
    // The new copy of a file only its owner may read is made so from its
    // first moment: made readable by others and narrowed after, it could be
    // opened in between, and the descriptor read on as the file is written.
    // The mode a file is made with shows only in a trace of the calls.
    const auto file = dir.getChildFile ("Tidewell.settings");
    ASSERT_TRUE (file.replaceWithText ("old"));
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0600), 0);

    const auto trace = traceWrites (dir, "ReplacesThePreparedPrivateFile");
    ASSERT_TRUE (trace.failed.isEmpty()) << trace.failed;
    if (trace.skipped.isNotEmpty())
        GTEST_SKIP() << trace.skipped;
    ASSERT_TRUE (trace.passed) << "the traced write succeeds";

    int made = 0;
    for (const auto& call : trace.calls)
    {
        if (! call.name.startsWith ("open") || ! call.arguments.contains ("O_CREAT") || call.strings.isEmpty()
            || ! call.strings[0].contains (".saving-"))
            continue;
        ++made;
        // The last argument: the mode, in octal ("0600").
        const auto mode = call.arguments.fromLastOccurrenceOf (",", false, false).trim();
        ASSERT_TRUE (mode.startsWithChar ('0') && mode.containsOnly ("01234567")) << call.arguments;
        const auto bits = (int) std::strtol (mode.toRawUTF8(), nullptr, 8);
        EXPECT_EQ (bits & ~0600, 0) << "the temporary file was made " << mode << ", open to others";
    }
    EXPECT_EQ (made, 1) << "the temporary file made once";
    EXPECT_EQ (modeOf (file), 0600);
    EXPECT_EQ (file.loadFileAsString(), "new");
}

TEST (FileWriteMessages, TheCauseFollowsTheFirstSentence)
{
    struct Case { const char* message; const char* cause; const char* shown; };
    const Case cases[] {
        { "Could not save favorite.", "the disk is full", "Could not save favorite: the disk is full." },
        { "Tidewell could not write to My Patches. Your current patch is still open.", "the disk is full",
          "Tidewell could not write to My Patches: the disk is full. Your current patch is still open." },
        { "Could not save", "the folder is read-only", "Could not save: the folder is read-only." },
        { "Could not save connection settings.", "", "Could not save connection settings." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (zorlin::fileWrite::withCause (c.message, c.cause), c.shown) << c.message;
}
