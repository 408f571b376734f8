/*
 * Tests how a model's reply becomes a candidate patch. expandResponse first turns the reply's row
 * arrays into objects, and buildCandidate then checks them and builds the result into an offline
 * processor, starting from the live processor's saved XML. Each fixture holds a live processor,
 * whose XML is the starting point, and an offline one that receives every build. Several tests
 * require the live patch to stay unchanged. The three modes map to buildCandidate's two flags: an
 * edit is neither fresh nor keeps the rack, a new rack is fresh only, and the current rack is both
 * fresh and kept.
 */
#include "ai/Candidate.h"
#include "tests/ai/AiRig.h"

#include <gtest/gtest.h>

namespace
{
using ai_rig::json;
using ai_rig::with;

enum class Mode
{
    Edit,
    CurrentRack,
    NewRack
};

// Edit is the only mode that is not fresh, and CurrentRack is the only one that keeps the rack.
bool freshOf (Mode m) { return m != Mode::Edit; }
bool keepRackOf (Mode m) { return m == Mode::CurrentRack; }

// A minimal edit reply with every table empty, so each case tests only the fields it overrides.
// basePreset -1 is the value the cases accept for an edit and refuse for a new rack.
const char* const editReply =
    R"({"name":"Edit","summary":"A change.","basePreset":-1,"caseSize":0,"modules":[],"parameters":[],)"
    R"("removeCables":[],"addCables":[],"theme":-1,"cableTheme":-1,"midiRequired":false})";

// A new rack starts from the shared rig reply, which the success tests expect to name the patch
// "Test Tone". The other two modes start from editReply.
juce::var baseReply (Mode m)
{
    return json (m == Mode::NewRack ? ai_rig::newRackReply() : juce::String (editReply));
}

// Expansion, then the build: the first failure's message, or "" when the
// candidate was built.
juce::String outcome (ZorlinProcessor& offline, const juce::XmlElement& before, const juce::var& reply, Mode m)
{
    juce::var expanded;
    // A reply whose rows fail to expand returns here and never reaches buildCandidate.
    if (const auto r = zorlin::ai::expandResponse (reply, expanded); r.failed())
        return r.getErrorMessage();
    const auto r = zorlin::ai::buildCandidate (offline, before, expanded, freshOf (m), keepRackOf (m));
    return r.failed() ? r.getErrorMessage() : juce::String();
}

// Joins count copies of one row text into an array text. For example, rows ("[1]", 3) gives
// "[[1],[1],[1]]".
juce::String rows (const juce::String& row, int count)
{
    juce::StringArray items;
    for (int i = 0; i < count; ++i)
        items.add (row);
    return "[" + items.joinIntoString (",") + "]";
}

// `count` CV or pulse cables between modules of the default rack that it
// does not hold yet, as addCables rows.
juce::var freshCvCables (ZorlinProcessor& p, int count)
{
    // Walks every ordered pair of placed modules, a module with itself included, and every output
    // and input pair between them. It skips audio outputs, endpoints the rack already joins and
    // cables the graph rejects. Once count rows are held, the loops keep running but add nothing
    // more.
    juce::Array<juce::var> result;
    const auto placed = p.getPlacedModules();
    const auto existing = p.getCables();
    for (const auto& src : placed)
        for (const auto& dst : placed)
        {
            const auto* from = p.graph.getModule (p.indexForKey (src));
            const auto* to = p.graph.getModule (p.indexForKey (dst));
            for (int o = 0; o < (int) from->outputs.size(); ++o)
                for (int i = 0; i < (int) to->inputs.size(); ++i)
                {
                    const zorlin::Cable c { p.indexForKey (src), o, p.indexForKey (dst), i, 0 };
                    const bool audio = from->outputs[(size_t) o].kind == zorlin::Port::Kind::Audio;
                    const bool taken = std::any_of (existing.begin(), existing.end(), [&] (auto& e) { return e.sameEndpoints (c); });
                    if (audio || taken || ! p.graph.isValidCable (c) || result.size() >= count)
                        continue;
                    // Row layout is source key, output index, target key, input index, colour
                    // slot. Every row here uses colour 0.
                    result.add (json ("[\"" + src + "\"," + juce::String (o) + ",\"" + dst + "\"," + juce::String (i) + ",0]"));
                }
        }
    return result;
}

struct Case
{
    const char* what;
    Mode mode;
    juce::var reply;
    juce::String expected;
};

// before is the live processor's patch XML, taken when the fixture is built. A test that changes
// live must take it again, as the later tests do.
class CandidateRules : public ::testing::Test
{
protected:
    ZorlinProcessor live, offline;
    std::unique_ptr<juce::XmlElement> before = live.createPatchXml();
};
} // namespace

