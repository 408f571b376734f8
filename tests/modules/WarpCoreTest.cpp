#include "modules/WarpCore.h"
#include "tests/modules/OscillatorProbes.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace testing_support;
using namespace oscillator_probes;
using zorlin::WarpCore;

namespace
{
constexpr double rate = 48000.0;

struct WarpRig : ModuleRig<WarpCore>
{
    WarpRig() : ModuleRig<WarpCore> (rate, 512, "twsA") {}

    void knob (const char* suffix, float value) { set (juce::String ("twsA.") + suffix, value); }

    // Renders with constant voltages on the pitch and twist inputs.
    std::vector<std::vector<float>> hold (int samples, float pitchVolts, float twistVolts = 0.0f)
    {
        return render (samples, [=] (int port, int) { return port == WarpCore::Pitch ? pitchVolts : twistVolts; });
    }
};

// Where the wave peaks within its cycle, as a fraction of the period measured
// from the trough before it: the knee of the bent phase.
double measuredKnee (const std::vector<float>& x, int period, int cycles, int skip)
{
    auto refine = [&x] (size_t i)
    {
        const double a = x[i - 1], b = x[i], c = x[i + 1];
        const double d = a - 2.0 * b + c;
        return (double) i + (d != 0.0 ? 0.5 * (a - c) / d : 0.0);
    };

    double sum = 0.0;
    for (int c = 0; c < cycles; ++c)
    {
        const auto start = x.begin() + (long) (skip + c) * period;
        const auto lo = std::min_element (start, start + period);
        const auto hi = std::max_element (lo, lo + period);
        sum += (refine ((size_t) (hi - x.begin())) - refine ((size_t) (lo - x.begin()))) / (double) period;
    }
    return sum / cycles;
}

// Energy lying between the harmonics of f, relative to the energy on them, in
// dB. f must sit on an analysis bin so a clean tone leaks nothing.
constexpr size_t analysisSize = 16384;
constexpr double analysisBin = rate / (double) analysisSize;

double inharmonicDb (const std::vector<float>& x, size_t from, double f)
{
    const auto spectrum = magnitudeSpectrum (x, from, analysisSize);
    double onHarmonics = 0.0, between = 0.0;
    for (size_t k = 1; k < spectrum.size(); ++k)
    {
        const double fk = (double) k * analysisBin;
        const double nearest = std::max (1.0, std::round (fk / f)) * f;
        (std::abs (fk - nearest) <= 2.5 * analysisBin ? onHarmonics : between) += spectrum[k] * spectrum[k];
    }
    return 10.0 * std::log10 (between / onHarmonics);
}
} // namespace

//==============================================================================
TEST (WarpCore, ParametersCarryTheLayoutIdsNamesAndRanges)
{
    ParameterHost host;

    // A centre above 0 is the value the knob shows mid-travel; 0 is linear.
    struct Row { const char* id; const char* name; float min, max, def, centre; };
    const Row rows[] {
        { "twsA.coarse",    "Warp Core A Frequency", 27.5f, 3520.0f, 261.63f, 261.63f },
        { "twsA.fine",      "Warp Core A Fine",      -1.0f, 1.0f,    0.0f,    0.0f },
        { "twsA.twist",     "Warp Core A Twist",     0.0f,  10.0f,   3.0f,    0.0f },
        { "twsA.crush",     "Warp Core A Crush",     0.0f,  10.0f,   0.0f,    0.0f },
        { "twsA.modfreq",   "Warp Core A Mod Freq",  0.05f, 1000.0f, 5.0f,    6.0f },
        { "twsA.modindex",  "Warp Core A Mod Index", 0.0f,  10.0f,   0.0f,    0.0f },
        { "twsX.coarse",    "Warp Core X Frequency", 27.5f, 3520.0f, 261.63f, 261.63f },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.id);
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (host.state.getParameter (r.id));
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (100), juce::String (r.name));
        EXPECT_FLOAT_EQ (p->range.start, r.min);
        EXPECT_FLOAT_EQ (p->range.end, r.max);
        EXPECT_FLOAT_EQ (p->get(), r.def);
        if (r.centre > 0.0f)
            EXPECT_NEAR (p->convertTo0to1 (r.centre), 0.5f, 1e-4f);
        else
            EXPECT_FLOAT_EQ (p->range.skew, 1.0f);
    }

    auto* transpose = dynamic_cast<juce::AudioParameterInt*> (host.state.getParameter ("twsC.transpose"));
    ASSERT_NE (transpose, nullptr);
    EXPECT_EQ (transpose->getName (100), "Warp Core C Transpose");
    EXPECT_EQ (transpose->getRange().getStart(), -24);
    EXPECT_EQ (transpose->getRange().getEnd(), 24);
    EXPECT_EQ (transpose->get(), 0);

    auto* dest = dynamic_cast<juce::AudioParameterChoice*> (host.state.getParameter ("twsB.moddest"));
    ASSERT_NE (dest, nullptr);
    EXPECT_EQ (dest->getName (100), "Warp Core B Mod Dest");
    EXPECT_EQ (dest->choices, juce::StringArray ({ "Off", "Pitch", "Twist", "Crush" }));
    EXPECT_EQ (dest->getIndex(), 0);

    // Registration order inside an instance, and instance after instance.
    const auto& all = host.getParameters();
    auto idAt = [&all] (int i) { return dynamic_cast<juce::AudioProcessorParameterWithID*> (all[i])->paramID; };
    int first = -1;
    for (int i = 0; i < all.size() && first < 0; ++i)
        if (idAt (i) == "twsA.coarse")
            first = i;
    ASSERT_GE (first, 0);
    const char* order[] { "twsA.coarse", "twsA.fine", "twsA.transpose", "twsA.twist", "twsA.crush",
                          "twsA.modfreq", "twsA.moddest", "twsA.modindex", "twsB.coarse" };
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ (idAt (first + k), order[k]);
    EXPECT_EQ (idAt (first + 24 * 8 - 1), "twsX.modindex");
}

