// The rack of a roll: RANDOM builds a case that fits, REPATCH keeps the one
// it finds, and neither lets a stored case, option or bag of any shape break
// the patch.

#include "generator/GenerationSettings.h"
#include "tests/generator/RollRig.h"

#include <cmath>
#include <limits>

namespace
{
using namespace roll_rig;
using RollRack = RollTest;
namespace keys = zorlin::generation::keys;

// Indexed by the requested "soundDirection" 0..4, and used only to label failure messages.
const char* const directionNames[] { "Explore", "Melodic", "Rhythmic", "Melodic + Rhythmic", "Any" };

// The even case sizes "randSizeMin".."randSizeMax" allow, as stored.
void expectRolledCaseSize (ZorlinProcessor& p, const juce::String& context)
{
    // Rounds an odd size up to the next even one, so 5 becomes 6 and 6 stays 6. The bounds are
    // then ordered with `jmin` and `jmax`, so a stored min of 13 and max of 8 gives the range
    // 8..14.
    const auto even = [] (int n) { return n + (n & 1); };
    const auto a = even (zorlin::generation::read (p.apvts.state, keys::randSizeMin));
    const auto b = even (zorlin::generation::read (p.apvts.state, keys::randSizeMax));
    const auto size = p.getCaseSize();
    EXPECT_EQ (size % 2, 0) << context;
    EXPECT_GE (size, juce::jmin (a, b)) << context;
    EXPECT_LE (size, juce::jmax (a, b)) << context;
}

// What a RANDOM places whatever its seed.
void expectRandomRack (ZorlinProcessor& p, const juce::String& context)
{
    // Reads the direction the roll actually used, not the requested one, so a request of 4 is
    // judged by whatever it resolved to.
    const int direction = p.apvts.state["lastSoundDirection"];
    const bool melodic = direction == 1 || direction == 3;
    const bool rhythmic = direction == 2 || direction == 3;

    // Every RANDOM rack must place "out" and never "prg". Melodic rolls must also avoid "spc" and
    // "shf", and any placed key must resolve to a known instance.
    EXPECT_TRUE (placesType (p, "out")) << context;
    EXPECT_FALSE (placesType (p, "prg")) << context;
    if (melodic)
    {
        EXPECT_FALSE (placesType (p, "spc")) << context;
        EXPECT_FALSE (placesType (p, "shf")) << context;
    }
    if (rhythmic && (int) p.apvts.state["rhythmColour"] >= 3)
        EXPECT_FALSE (placesType (p, "sou")) << context << ": a harsh rhythm colour with noise";
    for (const auto& key : placedKeys (p))
        EXPECT_TRUE (zorlin::findInstance (key)) << context << ": " << key;
}

TEST_F (RollRack, EveryRolledRackFitsItsCaseAndEveryRewiringKeepsIt)
{
    for (int direction = 0; direction <= 4; ++direction)
    {
        auto p = freshProcessor();
        setOption (*p, "soundDirection", direction);
        // One processor is reused for all 100 seeds of a direction, so each roll starts from the
        // state the previous roll left behind.
        for (int i = 0; i < 100; ++i)
        {
            const auto seed = spread (i + 1000 * direction);
            // Some rolls in a narrower band of sizes.
            if (i % 5 == 0)
            {
                setOption (*p, "randSizeMin", 6 + i % 7);
                setOption (*p, "randSizeMax", 12 + i % 13);
            }
            else
            {
                p->apvts.state.removeProperty ("randSizeMin", nullptr);
                p->apvts.state.removeProperty ("randSizeMax", nullptr);
            }

            const auto context = juce::String (directionNames[direction]) + ", seed " + juce::String (seed);
            p->randomizePatch (seed, false);
            expectRolledCaseSize (*p, "RANDOM " + context);
            expectInsideCase (*p, "RANDOM " + context);
            expectRandomRack (*p, "RANDOM " + context);
            expectSoundPatch (*p, "RANDOM " + context);

            // The RANDOM result is recorded before the REPATCH. The REPATCH uses a different seed,
            // turns reordering on for odd `i` and flow order for every fourth `i`, and must still
            // keep the case size and the set of module keys.
            const auto size = p->getCaseSize();
            const auto modules = placedKeys (*p);
            setOption (*p, "rpReorder", i % 2 == 1);
            setOption (*p, "rpFlowOrder", i % 4 == 3);
            p->randomizePatch (seed ^ 0x55aa, true);
            EXPECT_EQ (p->getCaseSize(), size) << "REPATCH " << context;
            EXPECT_EQ (placedKeys (*p), modules) << "REPATCH " << context;
            expectInsideCase (*p, "REPATCH " + context);
            expectSoundPatch (*p, "REPATCH " + context);
        }
    }
}

TEST_F (RollRack, AFourSlotExploreCaseHoldsOneVoice)
{
    // Before the output module is in, no module may take the last free slot.
    for (int i = 0; i < 8; ++i)
    {
        auto p = freshProcessor();
        setOption (*p, "soundDirection", 0);
        setOption (*p, "randSizeMin", 4);
        setOption (*p, "randSizeMax", 4);
        p->randomizePatch (spread (i), false);
        EXPECT_EQ (p->getCaseSize(), 4);
        // With only four slots in explore, every seed must yield this exact cabinet, in this
        // order.
        EXPECT_EQ (cabinetText (*p), "osc1@0,lpgA@1,envA@2,out@3");
    }
}

TEST_F (RollRack, ARepatchKeepsOrReordersThePlacements)
{
    // One REPATCH scenario: the reorder options, the case size, the stored cabinet before the
    // roll, the expected cabinet text after it, and the message shown on failure.
    struct Case
    {
        bool reorder, flowOrder;
        int size;
        const char* before;
        const char* after; // null: unchanged
        const char* why;
    };
    const Case cases[] {
        { false, false, 12, "osc1@0,envA@1,lpgA@2,out@3,seq@4,revA@13,osc5@30", nullptr,
          "without reordering every module stays, those outside the case too" },
        { true, true, 6, "osc1@0,midi@1,out@2", "midi@0,osc1@1,out@2",
          "the flow order puts the MIDI input first" },
        { true, true, 12, "out@0,lpgA@1,osc1@2,seq@3,envA@6,midi@7", "midi@0,seq@1,osc1@3,envA@4,lpgA@5,out@6",
          "the flow order runs from the controllers to the output" },
        { true, true, 12, "spcA@0,osc2@2,osc1@3,souA@4,penA@5,midi@6,out@7", "midi@0,penA@1,souA@2,osc2@3,osc1@4,spcA@6,out@5",
          "equal ranks keep their order; a wide module skips a row's last slot, which the next one takes" },
        { true, true, 7, "loopA@0,osc1@2,osc2@3,osc3@4,osc4@5,osc5@6", "osc1@2,osc2@3,osc3@4,osc4@5,osc5@6,loopA@0",
          "a reordered rack that no longer fits keeps its new order on the old slots" },
    };

    for (const auto& c : cases)
    {
        auto p = freshProcessor();
        setOption (*p, "soundDirection", 0);
        setOption (*p, "rpReorder", c.reorder);
        setOption (*p, "rpFlowOrder", c.flowOrder);
        setCabinet (*p, c.size, c.before);
        const auto before = p->getPlacements();

        // The seed is fixed. When `after` is null, the whole placement map, slots included, must
        // be unchanged. Otherwise the cabinet text must match exactly, order included.
        p->randomizePatch (31, true);

        if (c.after == nullptr)
            EXPECT_EQ (p->getPlacements(), before) << c.why;
        else
            EXPECT_EQ (cabinetText (*p), c.after) << c.why;
        EXPECT_EQ (p->getCaseSize(), c.size) << c.why;
    }

    // Shuffled instead: the same modules, each inside the case.
    for (int i = 0; i < 20; ++i)
    {
        auto p = freshProcessor();
        setOption (*p, "rpReorder", true);
        setCabinet (*p, 12, "osc1@0,envA@1,lpgA@2,out@3,seq@4,rotA@6,souA@8,revA@9");
        const auto modules = placedKeys (*p);
        p->randomizePatch (spread (i), true);
        EXPECT_EQ (placedKeys (*p), modules);
        expectInsideCase (*p, "shuffled");
    }
}

TEST_F (RollRack, AStrayCabinetNeitherBreaksARollNorJoinsIt)
{
    // The cabinets mix unknown keys, duplicates, entries with no slot, negative and oversized
    // slots, an empty text and malformed separators.
    const char* const cabinets[] {
        "osc1@3,foo@2,prgA@0,osc1@0,envA@600,lpgA@1,out,zz9@-4,seq@5,rev@7,o@1",
        "prgA,prgB,osc1,osc1,out@0,out@0,lpgA@2,lpgA@2,envA@99999999999",
        "",
        ",,,@,@@3,osc2@x",
    };

    // Five case sizes, including zero and negative ones, times four cabinets and both roll kinds.
    // "rollSize" switches case-size rolling and reordering together.
    for (const int size : { 0, -3, 1, 7, 500 })
    {
        for (const auto* cabinet : cabinets)
        {
            for (const bool repatch : { false, true })
            {
                for (const bool rollSize : { false, true })
                {
                    auto p = freshProcessor();
                    setOption (*p, "soundDirection", 4);
                    setOption (*p, "randCaseSize", rollSize);
                    setOption (*p, "rpReorder", rollSize);
                    setCabinet (*p, size, cabinet);
                    const auto keysBefore = placedKeys (*p);
                    const auto context = juce::String (repatch ? "REPATCH" : "RANDOM") + " of \"" + cabinet
                                         + "\" in " + juce::String (size);

                    // The seed follows the size, so size -3 rolls with 14 and size 500 with 517.
                    p->randomizePatch (17 + size, repatch);

                    expectSoundPatch (*p, context);
                    // Neither "prgA" nor "prgB" may end up at either end of any cable.
                    EXPECT_FALSE (touched (*p, "prgA")) << context;
                    EXPECT_FALSE (touched (*p, "prgB")) << context;
                    // A REPATCH must keep the stored keys and the stored size as they are, even a
                    // size of 0 or -3. A RANDOM must instead build a rack that fits its case and
                    // follows the RANDOM rules.
                    if (repatch)
                    {
                        EXPECT_EQ (placedKeys (*p), keysBefore) << context;
                        EXPECT_EQ (p->getCaseSize(), size) << context;
                    }
                    else
                    {
                        expectInsideCase (*p, context);
                        expectRandomRack (*p, context);
                    }
                }
            }
        }
    }
}

TEST_F (RollRack, StoredOptionsOfAnyShapeStillRollASoundPatch)
{
    const char* const options[] {
        "soundDirection", "soundPalette", "soundRoot", "soundScale", "soundVaryKeyScale", "soundTempoMin",
        "soundTempoMax", "randCaseSize", "randSizeMin", "randSizeMax", "randPatchMin", "randPatchMax",
        "randCaseVary", "randCaseMin", "randCaseMax", "randReverb", "randDelay", "randomMidi", "randStack",
        "randKnobVar", "rpAllModules", "rpAllOsc", "rpReverb", "rpDelay", "rpMidi", "rpReorder", "rpFlowOrder",
        "rpDensityRandom", "rpMelodicRandom", "rpUseAnimLocks", "rpDensity", "rpMelodic", "rpKnobVar", "rpStack",
        "generationTempo", "lastSoundDirection", "lastPalette", "knobHeld",
        "paletteBag", "rhythmPaletteBag", "lastRhythmPalette", "rhythmKitBag", "rhythmKit", "rhythmSceneBag",
        "rhythmScene", "rhythmColourBag", "rhythmColour", "voiceBag", "voiceCharacter",
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Each value is written to every option at once: text, NaN, huge and infinite numbers of both
    // signs, a comma list and the largest int.
    const juce::var values[] { juce::var ("abc"), juce::var (std::nan ("")), juce::var (1.0e300), juce::var (-1.0e300),
                               juce::var (inf), juce::var (-inf), juce::var ("7,7,-1,99,x,3"), juce::var (2147483647) };

    for (const auto& value : values)
    {
        for (const bool repatch : { false, true })
        {
            auto p = freshProcessor();
            for (const auto* key : options)
                setOption (*p, key, value);
            const auto context = juce::String (repatch ? "REPATCH" : "RANDOM") + " with every option " + value.toString();

            // The REPATCH case first rolls a RANDOM with seed 99 and then repatches that rack with
            // seed 100, so the REPATCH works on a rolled rack rather than an empty one.
            p->randomizePatch (99, false);
            if (repatch)
                p->randomizePatch (100, true);

            expectSoundPatch (*p, context);
            expectInsideCase (*p, context);
            if (! repatch)
                expectRandomRack (*p, context);
            // The case size is only checked when "randCaseSize", read through `generation::read`,
            // counts as on after the roll.
            if (! repatch && zorlin::generation::read (p->apvts.state, keys::randCaseSize))
                expectRolledCaseSize (*p, context);
        }
    }
}

} // namespace
