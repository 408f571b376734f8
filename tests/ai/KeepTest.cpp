/*
 * Tests zorlin::ai::keep, which stores an AI-built candidate as a new version in the patch archive
 * and loads it into the live processor. KeepRig holds a scoped home, its archive and a live
 * processor. startRequest captures the live patch as before and builds after from it on a separate
 * offline processor. Each test then calls keep and inspects the version folder (Before.zrack,
 * After.zrack, Revision.xml), the live state, the undo history and the change notices. keep
 * refuses when the live patch no longer matches before, and leaves the live patch alone when
 * saving or reloading fails.
 */
#include "ai/Candidate.h"
#include "ai/Keep.h"
#include "tests/ai/AiRig.h"
#include "tests/library/LibraryTesting.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
using zorlin::PatchArchive;

// keep returns this when the live patch differs from the before captured at request start.
const juce::String changedMessage (
    "Your patch changed while AI was working. Generate again from the current patch; your edits have been kept.");

// A small edit reply: basePreset and both themes at -1, no module or cable rows, and one parameter
// row setting osc1.coarse to 392, the value the tests look for.
const char* const editReply =
    R"({"name":"Kept Tone","summary":"Osc 1 up a fifth.","basePreset":-1,"caseSize":0,"modules":[],)"
    R"("parameters":[["osc1.coarse",392]],"removeCables":[],"addCables":[],"theme":-1,"cableTheme":-1,"midiRequired":false})";

// A candidate built from `before` the way the job builds one.
std::unique_ptr<juce::XmlElement> candidateFrom (const juce::XmlElement& before)
{
    // Building runs on its own processor, as a request's does. A failure in either step returns
    // null, which the callers assert against.
    ZorlinProcessor offline;
    juce::var expanded;
    if (zorlin::ai::expandResponse (ai_rig::json (editReply), expanded).failed()
        || zorlin::ai::buildCandidate (offline, before, expanded, false, false).failed())
        return nullptr;
    return offline.createPatchXml();
}

juce::String digestOf (ZorlinProcessor& p)
{
    // The false flag matches every other digest call here, so digests of live and saved patches
    // compare.
    return PatchArchive::digest (*p.createPatchXml(), false);
}

juce::Array<juce::File> versionFolders (const PatchArchive& archive)
{
    // Only direct subfolders count; each kept version is one folder named by its id.
    return archive.versionsFolder().findChildFiles (juce::File::findDirectories, false);
}

// A PARAM value of a patch's XML; -1 when the patch does not list the id.
double paramValue (const juce::XmlElement& patch, const juce::String& id)
{
    // -1 never equals the 0.0 and 1.0 the tests expect, so a missing id fails those checks.
    for (auto* p : patch.getChildWithTagNameIterator ("PARAM"))
        if (p->getStringAttribute ("id") == id)
            return p->getDoubleAttribute ("value");
    return -1.0;
}

struct KeepRig
{
    library_testing::ScopedHome home;
    // archive is built from home, and members initialise in declaration order, so home must stay
    // declared first.
    PatchArchive archive { home.archive() };
    ZorlinProcessor live;
    std::unique_ptr<juce::XmlElement> before, after;

    // The request starts now: `before` is the live patch, `after` its candidate.
    void startRequest()
    {
        // after is built from before, and keep later compares the live patch against this before.
        before = live.createPatchXml();
        after = candidateFrom (*before);
    }

    juce::Result keep()
    {
        // The prompt, summary, provider and model that the revision test reads back from
        // Revision.xml.
        return zorlin::ai::keep (live, *before, *after, "Raise osc 1 a fifth", "Osc 1 up a fifth.", archive, "Codex", "gpt-6.1-sol");
    }
};
} // namespace

