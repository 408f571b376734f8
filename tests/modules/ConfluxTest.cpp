#include "modules/Conflux.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

using testing_support::ModuleRig;
using zorlin::Conflux;

namespace
{
struct MixerRig
{
    ModuleRig<Conflux> rig { 48000.0, 480, "mixA" };

    MixerRig()
    {
        // Start from a silent desk: every channel down, master at unity.
        for (int ch = 1; ch <= 6; ++ch)
            channel (ch, 0.0f, 0.0f);
        rig.set ("mixA.master", 10.0f);
    }

    void channel (int ch, float level, float pan)
    {
        rig.set ("mixA" + juce::String (ch) + ".level", level);
        rig.set ("mixA" + juce::String (ch) + ".pan", pan);
    }

    // Constant voltages per input port (unlisted ports 0).
    std::vector<std::vector<float>> hold (int samples, std::map<int, float> volts)
    {
        return rig.render (samples, [&] (int port, int) {
            auto it = volts.find (port);
            return it == volts.end() ? 0.0f : it->second;
        });
    }

    const Conflux& mixer() const { return *rig.module; }
};
} // namespace

// Equal-power pan on a channel without a pan CV: 5 V at level 10 and master
// 10 lands on each side as 5 cos / 5 sin of (pan + 1) x 45 degrees, and the
// power of the pair never changes.
TEST (ConfluxTest, PanLawIsEqualPower)
{
    struct Case { float pan; float left, right; const char* why; };
    const Case cases[] {
        { -1.0f, 5.0f, 0.0f, "hard left" },
        { -0.5f, 4.6194f, 1.9134f, "half left" },
        { 0.0f, 3.5355f, 3.5355f, "centre: 0.7071 each" },
        { 0.5f, 1.9134f, 4.6194f, "half right" },
        { 1.0f, 0.0f, 5.0f, "hard right" },
    };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.why);
        MixerRig m;
        m.channel (3, 10.0f, c.pan);
        const auto out = m.hold (480, { { Conflux::In3, 5.0f } });
        EXPECT_NEAR (out[Conflux::OutL].back(), c.left, 1e-3f);
        EXPECT_NEAR (out[Conflux::OutR].back(), c.right, 1e-3f);
    }

    MixerRig m;
    for (float pan = -1.0f; pan <= 1.0f; pan += 0.1f)
    {
        m.channel (5, 10.0f, pan);
        const auto out = m.hold (48, { { Conflux::In5, 5.0f } });
        const float l = out[Conflux::OutL].back(), r = out[Conflux::OutR].back();
        EXPECT_NEAR (l * l + r * r, 25.0f, 1e-3f) << "pan " << pan;
    }
}

// Levels and master are linear; every channel adds into the same pair.
TEST (ConfluxTest, LevelsAndMasterScaleLinearly)
{
    struct Case { float level, master; float each; const char* why; };
    const Case cases[] {
        { 10.0f, 10.0f, 2.0f * 0.70711f, "two channels at unity add" },
        { 5.0f, 10.0f, 0.70711f, "level 5 halves" },
        { 10.0f, 7.0f, 1.4f * 0.70711f, "master 7 is 0.7" },
        { 10.0f, 0.0f, 0.0f, "master 0 is silence" },
    };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.why);
        MixerRig m;
        m.channel (4, c.level, 0.0f);
        m.channel (6, c.level, 0.0f);
        m.rig.set ("mixA.master", c.master);
        const auto out = m.hold (480, { { Conflux::In4, 1.0f }, { Conflux::In6, 1.0f } });
        EXPECT_NEAR (out[Conflux::OutL].back(), c.each, 1e-4f);
        EXPECT_NEAR (out[Conflux::OutR].back(), c.each, 1e-4f);
    }
}

