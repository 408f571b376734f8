// The rewiring planner on small hand-made racks: what it may patch, what it
// never touches, how it sets up the envelopes it uses, how many cables an
// input may end with, and that it stays within the cable budget.

#include "generator/RepatchRouting.h"
#include "modules/MemoryCore.h"
#include "tests/generator/RollRig.h"

#include <set>

namespace
{
using namespace roll_rig;
using RepatchRouting = RollTest;
using zorlin::repatch::Routing;

struct Rack
{
    // Each rack owns its own fresh processor, so racks built in a loop share no state.
    std::unique_ptr<ZorlinProcessor> p = freshProcessor();
    ZorlinProcessor::Placements placements;
    std::vector<zorlin::Cable> before;

    // The listed modules in that order, with the voice cables given as
    // "key:port>key:port".
    Rack (const juce::StringArray& keys, const juce::StringArray& cables)
    {
        // Slots are numbered from 0 in the order the keys are listed.
        int slot = 0;
        for (const auto& k : keys)
            placements.push_back ({ k, slot++ });
        p->graph.commit ({});
        for (const auto& c : cables)
        {
            // Each cable text is split at '>' and then at ':'; for example "seq:1>envA:0" becomes
            // seq output 1 into envA input 0.
            const auto from = c.upToFirstOccurrenceOf (">", false, false), to = c.fromFirstOccurrenceOf (">", false, false);
            const zorlin::Cable cable { p->indexForKey (from.upToFirstOccurrenceOf (":", false, false)),
                                        from.fromFirstOccurrenceOf (":", false, false).getIntValue(),
                                        p->indexForKey (to.upToFirstOccurrenceOf (":", false, false)),
                                        to.fromFirstOccurrenceOf (":", false, false).getIntValue(), -1 };
            // Every voice cable must be accepted by the graph, otherwise the rack does not match
            // what the test assumes.
            EXPECT_TRUE (p->graph.addCable (cable)) << c;
        }
        // The cables present after wiring become the baseline for added().
        before = p->getCables();
    }

    std::vector<zorlin::Cable> added() const
    {
        std::vector<zorlin::Cable> list;
        // Only endpoints are compared, so a new cable counts as added only when no baseline cable
        // joins the same two ports.
        for (const auto& c : p->getCables())
            if (std::none_of (before.begin(), before.end(), [&c] (const zorlin::Cable& b) { return b.sameEndpoints (c); }))
                list.push_back (c);
        return list;
    }

