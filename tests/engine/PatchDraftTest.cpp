// A patch change as a value: ZorlinProcessor::apply takes a draft whole or
// not at all, in one order with the notices last, and the writers (RANDOM,
// REPATCH, a factory load) each make one undo step and one notice, sent when
// every key is in place.

#include "engine/DraftCables.h"
#include "engine/DraftKnobs.h"
#include "engine/ExactFloatParameter.h"
#include "engine/PatchDraft.h"
#include "engine/PluginProcessor.h"
#include "generator/KnobLocks.h"
#include "library/Presets.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace
{
using zorlin::PatchDraft;

int spread (int i)
{
    return (int) (juce::uint32) ((juce::uint32) i * 2654435761u + 977u);
}

juce::String savedText (ZorlinProcessor& p)
{
    return p.createPatchXml()->toString();
}

void clearKnobSets()
{
    zorlin::knobOptOut::onChanged = nullptr;
    zorlin::knobOptOut::setAll (true, {});
    zorlin::knobTouch::active.clear();
}

// Hears every applied draft, keeps a copy, and can look at the processor at
// that moment.
struct DraftRecorder : zorlin::PatchFollower
{
    explicit DraftRecorder (ZorlinProcessor& p) : processor (p) { processor.addPatchFollower (this); }
    ~DraftRecorder() override { processor.removePatchFollower (this); }

    void patchApplied (const PatchDraft& draft) override
    {
        drafts.push_back (draft);
        if (onApplied)
            onApplied();
    }

    ZorlinProcessor& processor;
    std::vector<PatchDraft> drafts;
    std::function<void()> onApplied;
};

// The notices a processor sends, each with what a listener saw then.
struct NoticeLog
{
    explicit NoticeLog (ZorlinProcessor& p, std::function<juce::String()> look = {}) : processor (p), seen (std::move (look))
    {
        processor.onPatchChanged = [this] { entries.add ("patch" + (seen ? " " + seen() : juce::String())); };
        processor.onCabinetChanged = [this] { entries.add ("cabinet"); };
    }
    ~NoticeLog()
    {
        processor.onPatchChanged = nullptr;
        processor.onCabinetChanged = nullptr;
    }

    int count (const juce::String& kind) const
    {
        int n = 0;
        for (const auto& e : entries)
            n += e.upToFirstOccurrenceOf (" ", false, false) == kind ? 1 : 0;
        return n;
    }

    ZorlinProcessor& processor;
    std::function<juce::String()> seen;
    juce::StringArray entries;
};

// Changes recorded in the history: its first change records the patch before
// and after, every later one the patch after.
int undoSteps (const ZorlinProcessor& p)
{
    return p.history.snapshots.empty() ? 0 : (int) p.history.snapshots.size() - 1;
}

struct PatchDraftTest : ::testing::Test
{
    void SetUp() override { clearKnobSets(); }
    void TearDown() override { clearKnobSets(); }
};

// A draft with a little of everything, all of it valid.
PatchDraft validDraft()
{
    PatchDraft d;
    d.connect ("osc1", 0, "lpgA", 0);
    d.connect ("envA", 0, "lpgA", 4);
    d.connect ("lpgA", 0, "out", 0, 3);
    d.caseSize = 12;
    d.placements = PatchDraft::Placements { { "osc1", 0 }, { "envA", 2 }, { "lpgA", 4 }, { "out", 8 } };
    d.setKnob ("osc1.coarse", 330.0f);
    d.setKey ("patchName", "Drafted");
    d.removeKey ("patchIdea");
    d.reanchorAnimation = true;
    return d;
}
} // namespace