// Channels 1 and 2 add their pan CV (0.2 per volt) to the knob; the sum is
// held at the hard positions.
TEST (ConfluxTest, PanCvMovesChannelsOneAndTwo)
{
    struct Case { int ch; float knob, cv; float left, right; const char* why; };
    const Case cases[] {
        { 1, 0.0f, 5.0f, 0.0f, 5.0f, "+5 V: hard right" },
        { 1, 0.0f, -5.0f, 5.0f, 0.0f, "-5 V: hard left" },
        { 1, 0.0f, -10.0f, 5.0f, 0.0f, "-10 V: still hard left" },
        { 1, 0.0f, 2.5f, 1.9134f, 4.6194f, "+2.5 V: half right" },
        { 1, -1.0f, 5.0f, 3.5355f, 3.5355f, "knob hard left, +5 V: centre" },
        { 2, 0.6f, 10.0f, 0.0f, 5.0f, "past hard right is held there" },
        { 2, 0.0f, -2.5f, 4.6194f, 1.9134f, "channel 2 follows its own CV" },
    };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.why);
        MixerRig m;
        m.channel (c.ch, 10.0f, c.knob);
        const int in = c.ch == 1 ? Conflux::In1 : Conflux::In2;
        const int cv = c.ch == 1 ? Conflux::PanCv1 : Conflux::PanCv2;
        const auto out = m.hold (480, { { in, 5.0f }, { cv, c.cv } });
        EXPECT_NEAR (out[Conflux::OutL].back(), c.left, 1e-3f);
        EXPECT_NEAR (out[Conflux::OutR].back(), c.right, 1e-3f);
    }

    // A pan CV on channel 1 does not move channel 2.
    MixerRig m;
    m.channel (2, 10.0f, -1.0f);
    const auto out = m.hold (480, { { Conflux::In2, 5.0f }, { Conflux::PanCv1, 5.0f } });
    EXPECT_NEAR (out[Conflux::OutL].back(), 5.0f, 1e-3f);
    EXPECT_EQ (out[Conflux::OutR].back(), 0.0f);
}

// The preamp lifts channel 1 only, from x1 at gain 0 to x10 at gain 10, and
// its meter shows the lifted level.
TEST (ConfluxTest, PreampLiftsChannelOneOnly)
{
    struct Case { float gain; float factor; };
    for (auto c : { Case { 0.0f, 1.0f }, Case { 5.0f, 5.5f }, Case { 10.0f, 10.0f } })
    {
        SCOPED_TRACE (c.gain);
        MixerRig m;
        m.rig.set ("mixA.gain", c.gain);
        m.channel (1, 10.0f, -1.0f);
        m.channel (2, 10.0f, 1.0f);
        const auto out = m.hold (480, { { Conflux::In1, 0.2f }, { Conflux::In2, 0.2f } });
        EXPECT_NEAR (out[Conflux::OutL].back(), 0.2f * c.factor, 1e-4f);
        EXPECT_NEAR (out[Conflux::OutR].back(), 0.2f, 1e-4f);
        EXPECT_NEAR (m.mixer().channelMeters[0].load(), 0.22f * 0.2f * c.factor, 1e-5f);
        EXPECT_NEAR (m.mixer().channelMeters[1].load(), 0.22f * 0.2f, 1e-5f);
    }
}

// The envelope output follows the mean of |L| and |R| with a 20 ms time
// constant at twice that level: a steady +-5 V square at unity and centre pan
// settles at 7.07 V.
TEST (ConfluxTest, EnvelopeFollowerOfASquareWave)
{
    MixerRig m;
    m.channel (3, 10.0f, 0.0f);
    const auto out = m.rig.render (24000, [] (int port, int i) {
        return port == Conflux::In3 ? ((i / 120) % 2 == 0 ? 5.0f : -5.0f) : 0.0f; // 200 Hz
    });
    const auto& env = out[Conflux::Env];
    EXPECT_NEAR (env.back(), 7.071f, 0.01f);
    EXPECT_LT (testing_support::peak (env, 12000) - 7.071f, 0.01f) << "no ripple: |L| + |R| is constant";

    size_t rise = 0;
    while (rise < env.size() && env[rise] < 7.071f * (1.0f - std::exp (-1.0f)))
        ++rise;
    EXPECT_NEAR ((double) rise / 48.0, 20.0, 0.5) << "ms to 63 %";

    // Master 0 silences the outputs and lets the envelope fall away.
    m.rig.set ("mixA.master", 0.0f);
    const auto after = m.rig.render (9600, [] (int port, int i) {
        return port == Conflux::In3 ? ((i / 120) % 2 == 0 ? 5.0f : -5.0f) : 0.0f;
    });
    EXPECT_EQ (testing_support::peak (after[Conflux::OutL]), 0.0f);
    EXPECT_EQ (testing_support::peak (after[Conflux::OutR]), 0.0f);
    EXPECT_LT (after[Conflux::Env].back(), 7.071f * std::exp (-9.0f));

    // The CV is held at 10 V however loud the mix.
    MixerRig loud;
    for (int ch = 3; ch <= 6; ++ch)
        loud.channel (ch, 10.0f, 0.0f);
    const auto big = loud.hold (9600, { { Conflux::In3, 10.0f }, { Conflux::In4, 10.0f }, { Conflux::In5, 10.0f } });
    EXPECT_EQ (big[Conflux::Env].back(), 10.0f);
}

