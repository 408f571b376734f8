#include "modules/IrisGate.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using testing_support::ModuleRig;
using zorlin::IrisGate;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Channel 3 of lpgC, so a wrong channel offset in ports or ids shows up.
struct Gate
{
    ModuleRig<IrisGate> rig;
    double rate;

    Gate (float level, int mode, double sampleRate = 48000.0)
        : rig (sampleRate, 64, "lpgC"), rate (sampleRate)
    {
        rig.set ("lpgC3.level", level);
        rig.set ("lpgC3.mode", (float) mode);
    }

    std::vector<float> render (int numSamples, std::function<float (int)> audio, std::function<float (int)> cv = nullptr)
    {
        auto out = rig.render (numSamples, [&] (int input, int i) {
            if (input == IrisGate::In3) return audio (i);
            if (input == IrisGate::Cv3 && cv) return cv (i);
            return 0.0f;
        });
        for (int c = 0; c < 4; ++c)
            if (c != 2)
                EXPECT_EQ (testing_support::peak (out[(size_t) c]), 0.0f) << "other channels stay silent";
        return out[IrisGate::Out3];
    }
};

std::function<float (int)> sine (double hz, double rate, float volts)
{
    return [=] (int i) { return volts * (float) std::sin (2.0 * pi * hz * (double) i / rate); };
}

std::function<float (int)> constant (float v)
{
    return [=] (int) { return v; };
}
} // namespace

TEST (IrisGate, ClosedGateIsExactSilence)
{
    struct Case { float level, cv; int mode; const char* why; };
    const Case cases[] {
        { 0.0f,   0.0f, IrisGate::Gate,  "level 0, no CV: Gate" },
        { 0.0f,   0.0f, IrisGate::Combo, "level 0, no CV: Combo" },
        { 10.0f, -10.0f, IrisGate::Gate,  "-10 V cancels level 10" },
        { 10.0f, -10.0f, IrisGate::Combo, "-10 V cancels level 10 in Combo too" },
        { 3.0f,  -8.0f, IrisGate::Gate,  "a negative sum is limited at closed" },
    };
    for (const auto& c : cases)
    {
        Gate gate (c.level, c.mode);
        const auto out = gate.render (4800, sine (440.0, 48000.0, 5.0f), constant (c.cv));
        EXPECT_EQ (testing_support::peak (out), 0.0f) << c.why;
        EXPECT_EQ (gate.rig.module->levels[2].load(), 0.0f) << c.why;
    }

    // Filter mode has no VCA: closed, it is still a low-pass at 18 Hz.
    Gate filter (0.0f, IrisGate::Filter);
    const auto out = filter.render (24000, [] (int i) { return 1.0f + 5.0f * (float) std::sin (2.0 * pi * 1000.0 * i / 48000.0); });
    EXPECT_NEAR (out.back(), 6.0f * std::tanh (1.0f / 6.0f), 1e-3f) << "DC passes";
    const double ripple = testing_support::rms (out, 12000) - std::abs (out.back());
    EXPECT_LT (std::abs (ripple), 0.003) << "1 kHz is some 70 dB down";
}

TEST (IrisGate, FullyOpenGateIsTheSoftClipperAlone)
{
    // Level 10 in Gate mode: once the cells are lit the channel is
    // 6 tanh(x / 6); a ramp from -12 V to +12 V traces the curve. (The slow
    // cell's float steps stall a few millionths short of fully lit.)
    Gate gate (10.0f, IrisGate::Gate);
    const int n = 19200;
    auto ramp = [n] (int i) { return -12.0f + 24.0f * (float) i / (float) n; };
    const auto out = gate.render (n, ramp);
    for (int i = 9600; i < n; i += 37)
    {
        const float x = ramp (i);
        EXPECT_NEAR (out[(size_t) i], 6.0f * std::tanh (x / 6.0f), 1e-5f * (1.0f + std::abs (x))) << "x = " << x;
    }
    EXPECT_NEAR (gate.rig.module->levels[2].load(), 1.0f, 1e-5f);
}