TEST_F (PatchDraftTest, ADraftNamingWhatDoesNotExistIsRefusedWholeAndChangesNothing)
{
    struct Case
    {
        const char* what;
        std::function<void (PatchDraft&)> spoil;
        const char* reasonNames;   // the reason must name the culprit
    };
    const Case cases[] {
        { "a cable from an unknown module", [] (PatchDraft& d) { d.connect ("osc99", 0, "out", 1); }, "osc99" },
        { "a cable into an unknown module", [] (PatchDraft& d) { d.connect ("osc1", 0, "nowhere", 0); }, "nowhere" },
        { "an output past the module's last", [] (PatchDraft& d) { d.connect ("osc1", 40, "out", 1); }, "osc1" },
        { "a negative input", [] (PatchDraft& d) { d.connect ("osc1", 0, "out", -1); }, "out" },
        { "an unknown knob", [] (PatchDraft& d) { d.setKnob ("osc1.nonsense", 1.0f); }, "osc1.nonsense" },
        { "a knob given no number", [] (PatchDraft& d) { d.setKnob ("osc2.coarse", std::nanf ("")); }, "osc2.coarse" },
        { "an unknown module in the case", [] (PatchDraft& d) { d.placements->push_back ({ "zzz1", 10 }); }, "zzz1" },
        { "an unknown module in a rack list", [] (PatchDraft& d) { d.rackModules = juce::String ("osc1,ghost,out"); }, "ghost" },
        { "a state key that is no identifier", [] (PatchDraft& d) { d.setKey ("two words", 1); }, "two words" },
    };

    for (const auto& c : cases)
    {
        ZorlinProcessor p;
        p.randomizePatch (spread (5), false);
        const auto before = savedText (p);
        NoticeLog notices (p);
        DraftRecorder recorder (p);

        auto draft = validDraft();
        c.spoil (draft);
        const auto result = p.apply (draft);

        EXPECT_TRUE (result.failed()) << c.what;
        EXPECT_TRUE (result.getErrorMessage().contains (c.reasonNames)) << c.what << ": " << result.getErrorMessage();
        EXPECT_EQ (savedText (p), before) << c.what << ": the live patch moved";
        EXPECT_TRUE (notices.entries.isEmpty()) << c.what << ": " << notices.entries.joinIntoString (", ");
        EXPECT_TRUE (recorder.drafts.empty()) << c.what << ": a follower heard of a refused draft";
    }
}

// Everything the draft names is in place when the followers hear of it and
// when the one notice of each kind goes out, and the notices come last.
TEST_F (PatchDraftTest, ApplyWritesEverythingThenTellsOnce)
{
    ZorlinProcessor p;
    const auto draft = validDraft();

    auto look = [&p]
    {
        const auto mirror = p.apvts.state.getChildWithName ("CABLES").getNumChildren();
        return "cables " + juce::String ((int) p.getCables().size()) + " mirror " + juce::String (mirror) + " name "
               + p.apvts.state["patchName"].toString() + " idea " + juce::String ((int) p.apvts.state.hasProperty ("patchIdea"))
               + " coarse " + juce::String (p.apvts.getParameter ("osc1.coarse")->convertFrom0to1 (p.apvts.getParameter ("osc1.coarse")->getValue()), 1)
               + " case " + juce::String (p.getCaseSize()) + " placed " + juce::String ((int) p.getPlacements().size());
    };
    const juce::String complete = "cables 3 mirror 3 name Drafted idea 0 coarse 330.0 case 12 placed 4";

    p.apvts.state.setProperty ("patchIdea", "something", nullptr);
    NoticeLog notices (p, look);
    DraftRecorder recorder (p);
    juce::StringArray order;
    recorder.onApplied = [&] { order.add ("follower " + look() + " notices " + juce::String (notices.entries.size())); };

    const auto result = p.apply (draft);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    EXPECT_EQ (order.joinIntoString ("|"), "follower " + complete + " notices 0");
    EXPECT_EQ (notices.entries.joinIntoString ("|"), "patch " + complete + "|cabinet");
    ASSERT_EQ (recorder.drafts.size(), 1u);
    EXPECT_EQ (recorder.drafts[0], draft) << recorder.drafts[0].describe();

    const auto cables = p.getCables();
    ASSERT_EQ (cables.size(), 3u);
    EXPECT_EQ (cables[2].colourSlot, 3) << "a colour the draft gives is kept";
    EXPECT_EQ (cables[0].colourSlot, cables[0].effectiveColour()) << "no colour: the one its ends give";
}

