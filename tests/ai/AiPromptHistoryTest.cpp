/*
 * Tests for AiPromptHistory, which keeps the assistant's prompt runs as one XML file each, mirrors
 * the latest one into Draft.xml, and stores toolbar options beside them. Each test builds a
 * HistoryFolder in a fresh scoped home, writes files through the history or by hand, and then
 * reads them back through entries(), draft() and toolbarOptions(). The tests check the rules for
 * ids and stamps, which files count as runs, the fallbacks when files are missing or damaged, and
 * that refused or failing writes leave every file as it was. The last tests check that
 * markInterrupted marks runs whose app has gone, even while other code is already reading the
 * history.
 */
#include "ai/AiPromptHistory.h"
#include "ai/Connection.h"
#include "ai/PrivateFolders.h"
#include "tests/ai/AiFakes.h"
#include "tests/ai/AiTesting.h"
#include "tests/library/LibraryTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <regex>

using zorlin::AiPromptHistory;
using Entry = zorlin::AiPromptHistory::Entry;

namespace
{
// A throwaway home per test; the members must keep this order because each is initialised from the
// one before it, so `history` opens the "AI Prompts" folder inside the scoped home.
struct HistoryFolder
{
    library_testing::ScopedHome home;
    juce::File folder = home.folder.getChildFile ("AI Prompts");
    AiPromptHistory history { folder };

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    // Lists folders as well as files, not recursively, so a stray directory or leftover temporary
    // file shows up in a comparison.
    juce::StringArray fileNames() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        // Sorted so that comparisons do not depend on the order the file system lists entries in.
        names.sort (false);
        return names;
    }

    // A run file written as another program (or an older copy) might have.
    void writeRun (const juce::String& name, const juce::String& id, const juce::String& updated,
                   const juce::String& root = "AIPrompt") const
    {
        // Values are pasted in without escaping, so callers pass only plain text; the prompt
        // becomes "p " plus the id.
        library_testing::writeText (file (name), "<" + root + " id=\"" + id + "\" prompt=\"p " + id + "\" updated=\"" + updated + "\"/>");
    }
};

// Keeps list order, so a test can compare the order of entries as well as which ones are there.
juce::StringArray ids (const std::vector<Entry>& entries)
{
    juce::StringArray result;
    for (const auto& e : entries)
        result.add (e.id);
    return result;
}

// The attribute names of a file's root element, in the order written.
juce::StringArray attributeOrder (const juce::File& file)
{
    juce::StringArray names;
    // A missing or unparsable file gives an empty list rather than failing.
    if (const auto element = juce::XmlDocument::parse (file))
        for (int i = 0; i < element->getNumAttributes(); ++i)
            names.add (element->getAttributeName (i));
    return names;
}

// Compares every field except owner, which the tests check on their own.
bool sameEntry (const Entry& a, const Entry& b)
{
    return a.id == b.id && a.prompt == b.prompt && a.status == b.status && a.summary == b.summary && a.updated == b.updated
        && a.fresh == b.fresh && a.applyWhenReady == b.applyWhenReady && a.keepRack == b.keepRack && a.model == b.model
        && a.provider == b.provider;
}
} // namespace

