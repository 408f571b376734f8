/*
 * Tests of the Orbit sequencer module, driven through a ModuleRig whose parameters carry the
 * "rotB" prefix. Each test sets parameters by name, feeds constants or a clock into control
 * inputs, renders samples, and reads back the Cv and Pulse outputs; pulsesIn splits the pulse
 * output into starts and lengths. numberStages makes each stage's voltage name its own number, so
 * stageAt can tell which stage is playing. A rig keeps its state from one render call to the next,
 * and some tests rely on that. Some tests also read activeStep or write tempoRatio and
 * resetRequest on the module directly.
 */
#include "modules/Orbit.h"
#include "tests/modules/PulseTrain.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <set>

using testing_support::ClockFeed;
using testing_support::ModuleRig;
using testing_support::pulsesIn;
using testing_support::startsOf;
using zorlin::Orbit;

namespace
{
struct OrbitRig : ModuleRig<Orbit>
{
    // 48 kHz in blocks of 512, so at the default 2 steps a second one step is 24000 samples.
    OrbitRig() : ModuleRig<Orbit> (48000.0, 512, juce::String ("rotB")) {}

    // Unquantised stages at 0.5, 1, 1.5 .. V so the cv output names the stage.
    void numberStages()
    {
        set ("rotB.quant", 0.0f);
        for (int n = 1; n <= 12; ++n)
            set ("rotB.s" + juce::String (n), (float) n * 0.5f);
    }

    // Inverts numberStages: 1.5 V doubled and rounded gives stage 3. The result means nothing
    // unless numberStages was called.
    static int stageAt (const std::vector<float>& cv, int sample) { return (int) std::lround (cv[(size_t) sample] * 2.0f); }

    // Feeds a constant to one control input and a clock to another.
    static auto feed (int cvInput, float volts, ClockFeed clock = { 1 << 30, 1 << 30 })
    {
        // Inputs other than the chosen CV input and the clock get 0. If cvInput is Clk, the
        // constant takes precedence.
        return [=] (int in, int i) { return in == cvInput ? volts : in == Orbit::Clk ? clock.at (i) : 0.0f; };
    }
};
} // namespace

TEST (OrbitSequencer, DefaultsSitOnTheFirstStageQuantised)
{
    // Neither run nor numberStages is set, so the output is the default first stage through the
    // quantiser, held from the first sample to the last.
    OrbitRig rig;
    auto out = rig.render (24000);
    EXPECT_NEAR (out[Orbit::Cv].front(), -1.2f, 1.0e-6f);
    EXPECT_NEAR (out[Orbit::Cv].back(), -1.2f, 1.0e-6f);
    EXPECT_FLOAT_EQ (testing_support::peak (out[Orbit::Pulse]), 0.0f);
    EXPECT_EQ (rig.module->activeStep.load(), 0);
}

TEST (OrbitSequencer, InternalClockAndGateLength)
{
    struct Case { float gate; int firstStart; int firstStage; int length; };
    // The expected lengths are the gate fraction of a 24000-sample step less one sample: 25 %
    // gives 6000 - 1 = 5999.
    const Case cases[] {
        { 0.0f,  24000, 2, 240 },   // 5 ms pulses, the first a whole step in, on stage 2
        { 25.0f, 0,     1, 5999 },  // a quarter of 24000, one short: starts at once on stage 1
    };
    for (auto& c : cases)
    {
        OrbitRig rig;
        rig.numberStages();
        rig.set ("rotB.run", 1.0f);
        rig.set ("rotB.gate", c.gate);
        auto out = rig.render (3 * 24000 + 100);
        auto pulses = pulsesIn (out[Orbit::Pulse]);

        SCOPED_TRACE (c.gate);
        // Three pulses are needed so that the spacing between the second and third can be checked.
        ASSERT_GE (pulses.size(), 3u);
        EXPECT_NEAR (pulses[0].start, c.firstStart, 2);
        EXPECT_EQ (OrbitRig::stageAt (out[Orbit::Cv], pulses[0].start), c.firstStage);
        EXPECT_EQ (pulses[0].length, c.length);
        EXPECT_EQ (pulses[1].length, c.length);
        EXPECT_NEAR (pulses[2].start - pulses[1].start, 24000, 2);
    }
}

