#include "modules/VoidChamber.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

using testing_support::ModuleRig;
using zorlin::VoidChamber;

namespace
{
constexpr double rate = 48000.0;

// Index of the largest |x| in [from, to).
size_t peakIndex (const std::vector<float>& x, size_t from, size_t to)
{
    size_t best = from;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}

// Two one-pole low-passes at 400 Hz: the band where the line damping takes
// almost nothing, so the decay seen there is the one the Decay knob sets
// (higher bands fall faster by design).
std::vector<float> lowBand (const std::vector<float>& x)
{
    const float a = 1.0f - std::exp (-2.0f * juce::MathConstants<float>::pi * 400.0f / (float) rate);
    std::vector<float> y (x.size());
    float s1 = 0.0f, s2 = 0.0f;
    for (size_t i = 0; i < x.size(); ++i)
    {
        s1 += (x[i] - s1) * a;
        s2 += (s1 - s2) * a;
        y[i] = s2;
    }
    return y;
}

// Reverberation time from the slope of the tail's level: short-window RMS of
// both outputs in dB, a straight line fitted between two levels below the
// early peak, extrapolated to 60 dB.
double measuredDecayTime (const std::vector<float>& left, const std::vector<float>& right, double fromDb, double toDb)
{
    const auto l = lowBand (left), r = lowBand (right);
    const size_t window = (size_t) (0.02 * rate);
    std::vector<double> t, db;
    double top = -1e9;
    for (size_t start = 0; start + window <= l.size(); start += window)
    {
        double e = 0.0;
        for (size_t i = start; i < start + window; ++i)
            e += (double) l[i] * l[i] + (double) r[i] * r[i];
        const double level = 10.0 * std::log10 (e / (double) window + 1e-30);
        top = std::max (top, level);
        t.push_back (((double) start + 0.5 * (double) window) / rate);
        db.push_back (level);
    }

    // Fit only the stretch after the peak between the two levels.
    size_t peakAt = (size_t) (std::max_element (db.begin(), db.end()) - db.begin());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (size_t i = peakAt; i < db.size(); ++i)
    {
        const double rel = db[i] - top;
        if (rel > fromDb || rel < toDb)
            continue;
        sx += t[i]; sy += db[i]; sxx += t[i] * t[i]; sxy += t[i] * db[i];
        ++count;
    }
    if (count < 3)
        return 0.0;
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -60.0 / slope;
}
} // namespace

