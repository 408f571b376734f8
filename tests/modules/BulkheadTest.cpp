/*
 * Tests Bulkhead's four bays, each switched by a type parameter between attenuator, slew,
 * attack-release envelope, VCA and LFO, and shaped by knobs k1 and k2. BulkheadRig wraps the
 * module keyed "mmD", sets a bay's three parameters, and measures outputs. It finds how many
 * samples a signal takes to cross a mark, and the mean frequency from interpolated zero crossings.
 * Time constants are checked at the 63.2 % point with a tolerance that grows with length. Meters,
 * non-finite inputs and parameter ids, names, defaults and order are checked last.
 */
#include "modules/Bulkhead.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

using testing_support::ModuleRig;
using zorlin::Bulkhead;

namespace
{
// Rig around one Bulkhead instance whose parameters are addressed with the mmD prefix.
struct BulkheadRig : ModuleRig<Bulkhead>
{
    explicit BulkheadRig (double sampleRate = 48000.0, int block = 512)
        : ModuleRig<Bulkhead> (sampleRate, block, juce::String ("mmD")) {}

    // Bay b (1 to 4) gets its type and both knobs through parameters named mmD<b>.type, mmD<b>.k1
    // and mmD<b>.k2.
    void bay (int b, Bulkhead::Type type, float k1, float k2)
    {
        const auto prefix = "mmD" + juce::String (b) + ".";
        set (prefix + "type", (float) type);
        set (prefix + "k1", k1);
        set (prefix + "k2", k2);
    }

    // Samples from the start until x first reaches `mark` (rising or falling).
    static int samplesUntil (const std::vector<float>& x, size_t from, float mark)
    {
        // The direction comes from the first sample. It returns -1 when the mark is never reached.
        const bool rising = x[from] < mark;
        for (size_t i = from; i < x.size(); ++i)
            if (rising ? x[i] >= mark : x[i] <= mark)
                return (int) (i - from);
        return -1;
    }

    // Mean frequency from the rising zero crossings of x around `centre`.
    static double frequency (const std::vector<float>& x, double sampleRate, float centre)
    {
        std::vector<double> crossings;
        for (size_t i = 1; i < x.size(); ++i)
        {
            // Linear interpolation places the crossing at i - 1 + a / (a - b). For example, a = -1
            // and b = 3 gives i - 0.75.
            const double a = x[i - 1] - centre, b = x[i] - centre;
            if (a < 0.0 && b >= 0.0)
                crossings.push_back ((double) (i - 1) + a / (a - b));
        }
        if (crossings.size() < 2)
            return 0.0;
        // Crossings - 1 periods over the span between the first and last crossing. Two crossings
        // 100 samples apart at 1 kHz give 10 Hz.
        return sampleRate * (double) (crossings.size() - 1) / (crossings.back() - crossings.front());
    }
};

// A one-pole lag covers this fraction of a step after one time constant.
constexpr float oneTau = 0.63212056f; // 1 - 1/e

// Single-precision coefficients near 1 carry a relative error of a few parts
// in ten thousand, so long time constants land a few samples off.
double timeTolerance (int samples) { return 2.0 + samples * 0.001; }
} // namespace

// With nothing patched, every bay outputs and meters exactly zero.
TEST (BulkheadBays, NothingPatchedIsSilent)
{
    BulkheadRig rig;
    auto out = rig.render (2048);
    for (int b = 0; b < 4; ++b)
    {
        EXPECT_FLOAT_EQ (testing_support::peak (out[(size_t) b]), 0.0f);
        EXPECT_FLOAT_EQ (rig.module->bayMeters[(size_t) b].load(), 0.0f);
    }
}