//==============================================================================
TEST (WarpCore, UntwistedIsAFullScaleInvertedCosine)
{
    WarpRig rig;
    rig.knob ("twist", 0.0f);
    const auto out = rig.hold (4096 + analysisSize, 0.0f)[WarpCore::Final];

    EXPECT_NEAR (crossingFrequency (out, rate, 4096), 261.63, 0.01);
    EXPECT_NEAR (peak (out, 4096), 5.0f, 0.01f);
    // No harmonics worth the name: the bend is off.
    const auto spectrum = magnitudeSpectrum (out, 4096, analysisSize);
    const double fundamental = bandEnergy (spectrum, rate, analysisSize, 200.0, 320.0);
    const double rest = bandEnergy (spectrum, rate, analysisSize, 400.0, 24000.0);
    EXPECT_LT (10.0 * std::log10 (rest / fundamental), -80.0);
    // A cosine inverted: the cycle starts at its trough.
    EXPECT_LT (out[2], -4.9f);
}

TEST (WarpCore, TwistMovesTheKneeFromMidCycleTowardsItsStart)
{
    struct Case { float knob, cv, knee; const char* why; };
    const Case cases[] {
        { 0.0f,  0.0f, 0.5f,   "no twist: peak in the middle" },
        { 3.0f,  0.0f, 0.365f, "default knob" },
        { 5.0f,  0.0f, 0.275f, "twist 5" },
        { 10.0f, 0.0f, 0.05f,  "full twist" },
        { 2.0f,  3.0f, 0.275f, "the input adds to the knob" },
        { 0.0f, -4.0f, 0.5f,   "a negative sum acts as no twist" },
        { 8.0f,  5.0f, 0.05f,  "a sum above 10 acts as 10" },
    };

    // 30 Hz: 1600 samples a cycle, so the decimator's few samples of smearing
    // barely move the measured crest.
    constexpr int period = 1600;
    for (const auto& c : cases)
    {
        WarpRig rig;
        rig.knob ("coarse", 30.0f);
        rig.knob ("twist", c.knob);
        const auto out = rig.hold (period * 7, 0.0f, c.cv)[WarpCore::Final];
        EXPECT_NEAR (measuredKnee (out, period, 4, 2), c.knee, 0.002) << c.why;
    }
}

