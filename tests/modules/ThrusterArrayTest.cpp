#include "modules/ThrusterArray.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using testing_support::ModuleRig;
using zorlin::ThrusterArray;

namespace
{
// Envelope 2 of envB, so a wrong channel offset in ports or ids shows up.
struct Envelope
{
    ModuleRig<ThrusterArray> rig;
    std::atomic<float> ratio { 1.0f };

    Envelope (float attack, float decay, int mode, double rate = 48000.0)
        : rig (rate, 480, "envB")
    {
        rig.set ("envB2.attack", attack);
        rig.set ("envB2.decay", decay);
        rig.set ("envB2.mode", (float) mode);
    }

    // Renders envelope 2 with its trigger and CVs given per sample.
    std::vector<float> render (int numSamples,
                               std::function<float (int)> trig = nullptr,
                               std::function<float (int)> attackCv = nullptr,
                               std::function<float (int)> decayCv = nullptr)
    {
        auto out = rig.render (numSamples, [&] (int input, int i) {
            if (input == ThrusterArray::Trig2 && trig) return trig (i);
            if (input == ThrusterArray::Attack2 && attackCv) return attackCv (i);
            if (input == ThrusterArray::Decay2 && decayCv) return decayCv (i);
            return 0.0f;
        });
        for (int e = 0; e < 4; ++e)
            if (e != 1)
                EXPECT_EQ (testing_support::peak (out[(size_t) e]), 0.0f) << "other envelopes stay idle";
        return out[ThrusterArray::Env2];
    }
};

int firstAtOrAbove (const std::vector<float>& x, float v, size_t from = 0)
{
    for (size_t i = from; i < x.size(); ++i)
        if (x[i] >= v)
            return (int) i;
    return -1;
}

int firstBelow (const std::vector<float>& x, float v, size_t from = 0)
{
    for (size_t i = from; i < x.size(); ++i)
        if (x[i] < v)
            return (int) i;
    return -1;
}

auto pulse (int from, int to, float volts = 10.0f)
{
    return [=] (int i) { return i >= from && i < to ? volts : 0.0f; };
}
} // namespace

TEST (ThrusterArray, CyclicEnvelopeRampsDecaysAndRepeats)
{
    // Attack 0.1 s, decay 0.2 s at 48 kHz, nothing patched.
    Envelope env (0.1f, 0.2f, ThrusterArray::Cyclic);
    const auto out = env.render (4800 + 13300 + 4800);

    // 4800 float increments of 1/4800 sum to just under 1, so full level
    // arrives on the next sample: index 4800, 0.1 s after the start.
    const int top = firstAtOrAbove (out, 10.0f);
    EXPECT_EQ (top, 4800);
    EXPECT_NEAR (out[4799], 10.0f, 0.001f);
    EXPECT_NEAR (out[2399], 5.0f, 0.002f) << "linear ramp: half way at half the attack";
    EXPECT_NEAR (out[1199], 2.5f, 0.002f);

    // The decay falls by e^-5 per decay time and stops at 0.01 V, 1.38 D later.
    EXPECT_NEAR (out[(size_t) top + 9600] / 10.0f, std::exp (-5.0f), 0.0005f);
    const int end = firstBelow (out, 1e-9f, (size_t) top);
    EXPECT_NEAR (end - top, 13263, 3) << "0.276 s after the peak";
    EXPECT_GE (out[(size_t) end - 1], 0.01f) << "the last decaying sample is at or above 0.01 V";
    EXPECT_EQ (out[(size_t) end], 0.0f);
    EXPECT_NEAR (out[(size_t) end + 1], 10.0f / 4800.0f, 1e-5f) << "the next attack starts at once";
    EXPECT_EQ (firstAtOrAbove (out, 10.0f, (size_t) end) - end, top + 1) << "and takes as long as the first";
}