TEST (BulkheadBays, AttenuatorWithOffset)
{
    struct Case { float k1, k2, in, out; const char* why; };
    // out = in x k1 / 10 + (k2 - 5). Check: 10 x 0.2 + 2.5 = 4.5, and 3 x 1 - 5 = -2.
    const Case cases[] {
        { 5.0f,  5.0f,  4.0f,  2.0f, "defaults halve the input" },
        { 0.0f, 10.0f, -3.0f,  5.0f, "K1 0, K2 10: a constant +5 V" },
        { 10.0f, 0.0f,  3.0f, -2.0f, "K1 10, K2 0: the input less 5 V" },
        { 2.0f,  7.5f, 10.0f,  4.5f, "a fifth of the input, 2.5 V up" },
    };
    for (auto& c : cases)
    {
        BulkheadRig rig;
        for (int b = 1; b <= 4; ++b)
            rig.bay (b, Bulkhead::Atten, c.k1, c.k2);
        // The input value goes on even-numbered inputs and 0 V on the odd ones.
        auto out = rig.render (64, [&] (int in, int) { return in % 2 == 0 ? c.in : 0.0f; });
        for (int b = 0; b < 4; ++b)
            EXPECT_NEAR (out[(size_t) b][63], c.out, 1.0e-5f) << c.why << ", bay " << b + 1;
    }
}

TEST (BulkheadBays, SlewRisesAndFallsAtItsOwnRates)
{
    struct Case { float k1, k2; int riseSamples, fallSamples; };
    // 0.025 s per knob unit: k1 4 gives 0.1 s, which is 4800 samples at 48 kHz. Knob 0 jumps
    // straight to the target.
    const Case cases[] {
        { 4.0f, 0.0f, 4800, 0 },   // 0.1 s up, straight down
        { 0.0f, 4.0f, 0, 4800 },   // straight up, 0.1 s down
        { 2.0f, 8.0f, 2400, 9600 },
    };
    for (auto& c : cases)
    {
        BulkheadRig rig;
        rig.bay (1, Bulkhead::Slew, c.k1, c.k2);
        // A 10 V step held for 30000 samples, then 0 V.
        auto out = rig.render (60000, [] (int in, int i) { return in == Bulkhead::In1 && i < 30000 ? 10.0f : 0.0f; });
        const auto& y = out[Bulkhead::Out1];
        SCOPED_TRACE (juce::String (c.k1) + " / " + juce::String (c.k2));
        if (c.riseSamples == 0)
            EXPECT_FLOAT_EQ (y[0], 10.0f);
        else
            EXPECT_NEAR (BulkheadRig::samplesUntil (y, 0, 10.0f * oneTau), c.riseSamples, timeTolerance (c.riseSamples));
        // 30000 / 4800 = 6.25 time constants, so the output is within 0.02 V of 10 V.
        ASSERT_NEAR (y[29999], 10.0f, 0.02f);  // six time constants in
        if (c.fallSamples == 0)
            EXPECT_FLOAT_EQ (y[30000], 0.0f);
        else
            EXPECT_NEAR (BulkheadRig::samplesUntil (y, 30000, y[29999] * (1.0f - oneTau)), c.fallSamples, timeTolerance (c.fallSamples));
    }
}

TEST (BulkheadBays, AttackReleaseEnvelope)
{
    struct Case { float k1, k2; int attackSamples, releaseSamples; };
    // Attack takes 0.05 s per unit of k1 and release 0.1 s per unit of k2. Knob 0 falls back to
    // floors of 48 and 96 samples.
    const Case cases[] {
        { 2.0f, 5.0f, 4800, 24000 },  // 0.1 s and 0.5 s
        { 0.0f, 0.0f, 48, 96 },       // floors of 1 ms and 2 ms
    };
    for (auto& c : cases)
    {
        BulkheadRig rig;
        rig.bay (3, Bulkhead::AR, c.k1, c.k2);
        auto out = rig.render (90000, [] (int in, int i) { return in == Bulkhead::In3 && i < 40000 ? 10.0f : 0.0f; });
        const auto& y = out[Bulkhead::Out3];
        SCOPED_TRACE (juce::String (c.k1) + " / " + juce::String (c.k2));
        EXPECT_NEAR (BulkheadRig::samplesUntil (y, 0, 10.0f * oneTau), c.attackSamples, timeTolerance (c.attackSamples));
        EXPECT_NEAR (y[39999], 10.0f, 3.0e-3f);
        // The envelope never overshoots the 10 V gate.
        EXPECT_LE (testing_support::peak (y), 10.0f);
        EXPECT_NEAR (BulkheadRig::samplesUntil (y, 40000, y[39999] * (1.0f - oneTau)), c.releaseSamples, timeTolerance (c.releaseSamples));
    }

    BulkheadRig rig;
    rig.bay (2, Bulkhead::AR, 0.0f, 0.0f);
    auto out = rig.render (1000, [] (int in, int) { return in == Bulkhead::In2 ? 2.5f : 0.0f; });
    // The gate must be above 2.5 V to open.
    EXPECT_FLOAT_EQ (testing_support::peak (out[Bulkhead::Out2]), 0.0f) << "exactly 2.5 V is no gate";
}