TEST_F (CandidateRules, EveryRuleFailsWithItsOwnMessage)
{
    const auto edit = baseReply (Mode::Edit);
    const auto fresh = baseReply (Mode::NewRack);
    const auto longName = juce::String::repeatedString ("n", 101);
    // 249 new cables plus the default rack's 8 give 257, one over the 256 that the passing test
    // reaches with 248.
    const auto cables = freshCvCables (live, 249);
    ASSERT_EQ (cables.size(), 249);
    ASSERT_EQ (live.getCables().size(), 8u) << "the default rack's own cables";

    // Each case breaks one rule and expects that rule's message. The run never reaches a later
    // check, so the order of checks inside the build decides which message a reply with two faults
    // would get.
    const std::vector<Case> cases {
        { "an array", Mode::Edit, json ("[1,2]"), "Codex returned an unreadable patch." },
        { "addCables missing", Mode::Edit, with (edit, "addCables", juce::var::undefined()), "Invalid patch table." },
        { "513 rows", Mode::Edit, with (edit, "parameters", json (rows ("[\"osc1.fine\",0]", 513))), "Invalid patch table." },
        { "cable row of four", Mode::Edit, with (edit, "addCables", json ("[[\"osc1\",0,\"out\",0]]")), "Invalid patch row." },
        { "parameter value true", Mode::Edit, with (edit, "parameters", json ("[[\"osc1.fine\",true]]")), "Invalid patch row value." },
        { "cable target a number", Mode::Edit, with (edit, "addCables", json ("[[\"osc1\",0,3,0,1]]")), "Invalid patch row value." },
        { "output 1.5", Mode::Edit, with (edit, "addCables", json ("[[\"osc1\",1.5,\"lpgA\",0,2]]")), "Invalid integer in patch row." },
        { "slot 2^31", Mode::Edit, with (edit, "modules", json ("[[\"osc4\",2147483648]]")), "Invalid integer in patch row." },
        { "basePreset -1.0", Mode::Edit, with (edit, "basePreset", json ("[-1.0]")[0]), "Invalid numeric setting: basePreset" },
        { "theme as text", Mode::Edit, with (edit, "theme", "3"), "Invalid numeric setting: theme" },
        { "name of 101", Mode::Edit, with (edit, "name", longName), "Missing patch name or description." },
        { "name of blanks", Mode::Edit, with (edit, "name", "   "), "Missing patch name or description." },
        { "midiRequired missing", Mode::Edit, with (edit, "midiRequired", juce::var::undefined()), "Missing patch name or description." },
        { "summary of 2001", Mode::Edit, with (edit, "summary", juce::String::repeatedString ("s", 2001)), "Missing patch name or description." },
        { "new rack when editing", Mode::Edit, with (edit, "basePreset", -2), "The response selected an invalid starting patch." },
        { "current patch for a new rack", Mode::NewRack, with (fresh, "basePreset", -1), "The response selected an invalid starting patch." },
        { "current rack moves a module", Mode::CurrentRack, with (edit, "modules", json ("[[\"osc1\",0]]")),
          "Use current rack must preserve all modules, positions and case size." },
        { "current rack resizes", Mode::CurrentRack, with (edit, "caseSize", 12),
          "Use current rack must preserve all modules, positions and case size." },
        { "case size 5", Mode::Edit, with (edit, "caseSize", 5), "Case size or appearance is outside supported values." },
        { "case size 26", Mode::NewRack, with (fresh, "caseSize", 26), "Case size or appearance is outside supported values." },
        { "theme 17", Mode::Edit, with (edit, "theme", 17), "Case size or appearance is outside supported values." },
        { "cable theme 7", Mode::Edit, with (edit, "cableTheme", 7), "Case size or appearance is outside supported values." },
        { "a preset computer", Mode::Edit, with (edit, "modules", json ("[[\"prgA\",22]]")), "Unknown or duplicate module: prgA" },
        { "no such module", Mode::Edit, with (edit, "modules", json ("[[\"nope\",22]]")), "Unknown or duplicate module: nope" },
        { "osc2 twice", Mode::Edit, with (edit, "modules", json ("[[\"osc2\",22],[\"osc2\",23]]")), "Unknown or duplicate module: osc2" },
        { "slot -3", Mode::Edit, with (edit, "modules", json ("[[\"osc4\",-3]]")), "Unknown or duplicate module: osc4" },
        { "seq across a row", Mode::NewRack, with (fresh, "modules", json ("[[\"out\",0],[\"seq\",5]]")), "A module does not fit in the case: seq" },
        { "two on one slot", Mode::NewRack, with (fresh, "modules", json ("[[\"out\",3],[\"osc1\",3]]")), "Modules overlap in the case." },
        { "five in a case of four", Mode::NewRack,
          with (with (fresh, "caseSize", 4), "modules", json (R"([["out",-2],["osc1",-2],["osc2",-2],["osc3",-2],["osc4",-2]])")),
          "The selected modules need more rack space. Try fewer modules." },
        { "new rack without out", Mode::NewRack,
          with (with (fresh, "modules", json (R"([["osc1",-2],["midi",-2]])")), "addCables", json ("[]")),
          "The patch needs The Bridge output module." },
        { "unknown control", Mode::Edit, with (edit, "parameters", json ("[[\"osc1.nope\",1]]")), "Unknown, unracked or duplicate control: osc1.nope" },
        { "control of an unracked module", Mode::Edit, with (edit, "parameters", json ("[[\"osc9.coarse\",220]]")),
          "Unknown, unracked or duplicate control: osc9.coarse" },
        { "the slot sequence", Mode::Edit, with (edit, "parameters", json ("[[\"prgA.run\",1]]")), "Unknown, unracked or duplicate control: prgA.run" },
        { "a control twice", Mode::Edit, with (edit, "parameters", json ("[[\"osc1.fine\",1],[\"osc1.fine\",2]]")),
          "Unknown, unracked or duplicate control: osc1.fine" },
        { "above the range", Mode::Edit, with (edit, "parameters", json ("[[\"out.master\",10.5]]")), "Control value is out of range: out.master" },
        { "a choice of 1.5", Mode::Edit, with (edit, "parameters", json ("[[\"envA1.mode\",1.5]]")), "Switch value must be a whole number: envA1.mode" },
        { "a port out of range", Mode::Edit, with (edit, "addCables", json ("[[\"osc1\",9,\"out\",1,0]]")),
          "Invalid cable ports or incompatible signal types." },
        { "audio into cv", Mode::Edit, with (edit, "addCables", json ("[[\"osc1\",0,\"out\",4,0]]")),
          "Invalid cable ports or incompatible signal types." },
        { "colour 6", Mode::Edit, with (edit, "addCables", json ("[[\"osc1\",0,\"out\",1,6]]")),
          "Invalid cable ports or incompatible signal types." },
        { "a bad cable to remove", Mode::Edit, with (edit, "removeCables", json ("[[\"osc1\",9,\"out\",1,0]]")),
          "Invalid cable ports or incompatible signal types." },
        { "cable to an unplaced module", Mode::Edit, with (edit, "addCables", json ("[[\"osc9\",0,\"out\",1,0]]")),
          "Cable refers to a module outside the rack." },
        { "the same cable twice", Mode::Edit, with (edit, "addCables", json ("[[\"osc2\",0,\"out\",1,0],[\"osc2\",0,\"out\",1,3]]")),
          "Duplicate cable in the proposed patch." },
        { "a cable the rack holds", Mode::Edit, with (edit, "addCables", json ("[[\"osc1\",0,\"lpgA\",0,5]]")),
          "Duplicate cable in the proposed patch." },
        { "257 cables", Mode::Edit, with (edit, "addCables", cables), "The patch has too many cables." },
    };

    // Taken once, before any case runs. After every case the live patch text must still match it.
    const auto liveBefore = ai_rig::patchText (live);
    for (const auto& c : cases)
    {
        EXPECT_EQ (outcome (offline, *before, c.reply, c.mode), c.expected) << c.what;
        EXPECT_EQ (ai_rig::patchText (live), liveBefore) << c.what << ": the live patch changed";
    }

    // buildCandidate called directly with a non-object has its own message, separate from the
    // "unreadable patch" one that expansion gives for an array.
    EXPECT_EQ (zorlin::ai::buildCandidate (offline, *before, json ("[1]"), false, false).getErrorMessage(),
               "Codex did not return a patch object.");
}

