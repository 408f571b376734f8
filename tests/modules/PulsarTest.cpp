/*
 * Tests the Pulsar clock module by rendering it in a ModuleRig and reading each output as a pulse
 * train through pulsesIn and startsOf. Each test either runs the internal clock with penC.run or
 * feeds an external clock on ClkIn through clocked. It then compares the starts of the tick, tock,
 * divider and ratchet pulses with expected sample positions. burstSizes groups ratchet starts into
 * the intervals between consecutive ticks, so a rule's sequence of burst sizes can be asserted as
 * a vector. Most tests build fresh rigs; the reset and random-sequence tests reuse one rig across
 * renders to see which state survives. The last test checks parameter ids, names, defaults and
 * order through a ParameterHost.
 */
#include "modules/Pulsar.h"
#include "tests/modules/PulseTrain.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

using testing_support::ClockFeed;
using testing_support::ModuleRig;
using testing_support::pulsesIn;
using testing_support::startsOf;
using zorlin::Pulsar;

namespace
{
// Fixes 48 kHz, 512-sample blocks and the "penC" prefix, so every parameter these tests set is
// named "penC.<name>".
struct PulsarRig : ModuleRig<Pulsar>
{
    PulsarRig() : ModuleRig<Pulsar> (48000.0, 512, juce::String ("penC")) {}

    // Only the external clock, high for 10 samples every `period`.
    static auto clocked (int period, int first)
    {
        ClockFeed clock { period, first };
        // The feed is captured by value, and every input other than ClkIn reads 0, so RatIn stays
        // low in externally clocked tests.
        return [clock] (int in, int i) { return in == Pulsar::ClkIn ? clock.at (i) : 0.0f; };
    }
};

// Ratchet pulses counted between one tick and the next.
std::vector<int> burstSizes (const std::vector<int>& ticks, const std::vector<int>& ratchets)
{
    std::vector<int> sizes;
    // Writing k + 1 < size keeps an empty tick list from underflowing. Ratchets at or after the
    // last tick are not counted, so n ticks give n - 1 sizes: ticks {0, 100, 200} with ratchets
    // {0, 50, 100} give {2, 1}.
    for (size_t k = 0; k + 1 < ticks.size(); ++k)
        sizes.push_back ((int) std::count_if (ratchets.begin(), ratchets.end(),
                                              [&] (int r) { return r >= ticks[k] && r < ticks[k + 1]; }));
    return sizes;
}

std::vector<int> burstsOver (PulsarRig& rig, int ticks, int period = 4000)
{
    // Edges fall at period / 2 + k * period, so a render of (ticks + 1) periods holds ticks + 1
    // edges and yields ticks burst sizes. With ticks 8 and period 4000, the edges run from 2000 to
    // 34000.
    auto out = rig.render (ticks * period + period, PulsarRig::clocked (period, period / 2));
    return burstSizes (startsOf (pulsesIn (out[Pulsar::Tick])), startsOf (pulsesIn (out[Pulsar::Ratchet])));
}
} // namespace

// With run off and nothing on the inputs, no output and no lamp may move.
TEST (PulsarClock, DefaultsStaySilent)
{
    PulsarRig rig;
    auto out = rig.render (48000);
    for (auto& o : out)
        EXPECT_FLOAT_EQ (testing_support::peak (o), 0.0f);
    for (auto& lamp : rig.module->lampLevels)
        EXPECT_FLOAT_EQ (lamp.load(), 0.0f);
}

