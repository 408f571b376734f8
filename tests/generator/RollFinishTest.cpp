// The close of a roll: the notice, the name and the texts it leaves in the
// patch, the last-roll keys, the macro oscillators' triggers, the sequencer
// restarts, the slot glide, undo and the animation.

#include "generator/Animator.h"
#include "generator/Morpher.h"
#include "generator/Recipes.h"
#include "modules/FlightPath.h"
#include "modules/Orbit.h"
#include "modules/Pulsar.h"
#include "tests/generator/RollRig.h"

namespace
{
using namespace roll_rig;
using RollFinish = RollTest;

// JUCE gives a void var for a missing property, so an absent key reads as an empty string.
juce::String text (ZorlinProcessor& p, const char* key) { return p.apvts.state[key].toString(); }

// Two patch texts hold the same patch: the same state keys (but `ignored`),
// cables, loops and cabinet, and every knob at the same value.
::testing::AssertionResult samePatch (const juce::String& a, const juce::String& b, const juce::String& ignored = {})
{
    // If either text fails to parse, the comparison fails rather than treating the texts as equal.
    const auto x = juce::parseXML (a), y = juce::parseXML (b);
    if (x == nullptr || y == nullptr)
        return ::testing::AssertionFailure() << "not a patch";

    // Root attributes go into a sorted map, so their order in the text does not matter. The
    // `ignored` attribute is dropped from both sides.
    const auto keys = [&ignored] (const juce::XmlElement& e)
    {
        std::map<juce::String, juce::String> m;
        for (int i = 0; i < e.getNumAttributes(); ++i)
            if (e.getAttributeName (i) != ignored)
                m[e.getAttributeName (i)] = e.getAttributeValue (i);
        return m;
    };
    if (keys (*x) != keys (*y))
        return ::testing::AssertionFailure() << "state keys differ";

    // Values of x's PARAMs are keyed by id. Each PARAM in y must then exist in x with exactly the
    // same double: no tolerance.
    std::map<juce::String, double> knobs;
    for (auto* c : x->getChildWithTagNameIterator ("PARAM"))
        knobs[c->getStringAttribute ("id")] = c->getDoubleAttribute ("value");
    for (auto* c : y->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = c->getStringAttribute ("id");
        const auto v = c->getDoubleAttribute ("value");
        if (knobs.count (id) == 0 || knobs[id] != v)
            return ::testing::AssertionFailure() << id << " differs";
    }

    // Each of the three sections must be present in both patches or in neither. With the `false`
    // flag, isEquivalentTo also requires attributes in the same order.
    for (const auto* tag : { "CABLES", "LOOPS", "CABINET" })
    {
        const auto* cx = x->getChildByName (tag);
        const auto* cy = y->getChildByName (tag);
        if ((cx == nullptr) != (cy == nullptr) || (cx != nullptr && ! cx->isEquivalentTo (cy, false)))
            return ::testing::AssertionFailure() << tag << " differ";
    }
    return ::testing::AssertionSuccess();
}

// A REPATCH roll on a fresh processor whose cabinet holds `rack`, with the sound direction set
// first.
std::unique_ptr<ZorlinProcessor> repatched (const char* rack, int direction, int seed)
{
    auto p = freshProcessor();
    setCabinet (*p, 24, rack);
    setOption (*p, "soundDirection", direction);
    p->randomizePatch (seed, true);
    return p;
}

// The notice is set to "stale" before each roll. Every roll must replace it with the text that its
// rack and direction call for, even an empty one.
TEST_F (RollFinish, TheNoticeNamesWhatADirectionLacks)
{
    const juce::String melody = "Add Orbit or Flight Path for a quantized melody.";
    const juce::String rhythm = "Add Thruster Array and Iris Gate for rhythmic articulation (6+ spaces for melody and rhythm).";
    struct Case
    {
        const char* rack;
        int direction;
        juce::String notice;
    };
    // Direction 3 on a rack with neither "seq" nor "lpgA" gets both sentences joined by one space.
    // Direction 0 gets no notice at all.
    const Case cases[] {
        { "osc1,osc2,envA,lpgA,out", 1, melody },
        { "osc1,osc2,envA,out", 3, melody + " " + rhythm },
        { "seq,osc1,osc2,envA,out", 2, rhythm },
        { "seq,osc1,osc2,envA,lpgA,out", 3, {} },
        { "osc1,envA,out", 0, {} },
    };
    for (const auto& c : cases)
    {
        auto p = freshProcessor();
        setCabinet (*p, 24, c.rack);
        setOption (*p, "soundDirection", c.direction);
        setOption (*p, "generationNotice", "stale");
        p->randomizePatch (3, true);
        EXPECT_EQ (text (*p, "generationNotice"), c.notice) << c.rack;
        // An empty notice is still stored as a key, so the stale text cannot survive a roll.
        EXPECT_TRUE (p->apvts.state.hasProperty ("generationNotice"));
    }
}

TEST_F (RollFinish, NamesIdeasAndTheLastRollKeys)
{
    // An idea must hold "  -  ", and the text after its last occurrence must be one of the three
    // labels.
    const juce::StringArray labels { "lightly patched", "moderately patched", "densely patched" };
    const auto label = [&labels] (const juce::String& idea)
    { return labels.contains (idea.fromLastOccurrenceOf ("  -  ", false, false)) && idea.contains ("  -  "); };

    for (int direction = 0; direction <= 3; ++direction)
    {
        auto p = freshProcessor();
        setOption (*p, "soundDirection", direction);
        // The returned name is the one stored under patchName, and it splits into exactly two
        // space-separated words.
        const auto name = p->randomizePatch (spread (direction + 3), false);
        EXPECT_EQ (text (*p, "patchName"), name);
        EXPECT_EQ (juce::StringArray::fromTokens (name, " ", "").size(), 2) << name;
        const auto idea = text (*p, "patchIdea");
        EXPECT_TRUE (label (idea)) << idea;

        const auto head = idea.upToFirstOccurrenceOf ("  -  ", false, false);
        // Explore ideas begin with a recipe name and store no phrase or groove.
        if (direction == 0)
        {
            bool recipe = false;
            for (const auto& r : zorlin::recipes())
                recipe = recipe || r.name == head;
            EXPECT_TRUE (recipe) << idea;
            EXPECT_FALSE (p->apvts.state.hasProperty ("musicPhrase"));
            EXPECT_FALSE (p->apvts.state.hasProperty ("musicGroove"));
            continue;
        }

        const juce::StringArray directions { "Explore", "Melodic", "Rhythmic", "Melodic + Rhythmic" };
        EXPECT_TRUE (head.startsWith (directions[direction] + " / ")) << idea;
        const auto smart = text (*p, "smartIdea");
        // Rhythmic rolls name a scene with evolving textures. The smart idea begins with the part
        // of the head after the direction name.
        if (direction == 2)
        {
            EXPECT_TRUE (smart.contains (" / evolving textures")) << smart;
            EXPECT_TRUE (smart.startsWith (head.fromFirstOccurrenceOf (" / ", false, false))) << "the scene names both";
        }
        else
        {
            // Phrase and groove are stored zero-based and shown one-based, so musicPhrase 2
            // appears as "phrase 3".
            const auto phrase = (int) p->apvts.state["musicPhrase"] + 1, groove = (int) p->apvts.state["musicGroove"] + 1;
            EXPECT_TRUE (smart.contains (" / phrase " + juce::String (phrase) + " / groove " + juce::String (groove))) << smart;
        }
    }

    // A REPATCH keeps a name, and otherwise rolls the same patch.
    auto named = freshProcessor(), unnamed = freshProcessor();
    // Two processors with the same cabinet and direction differ only in whether a patch name is
    // already set.
    for (auto* p : { named.get(), unnamed.get() })
    {
        setCabinet (*p, 24, "seq,osc1,osc2,envA,lpgA,fltA,souA,out");
        setOption (*p, "soundDirection", 0);
    }
    setOption (*named, "patchName", "Kept Name");
    // A REPATCH with a stored name returns and keeps that name. The same seed without one draws a
    // new name, while the rest of the patch comes out identical.
    EXPECT_EQ (named->randomizePatch (41, true), "Kept Name");
    const auto fresh = unnamed->randomizePatch (41, true);
    EXPECT_NE (fresh, "Kept Name");
    EXPECT_EQ (text (*named, "patchName"), "Kept Name");
    EXPECT_TRUE (text (*named, "patchIdea").startsWith ("repatched / Explore  -  "));
    EXPECT_TRUE (samePatch (patchText (*named), patchText (*unnamed), "patchName"));

    // The roll stores the cable count it left and a density of 0.6 for this run.
    EXPECT_EQ ((int) named->apvts.state["rpLastCableCount"], (int) named->getCables().size());
    EXPECT_NEAR ((double) named->apvts.state["rpLastDensity"], 0.6, 1.0e-6) << "the stored density";

    // A melodic REPATCH still marks its idea as repatched, but not as Explore.
    auto melodic = repatched ("seq,osc1,osc2,envA,lpgA,out", 1, 8);
    EXPECT_TRUE (text (*melodic, "patchIdea").startsWith ("repatched / ")) << text (*melodic, "patchIdea");
    EXPECT_FALSE (text (*melodic, "patchIdea").startsWith ("repatched / Explore"));
}

// Rolls with directions 2 and 3 are scanned for atl modules playing model 28 or 32 to 36. Each one
// found must have a cable counted into its input 5.
TEST_F (RollFinish, AStruckMacroOscillatorIsTriggeredOrTurnsTo24)
{
    int struck = 0;
    for (int i = 0; i < 24; ++i)
    {
        auto p = freshProcessor();
        setOption (*p, "soundDirection", 2 + i % 2);
        p->randomizePatch (spread (i + 600), false);
        for (const auto& [key, slot] : p->getPlacements())
        {
            // Only keys starting with "atl" whose countCables result with output 0 is nonzero are
            // examined.
            if (! key.startsWith ("atl") || countCables (*p, key, 0, {}, -1) == 0)
                continue;
            const int model = (int) knob (*p, key + ".model");
            if (model == 28 || (model >= 32 && model <= 36))
            {
                ++struck;
                EXPECT_GT (countCables (*p, {}, -1, key, 5), 0) << key << " plays model " << model << " without a trigger";
            }
        }
    }
    // At least one such model must turn up in the 24 rolls, or the loop above checked nothing.
    EXPECT_GT (struck, 0);

    // Nothing can trigger it here: a struck model left on the macro
    // oscillator gives way to model 24.
    auto p = freshProcessor();
    // A case holding only atlA and the output, so no cable can reach input 5.
    setCabinet (*p, 24, "atlA,out");
    setOption (*p, "soundDirection", 1);
    setKnob (*p, "atlA.model", 33.0f);
    p->randomizePatch (5, true);
    EXPECT_EQ (countCables (*p, {}, -1, "atlA", 5), 0);
    // The model must end outside 28 and 32..36 after the REPATCH.
    EXPECT_FALSE ((int) knob (*p, "atlA.model") == 28 || ((int) knob (*p, "atlA.model") >= 32 && (int) knob (*p, "atlA.model") <= 36));
}

// Direction 0 must leave every reset request clear. Any other direction must raise 48 across the
// seq, rot and pen modules, for RANDOM and REPATCH alike.
TEST_F (RollFinish, OnlyADirectedRollRestartsEverySequencer)
{
    for (const int direction : { 0, 1, 2, 3 })
    {
        for (const bool repatch : { false, true })
        {
            auto p = freshProcessor();
            setOption (*p, "soundDirection", direction);
            // The REPATCH runs get a cabinet with seq, rot and pen modules. The RANDOM runs use
            // the fresh processor's cabinet.
            if (repatch)
                setCabinet (*p, 24, "seq,rotA,penA,osc1,envA,lpgA,out");
            p->randomizePatch (9, repatch);

            int set = 0;
            for (auto* m : p->seqModules)
                set += m->resetRequest.load() ? 1 : 0;
            for (auto* m : p->rotModules)
                set += m->resetRequest.load() ? 1 : 0;
            for (auto* m : p->penModules)
                set += m->resetRequest.load() ? 1 : 0;
            EXPECT_EQ (set, direction == 0 ? 0 : 48) << "direction " << direction << (repatch ? " REPATCH" : " RANDOM");
        }
    }
}

TEST_F (RollFinish, ARandomEndsAGlideAndIsOneUndoStep)
{
    auto p = freshProcessor();
    ASSERT_NE (p->morpher, nullptr);

    // A RANDOM called outside any edit, as the first-run roll is.
    p->morpher->morphing = true;
    // A roll made outside performPatchChange must still stop a glide in progress.
    p->randomizePatch (12, false);
    EXPECT_FALSE (p->morpher->morphing);

    const auto before = patchText (*p);
    p->morpher->morphing = true;
    // Inside performPatchChange the roll forms exactly one history step.
    p->performPatchChange ([&p] { p->randomizePatch (13, false); });
    EXPECT_FALSE (p->morpher->morphing);
    const auto rolled = patchText (*p);
    ASSERT_FALSE (samePatch (rolled, before));

    // Stepping back restores the earlier patch, and stepping forward brings back the roll.
    ASSERT_TRUE (p->stepPatchHistory (-1));
    EXPECT_TRUE (samePatch (patchText (*p), before));
    ASSERT_TRUE (p->stepPatchHistory (1));
    EXPECT_TRUE (samePatch (patchText (*p), rolled));

    // A REPATCH is also undone by a single step back.
    p->performPatchChange ([&p] { p->randomizePatch (14, true); });
    ASSERT_TRUE (p->stepPatchHistory (-1));
    EXPECT_TRUE (samePatch (patchText (*p), rolled)) << "one REPATCH, one step";
}

// With animation on, each lane's centre must match its parameter's normalised value after a RANDOM
// and after a REPATCH. The swing then runs around the rolled values rather than older ones.
TEST_F (RollFinish, AnimatedKnobsSwingAroundTheRolledValues)
{
    auto p = freshProcessor();
    p->setAnimating (true);
    ASSERT_NE (p->animator, nullptr);
    for (int roll = 0; roll < 2; ++roll)
    {
        p->randomizePatch (20 + roll, roll == 1);
        ASSERT_FALSE (p->animator->lanes.empty());
        for (const auto& lane : p->animator->lanes)
            if (lane.param != nullptr)
                EXPECT_NEAR (lane.centre, lane.param->getValue(), 1.0e-6f) << lane.param->paramID;
    }
    p->setAnimating (false);
}

} // namespace