// Nothing patched gives exact zeros and dark meters; meters show the peaks;
// a zero-length block darkens the meters and touches nothing else.
TEST (ConfluxTest, SilenceMetersAndEmptyBlocks)
{
    MixerRig m;
    for (int ch = 1; ch <= 6; ++ch)
        m.channel (ch, 10.0f, 0.0f);
    auto out = m.rig.render (960);
    for (auto& o : out)
        EXPECT_EQ (testing_support::peak (o), 0.0f);
    for (auto& meter : m.mixer().channelMeters)
        EXPECT_EQ (meter.load(), 0.0f);
    EXPECT_EQ (m.mixer().leftMeter.load(), 0.0f);
    EXPECT_EQ (m.mixer().rightMeter.load(), 0.0f);

    m.channel (6, 5.0f, -1.0f);
    out = m.hold (480, { { Conflux::In6, 2.0f } });
    EXPECT_NEAR (m.mixer().channelMeters[5].load(), 0.22f * 1.0f, 1e-6f);
    EXPECT_NEAR (m.mixer().leftMeter.load(), 0.22f * 1.0f, 1e-6f);
    EXPECT_NEAR (m.mixer().rightMeter.load(), 0.0f, 1e-6f);

    const float envBefore = out[Conflux::Env].back();
    const float leftBefore = m.rig.module->outputs[Conflux::OutL].buffer[0];
    m.rig.module->process (0);
    EXPECT_EQ (m.mixer().channelMeters[5].load(), 0.0f);
    EXPECT_EQ (m.mixer().leftMeter.load(), 0.0f);
    EXPECT_EQ (m.rig.module->outputs[Conflux::OutL].buffer[0], leftBefore);

    // The follower carries on from where it was, not from zero.
    out = m.hold (1, { { Conflux::In6, 2.0f } });
    EXPECT_NEAR (out[Conflux::Env][0], envBefore, 0.01f);
}

// A broken sample on an input or a pan CV becomes silence for that sample;
// the outputs stay finite and the envelope recovers. Finite inputs whose sum
// overflows (the mixer has no limiter) give infinite outputs only while they
// last; the follower does not keep the infinity.
TEST (ConfluxTest, NonFiniteInputsDoNotStick)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { int port; float bad; size_t finiteFrom; const char* why; };
    const Case cases[] {
        { Conflux::In1, nan, 0, "NaN audio" },
        { Conflux::In4, inf, 0, "infinite audio" },
        { Conflux::PanCv1, nan, 0, "NaN pan CV" },
        { Conflux::PanCv2, -inf, 0, "infinite pan CV" },
        { Conflux::In5, 3.0e38f, 110, "finite audio that sums past the float range" },
    };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.why);
        MixerRig m;
        for (int ch = 1; ch <= 6; ++ch)
            m.channel (ch, 10.0f, 0.0f);
        const auto out = m.rig.render (9600, [&] (int port, int i) {
            if (i >= 100 && i < 110 && (port == c.port || (c.bad == 3.0e38f && port <= Conflux::In6)))
                return c.bad;
            return port <= Conflux::In6 ? 1.0f : 0.0f;
        });
        for (auto& o : out)
            EXPECT_TRUE (testing_support::allFinite ({ o.begin() + (long) c.finiteFrom, o.end() }));
        EXPECT_NEAR (out[Conflux::OutL].back(), 6.0f * 0.70711f, 1e-3f);
        EXPECT_NEAR (out[Conflux::Env].back(), 2.0f * 6.0f * 0.70711f, 0.05f);
    }
}
