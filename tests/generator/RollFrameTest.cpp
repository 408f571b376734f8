// The frame of a RANDOM or REPATCH roll: the same seed from the same state
// gives the same patch, and the direction, tempo, key and the keys a roll
// writes follow the options.

#include "generator/GenerationSettings.h"
#include "generator/MusicTables.h"
#include "tests/generator/RollRig.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
using namespace roll_rig;
using RollFrame = RollTest;

// Scale numbers a melodic roll may move to. A stored scale outside this set is checked only for
// having changed.
constexpr std::array<int, 7> keyScales { 1, 2, 3, 5, 8, 10, 11 };

// The tempo the last roll stored. Explore rolls store 0.
double storedTempo (ZorlinProcessor& p) { return (double) p.apvts.state["generationTempo"]; }

// Two patch texts alike but for knob values that differ by float rounding:
// the number of PARAM values that differ, -1 when anything else differs.
int knobRoundingDifferences (const juce::String& a, const juce::String& b)
{
    const auto x = juce::parseXML (a);
    const auto y = juce::parseXML (b);
    // Different child counts mean more than rounding differs.
    if (x == nullptr || y == nullptr || x->getNumChildElements() != y->getNumChildElements())
        return -1;

    // Stripping the children from copies compares only the root attributes.
    juce::XmlElement rootX (*x), rootY (*y);
    rootX.deleteAllChildElements();
    rootY.deleteAllChildElements();
    if (! rootX.isEquivalentTo (&rootY, false))
        return -1;

    int differing = 0;
    // Children are compared by position. Non-PARAM children must be equivalent, and PARAMs must
    // share an id at the same index.
    for (int i = 0; i < x->getNumChildElements(); ++i)
    {
        const auto* cx = x->getChildElement (i);
        const auto* cy = y->getChildElement (i);
        if (! cx->hasTagName ("PARAM"))
        {
            if (! cx->isEquivalentTo (cy, false))
                return -1;
            continue;
        }
        if (cx->getStringAttribute ("id") != cy->getStringAttribute ("id"))
            return -1;
        const auto vx = cx->getDoubleAttribute ("value");
        const auto vy = cy->getDoubleAttribute ("value");
        if (vx == vy)
            continue;
        // The tolerance is relative, 1e-5 times the larger of 1 and |vx|. So 20000 allows 0.2 and
        // 0.5 allows 1e-5. Anything beyond it is a real change, not rounding.
        if (std::abs (vx - vy) > 1.0e-5 * juce::jmax (1.0, std::abs (vx)))
            return -1;
        ++differing;
    }
    // The count of rounding-only differences. Zero means every PARAM value matched exactly.
    return differing;
}

// For every direction and both kinds of roll, the same seed from the same state must give the same
// patch. This holds for a twin processor and after reloading the starting state.
TEST_F (RollFrame, TheSameSeedFromTheSameStateGivesTheSamePatch)
{
    for (const bool repatch : { false, true })
    {
        for (int direction = 0; direction <= 4; ++direction)
        {
            const auto context = juce::String (repatch ? "REPATCH" : "RANDOM") + " direction " + juce::String (direction);
            const auto seed = spread (direction + 11);
            // A fresh processor with the direction set, and its state.
            const auto setUp = [direction]
            {
                auto p = freshProcessor();
                setOption (*p, "soundDirection", direction);
                // Captured before any roll, so a load can later put the processor back exactly
                // where it started.
                auto state = p->createPatchXml();
                return std::make_pair (std::move (p), std::move (state));
            };

            auto [p, start] = setUp();
            ASSERT_NE (start, nullptr);

            p->randomizePatch (seed, repatch);
            const auto first = patchText (*p);
            // A roll must leave at least one cable, or the comparisons below would be trivial.
            EXPECT_GT (p->getCables().size(), 0u) << context;

            auto twin = setUp().first;
            twin->randomizePatch (seed, repatch);
            EXPECT_EQ (patchText (*twin), first) << context << ": a twin processor rolled another patch";

            ASSERT_TRUE (p->loadStateFromXml (*start));
            p->randomizePatch (seed, repatch);
            const auto again = patchText (*p);
            // A REPATCH moves knobs from where they stand, which a load
            // restores exactly; a RANDOM starts every knob from its default.
            EXPECT_EQ (again, first) << context;

            // The second-roll check runs only for directions 1 to 3.
            if (direction == 0 || direction == 4)
                continue;

            // Without the starting state the bags, the last tempo and the
            // key have moved on: the same seed rolls another patch.
            p->randomizePatch (seed, repatch);
            // A negative result means the patches differ in more than knob rounding.
            EXPECT_LT (knobRoundingDifferences (patchText (*p), first), 0) << context << ": a second roll repeated the first";
        }
    }
}

