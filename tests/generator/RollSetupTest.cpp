// The module setup of a roll: programs for new sequencers, loop recorders
// fed and in time, and a REPATCH that keeps held knobs and the modules its
// options leave out.

#include "tests/generator/RollRig.h"

namespace
{
using namespace roll_rig;
using RollSetup = RollTest;

// Rolls RANDOM on one processor until `wanted` holds for the rolled rack;
// false after `tries` rolls.
template <typename Wanted>
bool rollUntil (ZorlinProcessor& p, int tries, int salt, Wanted&& wanted)
{
    // Each try rolls a new seed, spread (i + salt), so callers with different salts walk different
    // seed sequences; the false flag makes it a RANDOM roll, where the REPATCH calls in these
    // tests pass true.
    for (int i = 0; i < tries; ++i)
    {
        p.randomizePatch (spread (i + salt), false);
        if (wanted())
            return true;
    }
    // All `tries` seeds failed `wanted`, and the rack is left as the last roll built it.
    return false;
}

TEST_F (RollSetup, ANewStepSequencerRunsBothRowsQuantised)
{
    auto p = freshProcessor();
    // A fixed 24-slot case gives each roll the same size, with room for a second sequencer next to
    // the voices.
    setOption (*p, "soundDirection", 1);
    setOption (*p, "randSizeMin", 24);
    setOption (*p, "randSizeMax", 24);
    // ASSERT ends the test if none of 20 rolls placed seq2, because the knob reads below need that
    // module to be in the rack.
    ASSERT_TRUE (rollUntil (*p, 20, 0, [&] { return placedKeys (*p).count ("seq2") != 0; }));

    for (const auto* row : { "A", "B" })
    {
        // seq2 has two rows and names its knobs with the row letter, for example seq2A.run and
        // seq2B.play16.
        const auto prefix = juce::String ("seq2") + row;
        EXPECT_EQ (knob (*p, prefix + ".run"), 1.0f) << prefix;
        EXPECT_EQ (knob (*p, prefix + ".quant"), 1.0f) << prefix;
        // Each of the 16 steps of both rows must be switched on to play.
        for (int n = 1; n <= 16; ++n)
            EXPECT_EQ (knob (*p, prefix + ".play" + juce::String (n)), 1.0f) << prefix << n;
    }
    // The bare key names no row: there is no such knob to write.
    EXPECT_EQ (p->apvts.getParameter ("seq2.run"), nullptr);
}

TEST_F (RollSetup, ALoopRecorderFollowsTheFirstSequencerAndTheRollsTempo)
{
    // A directed rack rarely leaves room for a recorder; without effects and
    // MIDI in a 16-slot case one turns up every few dozen rolls.
    auto p = freshProcessor();
    // Reverb, delay and MIDI off plus a fixed 16-slot case leave the most room for a loop
    // recorder.
    setOption (*p, "randReverb", false);
    setOption (*p, "randDelay", false);
    setOption (*p, "randomMidi", false);
    setOption (*p, "randSizeMin", 16);
    setOption (*p, "randSizeMax", 16);
    // Stops after three matching racks or 1000 rolls, whichever comes first.
    int found = 0;
    for (int i = 0; i < 1000 && found < 3; ++i)
    {
        // Cycles the directions 1, 2, 3: i = 0 gives 1, i = 2 gives 3, i = 3 gives 1 again.
        setOption (*p, "soundDirection", 1 + i % 3);
        p->randomizePatch (spread (i + 77), false);
        // Only racks with exactly one sequencer and one loop recorder are checked, so the expected
        // cables have a single possible source.
        if (countType (*p, "seq") != 1 || countType (*p, "loop") != 1)
            continue;
        ++found;

        EXPECT_EQ (countCables (*p, "seq", 0, "loopA", 0), 1) << "pitch from cvA";
        EXPECT_EQ (countCables (*p, "seq", 1, "loopA", 1), 1) << "gate from pulseA";
        // The roll tempo is stored as a var in the state tree; it is read as a double and then
        // narrowed to float so it compares with the knob.
        EXPECT_EQ (knob (*p, "loopA.tempo"), (float) (double) p->apvts.state["generationTempo"]);
        EXPECT_EQ (knob (*p, "loopA.bars"), 0.0f) << "one bar";
        EXPECT_EQ (knob (*p, "loopA.play"), 1.0f);
        EXPECT_EQ (knob (*p, "loopA.rec"), 0.0f);
    }
    // Fails only if not one of the rolls matched, so the checks above were never run.
    EXPECT_GT (found, 0) << "no directed roll placed one sequencer and one loop recorder";
}

TEST_F (RollSetup, WithoutASequencerAnExploreLoopTakesItsPitchFromTheNoise)
{
    auto p = freshProcessor();
    setOption (*p, "soundDirection", 0);
    // Up to 4000 seeds from salt 5, until a rack has a noise module and a loop recorder but no
    // sequencer and no rot module.
    ASSERT_TRUE (rollUntil (*p, 4000, 5, [&]
    {
        return placesType (*p, "sou") && placesType (*p, "loop") && ! placesType (*p, "seq") && ! placesType (*p, "rot");
    }));

    // srv1, the first noise module's held random voltage.
    EXPECT_EQ (countCables (*p, "souA", 6, "loopA", 0), 1);
    // An empty source key with port -1 counts cables from any module, so the noise cable must be
    // the only one into the pitch input.
    EXPECT_EQ (countCables (*p, {}, -1, "loopA", 0), 1);
}

TEST_F (RollSetup, AHeldKnobSurvivesARepatchThatUsesTheAnimatorsSelection)
{
    // Runs the same six rolls with and without the animator selection, so the two expectations
    // below can be compared.
    for (const bool useLocks : { true, false })
    {
        for (int i = 0; i < 6; ++i)
        {
            auto p = freshProcessor();
            // i % 5 gives the directions 0, 1, 2, 3, 4, 0 for the six rolls.
            setOption (*p, "soundDirection", i % 5);
            p->randomizePatch (spread (i), false);

            // Every other continuous knob of the rack and the output module.
            std::map<juce::String, float> held;
            juce::StringArray ids;
            // k counts only the knobs that pass the owner test, because the && short-circuits, so
            // every other knob of the placed modules and out is held.
            int k = 0;
            for (auto* q : p->getParameters())
            {
                // Only float parameters qualify; choice and bool parameters fail the cast and are
                // skipped.
                auto* f = dynamic_cast<juce::AudioParameterFloat*> (q);
                if (f == nullptr)
                    continue;
                const auto owner = p->ownerKeyForParam (f->paramID);
                if ((placedKeys (*p).count (owner) != 0 || owner == "out") && k++ % 2 == 0)
                {
                    held[f->paramID] = knob (*p, f->paramID);
                    ids.add (f->paramID);
                }
            }
            // Without any held knob both branches below would pass without testing anything.
            ASSERT_FALSE (ids.isEmpty());
            // knobHeld takes the parameter IDs as one comma-separated string.
            setOption (*p, "knobHeld", ids.joinIntoString (","));
            setOption (*p, "rpUseAnimLocks", useLocks);

            p->randomizePatch (spread (i + 50), true);

            // Counts the held knobs whose value differs at all after the REPATCH.
            int moved = 0;
            for (const auto& [id, value] : held)
                moved += knob (*p, id) != value ? 1 : 0;
            if (useLocks)
                EXPECT_EQ (moved, 0) << "held knobs moved";
            else
                EXPECT_GT (moved, 0) << "without the selection a held knob is like any other";
        }
    }
}

TEST_F (RollSetup, ARepatchWiresNothingToModulesItsOptionsLeaveOut)
{
    // A repatch option and the module keys it is meant to keep free of cables.
    struct Case
    {
        const char* option;
        std::vector<const char*> leftOut;
    };
    const Case cases[] {
        { "rpMidi", { "midi", "kbd" } },
        { "rpReverb", { "revA" } },
        { "rpDelay", { "dlyA" } },
    };

    for (const auto& c : cases)
    {
        // Each option is tried off and then on; `wired` sums over ten seeds for each setting.
        for (const bool allowed : { false, true })
        {
            int wired = 0;
            for (int i = 0; i < 10; ++i)
            {
                auto p = freshProcessor();
                setOption (*p, "soundDirection", 0);
                setOption (*p, c.option, allowed);
                // Every module named in the cases is in this 12-slot rack, so each option has
                // modules to leave out.
                setCabinet (*p, 12, "midi,kbd,osc1,osc2,envA,lpgA,dlyA,revA,out");
                // Snapshot of the module set: a REPATCH must rewire the rack without adding or
                // removing modules.
                const auto modules = placedKeys (*p);

                p->randomizePatch (spread (i), true);

                EXPECT_EQ (placedKeys (*p), modules);
                for (const auto* key : c.leftOut)
                {
                    if (! allowed)
                        EXPECT_FALSE (touched (*p, key)) << c.option << " off, " << key;
                    // Counted in both settings, but only checked when the option is on: at least
                    // one cable over the ten seeds.
                    wired += touched (*p, key) ? 1 : 0;
                }
            }
            if (allowed)
                EXPECT_GT (wired, 0) << c.option << " on never wired its modules";
        }
    }
}

TEST_F (RollSetup, ARepatchWritesNoProgramsTransposesOrLoopSettings)
{
    // With no knob variation, a REPATCH changes no knob of the sequencers,
    // loop recorders or oscillators: their programs and tuning are the
    // player's.
    auto p = freshProcessor();
    setOption (*p, "soundDirection", 3);
    setCabinet (*p, 24, "seq,rotA,penA,loopA,osc1,osc2,atlA,envA,lpgA,out");
    // Knobs set away from what a roll would write, so a write by the REPATCH would show as a
    // change.
    setKnob (*p, "osc1.transpose", 7.0f);
    setKnob (*p, "seqA.s3", 4.5f);
    setKnob (*p, "loopA.tempo", 93.0f);
    setOption (*p, "rpKnobVar", 0.0);

    std::map<juce::String, float> before;
    // Snapshots the normalised values of every knob owned by one of the listed modules; an owner
    // must match the key exactly.
    for (auto* q : p->getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (q))
            for (const auto* owner : { "seq", "rotA", "penA", "loopA", "osc1", "osc2", "atlA" })
                if (p->ownerKeyForParam (r->paramID) == owner)
                    before[r->paramID] = r->getValue();

    p->randomizePatch (4, true);

    // Normalised values must be exactly equal after the REPATCH.
    for (const auto& [id, value] : before)
        EXPECT_EQ (p->apvts.getParameter (id)->getValue(), value) << id;
    // The REPATCH did wire something, so the unchanged knobs cannot come from a roll that did
    // nothing.
    EXPECT_GT (p->getCables().size(), 0u);
}

} // namespace