TEST (PulsarClock, RunningWithDefaultKnobs)
{
    PulsarRig rig;
    rig.set ("penC.run", 1.0f);
    // Ticks are expected at 24000, 48000 and onwards, so the 15th falls at 360000. The extra 2000
    // samples let its 192-sample pulse end inside the render.
    auto out = rig.render (15 * 24000 + 2000);
    auto ticks = pulsesIn (out[Pulsar::Tick]);
    const auto tickStarts = startsOf (ticks);

    ASSERT_EQ (ticks.size(), 15u);
    EXPECT_NEAR (tickStarts[0], 24000, 2);
    for (size_t k = 0; k < ticks.size(); ++k)
    {
        // 192 samples is 0.004 s × 48000.
        EXPECT_EQ (ticks[k].length, 192) << "4 ms at 48 kHz";
        if (k > 0)
            EXPECT_NEAR (tickStarts[k] - tickStarts[k - 1], 24000, 2);
    }

    EXPECT_EQ (startsOf (pulsesIn (out[Pulsar::Tock])), tickStarts) << "Density 10 fires on every tick";

    // All set: Div A 2.5 picks 5, Div B 1.8 picks 3.
    const auto& t = tickStarts;
    // A division of 5 fires on the 5th, 10th and 15th ticks, which are indices 4, 9 and 14.
    EXPECT_EQ (startsOf (pulsesIn (out[Pulsar::DivA])), (std::vector<int> { t[4], t[9], t[14] }));
    EXPECT_EQ (startsOf (pulsesIn (out[Pulsar::DivB])), (std::vector<int> { t[2], t[5], t[8], t[11], t[14] }));

    // Rule Up with limit 4, starting from a count of 1.
    auto ratchets = pulsesIn (out[Pulsar::Ratchet]);
    const auto ratchetStarts = startsOf (ratchets);
    // The first burst is already 2, because the count starts at 1 and is stepped before each
    // burst. Up to the limit of 4 it then wraps back to 1.
    EXPECT_EQ (burstSizes (tickStarts, ratchetStarts), (std::vector<int> { 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3 }));
    for (auto& r : ratchets)
        EXPECT_EQ (r.length, 192);

    // The burst of 3 on the second tick spreads over the interval before it:
    // the ratchets are interval / 3 + 1 samples apart.
    const int interval = t[1] - t[0];
    // For an interval of 24000 the spacing is 24000 / 3 + 1 = 8001 samples, so the third ratchet
    // lands 16002 after the tick.
    const int spacing = interval / 3 + 1;
    auto second = std::find (ratchetStarts.begin(), ratchetStarts.end(), t[1]);
    ASSERT_NE (second, ratchetStarts.end()) << "the first ratchet of a burst coincides with its tick";
    // The burst of 3 needs three ratchet starts from the second tick onwards.
    ASSERT_GE (std::distance (second, ratchetStarts.end()), (long) 3);
    EXPECT_EQ (*(second + 1) - t[1], spacing);
    EXPECT_EQ (*(second + 2) - t[1], 2 * spacing);
    if (interval == 24000)
        EXPECT_EQ (2 * spacing, 16002);
}

TEST (PulsarClock, LampsShowWhatIsHighAtTheEndOfABlock)
{
    PulsarRig rig;
    // With a period of 100000, the only edge is at 950. The 192-sample pulses started there are
    // still high at sample 999, so the tick and ratchet lamps read 1.
    auto out = rig.render (1000, PulsarRig::clocked (100000, 950));  // one tick at 950
    auto& lamps = rig.module->lampLevels;
    EXPECT_FLOAT_EQ (lamps[Pulsar::TickLamp].load(), 1.0f);
    EXPECT_FLOAT_EQ (lamps[Pulsar::DivALamp].load(), 0.0f) << "one tick of five";
    EXPECT_FLOAT_EQ (lamps[Pulsar::DivBLamp].load(), 0.0f);
    EXPECT_FLOAT_EQ (lamps[Pulsar::RatchetLamp].load(), 1.0f);

    // This render has no input, and the pulses ended at 1142, so every lamp must have dropped to
    // 0.
    rig.render (1000);
    for (auto& lamp : lamps)
        EXPECT_FLOAT_EQ (lamp.load(), 0.0f) << "pulses are over";
}