TEST (ThrusterArray, GateThresholdAndModes)
{
    // A 1 ms pulse at the given voltage into a fast envelope (1 ms / 10 ms).
    struct Threshold { float volts; bool fires; const char* why; };
    const Threshold thresholds[] {
        { 2.5f,  false, "exactly 2.5 V is low" },
        { 2.6f,  true,  "2.6 V is high" },
        { 10.0f, true,  "a normal gate" },
        { -10.f, false, "negative is low" },
        { std::numeric_limits<float>::quiet_NaN(), false, "NaN is low" },
    };
    for (const auto& t : thresholds)
    {
        Envelope env (0.001f, 0.01f, ThrusterArray::Transient);
        const auto out = env.render (960, pulse (100, 148, t.volts));
        EXPECT_EQ (testing_support::peak (out) >= 10.0f, t.fires) << t.why;
        if (! t.fires)
            EXPECT_EQ (testing_support::peak (out), 0.0f) << t.why;
    }

    // Attack 10 ms (480 samples), decay 50 ms (2400), gate high from sample
    // 100 to 2500. 25 ms of decay is a fall to e^-2.5 = 0.082 of full level.
    const float halfDecay = 10.0f * std::exp (-2.5f);
    {
        Envelope env (0.01f, 0.05f, ThrusterArray::Transient);
        const auto out = env.render (9600, pulse (100, 2500));
        EXPECT_EQ (out[99], 0.0f);
        const int top = firstAtOrAbove (out, 10.0f);
        EXPECT_NEAR (top, 100 + 480, 1) << "10 ms attack";
        EXPECT_NEAR (out[(size_t) top + 1200], halfDecay, 0.01f) << "Transient decays while the gate is still high";
        EXPECT_EQ (out.back(), 0.0f) << "and a held gate does not retrigger it";
    }
    {
        Envelope env (0.01f, 0.05f, ThrusterArray::Sustained);
        const auto out = env.render (9600, pulse (100, 2500));
        EXPECT_NEAR (firstAtOrAbove (out, 10.0f), 100 + 480, 1);
        EXPECT_EQ (testing_support::peak (out, 0, 2500), 10.0f);
        EXPECT_EQ (out[2499], 10.0f) << "Sustained holds while the gate is high";
        EXPECT_NEAR (out[2500 + 1200], halfDecay, 0.01f) << "and decays from the falling edge";
        EXPECT_EQ (out.back(), 0.0f);
    }

    // Sustained, a 1 ms trigger into a 1 s attack: the attack stops after
    // 1 ms at about 0.01 V and the decay ends a few samples later.
    {
        Envelope env (1.0f, 0.35f, ThrusterArray::Sustained);
        const auto out = env.render (960, pulse (0, 48));
        EXPECT_NEAR (testing_support::peak (out), 0.01f, 0.0005f);
        EXPECT_LT (firstBelow (out, 1e-9f, 1), 48 + 96) << "idle within 2 ms of the trigger's end";
        EXPECT_EQ (out.back(), 0.0f);
    }

    // A new edge during the decay restarts the attack from where it is.
    {
        Envelope env (0.01f, 0.1f, ThrusterArray::Transient);
        const auto out = env.render (4800, [] (int i) { return (i < 48 || (i >= 2400 && i < 2448)) ? 10.0f : 0.0f; });
        const float atEdge = out[2399];
        EXPECT_GT (atEdge, 1.0f);
        EXPECT_LT (atEdge, 5.0f);
        EXPECT_NEAR (out[2400] - atEdge, 10.0f / 480.0f, 1e-4f) << "rises from the current level, no drop to 0";
        const int top = firstAtOrAbove (out, 10.0f, 2400);
        EXPECT_NEAR (top - 2400, (int) std::ceil (480.0f * (1.0f - atEdge / 10.0f)), 1) << "the rest of the way at the attack's rate";
    }

    // The panel's PULSE flag is a gate; while held, Sustained stays at 10 V.
    {
        Envelope env (0.005f, 0.02f, ThrusterArray::Sustained);
        env.rig.module->manualGate[1].store (true);
        auto out = env.render (4800);
        EXPECT_EQ (out.back(), 10.0f);
        EXPECT_EQ (env.rig.module->levels[1].load(), 1.0f);
        env.rig.module->manualGate[1].store (false);
        out = env.render (4800);
        EXPECT_EQ (out.back(), 0.0f);
        EXPECT_EQ (env.rig.module->levels[1].load(), 0.0f);
    }

    // Unpatched Transient and Sustained envelopes never move.
    for (int mode : { (int) ThrusterArray::Transient, (int) ThrusterArray::Sustained })
    {
        Envelope env (0.003f, 0.35f, mode);
        EXPECT_EQ (testing_support::peak (env.render (2400)), 0.0f);
        EXPECT_EQ (env.rig.module->levels[1].load(), 0.0f);
    }
}