// Rolling, then reloading with a bag that holds only another style, must make the same seed take
// that style and produce another patch.
TEST_F (RollFrame, TheStoredStyleBagSteersADirectedRoll)
{
    // Melodic and Melodic + Rhythmic draw their style from "paletteBag".
    for (const int direction : { 1, 3 })
    {
        auto p = freshProcessor();
        setOption (*p, "soundDirection", direction);
        const auto start = p->createPatchXml();
        const auto seed = spread (5);

        p->randomizePatch (seed, false);
        const auto first = patchText (*p);
        const int firstStyle = p->apvts.state["lastPalette"];

        // Six styles on, wrapping at 12. For example, style 9 gives 3.
        const int other = (firstStyle + 6) % 12;
        auto steered = std::make_unique<juce::XmlElement> (*start);
        steered->setAttribute ("paletteBag", juce::String (other));
        ASSERT_TRUE (p->loadStateFromXml (*steered));
        p->randomizePatch (seed, false);

        EXPECT_EQ ((int) p->apvts.state["lastPalette"], other);
        EXPECT_NE (patchText (*p), first);
        // The style's tempo window holds the roll's tempo (the default range
        // 60..160 meets every window).
        const auto& style = zorlin::music::palettes[(size_t) other];
        // The tempo must lie where the default range meets the style's window.
        EXPECT_GE (storedTempo (*p), juce::jmax (60, style.tempoMin));
        EXPECT_LE (storedTempo (*p), juce::jmin (160, style.tempoMax));
    }
}

// Explore stores tempo 0 and clears the signalled tempo, preset here to 99. It keeps the root and
// scale and records direction 0, for RANDOM and REPATCH.
TEST_F (RollFrame, ExploreRollsNoTempoAndKeepsTheKey)
{
    for (const bool repatch : { false, true })
    {
        auto p = freshProcessor();
        setOption (*p, "soundDirection", 0);
        setOption (*p, "soundRoot", 5);
        setOption (*p, "soundScale", 2);
        p->signals.generationTempo.store (99.0f);

        for (int i = 0; i < 4; ++i)
        {
            p->randomizePatch (spread (i), repatch);
            EXPECT_EQ (storedTempo (*p), 0.0);
            EXPECT_EQ (p->signals.generationTempo.load(), 0.0f);
            EXPECT_EQ ((int) p->apvts.state["soundRoot"], 5);
            EXPECT_EQ ((int) p->apvts.state["soundScale"], 2);
            EXPECT_EQ ((int) p->apvts.state["lastSoundDirection"], 0);
        }
    }
}

TEST_F (RollFrame, AMelodicRollMovesToAnotherKeyAndScale)
{
    struct Stored { int root, scale; };
    // A stored scale outside the drawn set (4, melodic minor) is simply
    // replaced.
    for (const auto stored : { Stored { 3, 2 }, Stored { 0, 11 }, Stored { 11, 4 }, Stored { 7, 1 } })
    {
        // Melodic and Melodic + Rhythmic alternate. Every third roll is a REPATCH, and the seeds
        // vary with the stored root.
        for (int i = 0; i < 12; ++i)
        {
            auto p = freshProcessor();
            setOption (*p, "soundDirection", i % 2 == 0 ? 1 : 3);
            setOption (*p, "soundRoot", stored.root);
            setOption (*p, "soundScale", stored.scale);
            p->randomizePatch (spread (i + 40 * stored.root), i % 3 == 0);

            const int root = p->apvts.state["soundRoot"];
            const int scale = p->apvts.state["soundScale"];
            EXPECT_TRUE (root >= 0 && root < 12);
            // Both the root and the scale must change, and the new scale must be one of keyScales.
            EXPECT_NE (root, stored.root);
            EXPECT_NE (std::find (keyScales.begin(), keyScales.end(), scale), keyScales.end()) << scale;
            EXPECT_NE (scale, stored.scale);
        }
    }

    // Without "soundVaryKeyScale" the key stays.
    auto p = freshProcessor();
    setOption (*p, "soundDirection", 1);
    setOption (*p, "soundVaryKeyScale", false);
    setOption (*p, "soundRoot", 4);
    setOption (*p, "soundScale", 6);
    p->randomizePatch (1, false);
    EXPECT_EQ ((int) p->apvts.state["soundRoot"], 4);
    EXPECT_EQ ((int) p->apvts.state["soundScale"], 6);
}