TEST (PulsarClock, DivisionSets)
{
    struct Case { int set; float knob; int division; };
    // Each case gives a set index, a Div A knob value and the division that value should select.
    const Case cases[] {
        { 0, 10.0f, 128 },  // "All": the top of the knob is the last entry
        { 0,  0.0f,   1 },  // every tick
        { 0,  1.8f,   3 },
        { 1,  5.0f,  15 },  // "Odd": position 7 of 14
        { 2,  0.0f,   2 },  // "Even"
        { 3,  2.5f,   7 },  // "Prime": 3.5 truncates to position 3
        { 4,  9.9f, 128 },  // "Triplet"
        { 5,  5.0f,  13 },  // "Fib": position 5 of 10
        { 6,  4.0f,   8 },  // "Pow2": 3.2 truncates to position 3
    };
    for (auto& c : cases)
    {
        PulsarRig rig;
        rig.set ("penC.set", (float) c.set);
        rig.set ("penC.divA", c.knob);
        // With 2 × division + 2 ticks, Div A fires at least twice. Edges at 100 + 400k with k
        // below ticks fit exactly in ticks × 400 samples.
        const int ticks = 2 * c.division + 2;
        auto out = rig.render (ticks * 400, PulsarRig::clocked (400, 100));
        const auto t = startsOf (pulsesIn (out[Pulsar::Tick]));
        ASSERT_EQ ((int) t.size(), ticks);

        std::vector<int> expected;
        // Division d fires on ticks d, 2d and so on, which are indices d - 1, 2d - 1 and onwards.
        for (int k = c.division - 1; k < ticks; k += c.division)
            expected.push_back (t[(size_t) k]);
        const auto divA = startsOf (pulsesIn (out[Pulsar::DivA]));
        SCOPED_TRACE (juce::String (Pulsar::divSets()[(size_t) c.set].name) + " " + juce::String (c.knob));
        EXPECT_EQ (divA, expected);
    }

    const auto& sets = Pulsar::divSets();
    const char* names[] { "ALL", "ODD", "EVEN", "PRIME", "TRIPLET", "FIB", "POW2" };
    const int counts[] { 16, 14, 14, 14, 14, 10, 8 };
    for (size_t i = 0; i < sets.size(); ++i)
    {
        EXPECT_STREQ (sets[i].name, names[i]);
        EXPECT_EQ (sets[i].count, counts[i]);
        // Within each set, the divisions must strictly increase.
        for (int k = 1; k < sets[i].count; ++k)
            EXPECT_GT (sets[i].divisions[k], sets[i].divisions[k - 1]) << names[i];
    }
}

// Burst sizes by rule, on ticks of the external clock.
TEST (PulsarRatchets, RulesStepTheCount)
{
    struct Case { int rule; int limit; std::vector<int> sizes; const char* why; };
    const Case cases[] {
        { 0, 3, { 2, 3, 1, 2, 3, 1, 2, 3 }, "Up wraps to 1 above the limit" },
        { 1, 3, { 3, 2, 1, 3, 2, 1, 3, 2 }, "Down jumps from 1 to the limit" },
        { 2, 3, { 2, 3, 2, 1, 2, 3, 2, 1 }, "Up/Down turns at both ends" },
        { 0, 1, { 1, 1, 1, 1, 1, 1, 1, 1 }, "limit 1 gives single ratchets" },
        // The first draws of the generator after prepare: one for the tock,
        // then one for the rule, at every tick.
        { 3, 8, { 5, 4, 4, 7, 5, 6, 1, 7 }, "Random" },
        { 4, 8, { 2, 1, 1, 2, 3, 4, 3, 4 }, "Drunk" },
    };
    for (auto& c : cases)
    {
        PulsarRig rig;
        rig.set ("penC.rule", (float) c.rule);
        rig.set ("penC.limit", (float) c.limit);
        // Eight burst sizes come from nine clock edges.
        EXPECT_EQ (burstsOver (rig, 8), c.sizes) << c.why;
    }
}

TEST (PulsarRatchets, LimitOneCoincidesWithTheTicks)
{
    PulsarRig rig;
    rig.set ("penC.run", 1.0f);
    rig.set ("penC.limit", 1.0f);
    auto out = rig.render (4 * 24000 + 100);
    const auto ticks = startsOf (pulsesIn (out[Pulsar::Tick]));
    ASSERT_EQ (ticks.size(), 4u);
    EXPECT_EQ (startsOf (pulsesIn (out[Pulsar::Ratchet])), ticks);
}

