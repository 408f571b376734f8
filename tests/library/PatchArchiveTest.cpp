// Favourites and AI versions on disk: the patch digest, starring and
// unstarring, notes, listings that skip what they cannot read, and versions
// that are stored whole or not at all.

#include "tests/library/LibraryTesting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using library_testing::ScopedHome;
using library_testing::ScopedMode;
using library_testing::filesBelow;
using library_testing::writeText;

namespace
{
// Returns a fresh tree on each call so every test can change its own copy. It mixes attributes the
// digest ignores (patchName, zoom, flow) with ones it counts (theme, cableway), and adds two knobs
// and one cable.
std::unique_ptr<juce::XmlElement> smallPatch()
{
    return juce::parseXML (R"(<PARAMS patchName="Night Bell" theme="2" cableway="5" zoom="1" flow="1">
                                <PARAM id="osc1.coarse" value="0.123456"/>
                                <PARAM id="envA1.attack" value="440"/>
                                <CABLES><CABLE sk="osc1" sp="0" dk="out" dp="0" colourSlot="1"/></CABLES>
                              </PARAMS>)");
}

// The first PARAM child, which in smallPatch is osc1.coarse with the value 0.123456 that the
// digest tests nudge.
juce::XmlElement* firstParam (juce::XmlElement& patch)
{
    return patch.getChildByName ("PARAM");
}

// True only for exactly length characters from 0-9 and a-f, so uppercase hex fails. 64 is the
// length of a patch digest and 32 the length of a version folder name.
bool isLowerHex (const juce::String& s, int length)
{
    return s.length() == length && s.containsOnly ("0123456789abcdef");
}
} // namespace

// Each case sets one attribute on a copy of the base patch. Names, view state, listing and
// bookkeeping attributes must leave the digest as it was, while theme, cableway, generationTempo
// and prgSlot1 must change it.
TEST (PatchArchive, DigestIgnoresNamesViewAndOptions)
{
    const auto base = smallPatch();
    // The second argument turns on normalising knob values; the check with false below shows that
    // it is what makes near values collide.
    const auto d = zorlin::PatchArchive::digest (*base, true);
    EXPECT_TRUE (isLowerHex (d, 64)) << d;

    const struct
    {
        const char* key;
        const char* value;
        bool sameDigest;
    } cases[] {
        { "patchName", "Other", true },       { "zoom", "2", true },           { "libraryFile", "/x.zrack", true },
        { "flow", "0", true },                { "flowMode", "1", true },       { "patchHints", "1", true },
        { "ioHost", "203.0.113.5", true },    { "randTheme", "0", true },      { "rpDensity", "0.1", true },
        { "rkAmount", "0.9", true },          { "animSpeed", "0.9", true },    { "animOn", "1", true },
        { "knobHeld", "osc1.coarse", true },  { "shelfOpen", "0", true },      { "sysOpen", "1", true },
        { "soundRoot", "3", true },           { "musicPhrase", "x", true },    { "paletteBag", "1,2", true },
        { "motifBag11", "4", true },          { "lastPalette", "7", true },    { "rhythmKit", "2", true },
        { "favoriteNote", "n", true },        { "aiRevision", "abc", true },   { "preset", "9", true },
        { "theme", "7", false },              { "cableway", "3", false },      { "generationTempo", "120", false },
        { "prgSlot1", "f:3", false },
    };
    for (const auto& c : cases)
    {
        // A fresh copy per case, so each attribute is judged alone against the unchanged base
        // digest.
        juce::XmlElement changed (*base);
        changed.setAttribute (c.key, c.value);
        EXPECT_EQ (zorlin::PatchArchive::digest (changed, true) == d, c.sameDigest) << c.key;
    }

    // Knob values count to five significant digits when normalised.
    juce::XmlElement near (*base);
    // 0.123456 and 0.123457 both round to 0.12346 at five significant digits, so the normalised
    // digests match. The raw text differs, so the unnormalised digests do not.
    firstParam (near)->setAttribute ("value", "0.123457");
    EXPECT_EQ (zorlin::PatchArchive::digest (near, true), d);
    EXPECT_NE (zorlin::PatchArchive::digest (near, false), zorlin::PatchArchive::digest (*base, false));

    juce::XmlElement knob (*base);
    // 0.5 against 0.123456 differs in the first significant digit, so even the normalised digest
    // changes.
    firstParam (knob)->setAttribute ("value", "0.5");
    EXPECT_NE (zorlin::PatchArchive::digest (knob, true), d);

    juce::XmlElement cable (*base);
    // Moving the cable's destination port from 0 to 1 changes the digest, so cable endpoints count
    // as sound.
    cable.getChildByName ("CABLES")->getChildElement (0)->setAttribute ("dp", "1");
    EXPECT_NE (zorlin::PatchArchive::digest (cable, true), d);

    // The caller's XML is left as it was.
    EXPECT_EQ (base->getStringAttribute ("patchName"), "Night Bell");
    // Normalising must work on its own copy: the stored knob text keeps all six decimals.
    EXPECT_EQ (firstParam (*base)->getStringAttribute ("value"), "0.123456");
}