TEST_F (CandidateRules, LimitsAndHarmlessRowsPass)
{
    const auto edit = baseReply (Mode::Edit);
    const auto fresh = baseReply (Mode::NewRack);
    // 248 new cables plus the default 8 make exactly 256, the most allowed.
    const auto upToTheLimit = freshCvCables (live, 248);

    const std::vector<Case> cases {
        { "a name of 100", Mode::Edit, with (edit, "name", juce::String::repeatedString ("n", 100)), "" },
        { "a cable that is not there", Mode::Edit, with (edit, "removeCables", json ("[[\"osc2\",0,\"out\",1,0]]")), "" },
        { "256 cables", Mode::Edit, with (edit, "addCables", upToTheLimit), "" },
        { "only the output in a new rack", Mode::NewRack,
          with (with (with (fresh, "modules", json ("[[\"out\",-2]]")), "addCables", json ("[]")), "parameters", json ("[]")), "" },
        { "the current rack's own size", Mode::CurrentRack, with (edit, "caseSize", 24), "" },
        { "a real number for a float", Mode::Edit, with (edit, "parameters", json ("[[\"osc1.fine\",0.25]]")), "" },
        { "a whole real number for a choice", Mode::Edit, with (edit, "parameters", json ("[[\"envA1.mode\",2.0]]")), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (outcome (offline, *before, c.reply, c.mode), c.expected) << c.what;

    // The last case is an edit with no cable rows, and the offline processor still holds the 8
    // default cables. So each build starts from before and not from the previous build.
    EXPECT_EQ (offline.getCables().size(), 8u) << "the last build started again from the live patch";
}

TEST_F (CandidateRules, ExpansionKeepsRowsAndTurnsWholeNumbersIntoInts)
{
    juce::var expanded;
    // The cable row's output 1.0 must come back as the int 1 in an object with named members.
    const auto reply = with (baseReply (Mode::Edit), "addCables", json ("[[\"osc1\",1.0,\"lpgA\",0,2]]"));
    ASSERT_TRUE (zorlin::ai::expandResponse (reply, expanded).wasOk());
    const auto cable = expanded["addCables"][0];
    EXPECT_TRUE (cable["output"].isInt());
    EXPECT_EQ ((int) cable["output"], 1);
    EXPECT_EQ (cable["target"].toString(), "lpgA");
    EXPECT_EQ (expanded["name"].toString(), "Edit") << "other members are carried along";
    EXPECT_TRUE (reply["addCables"][0].isArray()) << "the reply itself is not changed";

    // 512 rows is the most expansion takes.
    const auto many = with (baseReply (Mode::Edit), "parameters", json (rows ("[\"osc1.fine\",0.5]", 512)));
    ASSERT_TRUE (zorlin::ai::expandResponse (many, expanded).wasOk());
    EXPECT_EQ (expanded["parameters"].size(), 512);
    EXPECT_TRUE (expanded["parameters"][511]["value"].isDouble()) << "a parameter value stays the number sent";
}

TEST_F (CandidateRules, NewRackPlacesModulesInOrderAndSizesTheCase)
{
    struct Layout
    {
        const char* modules;
        const char* cabinet;
        int caseSize;
    };
    // With slot -2 the modules go one after another from slot 0, and an explicit slot is kept. For
    // example, out and seq give a case of 4, seven modules give 8, and a module at slot 10 gives
    // 12.
    const Layout layouts[] {
        { R"([["out",-2],["seq",-2]])", "out@0,seq@1", 4 },
        { R"([["out",-2],["osc1",-2],["osc2",-2],["envA",-2],["lpgA",-2],["revA",-2],["kbd",-2]])",
          "out@0,osc1@1,osc2@2,envA@3,lpgA@4,revA@5,kbd@6", 8 },
        { R"([["osc1",-2],["out",10]])", "osc1@0,out@10", 12 },
    };

    for (const auto& l : layouts)
    {
        auto reply = with (with (baseReply (Mode::NewRack), "modules", json (l.modules)), "addCables", json ("[]"));
        reply = with (reply, "parameters", json ("[]"));
        ASSERT_EQ (outcome (offline, *before, reply, Mode::NewRack), "") << l.modules;
        // The CABINET child's modules property lists key@slot pairs in placement order.
        EXPECT_EQ (offline.apvts.state.getChildWithName ("CABINET")["modules"].toString(), l.cabinet);
        EXPECT_EQ (offline.getCaseSize(), l.caseSize);
        EXPECT_TRUE (offline.getCables().empty()) << "a new rack starts without cables";
    }
}

TEST_F (CandidateRules, SuccessWritesNameLookAndStopsEverySlotSequence)
{
    // The live patch is a library file with two preset computers running.
    live.apvts.state.setProperty ("libraryFile", "/patches/My Patches/Old.zrack", nullptr);
    live.apvts.state.setProperty ("libraryCollection", "My Patches", nullptr);
    live.apvts.state.setProperty ("cableway", 2, nullptr);
    // Setting run to 1.0 starts prgA and prgC in the live patch. before is then taken again so the
    // XML holds both, along with the library properties and cableway.
    for (const auto* id : { "prgA.run", "prgC.run" })
        live.apvts.getParameter (id)->setValueNotifyingHost (1.0f);
    before = live.createPatchXml();

    // The surrounding blanks in the name are trimmed in the built patch, as checked below.
    const auto reply = with (with (baseReply (Mode::NewRack), "name", "  Test Tone  "), "theme", 3);
    ASSERT_EQ (outcome (offline, *before, reply, Mode::NewRack), "");

    const auto& state = offline.apvts.state;
    EXPECT_EQ (state["patchName"].toString(), "Test Tone");
    EXPECT_FALSE (state.hasProperty ("libraryFile"));
    EXPECT_FALSE (state.hasProperty ("libraryCollection"));
    EXPECT_EQ ((int) state["theme"], 3);
    EXPECT_EQ ((int) state["cableway"], 2) << "cableTheme -1 keeps the cable colours";
    // Every one of the 24 preset computer slots must have run at 0, not only the two that were
    // running.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (offline.apvts.getParameter (ZorlinProcessor::prgPrefix (i) + ".run")->getValue(), 0.0f) << i;

    // The osc1 coarse value of 220 and the single osc1-to-out cable on colour 1 come from the
    // shared new-rack reply.
    EXPECT_NEAR (*offline.apvts.getRawParameterValue ("osc1.coarse"), 220.0f, 0.01f);
    ASSERT_EQ (offline.getCables().size(), 1u);
    const auto cable = offline.getCables()[0];
    EXPECT_EQ (offline.keyForIndex (cable.srcModule), "osc1");
    EXPECT_EQ (cable.dstModule, offline.outIndex);
    EXPECT_EQ (cable.colourSlot, 1);
    EXPECT_EQ (offline.morpher, nullptr) << "no slot morph during the render";
    EXPECT_EQ (live.apvts.getParameter ("prgA.run")->getValue(), 1.0f) << "the live patch is left alone";
}

TEST_F (CandidateRules, CurrentRackStartsWithoutCablesAndEditsKeepTheRest)
{
    // Three cables on colour 4 that the default rack does not hold.
    const auto newCables = json (R"([["osc2",0,"lpgB",0,4],["envB",0,"lpgB",4,4],["lpgB",0,"out",1,4]])");

    ASSERT_EQ (outcome (offline, *before, with (baseReply (Mode::CurrentRack), "addCables", newCables), Mode::CurrentRack), "");
    // CurrentRack drops the default rack's 8 cables, keeps only the reply's 3 and leaves the
    // placements as they were.
    EXPECT_EQ (offline.getCables().size(), 3u) << "only the reply's cables";
    EXPECT_EQ (offline.getPlacedModules(), live.getPlacedModules());

    const auto removal = json (R"([["revA",0,"out",2,5],["revA",1,"out",3,5]])");
    // The edit keeps the 8 default cables, adds 3 and removes 2, giving 9. The removal rows use
    // colour 5.
    ASSERT_EQ (outcome (offline, *before, with (with (baseReply (Mode::Edit), "addCables", newCables), "removeCables", removal), Mode::Edit), "");
    EXPECT_EQ (offline.getCables().size(), 8u + 3u - 2u) << "removal ignores the colour";

    // Slot -1 takes osc3 out of the case. Giving osc4 slot 23 puts it last in the placement list.
    const auto moved = json (R"([["osc3",-1],["osc4",23]])");
    ASSERT_EQ (outcome (offline, *before, with (baseReply (Mode::Edit), "modules", moved), Mode::Edit), "");
    const auto placements = offline.getPlacements();
    EXPECT_FALSE (offline.getPlacedModules().contains ("osc3"));
    EXPECT_EQ (placements.back(), (std::pair<juce::String, int> ("osc4", 23))) << "a placed module goes to the end";
}

TEST_F (CandidateRules, AnOldCableToAnUnrackedModuleStopsAnEdit)
{
    // Commits a cable from the unplaced osc5 to out input 1, then takes before again so the
    // starting XML holds it.
    live.graph.commit ({ { live.indexForKey ("osc5"), 0, live.outIndex, 1, 0 } });
    before = live.createPatchXml();
    EXPECT_EQ (outcome (offline, *before, baseReply (Mode::Edit), Mode::Edit), "The patch contains a cable to an unracked module.");
}

namespace
{
// Counts the drafts a processor applies.
struct AppliedDrafts : zorlin::PatchFollower
{
    // Registers with the processor on construction and removes itself on destruction, so it must
    // not outlive the processor it follows.
    explicit AppliedDrafts (ZorlinProcessor& p) : processor (p) { processor.addPatchFollower (this); }
    ~AppliedDrafts() override { processor.removePatchFollower (this); }
    void patchApplied (const zorlin::PatchDraft&) override { ++count; }

    ZorlinProcessor& processor;
    int count = 0;
};
} // namespace

// Every candidate is built as one draft and applied once: a new rack, the
// current rack re-patched and an edit that takes a module (with its cables)
// out of the case each apply one; a reply refused half way, after its case
// was laid out, applies none and leaves the offline patch as loaded.
TEST_F (CandidateRules, ACandidateIsOneDraftAppliedOnce)
{
    const auto newCables = json (R"([["osc2",0,"lpgB",0,4],["envB",0,"lpgB",4,4],["lpgB",0,"out",1,4]])");
    // Finds the first cable whose source is neither out nor midi, so taking that module out of the
    // case must also take its cables away.
    const auto cabled = [this]
    {
        for (const auto& c : live.getCables())
            if (live.keyForIndex (c.srcModule) != "out" && live.keyForIndex (c.srcModule) != "midi")
                return live.keyForIndex (c.srcModule);
        return juce::String();
    }();
    ASSERT_TRUE (cabled.isNotEmpty()) << "the default rack holds a cabled module";

    struct Row
    {
        const char* what;
        Mode mode;
        juce::var reply;
        int applied;
    };
    // The last row fails at a control check after its case has been laid out, and it must apply no
    // draft.
    const Row rows[] {
        { "a new rack", Mode::NewRack, baseReply (Mode::NewRack), 1 },
        { "the current rack", Mode::CurrentRack, with (baseReply (Mode::CurrentRack), "addCables", newCables), 1 },
        { "a module taken out", Mode::Edit, with (baseReply (Mode::Edit), "modules", json ("[[\"" + cabled + "\",-1]]")), 1 },
        { "a bad control after the case", Mode::NewRack,
          with (baseReply (Mode::NewRack), "parameters", json ("[[\"osc1.nope\",1]]")), 0 },
    };

    for (const auto& row : rows)
    {
        // Reloading the offline processor from before for each row gives every row the same
        // starting patch.
        ASSERT_TRUE (offline.loadStateFromXml (*before)) << row.what;
        const auto loaded = ai_rig::patchText (offline);
        // Built inside the loop, so it counts only this row's drafts and unregisters before the
        // next row.
        AppliedDrafts drafts (offline);
        const auto result = outcome (offline, *before, row.reply, row.mode);
        EXPECT_EQ (drafts.count, row.applied) << row.what << ": " << result;
        if (row.applied == 0)
        {
            EXPECT_TRUE (result.isNotEmpty()) << row.what;
            EXPECT_EQ (ai_rig::patchText (offline), loaded) << row.what << ": a refused candidate changed the patch";
            continue;
        }
        EXPECT_EQ (result, "") << row.what;
        // For the edit row, the module taken out must be gone, along with every cable that touched
        // it at either end.
        if (row.mode == Mode::Edit)
        {
            EXPECT_FALSE (offline.getPlacedModules().contains (cabled)) << row.what;
            for (const auto& c : offline.getCables())
                EXPECT_TRUE (offline.keyForIndex (c.srcModule) != cabled && offline.keyForIndex (c.dstModule) != cabled)
                    << row.what << ": a cable of the module taken out stayed";
        }
    }
}