TEST (PulsarRatchets, RandomSequenceRestartsOnPrepareOnly)
{
    PulsarRig rig;
    rig.set ("penC.rule", 3.0f);
    rig.set ("penC.limit", 8.0f);
    const auto first = burstsOver (rig, 8);

    // A reset request keeps the generator running on.
    rig.module->resetRequest = true;
    // The generator keeps drawing across the reset, so the second eight bursts differ from the
    // first.
    const auto afterReset = burstsOver (rig, 8);
    EXPECT_NE (afterReset, first);

    // prepare restarts the generator, so the sequence repeats from its start.
    rig.module->prepare (48000.0, 512);
    EXPECT_EQ (burstsOver (rig, 8), first);

    // Density 0 silences the tock but still draws for it, so the rule's draws
    // are the same as at Density 10.
    PulsarRig silent;
    silent.set ("penC.rule", 3.0f);
    silent.set ("penC.limit", 8.0f);
    silent.set ("penC.density", 0.0f);
    // Edges from 2000 to 34000 match burstsOver (rig, 8), so the ticks line up one to one with the
    // run above.
    auto out = silent.render (9 * 4000, PulsarRig::clocked (4000, 2000));
    EXPECT_TRUE (pulsesIn (out[Pulsar::Tock]).empty());
    EXPECT_EQ (burstSizes (startsOf (pulsesIn (out[Pulsar::Tick])), startsOf (pulsesIn (out[Pulsar::Ratchet]))), first);
}

TEST (PulsarClock, DensityPicksTicksForTheTock)
{
    PulsarRig rig;
    rig.set ("penC.density", 5.0f);
    // The thirteen edges fall at 500 + 1000k, and the last of them only closes the twelfth
    // interval.
    auto out = rig.render (13 * 1000, PulsarRig::clocked (1000, 500));
    const auto ticks = startsOf (pulsesIn (out[Pulsar::Tick]));
    ASSERT_EQ (ticks.size(), 13u);
    // The first twelve draws after prepare, against one half.
    const bool fires[] { false, false, true, true, true, true, true, false, false, false, false, false };
    std::vector<int> expected;
    for (int k = 0; k < 12; ++k)
        if (fires[k])
            expected.push_back (ticks[(size_t) k]);
    auto tocks = startsOf (pulsesIn (out[Pulsar::Tock]));
    // fires covers only the first twelve ticks, so tocks at or after the thirteenth are dropped.
    tocks.erase (std::remove_if (tocks.begin(), tocks.end(), [&] (int s) { return s >= ticks[12]; }), tocks.end());
    EXPECT_EQ (tocks, expected);
}

TEST (PulsarClock, SwingMovesEveryOtherTickEarly)
{
    struct Case { float swing; int first; int longGap; int shortGap; };
    // In each case the long gap plus the short gap make 48000: 31250 + 16750 at swing 10, 28250 +
    // 19750 at swing 5.
    const Case cases[] {
        { 10.0f, 16750, 31250, 16750 },
        { 5.0f,  19750, 28250, 19750 },
        { 0.0f,  24000, 24000, 24000 },
    };
    for (auto& c : cases)
    {
        PulsarRig rig;
        rig.set ("penC.run", 1.0f);
        rig.set ("penC.swing", c.swing);
        const auto t = startsOf (pulsesIn (rig.render (5 * 24000 + 1000)[Pulsar::Tick]));
        SCOPED_TRACE (c.swing);
        // The phases are floats: over a step their rounding drifts by a few
        // hundredths of a percent, so "about" is a few tens of samples.
        ASSERT_EQ (t.size(), 5u);
        EXPECT_NEAR (t[0], c.first, 30);
        EXPECT_NEAR (t[1] - t[0], c.longGap, 30);
        EXPECT_NEAR (t[2] - t[1], c.shortGap, 30);
        EXPECT_NEAR (t[3] - t[2], c.longGap, 30);
        EXPECT_NEAR (t[2] - t[0], 48000, 30) << "a pair of ticks keeps two whole periods";
    }

    // External edges are not swung.
    PulsarRig rig;
    rig.set ("penC.swing", 10.0f);
    // Even at full swing, the ticks land exactly on the external edges at every 1000 samples.
    const auto t = startsOf (pulsesIn (rig.render (5000, PulsarRig::clocked (1000, 0))[Pulsar::Tick]));
    EXPECT_EQ (t, (std::vector<int> { 0, 1000, 2000, 3000, 4000 }));
}