// The same patch must hash identically before and after LC_NUMERIC switches to a decimal-comma
// locale. So digest cannot format its numbers through the C locale.
TEST (PatchArchive, DigestNumbersUseAFullStopInAnyLocale)
{
    const auto base = smallPatch();
    const auto before = zorlin::PatchArchive::digest (*base, true);
    // A null locale argument only queries. The returned pointer may be overwritten by the next
    // setlocale call, so it is copied into a std::string before switching.
    const auto* old = std::setlocale (LC_NUMERIC, nullptr);
    const std::string saved = old != nullptr ? old : "C";
    // German is tried first, then French. A failed setlocale leaves the locale unchanged, so
    // skipping here needs no restore.
    if (std::setlocale (LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale (LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    const auto after = zorlin::PatchArchive::digest (*base, true);
    // The locale is restored before the assertion, so a failing test does not leave a comma locale
    // for the tests after it.
    std::setlocale (LC_NUMERIC, saved.c_str());
    EXPECT_EQ (before, after);
}

TEST (PatchArchive, StarNoteUnstarAndStarAgainKeepOneFile)
{
    ScopedHome home;
    const zorlin::PatchArchive archive (home.archive());
    const auto patch = smallPatch();
    const auto digest = zorlin::PatchArchive::digest (*patch, true);

    // The snapshot is named after the digest, so one sound maps to one file whatever its name or
    // source.
    const auto file = archive.star (*patch, "Night Bell", "/some/Night Bell.zrack");
    EXPECT_EQ (file, archive.favoritesFolder().getChildFile (digest + ".zrack"));
    EXPECT_TRUE (archive.contains (*patch));
    // containsSource matches both the path the patch came from and the snapshot's own path.
    EXPECT_TRUE (archive.containsSource ("/some/Night Bell.zrack"));
    EXPECT_TRUE (archive.containsSource (file.getFullPathName()));

    // A 2500-character note on a favourite marked as a factory candidate. Both the note and the
    // mark are read back after restarring.
    EXPECT_TRUE (archive.annotate (file, true, juce::String::repeatedString ("n", 2500), true));
    // Unstarring clears the active mark but keeps the file. A second unstar, by either path, finds
    // nothing active and returns false.
    EXPECT_TRUE (archive.unstarSource ("/some/Night Bell.zrack"));
    EXPECT_FALSE (archive.contains (*patch));
    EXPECT_TRUE (archive.favorites().empty());
    EXPECT_TRUE (file.existsAsFile()) << "unstarring keeps the snapshot";
    EXPECT_FALSE (archive.unstarSource ("/some/Night Bell.zrack")) << "nothing active left to match";
    EXPECT_FALSE (archive.unstarSource (file.getFullPathName()));

    // Starred again from elsewhere under another name: the note and the mark come back.
    EXPECT_EQ (archive.star (*patch, "Bell Again", "factory:3"), file);
    const auto all = archive.favorites();
    ASSERT_EQ (all.size(), 1u);
    EXPECT_EQ (all[0].name, "Bell Again");
    EXPECT_EQ (all[0].source, "factory:3");
    EXPECT_EQ (all[0].digest, digest);
    // 2500 characters were written and 2000 come back, so notes are cut at 2000.
    EXPECT_EQ (all[0].note.length(), 2000);
    EXPECT_TRUE (all[0].factoryCandidate);
    // Exactly one file below the archive: restarring added no copy or side file.
    EXPECT_EQ (filesBelow (home.archive()), juce::StringArray ("Favorites/" + digest + ".zrack"));

    // An empty name and source.
    auto other = smallPatch();
    // A different theme gives a different digest, so this star makes a second file.
    other->setAttribute ("theme", "9");
    // An empty name is stored as "Untitled patch", and an empty source as the patch's own digest.
    const auto second = archive.star (*other, "", "");
    const auto stored = qorv::PatchLibrary::readXml (second);
    EXPECT_EQ (stored->getStringAttribute ("patchName"), "Untitled patch");
    EXPECT_EQ (stored->getStringAttribute ("favoriteSource"), zorlin::PatchArchive::digest (*other, true));
    EXPECT_EQ (stored->getStringAttribute ("favoriteActive"), "1");
    EXPECT_FALSE (stored->hasAttribute ("favoriteNote")) << "a first star adds no note";

    // Only files inside Favorites, and only XML, are annotated.
    const auto outside = writeText (home.folder.getChildFile ("elsewhere.zrack"), smallPatch()->toString());
    const auto before = outside.loadFileAsString();
    EXPECT_FALSE (archive.annotate (outside, false, "x", false));
    EXPECT_EQ (outside.loadFileAsString(), before);
    // A file inside Favorites that is not XML is refused and left untouched.
    const auto junk = writeText (archive.favoritesFolder().getChildFile ("junk.zrack"), "not xml");
    EXPECT_FALSE (archive.annotate (junk, false, "x", false));
    EXPECT_EQ (junk.loadFileAsString(), "not xml");
}

TEST (PatchArchive, FavouritesListSkipsWhatTheyCannotRead)
{
    ScopedHome home;
    const zorlin::PatchArchive archive (home.archive());
    const auto folder = archive.favoritesFolder();
    // The names test the ordering: "a", "B2", "b10" expects case to be ignored and numbers
    // compared by value, so 2 comes before 10.
    for (const char* name : { "b10", "B2", "a" })
    {
        auto patch = smallPatch();
        // A distinct theme per patch gives a distinct digest, so these are three separate files.
        patch->setAttribute ("theme", name);
        archive.star (*patch, name, name);
    }
    writeText (folder.getChildFile ("broken.zrack"), "<PARAMS favoriteActive=\"1\"");
    writeText (folder.getChildFile ("garbage.zrack"), "<PARAMS favoriteActive=\"banana\" favoriteNote=\"&amp;&lt;\" patchName=\"\"/>");
    writeText (folder.getChildFile ("inactive.zrack"), "<PARAMS favoriteActive=\"0\" patchName=\"off\"/>");
    writeText (folder.getChildFile ("bare.zrack"), "<PARAMS favoriteActive=\"yes\"/>");
    writeText (folder.getChildFile ("notes.txt"), "<PARAMS favoriteActive=\"1\"/>");
    folder.getChildFile ("dir.zrack").createDirectory();

    juce::StringArray names;
    for (const auto& f : archive.favorites())
        names.add (f.name);
    // Of the hand-written files, exactly one more appears, under the fallback name. Unterminated
    // XML, favoriteActive "0", a .txt file and a folder named like a patch are all left out.
    EXPECT_EQ (names, juce::StringArray ({ "a", "B2", "b10", "Untitled patch" }));
}

TEST (PatchArchive, SaveRevisionStoresThreeFiles)
{
    ScopedHome home;
    const zorlin::PatchArchive archive (home.archive());
    auto before = smallPatch();
    auto after = smallPatch();
    after->setAttribute ("patchName", "Glass Harbour");
    firstParam (*after)->setAttribute ("value", "0.9");

    // The arguments after the two patches are the prompt, summary, provider and model, as
    // Revision.xml's attribute order and the checks at the end of this test show. The result is
    // the After file inside a new folder.
    const auto afterFile = archive.saveRevision (*before, *after, "brighter", "Opened the filter", "codex", "gpt");
    ASSERT_NE (afterFile, juce::File());
    const auto folder = afterFile.getParentDirectory();
    EXPECT_EQ (folder.getParentDirectory(), archive.versionsFolder());
    // The folder is named by 32 lowercase hex characters, and After carries the same name in
    // aiRevision.
    EXPECT_TRUE (isLowerHex (folder.getFileName(), 32)) << folder.getFileName();

    const auto stored = qorv::PatchLibrary::readXml (afterFile);
    EXPECT_EQ (stored->getStringAttribute ("aiRevision"), folder.getFileName());
    // After records its own path and the AI Versions collection, so a patch loaded from it knows
    // where it lives.
    EXPECT_EQ (stored->getStringAttribute ("libraryFile"), afterFile.getFullPathName());
    EXPECT_EQ (stored->getStringAttribute ("libraryCollection"), "AI Versions");
    // Before is stored unchanged, compared as serialised text.
    EXPECT_EQ (qorv::PatchLibrary::readXml (folder.getChildFile ("Before.zrack"))->toString(), before->toString());

    const auto record = qorv::PatchLibrary::readXml (folder.getChildFile ("Revision.xml"));
    ASSERT_NE (record, nullptr);
    EXPECT_TRUE (record->hasTagName ("AIRevision"));
    juce::StringArray order;
    for (int i = 0; i < record->getNumAttributes(); ++i)
        order.add (record->getAttributeName (i));
    // The record's attributes come in a fixed order, and a first version has an empty parent.
    EXPECT_EQ (order, juce::StringArray ({ "schema", "name", "summary", "prompt", "provider", "model", "created", "parent" }));
    EXPECT_EQ (record->getStringAttribute ("name"), "Glass Harbour");
    EXPECT_EQ (record->getStringAttribute ("parent"), "");
    const auto created = record->getStringAttribute ("created");
    EXPECT_TRUE (juce::Time::fromISO8601 (created).toMilliseconds() > 0) << created;
    // The created stamp must parse as ISO 8601, with a 'T' separator and at least three digits
    // after the seconds' point.
    EXPECT_TRUE (created.containsChar ('T') && created.matchesWildcard ("*:*:*.???*", true)) << created;

    // Editing that version again names it as the parent; the newest comes first.
    // The next version's stamp must be a later millisecond.
    while (juce::Time::currentTimeMillis() <= juce::Time::fromISO8601 (created).toMilliseconds())
        juce::Thread::sleep (1);
    // Saving again from the stored After, which carries aiRevision, records the first folder as
    // this version's parent.
    const auto next = archive.saveRevision (*stored, *after, "", "", "", "");
    EXPECT_EQ (qorv::PatchLibrary::readXml (next.getParentDirectory().getChildFile ("Revision.xml"))->getStringAttribute ("parent"),
               folder.getFileName());
    // revisions lists newest first, so the first save is now at index 1.
    const auto versions = archive.revisions();
    ASSERT_EQ (versions.size(), 2u);
    EXPECT_EQ (versions[0].folder, next.getParentDirectory());
    EXPECT_EQ (versions[1].summary, "Opened the filter");
    EXPECT_EQ (versions[1].prompt, "brighter");
}

TEST (PatchArchive, IncompleteVersionsAreNotListed)
{
    ScopedHome home;
    const zorlin::PatchArchive archive (home.archive());
    const auto patch = smallPatch();
    const auto kept = archive.saveRevision (*patch, *patch, "p", "s", "", "").getParentDirectory();

    // Copies the whole valid folder under a new name, so each clone differs from a good version by
    // exactly one defect.
    const auto clone = [&] (const char* name)
    {
        const auto folder = archive.versionsFolder().getChildFile (name);
        kept.copyDirectoryTo (folder);
        return folder;
    };
    clone ("noBefore").getChildFile ("Before.zrack").deleteFile();
    clone ("noAfter").getChildFile ("After.zrack").deleteFile();
    writeText (clone ("brokenRecord").getChildFile ("Revision.xml"), "<AIRevision name=\"x\"");
    // After.zrack is replaced by a directory of the same name, which must not count as a file.
    clone ("afterIsFolder").getChildFile ("After.zrack").deleteFile();
    archive.versionsFolder().getChildFile ("afterIsFolder/After.zrack").createDirectory();

    const auto versions = archive.revisions();
    ASSERT_EQ (versions.size(), 1u);
    EXPECT_EQ (versions[0].folder, kept);
}

TEST (PatchArchive, AFailedAfterWriteLeavesNoFolder)
{
    ScopedHome home;
    const zorlin::PatchArchive archive (home.archive());
    // Made beforehand so the emptiness checks, and the read-only mode at the end, have a folder to
    // look at.
    archive.versionsFolder().createDirectory();

    // Files may grow to 64 KB: the small "before" fits, the large "after" does not.
    const auto before = smallPatch();
    juce::XmlElement after (*before);
    // 4000 extra PARAM children push After well past the 64 KB cap, while Before stays under it.
    for (int i = 0; i < 4000; ++i)
        after.createNewChildElement ("PARAM")->setAttribute ("id", "pad" + juce::String (i));

    // RLIMIT_FSIZE caps the size of any file this process writes. Going past it raises SIGXFSZ,
    // which kills the process by default, so the signal is ignored and the write fails instead.
    rlimit old {};
    ::getrlimit (RLIMIT_FSIZE, &old);
    const auto oldSignal = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so raising it back to the saved value afterwards is
    // permitted.
    small.rlim_cur = 64 * 1024;
    ::setrlimit (RLIMIT_FSIZE, &small);
    const auto result = archive.saveRevision (*before, after, "p", "s", "", "");
    ::setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, oldSignal);

    // The failed After write returns an empty File and leaves the versions folder with no Before
    // and no half-made version folder.
    EXPECT_EQ (result, juce::File());
    EXPECT_TRUE (filesBelow (archive.versionsFolder()).isEmpty());
    EXPECT_EQ (archive.versionsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // A version folder that cannot be made.
    ScopedMode readOnly (archive.versionsFolder(), 0555);
    // In a read-only versions folder no version folder can be created, and saveRevision returns an
    // empty File.
    EXPECT_EQ (archive.saveRevision (*before, *before, "p", "s", "", ""), juce::File());
}

TEST (PatchArchive, WriteReplacesWholeOrNotAtAll)
{
    ScopedHome home;
    const auto file = home.folder.getChildFile ("deep/er/file.xml");
    juce::XmlElement first ("A"), second ("B");
    // deep/er does not exist yet and is created by write.
    EXPECT_TRUE (zorlin::PatchArchive::write (file, first)) << "missing folders are made";
    EXPECT_TRUE (zorlin::PatchArchive::write (file, second));
    EXPECT_TRUE (qorv::PatchLibrary::readXml (file)->hasTagName ("B"));
    {
        ScopedMode readOnly (file.getParentDirectory(), 0555);
        // With the parent folder read-only, write reports failure.
        EXPECT_FALSE (zorlin::PatchArchive::write (file, first));
    }
    // The earlier B file survives whole, and the listing shows no leftover file beside it.
    EXPECT_TRUE (qorv::PatchLibrary::readXml (file)->hasTagName ("B"));
    EXPECT_EQ (filesBelow (home.folder.getChildFile ("deep")), juce::StringArray ("er/file.xml"));
}

namespace
{
// What this process has read through system calls so far, from the kernel's
// count in /proc/self/io.
long long bytesReadSoFar()
{
    // rchar counts every byte returned by read-type system calls, page cache included, so it
    // measures what the program asked for rather than disk traffic. The text after "rchar:" is
    // trimmed, and getLargeIntValue stops at the newline after the digits.
    const auto io = juce::File ("/proc/self/io").loadFileAsString();
    return io.fromFirstOccurrenceOf ("rchar:", false, false).trim().getLargeIntValue();
}

// Files the listing may keep what it read of: written well before now, as
// every favourite is but the one just starred.
void backdate (const juce::File& folder)
{
    // Five minutes before now. An ASSERT in this void helper returns only from backdate, so a
    // failed timestamp stops the loop and fails the test.
    const auto past = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.zrack"))
        ASSERT_TRUE (f.setLastModificationTime (past)) << f.getFullPathName();
}

// One "name: note" string per favourite, so a single comparison checks both the order and the
// notes.
juce::StringArray namesAndNotes (const std::vector<zorlin::PatchArchive::Favorite>& list)
{
    juce::StringArray rows;
    for (const auto& f : list)
        rows.add (f.name + ": " + f.note);
    return rows;
}
} // namespace

TEST (PatchArchive, LargeFavouritesAreListedFromTheirHeadsAndReadAgainOnlyWhenChanged)
{
    ScopedHome home;
    const zorlin::PatchArchive archive (home.archive());

    // Four favourites of 2 MB each, the bulk in parameter children after
    // the outer element, as a patch full of unknown parameters is kept.
    constexpr int count = 4;
    juce::int64 total = 0;
    std::vector<juce::File> files;
    for (int i = 0; i < count; ++i)
    {
        auto patch = smallPatch();
        patch->setAttribute ("theme", i);
        // 52000 PARAM children give roughly 2 MB per file, as the comment above says.
        for (int k = 0; k < 52000; ++k)
        {
            // Put in front: appending walks the whole list each time.
            auto* extra = new juce::XmlElement ("PARAM");
            extra->setAttribute ("id", "extra" + juce::String (k));
            extra->setAttribute ("value", 0.25);
            patch->prependChildElement (extra);
        }
        files.push_back (archive.star (*patch, "Big " + juce::String (i), "big"));
        ASSERT_TRUE (archive.annotate (files.back(), true, "note " + juce::String (i), false));
        // The total is only printed in the failure message, to show how much a full read would
        // have cost.
        total += files.back().getSize();
    }
    // And one whose outer element alone is far larger than a head: its idea text.
    auto wordy = smallPatch();
    // 10 characters repeated 400000 times is 4,000,000 characters in one attribute of the outer
    // element, which the size assertion below confirms.
    wordy->setAttribute ("patchIdea", juce::String::repeatedString ("slow tide ", 400000));
    files.push_back (archive.star (*wordy, "Wordy", "wordy"));
    ASSERT_TRUE (archive.annotate (files.back(), true, "long idea", false));
    total += files.back().getSize();
    ASSERT_GT (files.back().getSize(), (juce::int64) 4000000);
    // One written by hand, or by an older program, with what the listing
    // needs after the idea text: read whole, but listed all the same.
    writeText (archive.favoritesFolder().getChildFile ("old.zrack"),
               "<PARAMS patchIdea=\"" + juce::String::repeatedString ("x", 200000)
                   + "\" patchName=\"Old\" favoriteActive=\"1\" favoriteNote=\"kept\"/>");
    // Called after every write, including old.zrack, so all six files count as old enough for the
    // listing to keep what it read.
    backdate (archive.favoritesFolder());

    // Sorted by name: the Big files, then Old, then Wordy.
    const juce::StringArray expected { "Big 0: note 0", "Big 1: note 1", "Big 2: note 2", "Big 3: note 3",
                                       "Old: kept", "Wordy: long idea" };
    auto before = bytesReadSoFar();
    EXPECT_EQ (namesAndNotes (archive.favorites()), expected);
    const auto firstRead = bytesReadSoFar() - before;
    // All the large files together come to over 12 MB, yet the first listing must read under
    // 1,000,000 bytes. So each large file is read only as a head, with old.zrack at about 200 KB
    // read whole.
    EXPECT_LT (firstRead, 1000000) << "of " << total << " bytes of large favourites";

    before = bytesReadSoFar();
    EXPECT_EQ (namesAndNotes (archive.favorites()), expected);
    // A second listing with nothing changed must read less than one head in total, so unchanged
    // files are answered from what the first listing kept.
    EXPECT_LT (bytesReadSoFar() - before, (long long) qorv::PatchLibrary::headBytes) << "an opening with nothing changed";

    // A note changed by the program, and a file replaced from outside: both show.
    ASSERT_TRUE (archive.annotate (files[1], true, "new note", false));
    // A rewrite from outside, with a new size and timestamp. Big 2 drops out, and "Replaced" sorts
    // between Old and Wordy.
    writeText (files[2], "<PARAMS favoriteActive=\"1\" patchName=\"Replaced\" favoriteNote=\"by hand\"/>");
    EXPECT_EQ (namesAndNotes (archive.favorites()),
               juce::StringArray ({ "Big 0: note 0", "Big 1: new note", "Big 3: note 3", "Old: kept", "Replaced: by hand",
                                    "Wordy: long idea" }));
}
