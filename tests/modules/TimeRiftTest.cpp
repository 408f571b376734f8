#include "modules/TimeRift.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

using testing_support::ModuleRig;
using zorlin::TimeRift;

namespace
{
constexpr double rate = 48000.0;

size_t peakIndex (const std::vector<float>& x, size_t from, size_t to)
{
    size_t best = from;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}

int divisionIndex (const char* name)
{
    const auto& d = TimeRift::divisions();
    for (size_t i = 0; i < d.size(); ++i)
        if (juce::String (d[i].name) == name)
            return (int) i;
    return -1;
}

// A rig with plain repeats: no feedback, no modulation, fully wet.
struct Rift
{
    ModuleRig<TimeRift> rig { rate, 512, "dlyA" };

    Rift()
    {
        rig.set ("dlyA.fb", 0.0f);
        rig.set ("dlyA.moddepth", 0.0f);
        rig.set ("dlyA.damp", 16000.0f);
    }
};
} // namespace

TEST (TimeRift, DivisionTableMatchesTheSelectorItems)
{
    const auto& d = TimeRift::divisions();
    ASSERT_EQ (d.size(), 13u);
    EXPECT_STREQ (d[0].name, "1/1");
    EXPECT_FLOAT_EQ (d[0].beats, 4.0f);
    EXPECT_STREQ (d[3].name, "1/2T");
    EXPECT_FLOAT_EQ (d[3].beats, 4.0f / 3.0f);
    EXPECT_STREQ (d[12].name, "1/32");
    EXPECT_FLOAT_EQ (d[12].beats, 0.125f);

    testing_support::ParameterHost host;
    auto* divA = dynamic_cast<juce::AudioParameterChoice*> (host.state.getParameter ("dlyA.divA"));
    ASSERT_NE (divA, nullptr);
    ASSERT_EQ (divA->choices.size(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (divA->choices[i], juce::String (d[(size_t) i].name));
}

// The time of line A, measured as the arrival of an impulse's first repeat
// once the 80 ms glide from the knob's time has settled. Each pass takes the
// delay plus one sample.
TEST (TimeRift, RepeatArrivesAfterTheSetTime)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { bool sync; float tempo; double host; const char* division; float timeA; float cv; double seconds; const char* why; };
    const Case cases[] {
        { true, 120.0f, 0.0, "1/8", 0.3f, 0.0f, 0.25, "1/8 at 120 BPM" },
        { true, 120.0f, 0.0, "1/4", 0.3f, 0.0f, 0.5, "1/4 at 120 BPM" },
        { true, 120.0f, 0.0, "1/1", 0.3f, 0.0f, 2.0, "1/1 at 120 BPM" },
        { true, 20.0f, 0.0, "1/1", 0.3f, 0.0f, 2.6, "12 s at 20 BPM is held at 2.6 s" },
        { true, 120.0f, 90.0, "1/4", 0.3f, 0.0f, 60.0 / 90.0, "a processor tempo overrides the knob" },
        { true, 120.0f, 1.0, "1/4", 0.3f, 0.0f, 0.5, "a processor tempo of 1 BPM counts as absent" },
        { true, 400.0f, 500.0, "1/32", 0.3f, 0.0f, 0.125 * 60.0 / 300.0, "tempo held at 300 BPM" },
        { false, 120.0f, 90.0, "1/4", 0.3f, 0.0f, 0.3, "free time ignores tempo" },
        { false, 120.0f, 0.0, "1/4", 0.3f, 10.0f, 0.6, "+10 V doubles the time" },
        { false, 120.0f, 0.0, "1/4", 0.3f, -10.0f, 0.005, "-10 V is held at 5 ms" },
        { false, 120.0f, 0.0, "1/4", 0.3f, nan, 0.3, "a CV that is not a number counts as 0 V" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        Rift r;
        r.rig.set ("dlyA.sync", c.sync ? 1.0f : 0.0f);
        r.rig.set ("dlyA.tempo", c.tempo);
        r.rig.set ("dlyA.divA", (float) divisionIndex (c.division));
        r.rig.set ("dlyA.timeA", c.timeA);
        r.rig.module->hostTempo.store (c.host);

        const int settle = (int) (1.5 * rate);
        const size_t expected = (size_t) settle + (size_t) std::lround (c.seconds * rate) + 1;
        auto out = r.rig.render ((int) expected + 2000, [&] (int port, int i) {
            if (port == TimeRift::TimeCvA)
                return c.cv;
            return port == TimeRift::InA && i == settle ? 5.0f : 0.0f;
        });

        const auto& a = out[TimeRift::OutA];
        EXPECT_NEAR ((double) peakIndex (a, (size_t) settle, a.size()), (double) expected, 1.0);
        // A fully wet output carries no dry impulse.
        EXPECT_EQ (a[(size_t) settle], 0.0f);
    }
}

TEST (TimeRift, MixZeroPassesTheInputsExactly)
{
    Rift r;
    r.rig.set ("dlyA.mix", 0.0f);
    r.rig.set ("dlyA.fb", 1.1f);

    auto feed = [] (int port, int i) {
        switch (port)
        {
            case TimeRift::InA: return 4.0f * std::sin (0.01f * (float) i);
            case TimeRift::InB: return i % 100 == 0 ? 5.0f : 0.0f;
            default: return 3.0f * std::sin (0.0003f * (float) i);
        }
    };
    auto out = r.rig.render (30000, feed);

    for (int i = 0; i < 30000; ++i)
    {
        ASSERT_EQ (out[TimeRift::OutA][(size_t) i], feed (TimeRift::InA, i)) << i;
        ASSERT_EQ (out[TimeRift::OutB][(size_t) i], feed (TimeRift::InB, i)) << i;
    }
    EXPECT_GT (r.rig.module->meterA.load(), 0.0f);
}

// Ping-pong: an impulse on A is heard on A after time A, on B after A + B, on
// A again after 2A + B; each pass adds one sample. Cross-feed plays no part.
TEST (TimeRift, PingPongAlternatesSides)
{
    const int tA = 4800, tB = 7200;
    std::vector<std::vector<float>> outputs[2];
    const float crossFeeds[] { 0.0f, 1.0f };

    for (int run = 0; run < 2; ++run)
    {
        Rift r;
        r.rig.set ("dlyA.pingpong", 1.0f);
        r.rig.set ("dlyA.fb", 1.0f);
        r.rig.set ("dlyA.xfeed", crossFeeds[run]);
        r.rig.set ("dlyA.timeA", (float) tA / (float) rate);
        r.rig.set ("dlyA.timeB", (float) tB / (float) rate);
        r.rig.module->prepare (rate, 512); // start with these times, no glide
        outputs[run] = r.rig.render (2 * tA + tB + 1000, [] (int port, int i) {
            return port == TimeRift::InA && i == 0 ? 5.0f : 0.0f;
        });
    }

    const auto& a = outputs[0][TimeRift::OutA];
    const auto& b = outputs[0][TimeRift::OutB];
    struct Arrival { const std::vector<float>* side; size_t from, to, at; const char* why; };
    const Arrival arrivals[] {
        { &a, 0, (size_t) tA + 500, (size_t) tA + 1, "first repeat on A" },
        { &b, 0, (size_t) (tA + tB) + 500, (size_t) (tA + tB) + 2, "second repeat on B" },
        { &a, (size_t) tA + 500, (size_t) (2 * tA + tB) + 500, (size_t) (2 * tA + tB) + 3, "third repeat back on A" },
    };
    for (auto& e : arrivals)
    {
        SCOPED_TRACE (e.why);
        EXPECT_NEAR ((double) peakIndex (*e.side, e.from, e.to), (double) e.at, 1.0);
        EXPECT_GT (std::abs ((*e.side)[e.at]), 0.3f);
    }
    // B is silent until A hands the repeat over.
    EXPECT_EQ (testing_support::peak (b, 0, (size_t) (tA + tB) - 2), 0.0f);

    for (size_t o = 0; o < 2; ++o)
        EXPECT_EQ (outputs[0][o], outputs[1][o]) << "cross-feed changed the ping-pong output " << o;
}

TEST (TimeRift, FeedbackAboveUnityStaysBounded)
{
    struct Case { float mix; bool pingPong; };
    const Case cases[] { { 1.0f, false }, { 0.5f, false }, { 1.0f, true } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mix) + (c.pingPong ? " ping-pong" : ""));
        Rift r;
        r.rig.set ("dlyA.fb", 1.1f);
        // Cross-feed between lines of different lengths mixes incoherent
        // repeats and loses level; without it each loop gains 10 % a pass.
        r.rig.set ("dlyA.xfeed", 0.0f);
        r.rig.set ("dlyA.mix", c.mix);
        r.rig.set ("dlyA.pingpong", c.pingPong ? 1.0f : 0.0f);
        r.rig.set ("dlyA.timeA", 0.03f);
        r.rig.set ("dlyA.timeB", 0.043f);
        r.rig.set ("dlyA.moddepth", 10.0f);
        r.rig.set ("dlyA.modrate", 5.0f);
        r.rig.module->prepare (rate, 512);

        // A quiet 10 ms burst, then silence: the repeats have to grow on
        // their own.
        const int burst = 480;
        auto out = r.rig.render ((int) rate, [] (int port, int i) {
            return port == TimeRift::InA && i < burst ? 0.5f * std::sin (0.05f * (float) i) : 0.0f;
        });

        for (size_t o = 0; o < 2; ++o)
        {
            ASSERT_TRUE (testing_support::allFinite (out[o]));
            std::vector<float> tail (out[o].begin() + burst, out[o].end());
            EXPECT_LE (testing_support::peak (tail), 5.0f * c.mix + 1e-4f);
        }

        const auto firstRepeat = testing_support::peak (out[TimeRift::OutA], 0, (size_t) (0.05 * rate));
        const auto late = testing_support::peak (out[TimeRift::OutA], (size_t) (0.8 * rate), out[0].size());
        EXPECT_GT (late, 3.0f * firstRepeat);

        for (auto* line : { &r.rig.module->lineA, &r.rig.module->lineB })
            for (float v : line->buffer)
                ASSERT_LE (std::abs (v), 1.0f);
    }
}