TEST (BulkheadBays, VoltageControlledAmplifier)
{
    struct Case { float k1, mod; float gain; const char* why; };
    // Gain = clamp(mod / 10, 0, 1) x an overall gain from k1: 0.2 at 0, 0.85 at 5 and 1.5 at 10. 4
    // V at mod 5 gives 1.7 V.
    const Case cases[] {
        { 5.0f,   5.0f, 0.425f, "half open times 0.85" },
        { 5.0f,  -3.0f, 0.0f,   "a negative mod closes it" },
        { 5.0f,  20.0f, 0.85f,  "above 10 V opens it no further" },
        { 0.0f,  10.0f, 0.2f,   "K1 0: the least overall gain" },
        { 10.0f, 10.0f, 1.5f,   "K1 10: the most" },
    };
    for (auto& c : cases)
    {
        BulkheadRig rig;
        rig.bay (4, Bulkhead::VCA, c.k1, 5.0f);
        auto out = rig.render (30000, [&] (int in, int) { return in == Bulkhead::In4 ? 4.0f : in == Bulkhead::Mod4 ? c.mod : 0.0f; });
        // A float one-pole settles to within about 1e-4 of its target.
        EXPECT_NEAR (out[Bulkhead::Out4].back(), 4.0f * c.gain, 1.0e-3f) << c.why;
    }

    // K2 sets how fast the gain follows the mod input: 0.01 s per unit.
    struct Smooth { float k2; int samples; };
    // k2 x 0.01 s: 5 gives 2400 samples, 1 gives 480, and 0 falls back to a floor of 24 samples.
    for (auto s : { Smooth { 5.0f, 2400 }, Smooth { 1.0f, 480 }, Smooth { 0.0f, 24 } })
    {
        BulkheadRig rig;
        rig.bay (1, Bulkhead::VCA, 10.0f, s.k2);
        auto out = rig.render (10000, [] (int in, int) { return in == Bulkhead::In1 ? 1.0f : in == Bulkhead::Mod1 ? 10.0f : 0.0f; });
        // 1 V in at full gain 1.5, timed to 63.2 % of 1.5 V.
        EXPECT_NEAR (BulkheadRig::samplesUntil (out[Bulkhead::Out1], 0, 1.5f * oneTau), s.samples, timeTolerance (s.samples)) << s.k2;
    }
}