TEST (VoidChamber, BuffersAreSizedForTheSampleRate)
{
    struct Case { double sampleRate; int lineSize; int preSize; std::array<int, 4> diffusers; };
    const Case cases[] {
        { 48000.0, 16384, 16384, { 244, 379, 609, 753 } },
        { 44100.0, 16384, 16384, { 224, 348, 560, 692 } },
        { 96000.0, 32768, 32768, { 489, 758, 1219, 1507 } },
        // At absurdly low rates the shortest diffusers still keep one sample.
        { 200.0, 64, 128, { 1, 1, 2, 3 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        ModuleRig<VoidChamber> rig (c.sampleRate, 256, "revA");
        for (auto& line : rig.module->lines)
        {
            EXPECT_EQ (line.size, c.lineSize);
            EXPECT_EQ ((int) line.buffer.size(), c.lineSize);
            EXPECT_EQ (line.mask, c.lineSize - 1);
        }
        EXPECT_EQ (rig.module->preDelay.size, c.preSize);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ (rig.module->diffusers[i].size, c.diffusers[i]);
            EXPECT_EQ ((int) rig.module->diffusers[i].buffer.size(), c.diffusers[i]);
        }
    }
}

// With diffusion 0 the diffusers are plain delays and with Mod 0 the lines are
// fixed, so an impulse's first echo on the left arrives after the pre-delay,
// the four diffusers and one pass of the shortest line: 2 + 1985 + 1425.6 + 1
// samples at size 1, whose interpolated peak lands on sample 3414.
TEST (VoidChamber, FirstEchoArrivesAfterPreDelayDiffusersAndShortestLine)
{
    struct Case { float pre; float size; size_t expectedPeak; const char* why; };
    const Case cases[] {
        { 0.0f, 1.0f, 3414, "pre-delay 0 still delays by two samples" },
        { 0.1f, 1.0f, 3414 + 4798, "a 0.1 s pre-delay adds 4800 - 2 samples" },
        // 0.0297 * 1.5 * 48000 = 2138.4: the read lands 0.4 below sample 2139.
        { 0.0f, 1.5f, 2 + 1985 + 2139, "size scales the line lengths" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        ModuleRig<VoidChamber> rig (rate, 512, "revA");
        rig.set ("revA.pre", c.pre);
        rig.set ("revA.size", c.size);
        rig.set ("revA.diff", 0.0f);
        rig.set ("revA.mod", 0.0f);
        rig.module->prepare (rate, 512); // start the size glide at the knob

        auto out = rig.render ((int) c.expectedPeak + 200, [] (int port, int i) {
            return port == VoidChamber::InL && i == 0 ? 1.0f : 0.0f;
        });
        const auto& left = out[VoidChamber::OutL];

        // Nothing at all before the echo: no dry signal at mix 1.
        EXPECT_EQ (testing_support::peak (left, 0, c.expectedPeak - 3), 0.0f);
        EXPECT_EQ (peakIndex (left, 0, left.size()), c.expectedPeak);
        EXPECT_GT (testing_support::peak (left), 0.01f);
    }
}

TEST (VoidChamber, MixZeroPassesTheInputsExactly)
{
    ModuleRig<VoidChamber> rig (rate, 256, "revA");
    rig.set ("revA.mix", 0.0f);
    rig.set ("revA.decay", 20.0f);

    auto feed = [] (int port, int i) {
        return port == VoidChamber::InL ? 4.0f * std::sin (0.013f * (float) i)
                                        : -3.0f * std::sin (0.0071f * (float) i + 1.0f);
    };
    auto out = rig.render (24000, feed);

    for (int i = 0; i < 24000; ++i)
    {
        ASSERT_EQ (out[VoidChamber::OutL][(size_t) i], feed (VoidChamber::InL, i)) << i;
        ASSERT_EQ (out[VoidChamber::OutR][(size_t) i], feed (VoidChamber::InR, i)) << i;
    }
    // The tail still builds behind the dry signal.
    EXPECT_GT (rig.module->meter.load(), 0.0f);
}

TEST (VoidChamber, ImpulseFallsSixtyDecibelsInTheDecayTime)
{
    struct Case { float decay; float damp; };
    const Case cases[] {
        { 2.4f, 5500.0f },   // the defaults
        { 1.0f, 16000.0f },
        { 0.5f, 3000.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.decay);
        ModuleRig<VoidChamber> rig (rate, 512, "revA");
        rig.set ("revA.decay", c.decay);
        rig.set ("revA.damp", c.damp);

        const int length = (int) (rate * (0.15 + 0.75 * c.decay));
        auto out = rig.render (length, [] (int port, int i) {
            return port == VoidChamber::InL && i == 0 ? 5.0f : 0.0f;
        });

        ASSERT_TRUE (testing_support::allFinite (out[0]));
        // The tail reaches both sides.
        EXPECT_GT (testing_support::rms (out[VoidChamber::OutL]), 1e-4);
        EXPECT_GT (testing_support::rms (out[VoidChamber::OutR]), 1e-4);

        const double t60 = measuredDecayTime (out[0], out[1], -10.0, -40.0);
        EXPECT_NEAR (t60, c.decay, 0.12 * c.decay);
    }
}

TEST (VoidChamber, SilenceStaysExactlySilent)
{
    struct Case { bool fedBeforePrepare; const char* why; };
    const Case cases[] {
        { false, "nothing ever patched" },
        { true, "a new prepare empties the tail" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        ModuleRig<VoidChamber> rig (rate, 512, "revA");
        rig.set ("revA.decay", 20.0f);
        if (c.fedBeforePrepare)
        {
            rig.render (4800, [] (int, int i) { return i < 100 ? 5.0f : 0.0f; });
            ASSERT_GT (rig.module->meter.load(), 0.0f);
            rig.module->prepare (rate, 512);
        }

        auto out = rig.render (48000);
        EXPECT_EQ (testing_support::peak (out[VoidChamber::OutL]), 0.0f);
        EXPECT_EQ (testing_support::peak (out[VoidChamber::OutR]), 0.0f);
        EXPECT_EQ (rig.module->meter.load(), 0.0f);
    }
}

TEST (VoidChamber, EmptyBlockClearsTheMeterAndKeepsTheTail)
{
    ModuleRig<VoidChamber> rig (rate, 512, "revA");
    rig.render (4800, [] (int, int i) { return i == 0 ? 5.0f : 0.0f; });
    ASSERT_GT (rig.module->meter.load(), 0.0f);

    rig.module->process (0);
    EXPECT_EQ (rig.module->meter.load(), 0.0f);

    auto out = rig.render (512);
    EXPECT_GT (testing_support::peak (out[VoidChamber::OutL]), 0.0f);
}

TEST (VoidChamber, NonFiniteInputDoesNotPoisonTheTail)
{
    ModuleRig<VoidChamber> rig (rate, 512, "revA");
    auto out = rig.render (24000, [] (int port, int i) {
        if (i == 10 && port == VoidChamber::InL)
            return std::numeric_limits<float>::quiet_NaN();
        return i < 200 ? 1.0f : 0.0f;
    });

    // The bad sample passes the dry path once at most; the tail stays usable.
    for (size_t o = 0; o < 2; ++o)
    {
        std::vector<float> after (out[o].begin() + 11, out[o].end());
        EXPECT_TRUE (testing_support::allFinite (after));
        EXPECT_GT (testing_support::rms (after), 1e-4);
    }
}

// Once the tail has faded below the quiet level and nothing comes in, the
// reverb rests: its outputs are exact zeros where the network would go on
// making ever smaller samples. It cuts nothing louder than that, and a new
// sound after the rest rings as it did from an empty network.
TEST (VoidChamber, RestsOnceTheTailHasFadedAndWakesAsFromSilence)
{
    ModuleRig<VoidChamber> rig (rate, 512, "revA");
    rig.set ("revA.decay", 1.0f);
    rig.set ("revA.mod", 0.0f);   // fixed lines: the two responses can be compared sample by sample
    const int ring = (int) (1.5 * rate);
    const auto impulse = [] (int port, int i) { return port == VoidChamber::InL && i == 0 ? 5.0f : 0.0f; };

    const auto first = rig.render (ring, impulse);
    auto tail = rig.render ((int) (8.0 * rate));

    // The last sample that is not an exact zero, and the tenth of a second
    // before it.
    const auto& left = tail[VoidChamber::OutL];
    const auto& right = tail[VoidChamber::OutR];
    const auto last = testing_support::lastSounding (left, right);
    ASSERT_GT (last, 0u) << "the tail rang on after the first second and a half";
    EXPECT_LT (last, left.size() - (size_t) rate) << "still not resting in the last second";
    const auto from = last - std::min (last, (size_t) (0.1 * rate));
    EXPECT_LT (testing_support::peak (left, from, last + 1), 1.0e-5f) << "cut while still audible";
    EXPECT_LT (testing_support::peak (right, from, last + 1), 1.0e-5f) << "cut while still audible";
    EXPECT_EQ (rig.module->meter.load(), 0.0f);

    const auto again = rig.render (ring, impulse);
    for (const auto port : { VoidChamber::OutL, VoidChamber::OutR })
    {
        ASSERT_GT (testing_support::rms (again[(size_t) port]), 1e-3);
        auto most = 0.0f;
        for (size_t i = 0; i < again[(size_t) port].size(); ++i)
            most = std::max (most, std::abs (again[(size_t) port][i] - first[(size_t) port][i]));
        EXPECT_LT (most, 1.0e-4f) << "port " << port;
    }
}