// A pulse of Gate Length 50 % lasts half the step less one sample, so its
// length shows the step length the rate produced, even when the step is far
// too long to wait for.
TEST (OrbitSequencer, RateCvIsExponentialAndLimited)
{
    struct Case { float knob; float cv; float gate; int length; const char* why; };
    // Example for the slowest case: 0.01 steps a second gives a step of 4,800,000 samples. Gate 1
    // % of that is 48000, less one is 47999, which fits inside the 50000 rendered samples.
    const Case cases[] {
        { 2.0f,   0.0f,  50.0f, 11999,  "2 steps a second" },
        { 2.0f,   1.2f,  50.0f, 5999,   "+1.2 V doubles the rate" },
        { 2.0f,  -1.2f,  50.0f, 23999,  "-1.2 V halves it" },
        { 2.0f,  10.0f,  50.0f, 239,    "+10 V is held at 100 steps a second" },
        { 2.0f,  40.0f,  50.0f, 239,    "the CV itself is limited to 10 V" },
        { 0.1f, -10.0f,   1.0f, 47999,  "-10 V on the slowest knob is held at 0.01 steps a second" },
        { 2.0f, std::numeric_limits<float>::quiet_NaN(), 50.0f, 11999, "a NaN CV leaves the knob's rate" },
        { 2.0f, std::numeric_limits<float>::infinity(),  50.0f, 11999, "so does an infinite one" },
    };
    for (auto& c : cases)
    {
        OrbitRig rig;
        rig.set ("rotB.run", 1.0f);
        rig.set ("rotB.rate", c.knob);
        rig.set ("rotB.gate", c.gate);
        auto pulses = pulsesIn (rig.render (50000, OrbitRig::feed (Orbit::Rate, c.cv))[Orbit::Pulse]);
        ASSERT_FALSE (pulses.empty()) << c.why;
        EXPECT_EQ (pulses[0].start, 0) << c.why;
        EXPECT_EQ (pulses[0].length, c.length) << c.why;
    }

    // And the steps really come that often.
    OrbitRig fast;
    fast.set ("rotB.run", 1.0f);
    auto starts = startsOf (pulsesIn (fast.render (5000, OrbitRig::feed (Orbit::Rate, 10.0f))[Orbit::Pulse]));
    ASSERT_GE (starts.size(), 9u);
    // At 100 steps a second one step is 480 samples, so eight intervals span 3840 samples.
    EXPECT_NEAR (starts[8] - starts[0], 8 * 480, 2);
}

// The stage count is read from which stages come round before the loop repeats.
TEST (OrbitSequencer, StagesCvRoundsHalvesUp)
{
    struct Case { float knob; float cv; int stages; };
    // Knob plus CV, rounded and held to 1..12: 8 + 2.4 = 10.4 rounds to 10, -10 V is held at 1,
    // and +10 V at 12.
    const Case cases[] {
        { 8.0f,  2.4f, 10 },   // 10.4
        { 8.0f,  2.5f, 11 },   // 10.5 rounds away from zero
        { 8.0f, -10.0f, 1 },
        { 8.0f,  10.0f, 12 },
        { 3.0f,  0.0f,  3 },
        { 8.0f, std::numeric_limits<float>::quiet_NaN(), 8 },
    };
    for (auto& c : cases)
    {
        OrbitRig rig;
        rig.numberStages();
        rig.set ("rotB.steps", c.knob);
        ClockFeed clock { 100, 50 };
        auto out = rig.render (30 * 100, OrbitRig::feed (Orbit::Stages, c.cv, clock));
        std::set<int> visited;
        // Thirty readings, one per 100-sample clock period, take any loop of up to 12 stages round
        // at least twice.
        for (int k = 0; k < 30; ++k)
            visited.insert (OrbitRig::stageAt (out[Orbit::Cv], 99 + 100 * k));
        EXPECT_EQ ((int) visited.size(), c.stages) << c.knob << " + " << c.cv << " V";
        // The count and the largest stage together show that the visited set is exactly stages 1
        // through n.
        EXPECT_EQ (*visited.rbegin(), c.stages);
    }
}

TEST (OrbitSequencer, FallingStageCountPullsTheStageInAtOnce)
{
    OrbitRig rig;
    rig.numberStages();
    ClockFeed clock { 100, 0 };
    auto out = rig.render (650, OrbitRig::feed (Orbit::Stages, 0.0f, clock));  // edges at 0..600
    // Seven clock edges at 0..600 step the index from 0 to 7, so the last sample is on stage 8.
    ASSERT_EQ (OrbitRig::stageAt (out[Orbit::Cv], 649), 8);

    rig.set ("rotB.steps", 7.0f);
    auto held = rig.render (40);
    // This render continues the same rig with no clock, so only the lowered stage count can move
    // the stage.
    EXPECT_EQ (OrbitRig::stageAt (held[Orbit::Cv], 0), 1) << "index 7 mod 7: stage 1 before any clock";

    OrbitRig seven;
    seven.numberStages();
    out = seven.render (550, OrbitRig::feed (Orbit::Stages, 0.0f, clock));  // on stage 7
    ASSERT_EQ (OrbitRig::stageAt (out[Orbit::Cv], 549), 7);
    auto cut = seven.render (10, OrbitRig::feed (Orbit::Stages, -4.0f));
    EXPECT_EQ (OrbitRig::stageAt (cut[Orbit::Cv], 0), 3) << "6 mod 4 is index 2";
    // activeStep is the zero-based index, so stage 3 reads as 2.
    EXPECT_EQ (seven.module->activeStep.load(), 2);
}

