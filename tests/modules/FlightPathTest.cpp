/*
 * Tests the FlightPath sequencer module by driving it through a ModuleRig at 48 kHz. The tests
 * cover the scale quantiser, internal and external clock timing, gate lengths, rests, glide, tempo
 * ratio, reset, and the parameters' IDs, names, order and ranges. Each test writes parameters by
 * ID with set, then calls render for a number of samples. Clock inputs come from an optional
 * lambda that takes an input index and a sample index. The tests then read the CvA/CvB and
 * PulseA/PulseB channels and the module's atomic fields activeSteps, resetRequest and tempoRatio.
 * On the cv outputs, 0.1 V is one semitone, so -1.2 V is the root an octave down.
 */
#include "modules/FlightPath.h"
#include "tests/modules/PulseTrain.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <map>

using testing_support::ClockFeed;
using testing_support::ModuleRig;
using testing_support::pulsesIn;
using testing_support::startsOf;
using zorlin::FlightPath;

namespace
{
// At this rate one step at the default 2 steps a second is 24000 samples, and 5 ms is 240 samples.
constexpr double rate48k = 48000.0;

// Pairs numberStages with stageAt: each stage's voltage encodes its own number, so any cv sample
// can be read back as the stage that produced it.
struct FlightPathRig : ModuleRig<FlightPath>
{
    // Uses a 512-sample block and the "seq" string that every parameter ID in these tests starts
    // with; renders longer than 512 cross several blocks.
    FlightPathRig() : ModuleRig<FlightPath> (rate48k, 512, juce::String ("seq")) {}

    // Unquantised stages at 1, 2, 3 .. V so the cv output names the stage.
    void numberStages (const char* row = "A")
    {
        // Quantising is switched off first, otherwise the stage voltages would be snapped to scale
        // notes and no longer map back to stage numbers.
        set (juce::String ("seq") + row + ".quant", 0.0f);
        // Stage n gets n * 0.5 V, so stage 7 sits at 3.5 V and stage 16 at 8 V, all inside the
        // 0..10 V knob range.
        for (int n = 1; n <= 16; ++n)
            set (juce::String ("seq") + row + ".s" + juce::String (n), (float) n * 0.5f);
    }

    // Inverts numberStages: 3.5 V times 2 rounds to stage 7; lround absorbs small float error but
    // not a glide still in motion.
    static int stageAt (const std::vector<float>& cv, int sample) { return (int) std::lround (cv[(size_t) sample] * 2.0f); }
};
} // namespace

//==============================================================================
// The scale quantiser, measured at the cv output of a row that is not running
// (it sits on stage 1, and glide 0 passes the value straight through).

TEST (FlightPathQuantizer, StageVoltageToPitch)
{
    // Stage 1 volts, scale index, root in semitones, the expected cv in volts, and the reason
    // printed on failure.
    struct Case { float volts; int scale; int root; float expected; const char* why; };
    // Example trace: CHROMATIC spans 36 degrees from an octave below the root, so 5 V is degree
    // 18, which is 18 - 12 = 6 semitones, or 0.6 V.
    const Case cases[] {
        { 5.0f,  0, 0,  0.6f, "mid-knob in CHROMATIC is the 18th of 36 degrees" },
        { 5.0f,  1, 0,  0.5f, "MAJOR: degree 10 of 21 is the fifth above the root" },
        { 5.0f,  2, 0,  0.5f, "MINOR: same degree, same fifth" },
        { 2.5f,  1, 0, -0.3f, "MAJOR: degree 5, the sixth of the low octave" },
        { 2.5f,  2, 0, -0.4f, "MINOR: degree 5, the minor sixth of the low octave" },
        { 2.5f,  0, 0, -0.3f, "exactly on a band edge goes to the degree above (9)" },
        { 10.0f, 0, 0,  2.3f, "top of the knob stays on the top degree, not a fourth octave" },
        { 10.0f, 2, 0,  2.2f, "MINOR top degree is the minor seventh" },
        { 10.0f, 10, 0, 2.1f, "MAJ PENT top degree is the sixth" },
        { 0.0f,  2, 0, -1.2f, "bottom of the knob is the root an octave down" },
        { 5.0f,  0, 2,  0.8f, "root D lifts everything by two semitones" },
        { 2.5f,  2, 2, -0.2f, "root D in MINOR" },
        { 10.0f, 10, 2, 2.3f, "root D in MAJ PENT" },
        { 1.0f,  12, 0, -0.9f, "BLUES: 18 degrees, 1 V is degree 1, the minor third" },
        { 9.9f,  14, 0, 2.0f,  "HIRAJOSHI: degree 14 is the minor sixth of the top octave" },
    };

    // One rig serves every case; each case rewrites s1, scale and root before its single-sample
    // render, so no earlier case's settings carry over.
    FlightPathRig rig;
    for (auto& c : cases)
    {
        rig.set ("seqA.s1", c.volts);
        rig.set ("seqA.scale", (float) c.scale);
        rig.set ("seqA.root", (float) c.root);
        // The row is not running, so the output stays on stage 1 and default glide 0 makes the new
        // voltage appear on the very first sample.
        auto out = rig.render (1);
        EXPECT_NEAR (out[FlightPath::CvA][0], c.expected, 1.0e-5f) << c.why;
    }
}