// A draft that repeats ends or joins audio with control is not refused: the
// graph leaves those cables out, as it does for a cable added by hand, and
// DraftCables (what writers patch with) leaves out exactly what the graph does.
TEST_F (PatchDraftTest, DraftCablesTakeWhatTheGraphTakes)
{
    ZorlinProcessor p;
    const auto at = [&p] (const char* key) { return p.indexForKey (key); };
    struct Case
    {
        const char* what;
        zorlin::Cable cable;
    };
    const Case cases[] {
        { "audio to audio", { at ("osc1"), 0, at ("lpgA"), 0, -1 } },
        { "control to control", { at ("envA"), 0, at ("lpgA"), 4, -1 } },
        { "the same ends again", { at ("osc1"), 0, at ("lpgA"), 0, 2 } },
        { "audio into a control input", { at ("osc1"), 0, at ("lpgA"), 4, -1 } },
        { "control into an audio input", { at ("envA"), 0, at ("out"), 0, -1 } },
        { "an output past the last", { at ("osc1"), 99, at ("out"), 0, -1 } },
        { "an unknown module", { -1, 0, at ("out"), 0, -1 } },
        { "audio to the output", { at ("lpgA"), 0, at ("out"), 1, -1 } },
    };

    p.apply ([] { PatchDraft none; none.cables.emplace(); return none; }());
    PatchDraft draft;
    zorlin::DraftCables sketch (p, draft);
    for (const auto& c : cases)
        EXPECT_EQ (sketch.add (c.cable), p.graph.addCable (c.cable)) << c.what;

    ASSERT_TRUE (p.apply (draft).wasOk());
    const auto viaDraft = p.getCables();
    EXPECT_EQ (sketch.list().size(), viaDraft.size());
    for (size_t i = 0; i < viaDraft.size() && i < sketch.list().size(); ++i)
        EXPECT_TRUE (viaDraft[i].sameEndpoints (sketch.list()[i])) << i;
    EXPECT_EQ (viaDraft.size(), 3u) << "three of the cases are cables the graph takes";

    ASSERT_FALSE (viaDraft.empty());
    const auto first = viaDraft[0];
    EXPECT_TRUE (sketch.remove (first));
    EXPECT_FALSE (sketch.remove (first)) << "a removed cable is not there to remove again";
    EXPECT_FALSE (sketch.has (first));
    EXPECT_EQ (sketch.size(), (int) viaDraft.size() - 1);
}

//==============================================================================
// Each writer, wrapped as the editor wraps it, is one undo step and sends its
// patch notice once, when the keys it writes are already there.
TEST_F (PatchDraftTest, EachWriterIsOneUndoStepWithOneNoticeAfterItsKeys)
{
    struct Case
    {
        const char* what;
        std::function<juce::String (ZorlinProcessor&)> write;   // what the keys must say at the notice
    };
    const auto& rows = presets::factory();
    const int row = [&rows]
    {
        for (int i = 0; i < (int) rows.size(); ++i)
            if (rows[(size_t) i].idea.isNotEmpty() && rows[(size_t) i].tempo > 0.0f)
                return i;
        return 0;
    }();

    const Case cases[] {
        { "RANDOM", [] (ZorlinProcessor& p)
          {
              const auto name = p.randomizePatch (spread (31), false);
              return "name " + name + " cables " + juce::String ((int) p.getCables().size());
          } },
        { "REPATCH", [] (ZorlinProcessor& p)
          {
              const auto name = p.randomizePatch (spread (32), true);
              return "name " + name + " cables " + juce::String ((int) p.getCables().size());
          } },
        { "REKNOB", [] (ZorlinProcessor& p)
          {
              const auto name = p.reknobPatch (spread (33));
              return "name " + name + " cables " + juce::String ((int) p.getCables().size());
          } },
        { "factory load", [row, &rows] (ZorlinProcessor& p)
          {
              p.applyPreset (row);
              return "name  cables " + juce::String ((int) p.getCables().size()) + " idea " + rows[(size_t) row].idea
                     + " tempo " + juce::String (rows[(size_t) row].tempo, 2) + " program " + juce::String (row);
          } },
    };

    for (const auto& c : cases)
    {
        ZorlinProcessor p;
        p.apvts.state.setProperty ("soundDirection", 1, nullptr);
        p.randomizePatch (spread (30), false);
        const bool factory = juce::String (c.what) == "factory load";
        NoticeLog notices (p, [&p, factory]
        {
            const auto& s = p.apvts.state;
            auto text = "name " + s["patchName"].toString() + " cables " + juce::String ((int) p.getCables().size());
            if (factory)
                text << " idea " << s["smartIdea"].toString() << " tempo " << juce::String ((double) s["generationTempo"], 2)
                     << " program " << p.getCurrentProgram();
            return text;
        });
        const auto steps = undoSteps (p);
        const auto before = savedText (p);

        juce::String expected;
        p.performPatchChange ([&] { expected = c.write (p); });

        const auto heard = notices.entries;
        const int patchNotices = notices.count ("patch");
        EXPECT_EQ (undoSteps (p), steps + 1) << c.what << ": one undo step";
        const auto after = savedText (p);
        EXPECT_NE (after, before) << c.what << " changed nothing";
        ASSERT_TRUE (p.stepPatchHistory (-1)) << c.what;
        EXPECT_EQ (savedText (p), before) << c.what << ": one undo gives back the patch before";
        ASSERT_TRUE (p.stepPatchHistory (1)) << c.what;
        EXPECT_EQ (savedText (p), after) << c.what << ": redo gives back the written patch";
        EXPECT_EQ (patchNotices, 1) << c.what << ": " << heard.joinIntoString (" | ");
        EXPECT_TRUE (heard.contains ("patch " + expected)) << c.what << ": at the notice " << heard.joinIntoString (" | ")
                                                           << "\n  after: " << expected;
    }
}