TEST (AiPromptHistory, SaveRunGivesAnIdAndAStampAndMirrorsTheDraft)
{
    HistoryFolder h;
    Entry e;
    e.prompt = juce::String::repeatedString ("x", 8990) + "0123456789";
    e.status = "Generating";
    // Tab, quotes, ampersand, angle brackets, newline and a non-ASCII letter must all come back
    // unchanged through the XML.
    e.summary = juce::String (juce::CharPointer_UTF8 ("Tabs\tquotes \" ' ampersands & <tags> and\nlines, caf\xc3\xa9"));
    e.fresh = true;
    e.applyWhenReady = false;
    e.keepRack = true;
    e.model = "claude-x";
    e.provider = "Claude API";

    // saveRun fills in the caller's entry: id, updated and owner are read back from `e` below.
    ASSERT_TRUE (h.history.saveRun (e));
    EXPECT_TRUE (std::regex_match (e.id.toStdString(), std::regex ("[0-9a-f]{32}"))) << e.id;
    EXPECT_TRUE (std::regex_match (e.updated.toStdString(),
                                   std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d))")))
        << e.updated;

    const auto runText = h.file (e.id + ".xml").loadFileAsString();
    EXPECT_TRUE (runText.startsWith ("<?xml"));
    // The draft is a byte-for-byte copy of the run file, not a separate serialisation.
    EXPECT_EQ (h.file ("Draft.xml").loadFileAsString(), runText);
    const juce::StringArray attributes { "id", "prompt", "status", "summary", "updated", "fresh", "applyWhenReady", "keepRack", "model", "provider" };
    // A run under way names its process last, so that a later start can
    // tell whether its app is gone.
    auto withOwner = attributes;
    withOwner.add ("owner");
    // While the status is "Generating" the owner attribute follows the ten regular attributes.
    EXPECT_EQ (attributeOrder (h.file (e.id + ".xml")), withOwner);
    EXPECT_EQ (e.owner, zorlin::ai::privateFolders::thisProcess());
    EXPECT_EQ (h.history.entries()[0].owner, e.owner);
    // Booleans are written as "1" or "0"; oneLine removes JUCE's wrapping between attributes so
    // the substring can match.
    EXPECT_TRUE (ai_testing::oneLine (runText).contains ("fresh=\"1\" applyWhenReady=\"0\" keepRack=\"1\""));

    const auto listed = h.history.entries();
    ASSERT_EQ (listed.size(), 1u);
    auto expected = e;
    // Only what was stored is cut to 8000 characters; the caller's `e` keeps the full prompt.
    expected.prompt = e.prompt.substring (0, 8000);
    EXPECT_TRUE (sameEntry (listed[0], expected));
    EXPECT_TRUE (sameEntry (h.history.draft(), expected));

    // The same run again: rewritten under its id with a new stamp.
    e.status = "Applied";
    // Same id, so the same file is rewritten and no second run file appears.
    ASSERT_TRUE (h.history.saveRun (e));
    auto expectedNames = juce::StringArray ("Draft.xml", e.id + ".xml");
    expectedNames.sort (false);
    EXPECT_EQ (h.fileNames(), expectedNames);
    EXPECT_EQ (h.history.entries()[0].status, "Applied");
    // With status "Applied" the owner attribute is dropped from the file, and saveRun clears it in
    // `e` as well.
    EXPECT_EQ (attributeOrder (h.file (e.id + ".xml")), attributes) << "an ended run has no owner";
    EXPECT_EQ (e.owner, "");
}

TEST (AiPromptHistory, SaveRunRefusesEveryIdTheHistoryDoesNotGive)
{
    // Path separators, dots, traversal, 31 or 33 characters, uppercase hex, a leading blank,
    // trailing junk and reserved file names of any case.
    const char* refused[] = {
        "a/b", "a\\b", "a.b", "../Draft", "0123456789abcdef0123456789abcdef0",
        "0123456789abcdef0123456789abcdef01234567x", "Draft", "toolbar", "CONNECTION", "draft",
        "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef0123456789abcde", " 0123456789abcdef0123456789abcdef",
    };
    for (const auto* id : refused)
    {
        SCOPED_TRACE (id);
        HistoryFolder h;
        Entry e;
        e.id = id;
        // A stamp set beforehand shows that a refused save leaves the entry unchanged.
        e.updated = "earlier";
        EXPECT_FALSE (h.history.saveRun (e));
        EXPECT_EQ (e.updated, "earlier");
        EXPECT_EQ (e.id, id);
        // The check happens before any I/O: the history folder is not even created.
        EXPECT_FALSE (h.folder.exists()) << "nothing is written, not even the folder";
    }

    HistoryFolder h;
    Entry given;
    // A caller-chosen id is accepted if it has the form the history gives: 32 lowercase hex
    // digits.
    given.id = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE (h.history.saveRun (given));
    EXPECT_TRUE (h.file ("0123456789abcdef0123456789abcdef.xml").existsAsFile());
}