TEST (BulkheadBays, LfoFrequencyFromK1AndMod)
{
    struct Case { float k1, mod; double hz; const char* why; };
    // Frequency = 0.02 x 1250^e Hz, where e = k1 / 10 + mod / 50 clamped to 0..1. k1 5 gives
    // sqrt(1250) x 0.02 = 0.707 Hz.
    const Case cases[] {
        { 5.0f,    0.0f, 0.70710678, "mid knob: 0.02 x 1250^0.5" },
        { 10.0f,   0.0f, 25.0,       "top of the knob" },
        { 0.0f,    0.0f, 0.02,       "bottom of the knob" },
        { 0.0f,   25.0f, 0.70710678, "25 V of mod adds half the exponent" },
        { 10.0f,  10.0f, 25.0,       "the exponent stops at 1" },
        { 5.0f, -100.0f, 0.02,       "a negative exponent is the floor" },
    };
    // A low sample rate keeps the 50-second period short to render.
    constexpr double sr = 1000.0;
    for (auto& c : cases)
    {
        BulkheadRig rig (sr, 1000);
        rig.bay (3, Bulkhead::LFO, c.k1, 10.0f);
        // 2.2 periods guarantee at least two rising crossings. At 0.02 Hz that is 110000 samples.
        const int samples = (int) (sr * 2.2 / c.hz);
        auto out = rig.render (samples, [&] (int in, int) { return in == Bulkhead::Mod3 ? c.mod : 0.0f; });
        EXPECT_NEAR (BulkheadRig::frequency (out[Bulkhead::Out3], sr, 0.0f), c.hz, c.hz * 0.005) << c.why;
    }
}

TEST (BulkheadBays, LfoSwingAndRestart)
{
    // Control bays swing 0..K2, audio bays +-K2/2; the in input is ignored.
    struct Case { int bay; float k2; float lo, hi; };
    // Bays 1 and 2 swing 0..k2, and bays 3 and 4 swing +-k2/2.
    const Case cases[] { { 1, 10.0f, 0.0f, 10.0f }, { 2, 4.0f, 0.0f, 4.0f }, { 3, 10.0f, -5.0f, 5.0f }, { 4, 3.0f, -1.5f, 1.5f } };
    for (auto& c : cases)
    {
        BulkheadRig rig;
        rig.bay (c.bay, Bulkhead::LFO, 10.0f, c.k2);
        // At 25 Hz, 4800 samples is 2.5 cycles, so both extremes are reached. The 7 V on the
        // inputs must have no effect.
        auto out = rig.render (4800, [] (int in, int) { return in % 2 == 0 ? 7.0f : 0.0f; });
        const auto& y = out[(size_t) (c.bay - 1)];
        EXPECT_NEAR (*std::min_element (y.begin(), y.end()), c.lo, 1.0e-3f) << "bay " << c.bay;
        EXPECT_NEAR (*std::max_element (y.begin(), y.end()), c.hi, 1.0e-3f) << "bay " << c.bay;
    }

    // Switching to another type and back starts the LFO from phase 0 again.
    BulkheadRig fresh;
    fresh.bay (3, Bulkhead::LFO, 7.0f, 10.0f);
    // A fresh LFO from phase 0 is the reference.
    const auto reference = fresh.render (512)[Bulkhead::Out3];

    BulkheadRig rig;
    rig.bay (3, Bulkhead::LFO, 7.0f, 10.0f);
    rig.render (3000);
    rig.bay (3, Bulkhead::Slew, 7.0f, 10.0f);
    rig.render (512);
    rig.bay (3, Bulkhead::LFO, 7.0f, 10.0f);
    const auto restarted = rig.render (512)[Bulkhead::Out3];
    // The restarted output must match the reference sample for sample.
    EXPECT_EQ (restarted, reference);
}

TEST (BulkheadBays, MetersShowTheBlockPeak)
{
    BulkheadRig rig (48000.0, 4096);
    rig.bay (1, Bulkhead::Atten, 10.0f, 5.0f);   // 10 V in, 10 V out
    rig.bay (2, Bulkhead::Atten, 5.0f, 5.0f);    // 4 V in, 2 V out
    rig.bay (3, Bulkhead::LFO, 10.0f, 10.0f);    // +-5 V at 25 Hz
    rig.bay (4, Bulkhead::Atten, 5.0f, 5.0f);    // nothing in
    rig.render (4096, [] (int in, int) { return in == Bulkhead::In1 ? 10.0f : in == Bulkhead::In2 ? 4.0f : 0.0f; });
    // Meter = block peak x 0.12, capped at 1: 10 V gives 1.0 (capped from 1.2), 2 V gives 0.24 and
    // 5 V gives 0.6.
    const float expected[] { 1.0f, 0.24f, 0.6f, 0.0f };
    for (int b = 0; b < 4; ++b)
        EXPECT_NEAR (rig.module->bayMeters[(size_t) b].load(), expected[b], 1.0e-4f) << "bay " << b + 1;
}