// With quant at 0 the cv output must equal the stage knob exactly, including both ends of the
// range.
TEST (FlightPathQuantizer, QuantizeOffPassesTheKnobThrough)
{
    FlightPathRig rig;
    rig.set ("seqA.quant", 0.0f);
    for (float v : { 0.0f, 3.7f, 10.0f })
    {
        rig.set ("seqA.s1", v);
        EXPECT_NEAR (rig.render (1)[FlightPath::CvA][0], v, 1.0e-5f);
    }
}

// Sweeping the knob over 0..10 V must walk through every note of the scale,
// three octaves from one octave below the root, in order and nothing else.
TEST (FlightPathQuantizer, EveryScaleSweepsThreeOctavesOfItsNotes)
{
    // Semitone offsets above the root for one octave of each scale, listed in the order the module
    // and the choice parameter are expected to use.
    struct Expected { const char* name; std::vector<int> notes; };
    const Expected scales[] {
        { "CHROMATIC",  { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { "MAJOR",      { 0, 2, 4, 5, 7, 9, 11 } },
        { "MINOR",      { 0, 2, 3, 5, 7, 8, 10 } },
        { "HARM MINOR", { 0, 2, 3, 5, 7, 8, 11 } },
        { "MEL MINOR",  { 0, 2, 3, 5, 7, 9, 11 } },
        { "DORIAN",     { 0, 2, 3, 5, 7, 9, 10 } },
        { "PHRYGIAN",   { 0, 1, 3, 5, 7, 8, 10 } },
        { "LYDIAN",     { 0, 2, 4, 6, 7, 9, 11 } },
        { "MIXOLYDIAN", { 0, 2, 4, 5, 7, 9, 10 } },
        { "LOCRIAN",    { 0, 1, 3, 5, 6, 8, 10 } },
        { "MAJ PENT",   { 0, 2, 4, 7, 9 } },
        { "MIN PENT",   { 0, 3, 5, 7, 10 } },
        { "BLUES",      { 0, 3, 5, 6, 7, 10 } },
        { "WHOLE TONE", { 0, 2, 4, 6, 8, 10 } },
        { "HIRAJOSHI",  { 0, 2, 3, 7, 8 } },
        { "PHRYG DOM",  { 0, 1, 4, 5, 7, 8, 11 } },
    };

    // Checked before indexing so a wrong count fails here rather than reading past the table.
    ASSERT_EQ (FlightPath::scales().size(), 16u);
    FlightPathRig rig;
    // The scale parameter must be a choice whose labels match the module's scale names one for
    // one.
    auto* scaleParam = dynamic_cast<juce::AudioParameterChoice*> (rig.host.state.getParameter ("seqA.scale"));
    ASSERT_NE (scaleParam, nullptr);
    ASSERT_EQ (scaleParam->choices.size(), 16);

    // Two roots show that the root shifts every note equally without changing the order or count.
    for (int root : { 0, 7 })
    {
        rig.set ("seqA.root", (float) root);
        for (int i = 0; i < 16; ++i)
        {
            const auto& want = scales[i];
            SCOPED_TRACE (juce::String (want.name) + " root " + juce::String (root));
            EXPECT_STREQ (FlightPath::scales()[(size_t) i].name, want.name);
            EXPECT_EQ (scaleParam->choices[i], want.name);

            rig.set ("seqA.scale", (float) i);
            std::vector<int> heard;
            // 1001 knob positions from 0 V to 10 V in 0.01 V steps, fine enough that no degree
            // band is skipped.
            for (int k = 0; k <= 1000; ++k)
            {
                rig.set ("seqA.s1", (float) k * 0.01f);
                // Times 10 converts volts to semitones, so -1.2 V reads as -12.
                const int note = (int) std::lround (rig.render (1)[FlightPath::CvA][0] * 10.0f);
                // Only changes of note are recorded, and each change must be upward, so the sweep
                // can never fall back or repeat a note.
                if (heard.empty() || heard.back() != note)
                {
                    if (! heard.empty())
                        EXPECT_GT (note, heard.back()) << "falls back at " << k * 0.01f << " V";
                    heard.push_back (note);
                }
            }

            // Three octaves starting one octave below the root: MAJOR with root 7 runs from -5 up
            // to 7 - 12 + 24 + 11 = 30.
            std::vector<int> expected;
            for (int octave = 0; octave < 3; ++octave)
                for (int s : want.notes)
                    expected.push_back (root - 12 + 12 * octave + s);
            EXPECT_EQ (heard, expected);
        }
    }
}

//==============================================================================
// Timing at 48 kHz.

TEST (FlightPathTiming, DefaultsStandStillOnTheFirstStage)
{
    // Run is off by default and no clock is fed, so a full second gives no pulses on either row.
    FlightPathRig rig;
    auto out = rig.render (48000);
    EXPECT_FLOAT_EQ (testing_support::peak (out[FlightPath::PulseA]), 0.0f);
    EXPECT_FLOAT_EQ (testing_support::peak (out[FlightPath::PulseB]), 0.0f);
    for (int ch : { FlightPath::CvA, FlightPath::CvB })
    {
        // Stage 1 defaults to 0 V, and quantised that is the root an octave down, -1.2 V, from the
        // first sample to the last.
        EXPECT_NEAR (out[(size_t) ch].front(), -1.2f, 1.0e-6f);
        EXPECT_NEAR (out[(size_t) ch].back(), -1.2f, 1.0e-6f);
    }
    EXPECT_EQ (rig.module->activeSteps[0].load(), 0);
}

// With run on and gate 0, the first step comes one full step in, not at sample 0.
TEST (FlightPathTiming, RunWithShortPulsesStartsOnStageTwoAfterOneStep)
{
    FlightPathRig rig;
    rig.numberStages();
    rig.set ("seqA.run", 1.0f);
    // Eight steps of 24000 samples, plus 1000 spare samples so the eighth pulse falls inside the
    // render.
    auto out = rig.render (8 * 24000 + 1000);
    auto pulses = pulsesIn (out[FlightPath::PulseA]);

    ASSERT_EQ (pulses.size(), 8u);
    EXPECT_NEAR (pulses[0].start, 24000, 2);
    for (size_t k = 0; k < pulses.size(); ++k)
    {
        EXPECT_EQ (pulses[k].length, 240) << "5 ms at 48 kHz";
        if (k > 0)
            EXPECT_NEAR (pulses[k].start - pulses[k - 1].start, 24000, 2);
        // Stages 2..8, then back to 1: eight stages loop.
        const int expectedStage = (int) (k + 1) % 8 + 1;
        EXPECT_EQ (FlightPathRig::stageAt (out[FlightPath::CvA], pulses[k].start), expectedStage) << "pulse " << k;
    }
    // Row B was left alone.
    EXPECT_TRUE (pulsesIn (out[FlightPath::PulseB]).empty());
}

// The gate knob is a percent of the step: 50 % of 24000 would be 12000, but the result truncates
// to 11999.
TEST (FlightPathTiming, GateLengthIsAShareOfTheStep)
{
    struct Case { float gate; int length; };
    // The float 0.01 sits just below 0.01, so exact shares truncate one short.
    const Case cases[] { { 50.0f, 11999 }, { 25.0f, 5999 }, { 95.0f, 22799 }, { 0.001f, 1 } };

    for (auto& c : cases)
    {
        FlightPathRig rig;
        rig.numberStages();
        rig.set ("seqA.run", 1.0f);
        rig.set ("seqA.gate", c.gate);
        // Pulses are expected at 0, 24000, 48000 and 72000, with 100 spare samples so the fourth
        // starts inside the render.
        auto out = rig.render (3 * 24000 + 100);
        auto pulses = pulsesIn (out[FlightPath::PulseA]);

        SCOPED_TRACE (c.gate);
        ASSERT_EQ (pulses.size(), 4u);
        EXPECT_EQ (pulses[0].start, 0) << "with a gate set the first sample is a step";
        EXPECT_EQ (FlightPathRig::stageAt (out[FlightPath::CvA], 0), 1);
        // The last pulse is left out of the length check because the end of the render can cut it
        // short.
        for (size_t k = 0; k + 1 < pulses.size(); ++k)
            EXPECT_EQ (pulses[k].length, c.length);
        for (size_t k = 1; k < pulses.size(); ++k)
            EXPECT_NEAR (pulses[k].start - pulses[k - 1].start, 24000, 2);
        // The fourth pulse is the third advance from stage 1, so it must read stage 4.
        EXPECT_EQ (FlightPathRig::stageAt (out[FlightPath::CvA], pulses[3].start), 4);
    }
}

TEST (FlightPathTiming, ExternalClockMeasuresTheStep)
{
    // A lone edge has no period to measure: its pulse is half the internal step.
    {
        FlightPathRig rig;
        rig.set ("seqB.gate", 50.0f);
        // A single 10-sample high at sample 100 gives one edge with no earlier edge to measure a
        // period from.
        auto out = rig.render (15000, [] (int in, int i) { return in == FlightPath::ClkB && i >= 100 && i < 110 ? 10.0f : 0.0f; });
        auto pulses = pulsesIn (out[FlightPath::PulseB]);
        ASSERT_EQ (pulses.size(), 1u);
        EXPECT_EQ (pulses[0].start, 100);
        // 11999 matches the 50 % share of the 24000-sample internal step seen in the gate length
        // test.
        EXPECT_EQ (pulses[0].length, 11999);
    }

    FlightPathRig rig;
    rig.numberStages ("B");
    rig.set ("seqB.gate", 50.0f);
    ClockFeed clock { 1000, 100 };
    // Edges are expected every 1000 samples from sample 100, as the asserted starts show: 100,
    // 1100, 2100, 3100 and 4100.
    auto out = rig.render (5000, [&] (int in, int i) { return in == FlightPath::ClkB ? clock.at (i) : 0.0f; });
    auto pulses = pulsesIn (out[FlightPath::PulseB]);

    ASSERT_EQ (pulses.size(), 4u);
    EXPECT_EQ (pulses[0].start, 100);
    // Worked numbers: the edge at 1100 re-arms a 499-sample pulse while the first is still high,
    // so the pulse runs to 1599, which is 1499 samples from 100.
    EXPECT_EQ (pulses[0].length, 1499) << "the long first pulse is still high when the second edge re-arms it";
    for (size_t k = 1; k + 1 < pulses.size(); ++k)
    {
        EXPECT_EQ (pulses[k].start, 100 + 1000 * (int) (k + 1));
        EXPECT_EQ (pulses[k].length, 499) << "half of the measured 1000-sample period";
    }
    EXPECT_EQ (FlightPathRig::stageAt (out[FlightPath::CvB], 100), 2);
    // Five edges from stage 1 reach stage 6 by sample 4100.
    EXPECT_EQ (FlightPathRig::stageAt (out[FlightPath::CvB], 4100), 6);
    EXPECT_TRUE (pulsesIn (out[FlightPath::PulseA]).empty()) << "row A has its own clock";
}

TEST (FlightPathTiming, ClockInputEdgeCases)
{
    struct Case { float level; int expectedPulses; const char* why; };
    // The clock threshold is strictly above 2.5 V, and infinite or NaN samples count as low rather
    // than as edges.
    const Case cases[] {
        { 2.5f, 0, "exactly 2.5 V is low" },
        { 2.6f, 3, "just above the threshold clocks" },
        { std::numeric_limits<float>::infinity(), 0, "a non-finite sample is low" },
        { std::numeric_limits<float>::quiet_NaN(), 0, "a non-finite sample is low" },
    };
    for (auto& c : cases)
    {
        FlightPathRig rig;
        ClockFeed clock { 1000, 10, 10, c.level };
        auto out = rig.render (3000, [&] (int in, int i) { return in == FlightPath::ClkA ? clock.at (i) : 0.0f; });
        EXPECT_EQ ((int) pulsesIn (out[FlightPath::PulseA]).size(), c.expectedPulses) << c.why;
        // Even with non-finite inputs, the cv output must contain only finite values.
        EXPECT_TRUE (testing_support::allFinite (out[FlightPath::CvA])) << c.why;
    }
}

// A clock edge landing on the same sample as an internal tick moves the row
// once, not twice.
TEST (FlightPathTiming, EdgeOnATickAdvancesOnce)
{
    // A first run with no clock fed records where the first internal tick falls.
    int tickAt = -1;
    {
        FlightPathRig rig;
        rig.set ("seqA.run", 1.0f);
        auto pulses = pulsesIn (rig.render (30000)[FlightPath::PulseA]);
        ASSERT_EQ (pulses.size(), 1u);
        tickAt = pulses[0].start;
    }

    FlightPathRig rig;
    rig.numberStages();
    rig.set ("seqA.run", 1.0f);
    auto clock = [tickAt] (int in, int i) {
        // Edges at 10000 and exactly at tickAt; the edge at 10000 must not shift the tick, since
        // tickAt is still expected as a pulse start.
        const bool high = (i >= 10000 && i < 10010) || (i >= tickAt && i < tickAt + 10);
        return in == FlightPath::ClkA && high ? 10.0f : 0.0f;
    };
    auto out = rig.render (30000, clock);
    auto starts = startsOf (pulsesIn (out[FlightPath::PulseA]));
    EXPECT_EQ (starts, (std::vector<int> { 10000, tickAt }));
    // The edge at 10000 moves to stage 2 and the shared edge and tick move once more to stage 3,
    // not to 4.
    EXPECT_EQ (FlightPathRig::stageAt (out[FlightPath::CvA], 29999), 3) << "one edge alone, then edge and tick together";
}

TEST (FlightPathTiming, RestsHoldTheVoltageAndGiveNoPulse)
{
    FlightPathRig rig;
    rig.numberStages();
    rig.set ("seqA.play2", 0.0f);
    rig.set ("seqA.play3", 0.0f);
    rig.set ("seqA.gate", 30.0f);
    // Edges every 1000 samples from 0, so five edges in 4500 samples.
    ClockFeed clock { 1000, 0 };
    auto out = rig.render (4500, [&] (int in, int i) { return in == FlightPath::ClkA ? clock.at (i) : 0.0f; });
    const auto& cv = out[FlightPath::CvA];

    // Edges at 0, 1000, 2000, 3000, 4000 land on stages 2, 3, 4, 5, 6.
    EXPECT_EQ (startsOf (pulsesIn (out[FlightPath::PulseA])), (std::vector<int> { 2000, 3000, 4000 }));
    // Until a played stage arrives nothing has set a voltage, so the output stays at the 0 V it
    // holds after prepare.
    EXPECT_FLOAT_EQ (cv[0], 0.0f) << "the output starts from 0 V after prepare and stage 2 is a rest";
    EXPECT_FLOAT_EQ (cv[1999], 0.0f);
    EXPECT_FLOAT_EQ (cv[2000], 2.0f);
    // Index 5 is stage 6: all five edges advanced the row, the two rests included.
    EXPECT_EQ (rig.module->activeSteps[0].load(), 5) << "rests still count as steps";

    // A rest after a played stage holds that stage's voltage, and the next
    // played stage glides from there.
    FlightPathRig glide;
    glide.numberStages();
    glide.set ("seqA.play3", 0.0f);
    // Glide 0.4 gives a 4800-sample time constant, so after 1000 samples stage 2 has covered about
    // 1 - e^-0.21, or roughly 0.19 V of its 1 V target.
    glide.set ("seqA.glide", 0.4f);
    auto held = glide.render (2100, [&] (int in, int i) { return in == FlightPath::ClkA ? clock.at (i) : 0.0f; });
    const auto& g = held[FlightPath::CvA];
    EXPECT_GT (g[999], 0.1f) << "stage 2 was gliding up towards 1 V";
    EXPECT_FLOAT_EQ (g[1000], g[999]) << "stage 3 rests: nothing moves";
    EXPECT_FLOAT_EQ (g[1999], g[999]);
    // Stage 4 resumes from the held value, and one sample of a 4800-sample lag moves it well under
    // 0.01 V.
    EXPECT_GT (g[2000], g[1999]) << "stage 4 glides on from the held value";
    EXPECT_LT (g[2000], g[1999] + 0.01f);
}

TEST (FlightPathTiming, LoweringTheStageCountWrapsAtTheNextStep)
{
    FlightPathRig six;
    six.numberStages();
    ClockFeed clock { 1000, 0 };
    auto feed = [&] (int in, int i) { return in == FlightPath::ClkA ? clock.at (i) : 0.0f; };
    // Five edges move the row from stage 1 to stage 6, which is index 5.
    auto first = six.render (4500, feed);  // stages 2..6
    ASSERT_EQ (FlightPathRig::stageAt (first[FlightPath::CvA], 4499), 6);
    six.set ("seqA.steps", 4.0f);
    // Shifting the sample index by 4500 keeps the clock in phase, so the next edge falls at sample
    // 500 of this render.
    auto next = six.render (600, [&] (int in, int i) { return feed (in, i + 4500); });
    EXPECT_EQ (FlightPathRig::stageAt (next[FlightPath::CvA], 0), 6) << "nothing moves before the clock";
    // The shorter count takes effect only at that edge, where index 5 + 1 wraps modulo 4 to index
    // 2, stage 3.
    EXPECT_EQ (FlightPathRig::stageAt (next[FlightPath::CvA], 599), 3) << "(5 + 1) mod 4 is index 2";
}

TEST (FlightPathTiming, GlideIsAOnePoleLagOfAQuarterTheKnob)
{
    struct Case { float glide; int samplesToOneTimeConstant; };
    // The time constant is a quarter of the glide knob in seconds: 0.4 gives 0.1 s, or 4800
    // samples; 0.0009 is expected to jump at once.
    const Case cases[] { { 0.4f, 4800 }, { 0.2f, 2400 }, { 0.0009f, 0 } };

    for (auto& c : cases)
    {
        FlightPathRig rig;
        rig.set ("seqA.quant", 0.0f);
        rig.set ("seqA.s1", 5.0f);
        rig.set ("seqA.glide", c.glide);
        const auto out = rig.render (10000);
        const auto& cv = out[FlightPath::CvA];
        // From 0 V after prepare towards 5 V: 1 - 1/e of the way after one tau.
        const float mark = 5.0f * (1.0f - std::exp (-1.0f));
        // Stays -1 if the output never reaches the mark.
        int crossed = -1;
        for (int i = 0; i < (int) cv.size() && crossed < 0; ++i)
            if (cv[(size_t) i] >= mark)
                crossed = i;
        SCOPED_TRACE (c.glide);
        if (c.samplesToOneTimeConstant == 0)
            EXPECT_FLOAT_EQ (cv[0], 5.0f) << "below 1 ms the output jumps";
        else
            EXPECT_NEAR (crossed, c.samplesToOneTimeConstant, 2);
    }
}

TEST (FlightPathTiming, TempoRatioScalesTheInternalClock)
{
    struct Case { bool install; float ratio; int interval; };
    const Case cases[] { { true, 2.0f, 12000 }, { true, 0.5f, 48000 }, { false, 0.0f, 24000 } };

    for (auto& c : cases)
    {
        FlightPathRig rig;
        // The module reads the ratio through a pointer to this atomic; when none is installed, the
        // default 24000-sample step applies.
        std::atomic<float> ratio { c.ratio };
        if (c.install)
            rig.module->tempoRatio = &ratio;
        rig.set ("seqA.run", 1.0f);
        // Ratio 2 halves the step to 12000 samples and ratio 0.5 doubles it to 48000; the render
        // covers three steps plus 100 samples.
        auto starts = startsOf (pulsesIn (rig.render (3 * c.interval + 100)[FlightPath::PulseA]));
        // The phase is a float: over long steps its rounding drifts by a few
        // hundredths of a percent.
        const double tolerance = 2 + c.interval * 0.001;
        ASSERT_EQ (starts.size(), 3u) << c.ratio;
        EXPECT_NEAR (starts[0], c.interval, tolerance);
        EXPECT_NEAR (starts[2] - starts[1], c.interval, tolerance);
    }
}

TEST (FlightPathTiming, ResetRequestRestartsBothRows)
{
    FlightPathRig rig;
    rig.numberStages();
    rig.numberStages ("B");
    rig.set ("seqA.glide", 0.2f);
    ClockFeed clock { 1000, 0 };
    // This lambda ignores the input index and feeds the same clock to every input; edges at 0,
    // 1000 and 2000 move both rows to index 3.
    rig.render (2500, [&] (int, int i) { return clock.at (i); });
    ASSERT_EQ (rig.module->activeSteps[0].load(), 3);
    ASSERT_EQ (rig.module->activeSteps[1].load(), 3);

    // The test sets the request from outside, and the next render is expected to consume it and
    // clear it.
    rig.module->resetRequest = true;
    auto out = rig.render (512);
    EXPECT_FALSE (rig.module->resetRequest.load()) << "the request is taken";
    EXPECT_EQ (rig.module->activeSteps[0].load(), 0);
    EXPECT_EQ (rig.module->activeSteps[1].load(), 0);
    // Worked numbers: the glide restarts from 0 V toward stage 1's 0.5 V with a 2400-sample time
    // constant, so the first sample is 0.5 * (1 - e^(-1/2400)).
    EXPECT_NEAR (out[FlightPath::CvA][0], 0.5f * (1.0f - std::exp (-1.0f / 2400.0f)), 1.0e-5f) << "glides up from 0 V again";
    EXPECT_FLOAT_EQ (out[FlightPath::CvB][0], 0.5f) << "row B has no glide: straight to stage 1";

    // The next edge is a first edge again: no measured period.
    rig.set ("seqA.gate", 50.0f);
    // A single edge in the first 5 samples; the 13000-sample render is long enough to contain the
    // whole half-step pulse.
    auto after = rig.render (13000, [] (int in, int i) { return in == FlightPath::ClkA && i < 5 ? 10.0f : 0.0f; });
    auto pulses = pulsesIn (after[FlightPath::PulseA]);
    ASSERT_EQ (pulses.size(), 1u);
    // 11999 is the lone-edge length, which shows the reset also cleared the period measured from
    // earlier edges.
    EXPECT_EQ (pulses[0].length, 11999);
}

//==============================================================================

TEST (FlightPathParameters, IdsAndNamesFollowTheRows)
{
    // A full host holds every module's parameters, so both the Flight Path and Orbit IDs can be
    // looked up.
    testing_support::ParameterHost host;
    struct Case { const char* id; const char* name; };
    // Instances after the first put a number between "seq" and the row letter, as in "seq2B" and
    // "seq12B".
    const Case cases[] {
        { "seqA.rate",    "Flight Path AA Rate" },
        { "seq2B.s7",     "Flight Path BB Stage 7" },
        { "seqA.play16",  "Flight Path AA Step 16 Play" },
        { "seq12B.gate",  "Flight Path LB Gate Length" },
        { "seq3A.quant",  "Flight Path CA Quantize" },
        { "seq3B.steps",  "Flight Path CB Stages" },
        { "rotA.gate",    "Orbit A Gate Length" },
        { "rotL.play12",  "Orbit L Step 12 Play" },
        { "rotC.s12",     "Orbit C Stage 12" },
        { "rotB.steps",   "Orbit B Stages" },
    };
    for (auto& c : cases)
    {
        auto* p = host.state.getParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->getName (100), c.name);
    }
    // Flight Path rows stop at 16 stages and Orbit rows at 12, so IDs one past the end must not
    // exist.
    EXPECT_EQ (host.state.getParameter ("seqA.s17"), nullptr);
    EXPECT_EQ (host.state.getParameter ("rotA.s13"), nullptr);
    EXPECT_EQ (host.state.getParameter ("rotA.play13"), nullptr);
}

// The sequencers' parameters sit in three runs of the processor's order: the
// main knobs and stages, then the gate lengths, then the play flags.
TEST (FlightPathParameters, RegistrationRuns)
{
    testing_support::ParameterHost host;
    std::map<juce::String, int> position;
    const auto& params = host.getParameters();
    for (int i = 0; i < params.size(); ++i)
        position[dynamic_cast<juce::RangedAudioParameter*> (params[i])->getParameterID()] = i;
    // A missing ID maps far out of range, so any difference that involves it fails clearly.
    auto at = [&] (const char* id) { return position.count (id) ? position[id] : -1000000; };

    struct Case { const char* id; const char* after; int distance; };
    // Worked numbers: 7 knobs and 16 stages make 23 a row and 46 an instance, so seq12B.s16 is 11
    // * 46 + 23 + 22 = 551 after seqA.rate.
    const Case cases[] {
        // Run 0, instance by instance, row A then row B: 7 knobs and 16 stages a row.
        { "seqA.s1",    "seqA.rate",   7 },  { "seqA.s16",  "seqA.rate",  22 },
        { "seqB.rate",  "seqA.rate",  23 },  { "seq2A.rate", "seqA.rate", 46 },
        { "seq12B.s16", "seqA.rate", 551 },
        { "rotA.s1",    "rotA.rate",   7 },  { "rotB.rate", "rotA.rate",  19 },
        { "rotL.s12",   "rotA.rate", 227 },
        // Run 1: the Flight Path's gate lengths, then the Orbit's.
        { "seqB.gate",  "seqA.gate",   1 },  { "seq2A.gate", "seqA.gate",  2 },
        { "rotA.gate",  "seq12B.gate", 1 },  { "rotL.gate", "rotA.gate",  11 },
        // Run 2: the play flags, the same way round.
        { "seqA.play1", "rotL.gate",   1 },  { "seqA.play16", "seqA.play1", 15 },
        { "seqB.play1", "seqA.play1", 16 },  { "rotA.play1", "seq12B.play16", 1 },
        { "rotL.play12", "rotA.play1", 143 },
    };
    for (auto& c : cases)
        EXPECT_EQ (at (c.id) - at (c.after), c.distance) << c.id << " after " << c.after;

    EXPECT_GT (at ("seqA.rate"), at ("rotL.s12")) << "the Orbit's first run comes before the Flight Path's";
    EXPECT_GT (at ("seqA.gate"), at ("seq12B.s16"));
}

TEST (FlightPathParameters, RangesAndDefaults)
{
    testing_support::ParameterHost host;
    struct Case { const char* id; float min, max, def; };
    const Case cases[] {
        { "seqA.rate", 0.1f, 30.0f, 2.0f },  { "seqB.steps", 1.0f, 16.0f, 8.0f }, { "seqA.glide", 0.0f, 0.5f, 0.0f },
        { "seqA.run", 0.0f, 1.0f, 0.0f },    { "seqA.root", 0.0f, 11.0f, 0.0f },  { "seqA.scale", 0.0f, 15.0f, 2.0f },
        { "seqA.quant", 0.0f, 1.0f, 1.0f },  { "seqA.s3", 0.0f, 10.0f, 0.0f },    { "seqA.gate", 0.0f, 95.0f, 0.0f },
        { "seqA.play3", 0.0f, 1.0f, 1.0f },  { "rotA.steps", 1.0f, 12.0f, 8.0f }, { "rotA.scale", 0.0f, 15.0f, 2.0f },
    };
    for (auto& c : cases)
    {
        auto* p = host.state.getParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, c.min) << c.id;
        EXPECT_FLOAT_EQ (range.end, c.max) << c.id;
        // getDefaultValue is normalised, so it is converted back to the real range before
        // comparing.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), c.def) << c.id;
    }

    // Rate is centred on 2 steps a second; Stages only takes whole numbers.
    auto* rate = host.state.getParameter ("seqA.rate");
    // The rate range is skewed so that the middle of the knob gives 2 steps a second, not the
    // arithmetic midpoint of 0.1 to 30.
    EXPECT_NEAR (rate->convertFrom0to1 (0.5f), 2.0f, 1.0e-4f);
    auto* steps = host.state.getParameter ("rotA.steps");
    // Stages has a step of 1, so 6.4 rounds to 6 on the way through the normalised range.
    EXPECT_FLOAT_EQ (steps->convertFrom0to1 (steps->convertTo0to1 (6.4f)), 6.0f);
}