TEST (PulsarRatchets, RatchetInputTakesOverTheBursts)
{
    PulsarRig rig;
    rig.set ("penC.run", 1.0f);
    rig.set ("penC.limit", 1.0f);  // one ratchet per burst: each pulse is a burst

    // ratIn edges every 3000 samples from 1000 to 31000, then silence.
    auto feed = [] (int in, int i) {
        // Edges come at 1000 + 3000k up to 31000, eleven in all. The cutoff at 31100 suppresses
        // the one that would follow at 34000.
        if (in != Pulsar::RatIn || i > 31100)
            return 0.0f;
        return i >= 1000 && (i - 1000) % 3000 < 10 ? 10.0f : 0.0f;
    };
    auto out = rig.render (3 * 24000 + 100, feed);
    const auto ticks = startsOf (pulsesIn (out[Pulsar::Tick]));
    ASSERT_EQ (ticks.size(), 3u);

    std::vector<int> expected;
    for (int s = 1000; s <= 31000; s += 3000)
        expected.push_back (s);
    // The tick near 24000 falls while ratIn is playing: no burst. Two burst
    // intervals (6000 samples) after the last edge, ticks start bursts again.
    expected.push_back (ticks[1]);
    expected.push_back (ticks[2]);
    EXPECT_EQ (startsOf (pulsesIn (out[Pulsar::Ratchet])), expected);

    // A ratIn held high starts one burst and then keeps the ticks from
    // starting any.
    PulsarRig held;
    held.set ("penC.run", 1.0f);
    held.set ("penC.limit", 1.0f);
    // A RatIn that goes high at 100 and never falls gives one rising edge, and so one ratchet.
    auto heldOut = held.render (3 * 24000 + 100, [] (int in, int i) { return in == Pulsar::RatIn && i >= 100 ? 10.0f : 0.0f; });
    EXPECT_EQ (startsOf (pulsesIn (heldOut[Pulsar::Ratchet])), (std::vector<int> { 100 }));
}

TEST (PulsarClock, ThresholdsAndGarbage)
{
    struct Case { float level; bool clocks; };
    // 2.5 does not clock while 2.51 does, so a level must lie strictly above 2.5. Infinity and NaN
    // must not count as high.
    const Case cases[] {
        { 2.5f, false }, { 2.51f, true },
        { std::numeric_limits<float>::infinity(), false }, { std::numeric_limits<float>::quiet_NaN(), false },
    };
    for (auto& c : cases)
    {
        PulsarRig rig;
        ClockFeed feed { 1000, 100, 10, c.level };
        // The lambda ignores the input index, so the same 10-sample pulses every 1000 samples from
        // 100 reach both ClkIn and RatIn.
        auto out = rig.render (3000, [&] (int, int i) { return feed.at (i); });  // both inputs
        EXPECT_EQ (pulsesIn (out[Pulsar::Tick]).empty(), ! c.clocks) << c.level;
        EXPECT_EQ (pulsesIn (out[Pulsar::Ratchet]).empty(), ! c.clocks) << c.level;
    }
}