// One bad sample on a cable must not lock up a bay that keeps state.
TEST (BulkheadBays, NonFiniteInputsReadAsZero)
{
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    for (float v : bad)
    {
        BulkheadRig rig;
        rig.bay (1, Bulkhead::Slew, 1.0f, 1.0f);
        rig.bay (2, Bulkhead::VCA, 5.0f, 1.0f);
        rig.bay (3, Bulkhead::LFO, 10.0f, 10.0f);
        rig.bay (4, Bulkhead::Atten, 5.0f, 5.0f);
        // Every input is bad at sample 100. Otherwise even inputs carry 4 V and odd inputs 10 V.
        auto out = rig.render (9600, [v] (int in, int i) { return i == 100 ? v : in % 2 == 0 ? 4.0f : 10.0f; });
        for (int b = 0; b < 4; ++b)
            EXPECT_TRUE (testing_support::allFinite (out[(size_t) b])) << "bay " << b + 1 << " with " << v;
        // After the bad sample the slew still settles on 4 V, and the VCA on 4 V x 0.85 with mod
        // fully open.
        EXPECT_NEAR (out[Bulkhead::Out1].back(), 4.0f, 1.0e-2f);
        EXPECT_NEAR (out[Bulkhead::Out2].back(), 4.0f * 0.85f, 1.0e-2f);
        // Mod 10 V with k1 10 clamps the exponent at 1, giving 25 Hz.
        EXPECT_NEAR (BulkheadRig::frequency (out[Bulkhead::Out3], 48000.0, 0.0f), 25.0, 0.1);
        // A bad input read as 0 V gives 0 x 0.5 + 0 at the attenuator.
        EXPECT_FLOAT_EQ (out[Bulkhead::Out4][100], 0.0f);
        for (auto& m : rig.module->bayMeters)
            EXPECT_TRUE (std::isfinite (m.load()));
    }
}

TEST (BulkheadParameters, IdsNamesAndDefaults)
{
    testing_support::ParameterHost host;
    struct Case { const char* id; const char* name; float def; };
    // Type defaults to Atten (0), and both knobs default to 5.
    const Case cases[] {
        { "mmA1.type", "Bulkhead A1 Type", 0.0f },
        { "mmA1.k1",   "Bulkhead A1 K1",   5.0f },
        { "mmB3.k2",   "Bulkhead B3 K2",   5.0f },
        { "mmX4.type", "Bulkhead X4 Type", 0.0f },
    };
    for (auto& c : cases)
    {
        auto* p = host.state.getParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->getName (100), c.name);
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), c.def) << c.id;
    }
    // The type is a choice parameter whose choices follow the Bulkhead::Type order used above.
    auto* type = dynamic_cast<juce::AudioParameterChoice*> (host.state.getParameter ("mmC2.type"));
    ASSERT_NE (type, nullptr);
    EXPECT_EQ (type->choices, juce::StringArray ({ "Atten", "Slew", "AR", "VCA", "LFO" }));

    // Channel by channel: type, k1, k2 of bay 1, then bay 2 ...
    const auto& params = host.getParameters();
    // Finds where the mmA1 block starts, since other parameters may come before it.
    int first = -1;
    for (int i = 0; i < params.size() && first < 0; ++i)
        if (dynamic_cast<juce::RangedAudioParameter*> (params[i])->getParameterID() == "mmA1.type")
            first = i;
    ASSERT_GE (first, 0);
    const char* order[] { "mmA1.type", "mmA1.k1", "mmA1.k2", "mmA2.type", "mmA2.k1", "mmA2.k2", "mmA3.type" };
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[first + k])->getParameterID(), order[k]);
    // Three parameters x four bays = 12 per unit, so mmB1.type follows 12 places after mmA1.type.
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[first + 12])->getParameterID(), "mmB1.type");
}