TEST (WarpCore, CrushQuantisesToEvenSteps)
{
    // Slowed to about 1 Hz so every crushed level is held long enough to read.
    struct Case { float crush; size_t levels; double stepVolts; const char* why; };
    const Case cases[] {
        { 10.0f, 11, 5.0 / 4.5948, "full crush: 1/4.59 steps, eleven values, +-1.09 of full scale" },
        { 7.5f,  37, 5.0 / 17.753, "2^4.15 levels per unit" },
        { 6.0f,  81, 5.0 / 39.948, "2^5.32 levels per unit" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        WarpRig rig;
        rig.knob ("twist", 0.0f);
        rig.knob ("crush", c.crush);
        const auto out = rig.hold (26000, -9.6f)[WarpCore::Final];

        const auto levels = plateauLevels (out, 100, 1e-5f, 0.02);
        ASSERT_EQ (levels.size(), c.levels);
        for (size_t i = 0; i < levels.size(); ++i)
            EXPECT_NEAR (levels[i], ((double) i - (double) (c.levels / 2)) * c.stepVolts, 2e-3) << "level " << i;
    }

    // A trace of crush is no crush; just above it, the fine grid shows.
    auto render = [] (float crush)
    {
        WarpRig rig;
        rig.knob ("crush", crush);
        return rig.hold (2048, 0.0f)[WarpCore::Final];
    };
    const auto clean = render (0.0f);
    EXPECT_EQ (render (0.04f), clean);
    EXPECT_NE (render (0.07f), clean);
}

TEST (WarpCore, PitchTracksOnePointTwoVoltsPerOctave)
{
    struct Case { float volts; const char* coarse; float knob; double hz; };
    const Case cases[] {
        { -3.6f, nullptr,     0.0f,   32.7038 },
        { -1.2f, nullptr,     0.0f,   130.815 },
        { 0.0f,  nullptr,     0.0f,   261.63 },
        { 2.4f,  nullptr,     0.0f,   1046.52 },
        { 4.8f,  nullptr,     0.0f,   4186.08 },
        { 7.2f,  nullptr,     0.0f,   16744.32 },
        { 0.0f,  "transpose", 12.0f,  523.26 },
        { 0.0f,  "fine",      -1.0f,  246.94 },
        { 1.2f,  "coarse",    440.0f, 880.0 },
    };
    for (const auto& c : cases)
    {
        WarpRig rig;
        rig.knob ("twist", 0.0f);
        if (c.coarse != nullptr)
            rig.knob (c.coarse, c.knob);
        const auto out = rig.hold (4096 + 32768, c.volts)[WarpCore::Final];
        const double cents = 1200.0 * std::log2 (crossingFrequency (out, rate, 4096) / c.hz);
        EXPECT_NEAR (cents, 0.0, 0.3) << c.volts << " V";
    }

    // Past the top the pitch stops at 0.45 of the rate; far below, at 0.01 Hz.
    WarpRig high;
    high.knob ("twist", 0.0f);
    EXPECT_NEAR (dominantFrequency (high.hold (8192, 12.0f)[WarpCore::Final], rate, 4096, 4096, 1000.0, 23900.0),
                 0.45 * rate, 20.0);

    WarpRig low;
    const auto still = low.hold (4096, -100.0f)[WarpCore::Final];
    ASSERT_TRUE (allFinite (still));
    EXPECT_NEAR (still.back(), -5.0f, 1e-3f); // a hundredth of a hertz: still at the trough
}

TEST (WarpCore, TwiceRateRenderingKeepsAliasesDown)
{
    // A high note, on an analysis bin so any energy between its harmonics is
    // aliasing. The same shape sampled naively at the base rate is the yardstick.
    const double f = 1200 * analysisBin; // 3515.6 Hz
    struct Case { float twist; double ceilingDb; };
    const Case cases[] { { 5.0f, -50.0 }, { 10.0f, -26.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.twist);
        WarpRig rig;
        rig.knob ("coarse", (float) f);
        rig.knob ("twist", c.twist);
        const auto out = rig.hold (4096 + (int) analysisSize, 0.0f)[WarpCore::Final];

        const double knee = 0.5 - 0.045 * c.twist;
        std::vector<float> naive (out.size());
        double t = 0.0;
        for (auto& v : naive)
        {
            t += f / rate;
            t -= std::floor (t);
            const double bent = t < knee ? t * 0.5 / knee : 0.5 + (t - knee) * 0.5 / (1.0 - knee);
            v = (float) (-5.0 * std::cos (2.0 * juce::MathConstants<double>::pi * bent));
        }

        const double module = inharmonicDb (out, 4096, f);
        EXPECT_LT (module, c.ceilingDb);
        EXPECT_LT (module, inharmonicDb (naive, 4096, f) - 6.0);
    }
}

//==============================================================================
TEST (WarpCore, ModulationOscillatorRunsAndBendsPitchOnlyWhenAimedThere)
{
    // "modosc" is a 5 V sine at the Mod Freq knob whatever the destination.
    for (float hz : { 5.0f, 100.0f, 1000.0f })
    {
        WarpRig rig;
        rig.knob ("modfreq", hz);
        const auto mod = rig.hold (48000, 0.0f)[WarpCore::ModOsc];
        EXPECT_NEAR (crossingFrequency (mod, rate, 1), hz, hz * 1e-3) << hz;
        EXPECT_NEAR (peak (mod), 5.0f, 0.01f);
    }

    // Index 6 on pitch swings +-1.2 octaves around 261.63 Hz; Off holds still.
    struct Case { int destination; double lowest, highest; };
    const Case cases[] { { 0, 261.63, 261.63 }, { 1, 261.63 / 2.2974, 261.63 * 2.2974 }, { 2, 261.63, 261.63 } };
    for (const auto& c : cases)
    {
        WarpRig rig;
        rig.knob ("twist", 0.0f);
        rig.knob ("modfreq", 2.0f);
        rig.knob ("modindex", 6.0f);
        rig.knob ("moddest", (float) c.destination);
        const auto out = rig.hold (24000, 0.0f)[WarpCore::Final];

        const auto at = risingCrossings (out, 16, out.size());
        double lo = 1e9, hi = 0.0;
        for (size_t i = 1; i < at.size(); ++i)
        {
            lo = std::min (lo, rate / (at[i] - at[i - 1]));
            hi = std::max (hi, rate / (at[i] - at[i - 1]));
        }
        EXPECT_NEAR (lo / c.lowest, 1.0, 0.02) << c.destination;
        EXPECT_NEAR (hi / c.highest, 1.0, 0.02) << c.destination;
    }
}

TEST (WarpCore, PublishesTheModulatorPositionEachBlock)
{
    WarpRig rig;
    EXPECT_EQ (rig.module->modLevel.load(), 0.0f);

    for (int block = 0; block < 5; ++block)
    {
        const auto mod = rig.hold (300, 0.0f)[WarpCore::ModOsc];
        EXPECT_NEAR (rig.module->modLevel.load(), (mod.back() / 5.0f + 1.0f) * 0.5f, 1e-6f);
    }
    rig.module->process (0);
    EXPECT_EQ (rig.module->modLevel.load(), 0.5f);
}

//==============================================================================
TEST (WarpCore, StaysFiniteAndBoundedForAnyKnobsAndInputs)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Input { const char* name; std::function<float (int)> value; };
    const Input inputs[] {
        { "+100 V", [] (int) { return 100.0f; } },
        { "-100 V", [] (int) { return -100.0f; } },
        { "NaN", [=] (int) { return nan; } },
        { "+inf", [=] (int) { return inf; } },
        { "-inf", [=] (int) { return -inf; } },
        { "+-100 V every sample", [] (int i) { return (i & 1) ? 100.0f : -100.0f; } },
        { "huge", [] (int i) { return (i & 4) ? 3e38f : -3e38f; } },
    };

    const auto& table = WarpCore::parameterTable();
    float worst = 0.0f;
    for (unsigned combo = 0; combo < (1u << table.size()); ++combo)
    {
        WarpRig rig;
        for (size_t k = 0; k < table.size(); ++k)
            rig.knob (table[k].suffix, (combo >> k) & 1 ? table[k].max : table[k].min);

        for (const auto& in : inputs)
        {
            const auto out = rig.render (96, [&] (int, int i) { return in.value (i); });
            ASSERT_TRUE (allFinite (out[WarpCore::Final]) && allFinite (out[WarpCore::ModOsc]))
                << in.name << ", knob combination " << combo;
            worst = std::max (worst, peak (out[WarpCore::Final]));
            ASSERT_LE (peak (out[WarpCore::ModOsc]), 5.0f);
        }

        // After the abuse it still plays: nothing stuck in the phase or filter.
        const auto after = rig.hold (512, 0.0f)[WarpCore::Final];
        ASSERT_TRUE (allFinite (after));
        ASSERT_GT (peak (after, 256), 0.5f) << combo;
    }
    // Crushed full scale is 5.44 V. A pitch jumping between its extremes every
    // sample makes the half-band filter ring past that, but its allpass paths
    // can at most multiply a bounded input by half the summed magnitudes of
    // their impulse responses (about 2.46).
    EXPECT_LT (worst, 5.44f * 2.47f);
}