TEST (PulsarClock, ResetRequestRestartsTheClockNotTheRule)
{
    PulsarRig rig;
    rig.set ("penC.run", 1.0f);
    auto out = rig.render (2 * 24000 + 20000);
    auto ticks = startsOf (pulsesIn (out[Pulsar::Tick]));
    ASSERT_EQ (ticks.size(), 2u);
    // 68000 closes the second tick's interval, so both bursts of the first run are counted as 2
    // and 3.
    EXPECT_EQ (burstSizes ({ ticks[0], ticks[1], 68000 }, startsOf (pulsesIn (out[Pulsar::Ratchet]))), (std::vector<int> { 2, 3 }));

    rig.module->resetRequest = true;
    out = rig.render (2 * 24000 + 20000);
    ticks = startsOf (pulsesIn (out[Pulsar::Tick]));
    ASSERT_EQ (ticks.size(), 2u);
    EXPECT_NEAR (ticks[0], 24000, 2) << "a whole period after the reset";
    // The rule's count carries over from the previous 2 and 3, so the bursts continue with 4 and
    // then 1.
    EXPECT_EQ (burstSizes ({ ticks[0], ticks[1], 68000 }, startsOf (pulsesIn (out[Pulsar::Ratchet]))), (std::vector<int> { 4, 1 }));
}

TEST (PulsarClock, TempoRatioScalesTheRate)
{
    PulsarRig rig;
    std::atomic<float> ratio { 2.0f };
    // The module reads the ratio through this pointer. With a ratio of 2 and a rate of 4, ticks
    // are expected every 6000 samples.
    rig.module->tempoRatio = &ratio;
    rig.set ("penC.run", 1.0f);
    rig.set ("penC.rate", 4.0f);
    const auto t = startsOf (pulsesIn (rig.render (3 * 6000 + 100)[Pulsar::Tick]));
    ASSERT_EQ (t.size(), 3u);
    EXPECT_NEAR (t[0], 6000, 2);
    EXPECT_NEAR (t[2] - t[1], 6000, 2);
}

TEST (PulsarParameters, IdsNamesAndDefaults)
{
    testing_support::ParameterHost host;
    struct Case { const char* id; const char* name; float def; };
    const Case cases[] {
        { "penA.rate",    "Pulsar A Rate",    2.0f },
        { "penB.swing",   "Pulsar B Swing",   0.0f },
        { "penC.run",     "Pulsar C Run",     0.0f },
        { "penD.divA",    "Pulsar D Div A",   2.5f },
        { "penE.divB",    "Pulsar E Div B",   1.8f },
        { "penF.rule",    "Pulsar F Rule",    0.0f },
        { "penG.limit",   "Pulsar G Limit",   4.0f },
        { "penH.density", "Pulsar H Density", 10.0f },
        { "penX.set",     "Pulsar X Div Set", 0.0f },
    };
    for (auto& c : cases)
    {
        auto* p = host.state.getParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->getName (100), c.name);
        // The default is stored normalised, so it is converted back to the parameter's own range
        // before comparing.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), c.def, 1.0e-5f) << c.id;
    }
    EXPECT_NEAR (host.state.getParameter ("penA.rate")->convertFrom0to1 (0.5f), 2.5f, 1.0e-4f) << "centred on 2.5";
    auto* rule = dynamic_cast<juce::AudioParameterChoice*> (host.state.getParameter ("penA.rule"));
    ASSERT_NE (rule, nullptr);
    EXPECT_EQ (rule->choices, juce::StringArray ({ "Up", "Down", "Up/Down", "Random", "Drunk" }));
    auto* set = dynamic_cast<juce::AudioParameterChoice*> (host.state.getParameter ("penA.set"));
    ASSERT_NE (set, nullptr);
    EXPECT_EQ (set->choices, juce::StringArray ({ "All", "Odd", "Even", "Prime", "Triplet", "Fib", "Pow2" }));

    const auto& params = host.getParameters();
    int first = -1;
    // The loop finds where penA's block begins in the host's flat parameter list.
    for (int i = 0; i < params.size() && first < 0; ++i)
        if (dynamic_cast<juce::RangedAudioParameter*> (params[i])->getParameterID() == "penA.rate")
            first = i;
    const char* order[] { "penA.rate", "penA.swing", "penA.run", "penA.divA", "penA.divB", "penA.rule",
                          "penA.limit", "penA.density", "penA.set", "penB.rate" };
    ASSERT_GE (first, 0);
    // Each Pulsar's nine parameters follow in this order, and the next Pulsar's block starts right
    // after them with its rate.
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[first + k])->getParameterID(), order[k]);
}