TEST (ThrusterArray, TimeCvsAndTempoRatioScaleTheStages)
{
    // Times measured in samples at 48 kHz after one trigger at sample 0: the
    // attack to full level, and the decay from full to e^-5 of it.
    struct Case { float attack, decay, attackCv, decayCv; double attackSamples, decaySamples; const char* why; };
    const float bad = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] {
        { 0.01f,   0.02f,   0.0f,   0.0f,  480,        960,  "knob times" },
        { 0.01f,   0.02f,   2.0f,   2.0f,  960,        1920, "+2 V doubles either time" },
        { 0.01f,   0.02f,  -2.0f,  -2.0f,  240,        480,  "-2 V halves" },
        { 0.01f,   0.02f,  20.0f,   0.0f,  0.32 * 48000, -1, "CV held at +10 V: 32 times" },
        { 10.0f,   0.02f,  10.0f,   0.0f,  480000,     -1,   "knob maximum plus 10 V is still 10 s" },
        { 0.0005f, 0.002f, -10.0f, -10.0f, 24,         96,   "knob minimum minus 10 V is still the minimum" },
        { 0.01f,   0.02f,   bad,    bad,   480,        960,  "a NaN CV leaves the knob's time" },
    };

    for (const auto& c : cases)
    {
        Envelope env (c.attack, c.decay, ThrusterArray::Transient);
        const int length = c.decaySamples < 0 ? 4800 : (int) (c.attackSamples + 2.0 * c.decaySamples) + 100;
        const auto out = env.render (length, pulse (0, 1),
                                     [&] (int) { return c.attackCv; }, [&] (int) { return c.decayCv; });

        // Long attacks are measured by their slope, short ones by their end.
        const int top = firstAtOrAbove (out, 10.0f);
        const double attack = top < 0 ? 10.0 * 4000.0 / out[3999] : (double) top;
        EXPECT_NEAR (attack, c.attackSamples, c.attackSamples * 1e-3 + 1.0) << c.why;
        if (c.decaySamples > 0)
        {
            const int fallen = firstBelow (out, 10.0f * std::exp (-5.0f), (size_t) top);
            EXPECT_NEAR (fallen - top, c.decaySamples, c.decaySamples * 1e-3 + 1.0) << c.why;
        }
    }

    // The processor's tempo ratio speeds every stage; null counts as 1.
    struct Tempo { bool installed; float ratio; int top; int decayEnd; const char* why; };
    const Tempo tempi[] {
        { false, 1.0f, 4800, 13263, "no tempo pointer" },
        { true,  1.0f, 4800, 13263, "ratio 1" },
        { true,  2.0f, 2400, 6632,  "ratio 2 halves attack and decay" },
        { true,  0.5f, 9600, 26526, "ratio 0.5 doubles them" },
    };
    for (const auto& t : tempi)
    {
        Envelope env (0.1f, 0.2f, ThrusterArray::Cyclic);
        env.ratio.store (t.ratio);
        if (t.installed)
            env.rig.module->tempoRatio = &env.ratio;
        const auto out = env.render (t.top + t.decayEnd + 200);
        const int top = firstAtOrAbove (out, 10.0f);
        EXPECT_NEAR (top, t.top, 1) << t.why;
        EXPECT_NEAR (firstBelow (out, 1e-9f, (size_t) top) - top, t.decayEnd, 3) << t.why;
    }
}

TEST (ThrusterArray, AnEnvelopeRunningFreeTakesTheSameStepsAsUnderALowGate)
{
    // After its note, an envelope whose gate jack reads a steady 0 V runs
    // through its stages on a path of its own; under a gate that wanders
    // below the threshold it takes the sample-by-sample path. Both must give
    // the same samples: cycling, a struck tail, a held note let go mid-block.
    struct Case { float attack, decay; int mode; int gateOff; };
    const Case cases[] {
        { 0.004f, 0.03f, ThrusterArray::Cyclic, 0 },
        { 0.0005f, 0.002f, ThrusterArray::Cyclic, 0 },
        { 0.02f, 0.05f, ThrusterArray::Transient, 30 },
        { 0.01f, 0.08f, ThrusterArray::Sustained, 1234 },
        { 0.3f, 0.05f, ThrusterArray::Sustained, 7000 },
    };
    for (const auto& c : cases)
    {
        Envelope steady (c.attack, c.decay, c.mode), wandering (c.attack, c.decay, c.mode);
        const auto a = steady.render (24000, [&] (int i) { return i < c.gateOff ? 10.0f : 0.0f; });
        const auto b = wandering.render (24000, [&] (int i) { return i < c.gateOff ? 10.0f : (i % 2 ? -1.0f : -2.0f); });
        ASSERT_GT (testing_support::peak (a), 1.0f) << "mode " << c.mode;
        int firstDifference = -1;
        for (size_t i = 0; i < a.size() && firstDifference < 0; ++i)
            if (a[i] != b[i])
                firstDifference = (int) i;
        EXPECT_EQ (firstDifference, -1) << "mode " << c.mode << ", attack " << c.attack << ", decay " << c.decay;
    }
}