TEST (OrbitSequencer, GlideCvAddsToTheKnob)
{
    struct Case { float knob; float cv; int samplesToOneTimeConstant; };
    // Glide seconds are the knob plus 0.05 s per volt, limited to 0.5 s. The time constant is a
    // quarter of that: 0.3 s gives 0.075 s, which is 3600 samples.
    const Case cases[] {
        { 0.0f,  10.0f, 6000 },   // 0.5 s: time constant 0.125 s
        { 0.2f,   0.0f, 2400 },
        { 0.2f,   2.0f, 3600 },   // 0.3 s
        { 0.2f, -10.0f, 0 },      // a negative sum is no glide
        { 0.5f,  10.0f, 6000 },   // never beyond 0.5 s
    };
    for (auto& c : cases)
    {
        OrbitRig rig;
        rig.set ("rotB.quant", 0.0f);
        rig.set ("rotB.s1", 5.0f);
        rig.set ("rotB.glide", c.knob);
        const auto out = rig.render (8000, OrbitRig::feed (Orbit::Glide, c.cv));
        const auto& cv = out[Orbit::Cv];
        // A one-pole rise from 0 toward 5 V passes 1 - 1/e of the way, about 3.16 V, after one
        // time constant.
        const float mark = 5.0f * (1.0f - std::exp (-1.0f));
        int crossed = -1;
        for (int i = 0; i < (int) cv.size() && crossed < 0; ++i)
            if (cv[(size_t) i] >= mark)
                crossed = i;
        SCOPED_TRACE (juce::String (c.knob) + " s + " + juce::String (c.cv) + " V");
        if (c.samplesToOneTimeConstant == 0)
            EXPECT_FLOAT_EQ (cv[0], 5.0f);
        else
            EXPECT_NEAR (crossed, c.samplesToOneTimeConstant, 2);
    }
}

TEST (OrbitSequencer, ExternalClock)
{
    struct Case { float level; int pulses; int length; };
    // The clock is a 480-sample period at the given level; a level of exactly 2.5 V must not count
    // as high.
    const Case cases[] {
        { 10.0f, 4, 239 },   // half of a 480-sample period, one short; the first two merge
        { 2.5f,  0, 0 },     // exactly 2.5 V is low
    };
    for (auto& c : cases)
    {
        OrbitRig rig;
        rig.set ("rotB.gate", 50.0f);
        ClockFeed clock { 480, 0, 10, c.level };
        auto pulses = pulsesIn (rig.render (5 * 480, OrbitRig::feed (Orbit::Rate, 0.0f, clock))[Orbit::Pulse]);
        ASSERT_EQ ((int) pulses.size(), c.pulses);
        if (c.pulses > 0)
        {
            // The first edge arms a pulse of half the internal step, which the
            // second edge cuts short and re-arms from the measured period.
            EXPECT_EQ (pulses[0].length, 480 + 239);
            // The second counted pulse begins at the third clock edge, 960 samples in.
            EXPECT_EQ (pulses[1].start, 2 * 480);
            EXPECT_EQ (pulses[1].length, c.length);
            EXPECT_EQ (pulses[2].length, c.length);
        }
    }
}

TEST (OrbitSequencer, ResetRequestAndTempoRatio)
{
    OrbitRig rig;
    std::atomic<float> ratio { 2.0f };
    // The module reads the ratio through this pointer, so the atomic must outlive every render
    // call below.
    rig.module->tempoRatio = &ratio;
    rig.set ("rotB.run", 1.0f);
    auto starts = startsOf (pulsesIn (rig.render (40000)[Orbit::Pulse]));
    ASSERT_EQ (starts.size(), 3u);
    EXPECT_NEAR (starts[0], 12000, 2) << "ratio 2 doubles the steps";
    // Three steps taken, at about 12000, 24000 and 36000, leave the index at 3.
    EXPECT_EQ (rig.module->activeStep.load(), 3);

    rig.module->resetRequest = true;
    // After the reset, one step is taken at 12000, which leaves the index at 1.
    auto after = startsOf (pulsesIn (rig.render (13000)[Orbit::Pulse]));
    EXPECT_EQ (rig.module->activeStep.load(), 1) << "from stage 1 again, one step in";
    ASSERT_EQ (after.size(), 1u);
    EXPECT_NEAR (after[0], 12000, 2) << "the phase starts over";
}

TEST (OrbitSequencer, RestsGiveNoPulseAndHoldTheVoltage)
{
    OrbitRig rig;
    rig.numberStages();
    // Only stage 2 is marked as a rest. The expected pulse starts are compared as an exact list,
    // so a pulse on the rest would fail the test.
    rig.set ("rotB.play2", 0.0f);
    rig.set ("rotB.gate", 30.0f);
    ClockFeed clock { 200, 0 };
    auto out = rig.render (600, OrbitRig::feed (Orbit::Rate, 0.0f, clock));
    EXPECT_EQ (startsOf (pulsesIn (out[Orbit::Pulse])), (std::vector<int> { 200, 400 }));
    EXPECT_FLOAT_EQ (out[Orbit::Cv][199], 0.0f) << "stage 2 rests: the cv stays where it started";
}