TEST (Keep, SavesTheVersionThenLoadsItAsOneUndoStep)
{
    KeepRig rig;
    // A name and library file on the live patch, so the undo check can see both restored.
    rig.live.apvts.state.setProperty ("patchName", "Old Name", nullptr);
    rig.live.apvts.state.setProperty ("libraryFile", "/library/My Patches/Old Name.zrack", nullptr);
    rig.startRequest();
    ASSERT_NE (rig.after, nullptr);
    // Taken before keep, to compare against after one undo.
    const auto digestBefore = digestOf (rig.live);

    const auto result = rig.keep();
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    const auto folders = versionFolders (rig.archive);
    ASSERT_EQ (folders.size(), 1);
    const auto id = folders[0].getFileName();
    // The version id is the folder name: 32 lowercase hex digits.
    EXPECT_TRUE (std::regex_match (id.toStdString(), std::regex ("[0-9a-f]{32}"))) << id;

    const auto savedBefore = qorv::PatchLibrary::readXml (folders[0].getChildFile ("Before.zrack"));
    ASSERT_NE (savedBefore, nullptr);
    // Before.zrack holds the captured before patch unchanged.
    EXPECT_TRUE (savedBefore->isEquivalentTo (rig.before.get(), false));

    const auto afterFile = folders[0].getChildFile ("After.zrack");
    const auto savedAfter = qorv::PatchLibrary::readXml (afterFile);
    ASSERT_NE (savedAfter, nullptr);
    // After.zrack is stamped with the version id, its own path and the AI Versions collection, and
    // carries the candidate's name.
    EXPECT_EQ (savedAfter->getStringAttribute ("aiRevision"), id);
    EXPECT_EQ (savedAfter->getStringAttribute ("libraryFile"), afterFile.getFullPathName());
    EXPECT_EQ (savedAfter->getStringAttribute ("libraryCollection"), "AI Versions");
    EXPECT_EQ (savedAfter->getStringAttribute ("patchName"), "Kept Tone");

    const auto revision = qorv::PatchLibrary::readXml (folders[0].getChildFile ("Revision.xml"));
    ASSERT_NE (revision, nullptr);
    EXPECT_TRUE (revision->hasTagName ("AIRevision"));
    const std::pair<const char*, const char*> attributes[] {
        { "schema", "1" }, { "name", "Kept Tone" }, { "summary", "Osc 1 up a fifth." }, { "prompt", "Raise osc 1 a fifth" },
        { "provider", "Codex" }, { "model", "gpt-6.1-sol" }, { "parent", "" },
    };
    for (const auto& [name, value] : attributes)
        EXPECT_EQ (revision->getStringAttribute (name), value) << name;
    // created is an ISO 8601 local time with milliseconds and either Z or a numeric offset.
    EXPECT_TRUE (std::regex_match (revision->getStringAttribute ("created").toStdString(),
                                   std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:?\d\d))")));

    // The live patch is now the saved version.
    auto& state = rig.live.apvts.state;
    EXPECT_EQ (state["aiRevision"].toString(), id);
    EXPECT_EQ (state["libraryFile"].toString(), afterFile.getFullPathName());
    EXPECT_EQ (state["libraryCollection"].toString(), "AI Versions");
    EXPECT_EQ (state["patchName"].toString(), "Kept Tone");
    // 392 comes from the edit reply's osc1.coarse row.
    EXPECT_NEAR (*rig.live.apvts.getRawParameterValue ("osc1.coarse"), 392.0f, 0.01f);
    // The live patch now matches the saved After file by digest.
    EXPECT_EQ (digestOf (rig.live), PatchArchive::digest (*savedAfter, false));

    // One undo: the patch exactly as it was.
    ASSERT_TRUE (rig.live.stepPatchHistory (-1));
    EXPECT_EQ (digestOf (rig.live), digestBefore);
    EXPECT_EQ (state["patchName"].toString(), "Old Name");
    EXPECT_EQ (state["libraryFile"].toString(), "/library/My Patches/Old Name.zrack");
    EXPECT_FALSE (state.hasProperty ("aiRevision"));
}

