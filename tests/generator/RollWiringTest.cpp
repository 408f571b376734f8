// The voices and cables of a roll on small hand-made racks: which sources
// become voices, how many of them the density wires, where the chains end,
// the REPATCH limit on stacked control cables and the master level.

#include "tests/generator/RollRig.h"

#include <cmath>

namespace
{
using namespace roll_rig;
using RollWiring = RollTest;

// A REPATCH of exactly these modules in a 24-slot case.
std::unique_ptr<ZorlinProcessor> repatchOf (const char* modules, int direction, int seed,
                                            std::initializer_list<std::pair<const char*, juce::var>> options = {})
{
    auto p = freshProcessor();
    setCabinet (*p, 24, modules);
    setOption (*p, "soundDirection", direction);
    for (const auto& [key, value] : options)
        setOption (*p, key, value);
    p->randomizePatch (seed, true);
    return p;
}

int oscillatorsWithoutCables (ZorlinProcessor& p)
{
    int n = 0;
    for (const auto& key : placedKeys (p))
        if (key.startsWith ("osc") && ! touched (p, key))
            ++n;
    return n;
}

TEST_F (RollWiring, ARackWithoutSoundSourcesGetsOnlyItsDestinations)
{
    for (const int direction : { 0, 1 })
    {
        auto p = repatchOf ("envA,lpgA,fltA,dlyA,revA,out", direction, 3);
        EXPECT_TRUE (p->getCables().empty()) << direction;
        EXPECT_FLOAT_EQ (knob (*p, "out.pan1"), -0.25f);
        EXPECT_FLOAT_EQ (knob (*p, "out.pan2"), 0.25f);
        EXPECT_FLOAT_EQ (knob (*p, "out.master"), 7.0f);
    }
}

TEST_F (RollWiring, NoiseAloneBecomesOnePinkVoice)
{
    for (int seed = 0; seed < 6; ++seed)
    {
        auto p = repatchOf ("souA,envA,lpgA,out", 0, spread (seed));
        EXPECT_EQ (countCables (*p, "souA", 1, "lpgA", -1), 1) << "pink into the gate";
        EXPECT_EQ (countCables (*p, "souA", 0, {}, -1) + countCables (*p, "souA", 2, {}, -1), 0);
        EXPECT_EQ (countCables (*p, "lpgA", -1, "out", -1), 1);
    }
}

TEST_F (RollWiring, TheDensityDecidesHowManyOscillatorsSpeak)
{
    // 5 voices at density 0.2: round ((0.75 * 0.2 + 0.25) * 5) = 2 get a chain.
    for (int seed = 0; seed < 8; ++seed)
    {
        auto p = repatchOf ("osc1,osc2,osc3,osc4,osc5,lpgA,envA,out", 0, spread (seed), { { "rpDensity", 0.2 } });
        EXPECT_EQ (oscillatorsWithoutCables (*p), 3) << seed;
        expectSoundPatch (*p, "density 0.2");
    }

    // However thin the patch, one voice is always wired.
    for (int seed = 0; seed < 4; ++seed)
    {
        auto p = repatchOf ("osc1,lpgA,envA,out", 0, spread (seed), { { "rpDensity", 0.0 } });
        EXPECT_EQ (countCables (*p, "osc1", -1, "lpgA", -1), 1) << seed;
    }
}

TEST_F (RollWiring, VoicesBeyondTheGatesChannelsGoThroughFilters)
{
    for (int seed = 0; seed < 6; ++seed)
    {
        auto p = repatchOf ("osc1,osc2,osc3,osc4,osc5,osc6,lpgA,envA,fltA,out", 1, spread (seed));

        for (int input = 0; input < 4; ++input)
            EXPECT_EQ (countCables (*p, {}, -1, "lpgA", input), 1) << "gate channel " << input + 1;

        int gated = 0, filtered = 0;
        for (int n = 1; n <= 6; ++n)
        {
            const auto osc = "osc" + juce::String (n);
            const int intoGate = countCables (*p, osc, -1, "lpgA", -1);
            const int intoFilter = countCables (*p, osc, -1, "fltA", -1);
            EXPECT_EQ (intoGate + intoFilter, 1) << osc;
            gated += intoGate;
            filtered += intoFilter;
        }
        EXPECT_EQ (gated, 4);
        EXPECT_EQ (filtered, 2);
    }
}

TEST_F (RollWiring, TheStackLimitsControlCablesPerInput)
{
    // Sequencer, MIDI and keyboard all offer pitch to both oscillators.
    struct Case { double stack; int limit; };
    for (const auto c : { Case { 0.0, 1 }, Case { 0.5, 2 }, Case { 0.9, 3 } })
    {
        int most = 0;
        for (int seed = 0; seed < 12; ++seed)
        {
            auto p = repatchOf ("seq,midi,kbd,osc1,osc2,envA,lpgA,souA,out", 0, spread (seed),
                                { { "rpStack", c.stack }, { "rpDensity", 1.0 } });

            std::map<std::pair<int, int>, int> into;
            for (const auto& cable : p->getCables())
            {
                const auto* dst = p->graph.getModule (cable.dstModule);
                if (dst->inputs[(size_t) cable.dstPort].kind != zorlin::Port::Kind::Audio)
                    most = juce::jmax (most, ++into[{ cable.dstModule, cable.dstPort }]);
            }
        }
        EXPECT_EQ (most, c.limit) << "stack " << c.stack;
    }
}

TEST_F (RollWiring, WhereTheVoicesEnd)
{
    // A voice on the spatial router: its four outputs on the output module,
    // front pair wide and rear pair narrower.
    for (const int direction : { 0, 1 })
    {
        auto p = repatchOf ("osc1,envA,lpgA,rtrA,out", direction, 8);
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ (countCables (*p, "rtrA", n, "out", n), 1) << n;
        EXPECT_EQ (countCables (*p, "lpgA", -1, "rtrA", -1), 1);
        EXPECT_EQ (countCables (*p, {}, -1, "out", -1), 4);
        const float pans[] { -0.7f, 0.7f, -0.35f, 0.35f };
        for (int n = 0; n < 4; ++n)
            EXPECT_FLOAT_EQ (knob (*p, "out.pan" + juce::String (n + 1)), pans[n]);
    }

    // A mixer: its pair wide on the output, every channel at 6 somewhere
    // between the speakers.
    for (int seed = 0; seed < 4; ++seed)
    {
        auto p = repatchOf ("osc1,osc2,envA,lpgA,mixA,out", 1, spread (seed));
        EXPECT_EQ (countCables (*p, "mixA", 0, "out", 0), 1);
        EXPECT_EQ (countCables (*p, "mixA", 1, "out", 1), 1);
        EXPECT_EQ (countCables (*p, "lpgA", -1, "mixA", -1), 2);
        EXPECT_FLOAT_EQ (knob (*p, "out.pan1"), -0.8f);
        EXPECT_FLOAT_EQ (knob (*p, "out.pan2"), 0.8f);
        for (int n = 1; n <= 6; ++n)
        {
            EXPECT_FLOAT_EQ (knob (*p, "mixA" + juce::String (n) + ".level"), 6.0f);
            const auto pan = knob (*p, "mixA" + juce::String (n) + ".pan");
            EXPECT_TRUE (pan >= -0.8f && pan <= 0.8f) << pan;
        }
    }

    // A rhythm spreads its lanes over the first three inputs itself and
    // leaves the pans alone (the knob variation, which would move them, is
    // off).
    auto p = freshProcessor();
    setCabinet (*p, 24, "osc1,osc2,osc3,envA,lpgA,rtrA,out");
    setOption (*p, "soundDirection", 2);
    setOption (*p, "rpKnobVar", 0.0);
    for (int n = 1; n <= 4; ++n)
        setKnob (*p, "out.pan" + juce::String (n), 0.1f);
    p->randomizePatch (5, true);
    for (int n = 1; n <= 4; ++n)
        EXPECT_FLOAT_EQ (knob (*p, "out.pan" + juce::String (n)), 0.1f);
    EXPECT_FALSE (touched (*p, "rtrA"));
    EXPECT_EQ (countCables (*p, {}, -1, "out", 3), 0);
}

TEST_F (RollWiring, TheMasterLevelFallsWithTheNumberOfVoiceEnds)
{
    struct Case
    {
        const char* rack;
        int ends;
        const char* why;
    };
    const Case cases[] {
        { "osc1,envA,lpgA,out", 1, "one gated voice" },
        { "osc1,fltA,out", 2, "a lone filtered voice also sends its dry source" },
        { "osc1,osc2,osc3,osc4,envA,lpgA,out", 4, "four gated voices" },
        { "osc1,osc2,osc3,osc4,osc5,osc6,osc7,osc8,osc9,out", 9, "nine raw voices" },
    };

    for (const auto& c : cases)
    {
        auto p = repatchOf (c.rack, 1, 12);
        EXPECT_EQ (countCables (*p, {}, -1, "out", -1), c.ends) << c.why;
        const auto expected = juce::jlimit (2.5f, 7.0f, 7.0f / std::sqrt ((float) c.ends));
        EXPECT_NEAR (knob (*p, "out.master"), expected, 1.0e-5f) << c.why;
    }
}

} // namespace