// A roll is a function of the patch and the seed: two processors holding the
// same patch roll the same draft, and another seed rolls another one.
TEST_F (PatchDraftTest, TwoRollsOfTheSameSeedOnTheSamePatchGiveEqualDrafts)
{
    for (int direction = 0; direction < 5; ++direction)
    {
        for (const bool repatch : { false, true })
        {
            const auto what = juce::String (repatch ? "REPATCH" : "RANDOM") + " direction " + juce::String (direction);
            ZorlinProcessor a, b, c;
            std::vector<std::unique_ptr<DraftRecorder>> recorders;
            for (auto* p : { &a, &b, &c })
            {
                p->apvts.state.setProperty ("soundDirection", direction, nullptr);
                p->randomizePatch (spread (40 + direction), false);
                recorders.push_back (std::make_unique<DraftRecorder> (*p));
            }

            a.randomizePatch (spread (50), repatch);
            b.randomizePatch (spread (50), repatch);
            c.randomizePatch (spread (51), repatch);

            ASSERT_EQ (recorders[0]->drafts.size(), 1u) << what;
            ASSERT_EQ (recorders[1]->drafts.size(), 1u) << what;
            ASSERT_EQ (recorders[2]->drafts.size(), 1u) << what;
            const auto& first = recorders[0]->drafts[0];
            EXPECT_TRUE (first.cables && ! first.cables->empty()) << what << "\n" << first.describe();
            EXPECT_FALSE (first.knobs.empty()) << what << ": the roll's knob moves are not in its draft";
            EXPECT_EQ (first, recorders[1]->drafts[0]) << what << "\n--- one\n" << first.describe() << "\n--- other\n"
                                                     << recorders[1]->drafts[0].describe();
            EXPECT_NE (first, recorders[2]->drafts[0]) << what << ": another seed rolled the same draft";
        }
    }
}

namespace
{
// Every change of a knob or of a state key on the live patch, with the cables
// that were playing when the first one came and how many came after the
// patch notice.
struct LiveChanges : juce::AudioProcessorParameter::Listener, juce::ValueTree::Listener
{
    explicit LiveChanges (ZorlinProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
        processor.apvts.state.addListener (this);
        processor.onPatchChanged = [this] { ++notices; };
    }
    ~LiveChanges() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
        processor.apvts.state.removeListener (this);
        processor.onPatchChanged = nullptr;
    }

    void changed()
    {
        if (count++ == 0)
            cablesAtFirst = processor.getCables();
        if (notices > 0)
            ++afterNotice;
    }
    void parameterValueChanged (int, float) override { changed(); }
    void parameterGestureChanged (int, bool) override {}
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { changed(); }

    ZorlinProcessor& processor;
    int count = 0, notices = 0, afterNotice = 0;
    std::vector<zorlin::Cable> cablesAtFirst;
};

bool sameCables (const std::vector<zorlin::Cable>& a, const std::vector<zorlin::Cable>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (! a[i].sameEndpoints (b[i]))
            return false;
    return true;
}
} // namespace