TEST (TimeRift, PrepareSizesAndEmptiesTheLines)
{
    ModuleRig<TimeRift> rig (rate, 512, "dlyA");
    EXPECT_EQ (rig.module->lineA.size, 262144);
    EXPECT_EQ (rig.module->lineB.size, 262144);

    rig.render (20000, [] (int, int i) { return i < 1000 ? 5.0f : 0.0f; });
    rig.module->prepare (96000.0, 512);
    EXPECT_EQ (rig.module->lineA.size, 524288);

    // No old repeats after a new prepare.
    auto out = rig.render (96000);
    EXPECT_EQ (testing_support::peak (out[TimeRift::OutA]), 0.0f);
    EXPECT_EQ (testing_support::peak (out[TimeRift::OutB]), 0.0f);

    rig.module->process (0);
    EXPECT_EQ (rig.module->meterA.load(), 0.0f);
    EXPECT_EQ (rig.module->meterB.load(), 0.0f);
}

// Once the repeats have faded below the quiet level and nothing comes in,
// the lines rest and the outputs are exact zeros. Nothing louder is cut,
// a time set while resting has glided there when the next sound comes, and
// feedback at unity or above, which keeps a wash going, never rests.
TEST (TimeRift, RestsOnceTheRepeatsHaveFadedAndKeepsGliding)
{
    struct Case { float feedback; bool rests; const char* why; };
    const Case cases[] {
        { 0.5f, true, "repeats that fade" },
        { 0.0f, true, "a single repeat" },
        { 1.1f, false, "feedback above unity holds a wash" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        Rift r;
        r.rig.set ("dlyA.timeA", 0.1f);
        r.rig.set ("dlyA.timeB", 0.1f);
        r.rig.set ("dlyA.fb", c.feedback);
        r.rig.render ((int) rate);   // the glide from the knob's default settles
        r.rig.render ((int) rate, [] (int port, int i) { return port == TimeRift::InA && i == 0 ? 5.0f : 0.0f; });
        auto tail = r.rig.render ((int) (14.0 * rate));

        const auto& a = tail[TimeRift::OutA];
        const auto& b = tail[TimeRift::OutB];
        const auto last = testing_support::lastSounding (a, b);
        if (! c.rests)
        {
            EXPECT_EQ (last, a.size() - 1);
            EXPECT_GT (testing_support::peak (a), 1e-3f);
            continue;
        }
        EXPECT_LT (last, a.size() - (size_t) rate) << "still not resting in the last second";
        const auto from = last - std::min (last, (size_t) (0.1 * rate));
        EXPECT_LT (testing_support::peak (a, from, last + 1), 1.0e-5f) << "cut while still audible";
        EXPECT_LT (testing_support::peak (b, from, last + 1), 1.0e-5f) << "cut while still audible";
        EXPECT_EQ (r.rig.module->meterA.load(), 0.0f);

        // A new time while resting: the glide runs on, so a sound a second
        // later repeats after the new time.
        r.rig.set ("dlyA.timeA", 0.25f);
        r.rig.render ((int) rate);
        auto out = r.rig.render ((int) (0.5 * rate), [] (int port, int i) { return port == TimeRift::InA && i == 0 ? 5.0f : 0.0f; });
        EXPECT_NEAR ((double) peakIndex (out[TimeRift::OutA], 0, out[TimeRift::OutA].size()), 0.25 * rate + 1.0, 1.0);
    }
}