    // The port index is not range-checked, so callers must pass a port the module has.
    const zorlin::Port& input (int module, int port) const { return p->graph.getModule (module)->inputs[(size_t) port]; }
    const zorlin::Port& output (int module, int port) const { return p->graph.getModule (module)->outputs[(size_t) port]; }
    juce::String key (int module) const { return p->keyForIndex (module); }
};

const juce::StringArray wideKeys { "seq", "rotA", "penA", "souA", "osc1", "osc2", "twsA", "atlA", "pdxA", "envA", "lpgA",
                                   "fltA", "casA", "spcA", "mmA", "prgA", "midi", "kbd", "dlyA", "revA", "mixA", "out" };
// Two voices: seq drives osc1 through lpgA, gated by envA, to out 0, while osc2 runs through fltA
// to out 1.
const juce::StringArray wideVoices { "seq:0>osc1:0", "osc1:0>lpgA:0", "envA:0>lpgA:4", "seq:1>envA:0", "lpgA:0>out:0",
                                     "osc2:0>fltA:0", "fltA:0>out:1" };

// Follows cables from source to destination, depth first, starting at from; seen stops revisits,
// so cycles end, and from equal to to returns true at once.
bool reaches (const std::vector<zorlin::Cable>& cables, int from, int to)
{
    std::vector<int> pending { from };
    std::set<int> seen;
    while (! pending.empty())
    {
        const int m = pending.back();
        pending.pop_back();
        if (m == to)
            return true;
        if (seen.insert (m).second)
            for (const auto& c : cables)
                if (c.srcModule == m)
                    pending.push_back (c.dstModule);
    }
    return false;
}

TEST_F (RepatchRouting, NothingToBranchFromAndNothingAtDensityZero)
{
    // No cable, so no live signal to branch from.
    {
        Rack rack ({ "osc1", "fltA", "lpgA", "envA", "out" }, {});
        juce::Random random (3);
        // Density here is 1.0, but the rack has no cable and therefore no live signal to branch
        // from.
        Routing planner (*rack.p, random, rack.placements, 1.0f, 0.25f, 0.7f, true, true, true, true, {}, false);
        EXPECT_EQ (planner.expand(), 0);
        // Whatever the planner adds must not come from an audio output.
        for (const auto& c : rack.added())
            EXPECT_NE (rack.output (c.srcModule, c.srcPort).kind, zorlin::Port::Kind::Audio) << "an audio branch";
    }

    // Density 0 without every module: nothing at all.
    for (int seed = 0; seed < 8; ++seed)
    {
        Rack rack ({ "seq", "osc1", "osc2", "envA", "envB", "lpgA", "fltA", "penA", "out" },
                   { "seq:0>osc1:0", "osc1:0>lpgA:0", "envA:0>lpgA:4", "seq:1>envA:0", "lpgA:0>out:0" });
        juce::Random random (seed);
        // Density 0 with the first flag off must add nothing for each of the eight seeds, even
        // though the rack has live voices.
        Routing planner (*rack.p, random, rack.placements, 0.0f, 0.9f, 0.7f, false, true, true, true, {}, false);
        EXPECT_EQ (planner.expand(), 0);
        EXPECT_TRUE (rack.added().empty()) << seed;
    }
}

TEST_F (RepatchRouting, AddedCablesKeepThePlannersRules)
{
    struct Case
    {
        float stack;
        int most;   // cables ending at one control input
    };
    // Each stacking value caps how many cables may end at one control input: 0 allows 1, 0.5
    // allows 2, 0.9 allows 3.
    const Case cases[] { { 0.0f, 1 }, { 0.5f, 2 }, { 0.9f, 3 } };

    for (const auto& c : cases)
    {
        for (int seed = 0; seed < 10; ++seed)
        {
            Rack rack (wideKeys, wideVoices);
            const int cyclic = rack.p->indexForKey ("envA");
            // envA channel 2 is put into mode 2 before planning; the channel loop below checks
            // that it is still in mode 2 afterwards.
            setKnob (*rack.p, "envA2.mode", 2.0f);   // a cycling channel keeps cycling
            // On odd seeds the level knobs of lpgA channels 2 to 4 are locked, which changes what
            // an audio cable into an lpg must leave behind.
            const bool lockLevel = seed % 2 == 1;
            zorlin::KnobLocks locks (lockLevel ? std::set<juce::String> { "lpgA2.level", "lpgA3.level", "lpgA4.level" }
                                               : std::set<juce::String> {});
            juce::Random random (seed * 77 + 1);
            // Density rises by 0.07 per seed, from 0.3 at seed 0 to 0.93 at seed 9; the flags vary
            // with the seed modulo 3 and modulo 4.
            Routing planner (*rack.p, random, rack.placements, 0.3f + 0.07f * (float) seed, c.stack, 0.7f, seed % 3 != 0,
                             false, false, false, locks, seed % 4 == 1);
            planner.expand();
            const auto context = "stack " + juce::String (c.stack) + ", seed " + juce::String (seed);

            const auto all = rack.p->getCables();
            // The planner's working cable list must match the graph exactly, and the total may not
            // exceed 192.
            EXPECT_EQ (all.size(), planner.cables.size()) << context << ": the working copy and the graph differ";
            EXPECT_LE ((int) all.size(), 192);
            expectSoundPatch (*rack.p, context);

            for (const auto& a : rack.added())
            {
                const auto from = rack.key (a.srcModule), to = rack.key (a.dstModule);
                const auto& in = rack.input (a.dstModule, a.dstPort);
                const auto& out = rack.output (a.srcModule, a.srcPort);
                const auto cable = context + ": " + from + ":" + juce::String (a.srcPort) + " -> " + to + ":" + juce::String (a.dstPort);

                // Cables added by the planner never start or end at mm, prg, midi, kbd, rev or dly
                // modules.
                for (const auto* never : { "mm", "prg", "midi", "kbd", "rev", "dly" })
                    EXPECT_FALSE (from.startsWith (never) || to.startsWith (never)) << cable;

                // A pitch input may only be fed from a pitch output or a cv output.
                if (in.name.startsWith ("pitch"))
                    EXPECT_TRUE (out.name.startsWith ("pitch") || out.name == "cvA" || out.name == "cvB" || out.name == "cv") << cable;

                if (in.kind == zorlin::Port::Kind::Pulse)
                {
                    // Over the cables made before it, in the order they were made:
                    // a later control cable may still join the two.
                    const auto at = std::find_if (planner.cables.begin(), planner.cables.end(),
                                                  [&a] (const zorlin::Cable& x) { return x.sameEndpoints (a); });
                    const std::vector<zorlin::Cable> earlier (planner.cables.begin(), at);
                    // A trigger cable must not close a path from its destination back to its
                    // source through the earlier cables.
                    EXPECT_FALSE (reaches (earlier, a.dstModule, a.srcModule)) << cable << " closes a trigger loop";
                }

                if (in.kind == zorlin::Port::Kind::Audio)
                {
                    EXPECT_FALSE (to.startsWith ("pdx")) << cable;
                    if (to.startsWith ("spc"))
                        EXPECT_EQ (a.dstPort, 0) << cable;
                    if (to == "out")
                        EXPECT_LT (a.dstPort, 4) << cable;
                    // The channel's level knob is the port plus one, so port 1 maps to
                    // lpgA2.level: 5.5 when unlocked, 0 when locked.
                    if (to.startsWith ("lpg"))
                        EXPECT_FLOAT_EQ (knob (*rack.p, to + juce::String (a.dstPort + 1) + ".level"), lockLevel ? 0.0f : 5.5f) << cable;
                }
                else
                {
                    // Every cable ending at this control input is counted, baseline ones included,
                    // against the cap for this stacking value.
                    int ending = 0;
                    for (const auto& x : all)
                        ending += x.dstModule == a.dstModule && x.dstPort == a.dstPort ? 1 : 0;
                    EXPECT_LE (ending, c.most) << cable;
                }
            }

            // The envelopes it uses or triggers.
            for (int ch = 0; ch < 4; ++ch)
            {
                const auto id = "envA" + juce::String (ch + 1);
                // used means a cable leaves channel ch, and triggered means a cable enters channel
                // ch.
                const bool used = std::any_of (all.begin(), all.end(), [&] (const zorlin::Cable& x) { return x.srcModule == cyclic && x.srcPort == ch; });
                const bool triggered = std::any_of (all.begin(), all.end(), [&] (const zorlin::Cable& x) { return x.dstModule == cyclic && x.dstPort == ch; });
                const auto mode = knob (*rack.p, id + ".mode");
                if (ch == 1)
                    EXPECT_FLOAT_EQ (mode, 2.0f) << context << " " << id;
                // A channel that is used but not triggered must be cycling, in mode 2, with attack
                // between 0.02 and 1.5 and decay between 0.08 and 3.0.
                if (used && ! triggered)
                {
                    EXPECT_FLOAT_EQ (mode, 2.0f) << context << " " << id;
                    const auto attack = knob (*rack.p, id + ".attack"), decay = knob (*rack.p, id + ".decay");
                    EXPECT_TRUE (attack >= 0.02f - 1.0e-5f && attack <= 1.5f + 1.0e-5f) << context << " " << attack;
                    EXPECT_TRUE (decay >= 0.08f - 1.0e-5f && decay <= 3.0f + 1.0e-5f) << context << " " << decay;
                }
                // A triggered channel other than the first that is not cycling must be in mode 0
                // with attack no more than 0.2; the first channel is triggered by the voice cable
                // from seq.
                if (triggered && ch != 0 && mode < 1.5f)
                {
                    EXPECT_FLOAT_EQ (mode, 0.0f) << context << " " << id;
                    EXPECT_LE (knob (*rack.p, id + ".attack"), 0.2f + 1.0e-5f) << context << " " << id;
                }
            }
        }
    }
}

TEST_F (RepatchRouting, TheSameSeedAndRackGiveTheSamePatch)
{
    const auto plan = [] (int seed)
    {
        Rack rack (wideKeys, wideVoices);
        juce::Random random (seed);
        Routing planner (*rack.p, random, rack.placements, 0.8f, 0.8f, 0.5f, true, true, true, true, {}, false);
        const int branches = planner.expand();
        // Each plan returns its branch count and full patch text: seed 21 twice must give
        // identical pairs, while seed 22 must give different text.
        return std::make_pair (branches, patchText (*rack.p));
    };
    const auto a = plan (21), b = plan (21), c = plan (22);
    EXPECT_EQ (a, b);
    EXPECT_NE (a.second, c.second);
}

TEST_F (RepatchRouting, AFullCableListOrModulesWithoutInputsGetNothing)
{
    // 192 cables from the noise sources into every free input that takes them.
    Rack rack (wideKeys, wideVoices);
    // Fills up to 192 cables by wiring, into each audio input of a module that isn't a sou module,
    // a sou source chosen by the input index modulo 24.
    for (int m = 0; m < rack.p->graph.getNumModules() && (int) rack.p->getCables().size() < 192; ++m)
    {
        const auto* module = rack.p->graph.getModule (m);
        for (int i = 0; i < (int) module->inputs.size() && (int) rack.p->getCables().size() < 192; ++i)
            if (module->inputs[(size_t) i].kind == zorlin::Port::Kind::Audio && ! rack.key (m).startsWith ("sou"))
                rack.p->graph.addCable ({ rack.p->souIndices[(size_t) (i % 24)], 0, m, i, -1 });
    }
    ASSERT_EQ ((int) rack.p->getCables().size(), 192);
    // The baseline is reset so that added() counts only what the planner adds to the full list.
    rack.before = rack.p->getCables();

    juce::Random random (5);
    Routing planner (*rack.p, random, rack.placements, 1.0f, 1.0f, 1.0f, true, true, true, true, {}, false);
    planner.expand();
    EXPECT_TRUE (rack.added().empty());
    // The generator no longer matches a fresh one with the same seed, so draws were consumed even
    // though no cable was added.
    EXPECT_NE (random.nextInt(), juce::Random (5).nextInt()) << "the plan made no draw";

    // Modules without inputs give no branch and take no cable.
    Rack sources ({ "midi", "out" }, {});
    juce::Random other (9);
    // A rack of midi and out offers no branch, and the planner adds nothing to it.
    Routing idle (*sources.p, other, sources.placements, 1.0f, 1.0f, 1.0f, true, true, true, true, {}, false);
    EXPECT_EQ (idle.expand(), 0);
    EXPECT_TRUE (sources.added().empty());
}

TEST_F (RepatchRouting, ALoopFeedsPitchAndGateOnlyOnceItHoldsANote)
{
    // The loop's text is one "tick:pitch:gate," group per event.
    struct Case
    {
        const char* events;
        bool play, rec;
        // notes means pitch and gate are expected to be ready; bar means the bar output is
        // expected to be ready.
        bool notes, bar;   // outputs 0 and 1 ready; output 2 ready
        const char* why;
    };
    // Pitch and gate need a gate-on event plus play or record, while the bar output needs only
    // play or record, even with an empty loop.
    const Case cases[] {
        { "", true, false, false, true, "an empty loop plays no note, but its bar pulse runs" },
        { "0:0.1000:0,", true, false, false, true, "a gate-off alone is no note" },
        { "0:0.1000:0,12000:0.3000:0,", true, false, false, true, "gate-offs alone are no note" },
        { "0:0.1000:1,22050:0.1000:0,", true, false, true, true, "one recorded note" },
        { "9000:0.2000:0,24000:0.5000:1,", false, true, true, true, "a note after a gate-off, while recording" },
        { "0:0.1000:1,22050:0.1000:0,", false, false, false, false, "a loop neither playing nor recording" },
    };

    for (const auto& c : cases)
    {
        Rack rack ({ "loopA", "osc1", "out" }, {});
        const int loop = rack.p->indexForKey ("loopA");
        auto* core = dynamic_cast<zorlin::MemoryCore*> (rack.p->graph.getModule (loop));
        ASSERT_NE (core, nullptr);
        // The event text is loaded straight into the loop's core before the planner is built.
        core->decode (c.events);
        setKnob (*rack.p, "loopA.play", c.play ? 1.0f : 0.0f);
        setKnob (*rack.p, "loopA.rec", c.rec ? 1.0f : 0.0f);

        juce::Random random (1);
        Routing planner (*rack.p, random, rack.placements, 1.0f, 0.5f, 0.5f, true, true, true, true, {}, false);
        // The readiness check is called directly, without expand, so only the loop's contents and
        // its play and record knobs decide the answer.
        EXPECT_EQ (planner.controlSourceReady (loop, zorlin::MemoryCore::OutPitch), c.notes) << c.why;
        EXPECT_EQ (planner.controlSourceReady (loop, zorlin::MemoryCore::OutGate), c.notes) << c.why;
        EXPECT_EQ (planner.controlSourceReady (loop, zorlin::MemoryCore::OutBar), c.bar) << c.why;
    }
}

} // namespace
