// The utility bays of a roll on hand-made racks: every bay changes type,
// the bays never share a target, VCAs follow a gated signal, a full cable
// list stops them.

#include "generator/UtilityPatching.h"
#include "tests/generator/RollRig.h"

namespace
{
using namespace roll_rig;
using UtilityBays = RollTest;

// Builds a processor with the given modules and commits an empty cable list. It then adds each
// cable from a text quadruple of source key, output, target key and input.
struct Bays
{
    std::unique_ptr<ZorlinProcessor> p = freshProcessor();

    Bays (const juce::String& modules, std::initializer_list<std::array<const char*, 4>> cables)
    {
        setCabinet (*p, 24, modules);
        p->graph.commit ({});
        for (const auto& c : cables)
            p->graph.addCable ({ p->indexForKey (c[0]), juce::String (c[1]).getIntValue(), p->indexForKey (c[2]),
                                 juce::String (c[3]).getIntValue(), -1 });
    }

    // Reads a bay's type knob as an int; bay 3 of mmA is mmA3.type.
    int bayType (const juce::String& key, int bay) { return (int) knob (*p, key + juce::String (bay) + ".type"); }
    // Counts cables from any source into one input of key.
    int into (const juce::String& key, int input) { return countCables (*p, {}, -1, key, input); }
};

// Bay type values as the assertions use them.
constexpr int atten = 0, vca = 3, lfo = 4;

TEST_F (UtilityBays, EveryBayChangesAndTheGatedSignalDrivesAVca)
{
    int vcas = 0;
    for (int seed = 0; seed < 16; ++seed)
    {
        Bays rack ("seq,osc1,osc2,lpgA,envA,atlA,mmA,mmB,out",
                   { { "seq", "0", "osc1", "0" }, { "seq", "1", "envA", "0" }, { "envA", "0", "lpgA", "4" },
                     { "osc1", "0", "lpgA", "0" }, { "lpgA", "0", "out", "0" }, { "osc2", "0", "out", "1" } });
        for (int bay = 1; bay <= 4; ++bay)
            setKnob (*rack.p, "mmA" + juce::String (bay) + ".type", (float) ((seed + bay) % (bay <= 2 ? 5 : 2)));
        const auto before = zorlin::utilityPatching::snapshot (*rack.p);
        // Four type knobs for each of mmA and mmB.
        ASSERT_EQ (before.size(), 8u);

        juce::Random random (seed);
        const int added = zorlin::utilityPatching::patch (*rack.p, random, rack.p->getPlacements(), before, {});
        const auto context = "seed " + juce::String (seed);
        EXPECT_EQ (added, 4) << context << ": both modules' audio bays join a feed";

        // One target set spans both modules, so no input may be driven by two bays from either
        // module.
        std::set<std::pair<juce::String, int>> targets;
        for (const auto* key : { "mmA", "mmB" })
        {
            for (int bay = 1; bay <= 4; ++bay)
            {
                const auto id = juce::String (key) + juce::String (bay) + ".type";
                EXPECT_NE (rack.bayType (key, bay), before.at (id)) << context << " " << id;
            }
            for (const auto& e : cableEnds (*rack.p))
                if (e.from == key && e.output < 2)
                    EXPECT_TRUE (targets.insert ({ e.to, e.input }).second) << context << ": two bays drive " << e.to;

            for (int bay = 3; bay <= 4; ++bay)
            {
                if (rack.bayType (key, bay) != vca)
                    continue;
                ++vcas;
                // The only gated feed: the oscillator through the gate that envA opens.
                EXPECT_EQ (countCables (*rack.p, "lpgA", 0, key, 2 * (bay - 1)), 1) << context;
                EXPECT_EQ (countCables (*rack.p, "envA", 0, key, 2 * bay - 1), 1) << context;
            }
        }
    }
    // At least one VCA across the seeds, so the checks above ran.
    EXPECT_GT (vcas, 0);
}

TEST_F (UtilityBays, WithoutControlSourcesBaysAreAttenuatorsOrLfos)
{
    for (int seed = 0; seed < 12; ++seed)
    {
        // Only osc1 feeds out; no envelope or sequencer gives a control source.
        Bays rack ("osc1,atlA,mmA,out", { { "osc1", "0", "out", "0" } });
        juce::Random random (seed);
        zorlin::utilityPatching::patch (*rack.p, random, rack.p->getPlacements(), {}, {});
        for (int bay = 1; bay <= 2; ++bay)
        {
            const auto type = rack.bayType ("mmA", bay);
            EXPECT_TRUE (type == atten || type == lfo) << seed;
            EXPECT_EQ (rack.into ("mmA", 2 * (bay - 1)), 0) << seed << ": nothing to feed bay " << bay;
            if (type == atten)
                EXPECT_FLOAT_EQ (knob (*rack.p, "mmA" + juce::String (bay) + ".k2"), 6.5f);
            EXPECT_EQ (countCables (*rack.p, "mmA", bay - 1, {}, -1), 1) << seed << ": bay " << bay << " drives a timbre";
        }
    }
}

TEST_F (UtilityBays, AFullGraphLeavesTheBaysUncabled)
{
    // Extra cables run from souIndices sources into audio inputs of every module except the bay
    // modules and out, until the list holds start cables.
    for (const int start : { 190, 192 })
    {
        Bays rack ("seq,osc1,lpgA,envA,mmA,out", { { "seq", "1", "envA", "0" }, { "osc1", "0", "out", "0" } });
        for (int m = 0; m < rack.p->graph.getNumModules() && (int) rack.p->getCables().size() < start; ++m)
            for (int i = 0; i < (int) rack.p->graph.getModule (m)->inputs.size() && (int) rack.p->getCables().size() < start; ++i)
                if (rack.p->graph.getModule (m)->inputs[(size_t) i].kind == zorlin::Port::Kind::Audio
                    && ! rack.p->keyForIndex (m).startsWith ("mm") && m != rack.p->outIndex)
                    rack.p->graph.addCable ({ rack.p->souIndices[(size_t) (i % 24)], 0, m, i, -1 });
        ASSERT_EQ ((int) rack.p->getCables().size(), start);

        juce::Random random (4);
        zorlin::utilityPatching::patch (*rack.p, random, rack.p->getPlacements(), {}, {});
        // The patcher adds none and leaves mmA untouched at either count.
        EXPECT_EQ ((int) rack.p->getCables().size(), start);
        EXPECT_FALSE (touched (*rack.p, "mmA"));
    }
}

} // namespace