TEST (Keep, RefusesWhenThePatchChangedWhileTheRequestRan)
{
    struct Case
    {
        const char* what;
        std::function<void (ZorlinProcessor&)> change;
    };
    // Each case changes a different part that keep compares: a parameter, the name, the library
    // file, or a cable.
    const Case cases[] {
        { "one knob turned", [] (ZorlinProcessor& p) { p.apvts.getParameter ("envA1.decay")->setValueNotifyingHost (0.9f); } },
        { "renamed", [] (ZorlinProcessor& p) { p.apvts.state.setProperty ("patchName", "Renamed", nullptr); } },
        { "saved to a file", [] (ZorlinProcessor& p) { p.apvts.state.setProperty ("libraryFile", "/library/x.zrack", nullptr); } },
        { "a cable removed", [] (ZorlinProcessor& p) { p.removeCableAndPersist (p.getCables().back()); } },
    };

    for (const auto& c : cases)
    {
        KeepRig rig;
        rig.startRequest();
        // The change comes after startRequest, as if the user edited while the request ran.
        c.change (rig.live);
        const auto changed = ai_rig::patchText (rig.live);

        // keep refuses, writes no version and leaves the changed patch exactly as it was.
        EXPECT_EQ (rig.keep().getErrorMessage(), changedMessage) << c.what;
        EXPECT_TRUE (versionFolders (rig.archive).isEmpty()) << c.what;
        EXPECT_EQ (ai_rig::patchText (rig.live), changed) << c.what;
    }

    // Keeping the same candidate twice: the first keep changed the patch.
    KeepRig rig;
    rig.startRequest();
    // The first keep succeeds. The second fails because live now holds the kept patch, not before,
    // and no second version is written.
    ASSERT_TRUE (rig.keep().wasOk());
    const auto kept = ai_rig::patchText (rig.live);
    EXPECT_EQ (rig.keep().getErrorMessage(), changedMessage);
    EXPECT_EQ (versionFolders (rig.archive).size(), 1);
    EXPECT_EQ (ai_rig::patchText (rig.live), kept);
}

TEST (Keep, ChangesThePatchButNotTheViewTheMachineOrTheOptions)
{
    KeepRig rig;
    auto& state = rig.live.apvts.state;
    // Machine and option properties set before the request; keep must not reset them.
    state.setProperty ("ioHost", "192.168.1.20", nullptr);
    state.setProperty ("ioOSC", true, nullptr);
    state.setProperty ("flowMode", 1, nullptr);
    state.setProperty ("patchHints", true, nullptr);
    state.setProperty ("randTheme", false, nullptr);
    // Slot sequence A is running on the live patch when the request starts.
    rig.live.apvts.getParameter ("prgA.run")->setValueNotifyingHost (1.0f);
    rig.startRequest();

    // The candidate ran no slot sequence, and its generator bookkeeping is
    // its own.
    ASSERT_EQ (paramValue (*rig.after, "prgA.run"), 0.0);
    rig.after->setAttribute ("lastSoundDirection", 2);

    // Meanwhile the user zooms, opens a drawer, changes the flow view and
    // the hints, and resets an option.
    state.setProperty ("zoom", 3, nullptr);
    state.setProperty ("shelfOpen", true, nullptr);
    state.setProperty ("flowMode", 2, nullptr);
    state.setProperty ("patchHints", false, nullptr);
    state.removeProperty ("randTheme", nullptr);

    const auto result = rig.keep();
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // prgA.run is taken from the live patch, not the candidate's 0. The saved After records it as
    // 1, and prgB.run as 0.
    EXPECT_EQ (rig.live.apvts.getParameter ("prgA.run")->getValue(), 1.0f) << "the live slot sequence keeps running";
    const auto savedAfter = qorv::PatchLibrary::readXml (versionFolders (rig.archive)[0].getChildFile ("After.zrack"));
    ASSERT_NE (savedAfter, nullptr);
    EXPECT_EQ (paramValue (*savedAfter, "prgA.run"), 1.0);
    EXPECT_EQ (paramValue (*savedAfter, "prgB.run"), 0.0);
    EXPECT_NEAR (*rig.live.apvts.getRawParameterValue ("osc1.coarse"), 392.0f, 0.01f) << "the candidate's own change";

    // Each view, machine and option property keeps its live value at keep time, including the
    // removal of randTheme. lastSoundDirection comes from the candidate.
    EXPECT_EQ (state["ioHost"].toString(), "192.168.1.20");
    EXPECT_TRUE ((bool) state["ioOSC"]);
    EXPECT_EQ ((int) state["zoom"], 3);
    EXPECT_TRUE ((bool) state["shelfOpen"]);
    EXPECT_EQ ((int) state["flowMode"], 2);
    EXPECT_TRUE (state.hasProperty ("patchHints"));
    EXPECT_FALSE ((bool) state["patchHints"]);
    EXPECT_FALSE (state.hasProperty ("randTheme"));
    EXPECT_EQ ((int) state["lastSoundDirection"], 2);
}