// A roll and REKNOB write their knobs and keys into their draft: nothing of
// the live patch moves before the draft is applied (the first live change
// already hears the new cables, which apply commits first), every knob that
// moved is one the draft names, and nothing moves after the one notice.
TEST_F (PatchDraftTest, RollsAndReknobChangeTheLivePatchOnlyThroughTheirDraft)
{
    struct Case
    {
        const char* what;
        int direction;
        std::function<void (ZorlinProcessor&)> write;
    };
    const Case cases[] {
        { "RANDOM explore", 0, [] (ZorlinProcessor& p) { p.randomizePatch (spread (61), false); } },
        { "RANDOM melodic", 1, [] (ZorlinProcessor& p) { p.randomizePatch (spread (62), false); } },
        { "REPATCH rhythmic", 2, [] (ZorlinProcessor& p) { p.randomizePatch (spread (63), true); } },
        { "REPATCH explore", 0, [] (ZorlinProcessor& p) { p.randomizePatch (spread (64), true); } },
        { "REKNOB", 3, [] (ZorlinProcessor& p) { p.reknobPatch (spread (65)); } },
    };

    for (const auto& c : cases)
    {
        ZorlinProcessor p;
        p.apvts.state.setProperty ("soundDirection", c.direction, nullptr);
        p.randomizePatch (spread (60), false);

        std::map<juce::String, float> before;
        for (auto* parameter : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                before[ranged->paramID] = ranged->getValue();
        const auto cablesBefore = p.getCables();

        DraftRecorder recorder (p);
        LiveChanges live (p);
        c.write (p);

        ASSERT_EQ (recorder.drafts.size(), 1u) << c.what;
        const auto& draft = recorder.drafts[0];
        EXPECT_EQ (live.notices, 1) << c.what;
        EXPECT_EQ (live.afterNotice, 0) << c.what << ": the live patch changed after its notice";
        ASSERT_GT (live.count, 0) << c.what << " changed nothing";

        if (draft.cables)
        {
            ASSERT_FALSE (sameCables (cablesBefore, p.getCables())) << c.what << ": pick a seed that changes the cables";
            EXPECT_TRUE (sameCables (live.cablesAtFirst, p.getCables()))
                << c.what << ": a knob or key changed while the old cables still played";
        }

        std::set<juce::String> named;
        for (const auto& knob : draft.knobs)
            named.insert (knob.id);
        int moved = 0;
        for (auto* parameter : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            if (ranged == nullptr || ranged->getValue() == before[ranged->paramID])
                continue;
            ++moved;
            EXPECT_TRUE (draft.othersToDefaults || named.count (ranged->paramID) != 0)
                << c.what << ": " << ranged->paramID << " moved without being in the draft";
        }
        EXPECT_GT (moved, 0) << c.what << " moved no knob";
    }
}

// What a draft's knobs read before it is applied is what the knobs read
// after: each kind of knob (a skewed float held exactly, a whole number, a
// choice, a switch), moved by value or by position, inside and beyond its
// range, several times, and after a return of every knob to its default.
TEST_F (PatchDraftTest, DraftKnobsReadWhatTheKnobsReadOnceApplied)
{
    struct Kinds
    {
        juce::String skewed, whole, choice, toggle;
    };
    const auto kinds = []
    {
        ZorlinProcessor p;
        Kinds k;
        for (auto* parameter : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            if (ranged == nullptr)
                continue;
            if (k.skewed.isEmpty() && dynamic_cast<zorlin::ExactFloatParameter*> (ranged) != nullptr
                && ranged->getNormalisableRange().skew != 1.0f)
                k.skewed = ranged->paramID;
            if (k.whole.isEmpty() && dynamic_cast<juce::AudioParameterInt*> (ranged) != nullptr)
                k.whole = ranged->paramID;
            if (k.choice.isEmpty() && dynamic_cast<juce::AudioParameterChoice*> (ranged) != nullptr)
                k.choice = ranged->paramID;
            if (k.toggle.isEmpty() && dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr)
                k.toggle = ranged->paramID;
        }
        return k;
    }();
    ASSERT_TRUE (kinds.skewed.isNotEmpty() && kinds.whole.isNotEmpty() && kinds.choice.isNotEmpty()
                 && kinds.toggle.isNotEmpty());

    using Step = std::function<void (zorlin::DraftKnobs&, const juce::RangedAudioParameter&)>;
    const auto byValue = [] (float share) -> Step
    {
        return [share] (zorlin::DraftKnobs& k, const juce::RangedAudioParameter& p)
        {
            const auto& range = p.getNormalisableRange();
            k.set (p.paramID, range.start + share * (range.end - range.start));
        };
    };
    const auto byPosition = [] (float offset) -> Step
    {
        return [offset] (zorlin::DraftKnobs& k, const juce::RangedAudioParameter& p) { k.moveTo (p, k.position (p) + offset); };
    };
    const Step defaults = [] (zorlin::DraftKnobs& k, const juce::RangedAudioParameter&) { k.allToDefaults(); };
    const Step toItsOwnPosition = [] (zorlin::DraftKnobs& k, const juce::RangedAudioParameter& p)
    {
        // The position a float knob already stands at converts back to its
        // value exactly; a draft must know that too.
        k.moveTo (p, k.position (p));
    };

    const std::vector<Step> script { byValue (0.37f), byPosition (0.13f), toItsOwnPosition, byValue (1.4f),
                                     byPosition (-0.31f), defaults, byPosition (0.21f), byValue (-0.5f),
                                     byPosition (0.0625f) };

    for (const auto& id : { kinds.skewed, kinds.whole, kinds.choice, kinds.toggle })
    {
        // Every beginning of the script, so each read that a later step
        // builds on is checked against the knob itself.
        for (size_t steps = 1; steps <= script.size(); ++steps)
        {
            ZorlinProcessor p;
            auto* knob = p.apvts.getParameter (id);
            ASSERT_NE (knob, nullptr);
            const auto liveBefore = knob->getValue();

            PatchDraft draft;
            zorlin::DraftKnobs knobs (p, draft);
            for (size_t i = 0; i < steps; ++i)
                script[i] (knobs, *knob);
            const auto value = knobs.value (id, -12345.0f);
            const auto position = knobs.position (*knob);
            const auto what = id + " after " + juce::String ((int) steps) + " steps";

            EXPECT_EQ (knob->getValue(), liveBefore) << what << ": the draft moved the live knob";
            ASSERT_TRUE (p.apply (draft).wasOk()) << what;
            EXPECT_EQ (value, p.apvts.getRawParameterValue (id)->load()) << what << "\n" << draft.describe();
            EXPECT_EQ (position, knob->getValue()) << what << "\n" << draft.describe();
        }
    }
}

// A change of the case alone is told as a cabinet change, as a move in the
// case is; a change of anything else in the same draft is a patch change too.
TEST_F (PatchDraftTest, ACaseOnlyChangeSendsOnlyTheCabinetNotice)
{
    struct Case
    {
        const char* what;
        std::function<void (ZorlinProcessor&)> write;
        int patchNotices, cabinetNotices;
    };
    const Case cases[] {
        { "a built-in rack", [] (ZorlinProcessor& p) { p.setCabinetForLayout (1); }, 0, 1 },
        { "a case size", [] (ZorlinProcessor& p) { PatchDraft d; d.caseSize = 30; p.apply (d); }, 0, 1 },
        { "placements", [] (ZorlinProcessor& p)
          {
              PatchDraft d;
              d.placements = PatchDraft::Placements { { "osc1", 0 }, { "out", 6 } };
              p.apply (d);
          }, 0, 1 },
        { "a case size and a key", [] (ZorlinProcessor& p)
          {
              PatchDraft d;
              d.caseSize = 30;
              d.setKey ("patchName", "Cased");
              p.apply (d);
          }, 1, 1 },
        { "a knob", [] (ZorlinProcessor& p) { PatchDraft d; d.setKnob ("osc1.coarse", 440.0f); p.apply (d); }, 1, 0 },
        { "nothing", [] (ZorlinProcessor& p) { p.apply (PatchDraft {}); }, 0, 0 },
    };

    for (const auto& c : cases)
    {
        ZorlinProcessor p;
        NoticeLog notices (p);
        c.write (p);
        EXPECT_EQ (notices.count ("patch"), c.patchNotices) << c.what << ": " << notices.entries.joinIntoString (" | ");
        EXPECT_EQ (notices.count ("cabinet"), c.cabinetNotices) << c.what << ": " << notices.entries.joinIntoString (" | ");
    }
}