TEST (AiPromptHistory, AForeignEntryCannotOverwriteTheConnectionSettings)
{
    HistoryFolder h;
    zorlin::ai::Connection connection;
    connection.kind = 2;
    connection.endpoint = "https://api.example.com/v1/messages";
    connection.model = "m";
    ASSERT_TRUE (connection.save (h.file ("Connection.xml")));
    const auto before = h.file ("Connection.xml").loadFileAsString();

    // The file name is harmless, but the id inside names the settings file; entries() still lists
    // it as it reads.
    h.writeRun ("x.xml", "Connection", "2026-01-01T00:00:00.000Z");
    auto listed = h.history.entries();
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed[0].id, "Connection");

    // Saving the listed entry back must be refused, so Connection.xml keeps its bytes and no draft
    // is written.
    EXPECT_FALSE (h.history.saveRun (listed[0]));
    EXPECT_EQ (h.file ("Connection.xml").loadFileAsString(), before);
    EXPECT_FALSE (h.file ("Draft.xml").exists());
}

TEST (AiPromptHistory, EntriesListRunsNewestFirstAndSkipEverythingElse)
{
    HistoryFolder h;
    const juce::String older ("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), newer ("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    // The two stamps differ by one millisecond with the same offset, and the newer must come
    // first.
    h.writeRun (older + ".xml", older, "2026-03-01T10:00:00.000+01:00");
    h.writeRun (newer + ".xml", newer, "2026-03-01T10:00:00.001+01:00");
    // A copy under another name is still listed with its own, earlier stamp, which puts it last.
    h.writeRun ("copy of older.xml", older, "2026-03-01T09:00:00.000+01:00");
    // Draft.xml is never listed as a run, even with the newest stamp.
    h.writeRun ("Draft.xml", "cccccccccccccccccccccccccccccccc", "2027-01-01T00:00:00.000Z");
    // Files are skipped if their root is not AIPrompt, if they are not .xml files, or if they are
    // the toolbar, connection or damaged files.
    h.writeRun ("foreign.xml", "dddddddddddddddddddddddddddddddd", "2027-01-01T00:00:00.000Z", "PARAMS");
    h.writeRun ("not-xml.txt", "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee", "2027-01-01T00:00:00.000Z");
    ASSERT_TRUE (h.history.saveToolbarOptions ({ true, true }));
    zorlin::ai::Connection connection;
    ASSERT_TRUE (connection.save (h.file ("Connection.xml")));
    for (const auto& damage : ai_testing::damages())
        damage.write (h.file (juce::String ("damaged ") + damage.why + ".xml"), "AIPrompt");

    const auto listed = h.history.entries();

    EXPECT_EQ (ids (listed), juce::StringArray (newer, older, older));
    EXPECT_EQ (listed[2].updated, "2026-03-01T09:00:00.000+01:00") << "the copy keeps its own stamp";
}

TEST (AiPromptHistory, DraftFallsBackToTheNewestRunThenToTheDefaults)
{
    {
        HistoryFolder h;
        // With no files the draft is a default Entry; the defaults are pinned here.
        const auto d = h.history.draft();
        EXPECT_TRUE (sameEntry (d, Entry()));
        EXPECT_EQ (d.model, "gpt-6.1-sol");
        EXPECT_EQ (d.provider, "Codex");
        EXPECT_TRUE (d.applyWhenReady);
        EXPECT_FALSE (d.fresh);
        EXPECT_FALSE (d.keepRack);
    }
    {
        HistoryFolder h;
        // The draft file wins over a newer run even though its root name is different, so the root
        // is not checked for the draft; "yes" reads as true.
        library_testing::writeText (h.file ("Draft.xml"), "<SomethingElse prompt=\"unsent\" fresh=\"yes\"/>");
        h.writeRun ("run.xml", "ffffffffffffffffffffffffffffffff", "2026-01-01T00:00:00.000Z");
        EXPECT_EQ (h.history.draft().prompt, "unsent");
        EXPECT_TRUE (h.history.draft().fresh);
    }
    // For each kind of damage the draft falls back to the run with the latest stamp, not the first
    // file written.
    for (const auto& damage : ai_testing::damages())
    {
        SCOPED_TRACE (damage.why);
        HistoryFolder h;
        damage.write (h.file ("Draft.xml"), "AIPrompt");
        h.writeRun ("a.xml", "11111111111111111111111111111111", "2026-01-01T00:00:00.000Z");
        h.writeRun ("b.xml", "22222222222222222222222222222222", "2026-02-01T00:00:00.000Z");
        EXPECT_EQ (h.history.draft().id, "22222222222222222222222222222222");
    }
}

TEST (AiPromptHistory, ReadTakesTheDefaultsAndTheFirstNonBlankCharacterOfBooleans)
{
    // Only the first non-blank character counts: 1, t, T, y or Y give true; blank, empty and "x1"
    // give false.
    const std::pair<const char*, bool> cases[] = {
        { "1", true }, { "t", true }, { "T", true }, { "y", true }, { "Y", true }, { " yes", true }, { "true", true },
        { "\n\t1", true }, { "0", false }, { "no", false }, { "", false }, { "   ", false }, { "false", false }, { "x1", false },
    };
    for (const auto& [text, value] : cases)
    {
        SCOPED_TRACE (text);
        juce::XmlElement element ("AIPrompt");
        element.setAttribute ("fresh", text);
        element.setAttribute ("applyWhenReady", text);
        element.setAttribute ("keepRack", text);
        const auto e = AiPromptHistory::read (element);
        EXPECT_EQ (e.fresh, value);
        EXPECT_EQ (e.applyWhenReady, value);
        EXPECT_EQ (e.keepRack, value);
    }

    // With no attributes and any root name, every field keeps its default.
    const auto absent = AiPromptHistory::read (juce::XmlElement ("Anything"));
    EXPECT_TRUE (sameEntry (absent, Entry()));

    juce::XmlElement blankTexts ("AIPrompt");
    // An attribute that is present but empty overrides the default instead of being treated as
    // absent.
    blankTexts.setAttribute ("model", "");
    blankTexts.setAttribute ("provider", "");
    EXPECT_EQ (AiPromptHistory::read (blankTexts).model, "") << "a present attribute is taken as it is";
}

TEST (AiPromptHistory, ToolbarOptionsAreReadWithDefaultsAndWrittenInOrder)
{
    HistoryFolder h;
    EXPECT_FALSE (h.history.toolbarOptions().random);
    EXPECT_FALSE (h.history.toolbarOptions().repatch);

    // The root name is ignored when reading, and a missing repatch stays false.
    library_testing::writeText (h.file ("Toolbar.xml"), "<Whatever random=\"1\"/>");
    EXPECT_TRUE (h.history.toolbarOptions().random);
    EXPECT_FALSE (h.history.toolbarOptions().repatch);

    ASSERT_TRUE (h.history.saveToolbarOptions ({ true, false }));
    // Written with root AIToolbar, random before repatch, as 1 or 0.
    EXPECT_TRUE (ai_testing::oneLine (h.file ("Toolbar.xml").loadFileAsString()).contains ("<AIToolbar random=\"1\" repatch=\"0\"/>"));
    ASSERT_TRUE (h.history.saveToolbarOptions ({ false, true }));
    EXPECT_FALSE (h.history.toolbarOptions().random);
    EXPECT_TRUE (h.history.toolbarOptions().repatch);

    // A damaged toolbar file reads as both options off, never as the random="1" the damaged text
    // carries.
    for (const auto& damage : ai_testing::damages())
    {
        SCOPED_TRACE (damage.why);
        HistoryFolder d;
        damage.write (d.file ("Toolbar.xml"), "AIToolbar");
        EXPECT_FALSE (d.history.toolbarOptions().random);
        EXPECT_FALSE (d.history.toolbarOptions().repatch);
    }
}

TEST (AiPromptHistory, NothingIsWrittenIntoAReadOnlyFolder)
{
    HistoryFolder h;
    Entry first;
    first.prompt = "kept";
    ASSERT_TRUE (h.history.saveRun (first));
    const auto draftBefore = h.file ("Draft.xml").loadFileAsString();
    const auto namesBefore = h.fileNames();

    {
        // Read and execute only, for this block; the mode is restored when the guard goes out of
        // scope.
        const library_testing::ScopedMode readOnly (h.folder, 0555);
        Entry next;
        next.prompt = "lost?";
        EXPECT_FALSE (h.history.saveRun (next));
        EXPECT_FALSE (h.history.saveDraft (next));
        EXPECT_FALSE (h.history.saveToolbarOptions ({ true, true }));
    }

    EXPECT_EQ (h.file ("Draft.xml").loadFileAsString(), draftBefore);
    // Failed saves must not leave partial or temporary files behind.
    EXPECT_EQ (h.fileNames(), namesBefore) << "no partial or temporary file is left";
}

TEST (AiPromptHistory, AFolderWhereAFileShouldBeFailsTheWriteAndKeepsItsContents)
{
    HistoryFolder h;
    // Draft.xml and Toolbar.xml are made into folders holding a file, so replacing them must fail
    // without deleting anything.
    library_testing::writeText (h.file ("Draft.xml/inside.txt"), "mine");
    library_testing::writeText (h.file ("Toolbar.xml/inside.txt"), "mine");

    Entry e;
    // saveRun reports failure even though it already wrote the run file and set e.id.
    EXPECT_FALSE (h.history.saveRun (e)) << "the run file is written, the draft cannot be";
    EXPECT_TRUE (h.file (e.id + ".xml").existsAsFile());
    // The draft file cannot be read, so the run just written stands in for it.
    EXPECT_EQ (h.history.draft().id, e.id) << "the newest run stands in for the draft";
    EXPECT_FALSE (h.history.saveToolbarOptions ({ true, true }));
    EXPECT_EQ (h.file ("Draft.xml/inside.txt").loadFileAsString(), "mine");
    EXPECT_EQ (h.file ("Toolbar.xml/inside.txt").loadFileAsString(), "mine");
}

TEST (AiPromptHistory, TheDefaultFolderFollowsXdgConfigHome)
{
    const library_testing::ScopedHome home;
    const juce::String tail ("Application Support/ZORLIN/Patch Archive/AI Prompts");
    // Expected result when no XDG_CONFIG_HOME is used: .config under the scoped home, followed by
    // the fixed tail.
    EXPECT_EQ (AiPromptHistory::defaultFolder(), home.home.getChildFile (".config/" + tail));

    ::setenv ("XDG_CONFIG_HOME", home.folder.getChildFile ("elsewhere").getFullPathName().toRawUTF8(), 1);
    // An absolute XDG_CONFIG_HOME replaces home/.config.
    EXPECT_EQ (AiPromptHistory::defaultFolder(), home.folder.getChildFile ("elsewhere/" + tail));

    ::setenv ("XDG_CONFIG_HOME", "relative/config", 1);
    // A relative XDG_CONFIG_HOME is ignored and the result falls back to home/.config.
    EXPECT_EQ (AiPromptHistory::defaultFolder(), home.home.getChildFile (".config/" + tail));
}

// A run left "Generating" by an app that is gone reads as interrupted once
// the next start has marked it; a run another copy of the app is still
// doing is left alone, and so is everything that is not the assistant's own.
TEST (AiPromptHistory, TheStartMarksRunsWhoseAppIsGoneAsInterrupted)
{
    HistoryFolder h;
    const auto gone = ai_fakes::goneOwner();
    const ai_fakes::OtherProcess other;
    // Without both owners, the "gone" and "still running" cases would test nothing.
    ASSERT_TRUE (gone.isNotEmpty() && other.owner.isNotEmpty());

    struct Case
    {
        const char* why;
        const char* status;
        juce::String owner;
        bool marked;
    };
    // Only runs still "Generating" whose owner is gone, empty or a different process that reuses
    // this pid get marked; live owners and ended runs stay as they are.
    const Case cases[] {
        { "its app is gone", "Generating", gone, true },
        { "its app's pid names a later process", "Generating", juce::String ((int) ::getpid()) + " 1", true },
        { "recorded by a copy of the app that named no owner", "Generating", {}, true },
        { "another copy of the app is still running it", "Generating", other.owner, false },
        { "this app is running it", "Generating", zorlin::ai::privateFolders::thisProcess(), false },
        { "it ended before its app went", "Preview ready", gone, false },
    };

    std::vector<Entry> written;
    for (const auto& c : cases)
    {
        Entry e;
        // A juce::Uuid string is 32 hex digits, the same form the history gives, so these files
        // count as the assistant's own.
        e.id = juce::Uuid().toString();
        e.prompt = juce::String ("the prompt of a run where ") + c.why;
        e.status = c.status;
        e.summary = "as it was";
        e.updated = "2026-03-01T10:00:00.000+01:00";
        e.owner = c.owner;
        // Written through xml() rather than saveRun, so the chosen owner and the fixed stamp are
        // stored exactly.
        library_testing::writeText (h.file (e.id + ".xml"), AiPromptHistory::xml (e).toString());
        written.push_back (e);
    }

    // The draft mirrors the run of the app that is gone, with the prompt as
    // it was typed since.
    auto draft = written[0];
    draft.prompt = "typed since";
    library_testing::writeText (h.file ("Draft.xml"), AiPromptHistory::xml (draft).toString());

    // Not the assistant's own: a copy under another name, a file whose name
    // is an id its content does not carry, and a link to a run.
    Entry stray = written[2];
    stray.id = juce::Uuid().toString();
    library_testing::writeText (h.file ("copy of a run.xml"), AiPromptHistory::xml (stray).toString());
    stray.id = juce::Uuid().toString();
    // The file name is a fresh id that the content does not carry.
    const auto mismatched = h.file (juce::Uuid().toString() + ".xml");
    library_testing::writeText (mismatched, AiPromptHistory::xml (stray).toString());
    ai_fakes::TempFolder elsewhere;
    stray.id = juce::Uuid().toString();
    const auto target = library_testing::writeText (elsewhere.folder.getChildFile ("run.xml"), AiPromptHistory::xml (stray).toString());
    // A link named after its target's id, pointing outside the folder; it must neither be followed
    // for writing nor replaced.
    ASSERT_TRUE (target.createSymbolicLink (h.file (stray.id + ".xml"), false));
    const juce::File untouched[] { h.file ("copy of a run.xml"), mismatched, target };
    juce::StringArray before;
    for (const auto& f : untouched)
        before.add (f.loadFileAsString());

    // Cases 0, 1 and 2 plus the draft; the three stray files are not counted.
    EXPECT_EQ (h.history.markInterrupted(), 4) << "three runs and the draft";

    const auto listed = h.history.entries();
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].why);
        const auto& e = written[i];
        // Found by id, because all the runs share one stamp and their order is not fixed.
        const auto found = std::find_if (listed.begin(), listed.end(), [&] (const Entry& x) { return x.id == e.id; });
        ASSERT_NE (found, listed.end());
        EXPECT_EQ (found->status, cases[i].marked ? "Interrupted" : cases[i].status);
        EXPECT_EQ (found->summary, cases[i].marked ? "The app closed before this request completed. Your prompt is saved." : "as it was");
        EXPECT_EQ (found->owner, cases[i].marked ? juce::String() : cases[i].owner);
        EXPECT_EQ (found->prompt, e.prompt);
        // Marking keeps the original stamp instead of stamping the time it was marked.
        EXPECT_EQ (found->updated, e.updated) << "the run last changed when it started";
    }
    const auto d = h.history.draft();
    EXPECT_EQ (d.status, "Interrupted");
    EXPECT_EQ (d.prompt, "typed since");
    for (size_t i = 0; i < std::size (untouched); ++i)
        EXPECT_EQ (untouched[i].loadFileAsString(), before[(int) i]) << untouched[i].getFileName();
    EXPECT_TRUE (h.file (stray.id + ".xml").isSymbolicLink());

    // Marked runs have no owner and are no longer "Generating", so a second pass finds nothing.
    EXPECT_EQ (h.history.markInterrupted(), 0) << "a second start finds nothing more to mark";
}