TEST (Keep, AFailedSaveOrLoadLeavesTheLivePatchAlone)
{
    {
        KeepRig rig;
        rig.startRequest();
        // The root must exist so ScopedMode can make it read-only; the mode applies only inside
        // the inner block.
        rig.archive.root.createDirectory();
        const auto text = ai_rig::patchText (rig.live);
        {
            const library_testing::ScopedMode readOnly (rig.archive.root, 0555);
            EXPECT_EQ (rig.keep().getErrorMessage(),
                       "Could not save the AI version: you do not have permission to write there. Your current patch is unchanged.");
        }
        // A failed save leaves no versions folder behind.
        EXPECT_FALSE (rig.archive.versionsFolder().exists());
        EXPECT_EQ (ai_rig::patchText (rig.live), text);
    }
    {
        // A version whose After file the engine refuses to load.
        KeepRig rig;
        rig.startRequest();
        // osc2.coarse becomes "nan" in the candidate, so After saves but the engine refuses to
        // load it.
        for (auto* p : rig.after->getChildWithTagNameIterator ("PARAM"))
            if (p->getStringAttribute ("id") == "osc2.coarse")
                p->setAttribute ("value", "nan");
        const auto text = ai_rig::patchText (rig.live);
        const auto steps = rig.live.history.snapshots.size();

        EXPECT_EQ (rig.keep().getErrorMessage(), "Could not reopen the saved AI version.");
        EXPECT_EQ (ai_rig::patchText (rig.live), text);
        // A failed reload adds no history snapshot.
        EXPECT_EQ (rig.live.history.snapshots.size(), steps) << "no undo step";
        const auto folders = versionFolders (rig.archive);
        // The saved version stays in the archive even though loading it failed.
        ASSERT_EQ (folders.size(), 1) << "the version stays in the archive";
        EXPECT_TRUE (folders[0].getChildFile ("After.zrack").existsAsFile());
    }
}

// Keeping is one undo step, and its listeners hear of it once, when the kept
// patch and every key that marks it (name, version, collection) are in place.
TEST (Keep, IsOneUndoStepWithOneNoticeAfterItsKeys)
{
    KeepRig rig;
    rig.startRequest();
    ASSERT_NE (rig.after, nullptr);
    // Changes in the history: its first records the patch before and after.
    auto undoSteps = [&rig] { return rig.live.history.snapshots.empty() ? 0 : (int) rig.live.history.snapshots.size() - 1; };
    const auto steps = undoSteps();
    const auto before = rig.live.createPatchXml()->toString();

    juce::StringArray seen;
    // Each notice records the name, the collection, and whether aiRevision is set. One entry
    // showing all three proves a single notice, sent after every key was in place.
    rig.live.onPatchChanged = [&rig, &seen]
    {
        const auto& state = rig.live.apvts.state;
        seen.add (state["patchName"].toString() + " / " + state["libraryCollection"].toString() + " / "
                  + juce::String ((int) state["aiRevision"].toString().isNotEmpty()));
    };
    const auto result = rig.keep();
    // Cleared right after keep so that no later change, such as the undo below, calls a lambda
    // that refers to seen.
    rig.live.onPatchChanged = nullptr;
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    EXPECT_EQ (undoSteps(), steps + 1);
    EXPECT_EQ (seen.joinIntoString (" | "), "Kept Tone / AI Versions / 1");
    ASSERT_TRUE (rig.live.stepPatchHistory (-1));
    // Compares the full XML text, not a digest, so every attribute must come back.
    EXPECT_EQ (rig.live.createPatchXml()->toString(), before) << "one undo gives back the patch before the keep";
}