TEST (IrisGate, CutoffFollowsTheOpeningAndIsLimitedBelowNyquist)
{
    // The two-pole low-pass is 6 dB down (gain 0.5) at its cutoff. A 0.5 V
    // probe keeps the saturation out of the measurement.
    struct Case { double rate; float level; int mode; double probeHz, gain; const char* why; };
    const double open = 18.0 * std::pow (2.0, 9.3);
    const double half = 18.0 * std::pow (2.0, 4.65);
    const Case cases[] {
        { 48000.0, 0.0f,  IrisGate::Filter, 18.0,   0.5, "closed: 18 Hz" },
        { 48000.0, 10.0f, IrisGate::Filter, open,   0.5, "open: about 11.3 kHz" },
        { 48000.0, 10.0f, IrisGate::Combo,  open,   0.5, "Combo fully open adds no loss" },
        { 22050.0, 10.0f, IrisGate::Filter, 9922.5, 0.5, "at 22.05 kHz held at 0.45 x rate" },
        { 48000.0, 5.0f,  IrisGate::Filter, half,   0.5, "half open: 18 x 2^4.65 Hz" },
        { 48000.0, 5.0f,  IrisGate::Combo,  half,   0.5 * std::pow (0.5, 1.6), "Combo also dims by v^1.6" },
    };
    for (const auto& c : cases)
    {
        Gate gate (c.level, c.mode, c.rate);
        const int settle = (int) (0.25 * c.rate), window = (int) (0.5 * c.rate);
        const auto out = gate.render (settle + window, sine (c.probeHz, c.rate, 0.5f));
        ASSERT_TRUE (testing_support::allFinite (out)) << c.why;
        const double gain = testing_support::rms (out, (size_t) settle) / (0.5 / std::sqrt (2.0));
        EXPECT_NEAR (gain, c.gain, c.gain * 0.01) << c.why;
    }
}

TEST (IrisGate, OpensFastAndClosesEverMoreSlowly)
{
    // A 10 V CV for 100 ms, then nothing. With 0.1 V DC through Gate mode the
    // output is 0.1 v^2, so the opening v is read back sample by sample.
    Gate gate (0.0f, IrisGate::Gate);
    const int release = 4800;
    const auto out = gate.render (48000, constant (0.1f), [=] (int i) { return i < release ? 10.0f : 0.0f; });
    auto v = [&] (int i) { return std::sqrt (out[(size_t) i] / 0.1f); };
    auto msUntilBelow = [&] (float level, int from) {
        for (int i = from; i < (int) out.size(); ++i)
            if (v (i) < level)
                return (double) (i - from) / 48.0;
        return 1e9;
    };

    EXPECT_GT (v (72), 0.35f) << "1.5 ms: the fast cell is most of the way";
    EXPECT_LT (v (72), 0.65f) << "but not there yet";
    EXPECT_GT (v (960), 0.97f) << "fully open within 20 ms";

    const double toHalf = msUntilBelow (0.5f, release);
    const double toQuarter = msUntilBelow (0.25f, release) - toHalf;
    const double toEighth = msUntilBelow (0.125f, release) - toHalf - toQuarter;
    // Measured: about 42, 82 and 126 ms. A plain exponential would take the
    // same time for every halving.
    EXPECT_LT (toHalf, 50.0) << "a lit cell lets go quickly";
    EXPECT_GT (toQuarter, 1.3 * toHalf) << "each halving takes longer than the last";
    EXPECT_GT (toEighth, 1.3 * toQuarter);
    EXPECT_GT (v (release + 9600), 0.05f) << "still glowing 200 ms after the CV fell";
}

TEST (IrisGate, PrepareResetsAndBrokenInputsRecover)
{
    // Open channel 3 in Filter mode so both cells and integrators are charged.
    Gate gate (10.0f, IrisGate::Filter);
    gate.render (4800, constant (1.0f));
    EXPECT_GT (gate.rig.module->levels[2].load(), 0.99f);

    gate.rig.set ("lpgC3.level", 0.0f);
    gate.rig.module->prepare (48000.0, 64);
    EXPECT_EQ (gate.rig.module->levels[2].load(), 0.0f) << "prepare closes at once";
    EXPECT_EQ (testing_support::peak (gate.render (64, constant (0.0f))), 0.0f) << "no tail from the integrators";
    gate.rig.set ("lpgC3.mode", (float) IrisGate::Gate);
    EXPECT_EQ (testing_support::peak (gate.render (64, constant (1.0f))), 0.0f) << "no tail from the cells";

    // NaN or infinite samples are read as 0: the output stays finite and the
    // channel plays normally again on the next clean block.
    const float bad = std::numeric_limits<float>::quiet_NaN();
    const float huge = std::numeric_limits<float>::infinity();
    for (int mode : { (int) IrisGate::Gate, (int) IrisGate::Combo, (int) IrisGate::Filter })
    {
        Gate broken (5.0f, mode), clean (5.0f, mode);
        const auto a = broken.render (640, [=] (int i) { return i < 64 ? bad : 1.0f; }, [=] (int i) { return i < 64 ? huge : 0.0f; });
        const auto b = clean.render (640, [] (int i) { return i < 64 ? 0.0f : 1.0f; });
        EXPECT_TRUE (testing_support::allFinite (a)) << "mode " << mode;
        EXPECT_EQ (a, b) << "mode " << mode << ": same as silence and 0 V";
    }

    // A channel whose output buffer holds nothing publishes a closed lamp.
    Gate empty (10.0f, IrisGate::Gate);
    empty.render (640, constant (1.0f));
    empty.rig.module->prepare (48000.0, 0);
    empty.rig.module->process (0);
    EXPECT_EQ (empty.rig.module->levels[2].load(), 0.0f);
}