// The start marks on a worker thread; whatever reads the history in the
// meantime waits for it and never sees a killed app's run as running.
TEST (AiPromptHistory, ReadersDuringTheStartSeeTheMarks)
{
    HistoryFolder h;
    const auto gone = ai_fakes::goneOwner();
    // Sixty runs give the marking enough work that reads made right after the start would overlap
    // it.
    for (int i = 0; i < 60; ++i)
    {
        Entry e;
        e.id = juce::Uuid().toString();
        e.prompt = "run " + juce::String (i);
        e.status = "Generating";
        e.updated = "2026-03-01T10:00:00.000+01:00";
        e.owner = gone;
        library_testing::writeText (h.file (e.id + ".xml"), AiPromptHistory::xml (e).toString());
        if (i == 59)
            library_testing::writeText (h.file ("Draft.xml"), AiPromptHistory::xml (e).toString());
    }

    // Returns at once; the draft() and entries() calls right after must see the result of the
    // marking, not the files as they were.
    AiPromptHistory::markInterruptedAtStart (h.folder);
    const auto draft = h.history.draft();
    const auto listed = h.history.entries();

    EXPECT_EQ (draft.status, "Interrupted");
    ASSERT_EQ (listed.size(), 60u);
    for (const auto& e : listed)
        ASSERT_EQ (e.status, "Interrupted") << e.prompt;
}