// With style 0 chosen, each case checks the stored tempo's bounds, that it is a whole number of
// BPM, and that it matches the signalled tempo.
TEST_F (RollFrame, TheTempoKeepsToTheUsersRangeAndTheStylesWindow)
{
    struct Case
    {
        int direction, lo, hi;
        int expectLo, expectHi;
        const char* why;
    };
    // "Swelling pads" (style 0) plays 48..88 BPM.
    const Case cases[] {
        { 1, 60, 160, 60, 88, "a melodic roll meets the style's window" },
        { 3, 60, 160, 60, 88, "melody and rhythm meet it too" },
        { 2, 60, 160, 60, 160, "a rhythmic roll keeps the user's range" },
        { 1, 150, 160, 150, 160, "a window that misses the range leaves the range" },
    };

    for (const auto& c : cases)
    {
        // Tracks the highest tempo seen, used to show that rhythmic rolls leave the style's
        // window.
        double highest = 0.0;
        for (int i = 0; i < 30; ++i)
        {
            auto p = freshProcessor();
            setOption (*p, "soundDirection", c.direction);
            setOption (*p, "soundPalette", 0);
            setOption (*p, "soundTempoMin", c.lo);
            setOption (*p, "soundTempoMax", c.hi);
            p->randomizePatch (spread (i), false);

            const auto tempo = storedTempo (*p);
            EXPECT_GE (tempo, c.expectLo) << c.why;
            EXPECT_LE (tempo, c.expectHi) << c.why;
            EXPECT_EQ (tempo, std::round (tempo)) << c.why;
            EXPECT_EQ ((double) p->signals.generationTempo.load(), tempo) << c.why;
            highest = juce::jmax (highest, tempo);
        }
        // Thirty rhythmic rolls must reach above 88 at least once, or the user's range would be
        // untested.
        if (c.direction == 2)
            EXPECT_GT (highest, 88.0) << "thirty rhythmic rolls never left the style's window";
    }
}

// A followed clock sets the tempo exactly, fractions included. A followed clock at 0 rolls the
// same tempo as an unfollowed clock.
TEST_F (RollFrame, AFollowedClockSetsTheTempo)
{
    const auto rolledTempo = [] (bool follow, float clock)
    {
        auto p = freshProcessor();
        setOption (*p, "soundDirection", 1);
        p->signals.clockFollow.store (follow);
        p->signals.clockBpm.store (clock);
        p->randomizePatch (4242, false);
        return storedTempo (*p);
    };

    EXPECT_EQ (rolledTempo (true, 128.0f), 128.0);
    EXPECT_EQ (rolledTempo (true, 97.5f), 97.5);
    // Not followed, the clock changes nothing: the tempo is the one rolled
    // without any clock.
    EXPECT_EQ (rolledTempo (false, 128.0f), rolledTempo (true, 0.0f));
}

TEST_F (RollFrame, TheTempoGeneratorIsTaggedWithASignExtendedSeed)
{
    // Seed -1 gives the tag seed -5330521 once sign-extended; taken as an
    // unsigned 32-bit number it would roll 98.
    struct Case { int seed; double tempo; };
    // Each seed must roll its own fixed tempo with a rhythmic direction.
    for (const auto c : { Case { -1, 108.0 }, Case { 12345, 149.0 } })
    {
        auto p = freshProcessor();
        setOption (*p, "soundDirection", 2);
        p->randomizePatch (c.seed, false);
        EXPECT_EQ (storedTempo (*p), c.tempo) << c.seed;
    }
}

// Every roll, of either kind and any direction, removes the three obsolete keys. It also records
// the direction it resolved to and sets smartArrangement exactly when that direction is above 0.
TEST_F (RollFrame, EveryRollWritesItsArrangementAndDropsObsoleteKeys)
{
    for (const bool repatch : { false, true })
    {
        for (int direction = 0; direction <= 4; ++direction)
        {
            auto p = freshProcessor();
            setOption (*p, "soundDirection", direction);
            for (const auto* key : { "randSmart", "rpSmart", "rkSmart" })
                setOption (*p, key, 1);

            p->randomizePatch (spread (direction), repatch);

            const auto& state = p->apvts.state;
            for (const auto* key : { "randSmart", "rpSmart", "rkSmart" })
                EXPECT_FALSE (state.hasProperty (key)) << key;
            const int resolved = state["lastSoundDirection"];
            // Direction 4 resolves to some direction that is not checked, but smartArrangement
            // must still agree with it.
            if (direction < 4)
                EXPECT_EQ (resolved, direction);
            EXPECT_EQ ((bool) state["smartArrangement"], resolved > 0);
        }
    }
}

// Turning on rpMelodicRandom takes one more draw, so the same seed must produce a different
// cabinet or cable count. Repeating with it on must give the same result.
TEST_F (RollFrame, RollingTheMelodicAmountTakesOneMoreDraw)
{
    const auto roll = [] (bool rollAmount)
    {
        auto p = freshProcessor();
        setOption (*p, "soundDirection", 0);
        setOption (*p, "rpMelodicRandom", rollAmount);
        p->randomizePatch (777, false);
        // A fingerprint of the roll made from the cabinet text and the cable count.
        return cabinetText (*p) + "|" + juce::String ((int) p->getCables().size());
    };

    EXPECT_NE (roll (true), roll (false));
    EXPECT_EQ (roll (true), roll (true));
}

} // namespace
