/*
 * Tests the UncertaintyDrive module through a ModuleRig: white noise restarting from its seed
 * after each prepare, the spectral slopes and levels of white, pink and red noise, quantised and
 * skewed stored voltages clocked by rising edges, reset requests, and the rates of the wandering
 * outputs. Each test builds rigs under the id "souA", sets parameters by name, renders with a
 * per-port input lambda and then measures the rendered vectors. The helpers in the anonymous
 * namespace reduce a rendered signal to band densities and then to a fitted dB-per-octave slope.
 */
#include "modules/UncertaintyDrive.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <set>

using testing_support::ModuleRig;
using zorlin::UncertaintyDrive;

namespace
{
constexpr double rate = 48000.0;
using U = UncertaintyDrive;

// A pulse train: high for two samples out of every `period`.
float pulseTrain (int i, int period) { return i % period < 2 ? 10.0f : 0.0f; }

// Mean power density (averaged over Hann-windowed segments) in a band.
double bandDensity (const std::vector<float>& x, double lo, double hi)
{
    // At 48 kHz a 4096-sample segment gives bins about 11.7 Hz apart; only whole segments are
    // used, so any tail shorter than 4096 samples is dropped.
    const size_t seg = 4096;
    double sum = 0.0;
    int bins = 0;
    for (size_t from = 0; from + seg <= x.size(); from += seg)
    {
        const auto mag = testing_support::magnitudeSpectrum (x, from, seg);
        for (size_t k = 0; k < mag.size(); ++k)
        {
            // Bin k sits at k * 48000 / 4096 Hz; for example k = 13 gives about 152.3 Hz, the
            // first bin inside the 150 Hz band.
            const double f = (double) k * rate / (double) seg;
            if (f >= lo && f < hi)
            {
                sum += mag[k] * mag[k];
                ++bins;
            }
        }
    }
    // Dividing by the bin count gives a mean per bin, so a wide band does not read louder than a
    // narrow one just for holding more bins.
    return sum / bins;
}

// Least-squares slope of density in dB per octave over octave bands.
double slopePerOctave (const std::vector<float>& x)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    // Six bands with lower edges 150, 300, 600, 1200, 2400 and 4800 Hz; 9600 fails the test, so
    // the last band ends at 9600 Hz.
    for (double lo = 150.0; lo < 6000.0; lo *= 2.0)
    {
        // Using log2 of the lower edge as the x value makes one unit equal one octave, so the
        // fitted slope comes out in dB per octave.
        const double octave = std::log2 (lo);
        const double db = 10.0 * std::log10 (bandDensity (x, lo, 2.0 * lo));
        sx += octave; sy += db; sxx += octave * octave; sxy += octave * db;
        ++n;
    }
    // Ordinary least-squares slope from the running sums; with six distinct x values the
    // denominator is never zero.
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}
} // namespace

// The generator's first draws from its fixed seed, as 5 x (2u - 1):
// u = 885683, 5555276, 11027955, 8220171, 9492694 / 2^24.
TEST (UncertaintyDrive, WhiteNoiseStartsFromTheFixedSeedAfterEveryPrepare)
{
    const float expected[] { -4.472091794f, -1.688797474f, 1.573173404f, -0.100396276f, 0.658086538f };

    // A block size of 64 with a 64-sample render means each pass reads exactly one block.
    ModuleRig<U> rig (rate, 64, "souA");
    for (int preparation = 0; preparation < 2; ++preparation)
    {
        SCOPED_TRACE (preparation);
        auto out = rig.render (64);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_NEAR (out[U::White][i], expected[i], 2e-6f) << i;
        // Preparing again, at a different rate, must restart the generator, so the second pass has
        // to see the same five values.
        rig.module->prepare (44100.0, 64);
    }
}

TEST (UncertaintyDrive, NoiseColoursHaveTheirSlopes)
{
    ModuleRig<U> rig (rate, 512, "souA");
    // 1 << 17 = 131072 samples, which bandDensity splits into 32 segments.
    auto out = rig.render (1 << 17);

    // Levels: white is uniform over +-5 V (5 / sqrt 3 RMS); pink and red sit
    // near 1.25 V and 1 V RMS so the +-5 V limit touches only rare peaks.
    struct Case { int port; double dbPerOctave; double rmsVolts; const char* why; };
    const Case cases[] {
        { U::White, 0.0, 2.887, "white is flat" },
        { U::Pink, -3.0, 1.25, "pink falls 3 dB per octave" },
        { U::Red, -6.0, 1.03, "red falls 6 dB per octave above its corner" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const auto& x = out[(size_t) c.port];
        EXPECT_NEAR (slopePerOctave (x), c.dbPerOctave, 0.5);
        // The RMS tolerance is 12% of the expected level, e.g. ±0.15 V around 1.25 V for pink.
        EXPECT_NEAR (testing_support::rms (x), c.rmsVolts, 0.12 * c.rmsVolts);

        // Samples at or beyond 5 V are taken as limited; fewer than one in a thousand may be.
        const auto limited = std::count_if (x.begin(), x.end(), [] (float v) { return std::abs (v) >= 5.0f; });
        EXPECT_LT ((double) limited / (double) x.size(), 1e-3);
    }
}

TEST (UncertaintyDrive, QuantisedVoltageTakesEquallySpacedSteps)
{
    struct Case { float n; int levels; };
    const Case cases[] { { 1.0f, 2 }, { 3.0f, 8 }, { 6.0f, 64 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.levels);
        ModuleRig<U> rig (rate, 512, "souA");
        rig.set ("souA.n", c.n);
        // 8 * 1500 = 12000 samples; a rising edge falls on every multiple of 8, giving 1500 draws.
        const int period = 8, edges = 1500;
        auto out = rig.render (period * edges, [] (int port, int i) {
            return port == U::QrvPulse ? pulseTrain (i, period) : 0.0f;
        });

        // Full scale is 0..10 V over levels - 1 gaps; for n = 3 that is 8 levels and a step of 10
        // / 7 ≈ 1.4286 V.
        const float step = 10.0f / (float) (c.levels - 1);
        std::set<int> seen;
        const auto& q = out[U::Qrv];
        for (size_t i = 0; i < q.size(); ++i)
        {
            const float units = q[i] / step;
            ASSERT_NEAR (units, std::round (units), 1e-4f) << i;
            ASSERT_GE (q[i], 0.0f);
            ASSERT_LE (q[i], 10.0f + 1e-5f);
            seen.insert ((int) std::lround (units));
            // Only a rising edge changes the value.
            if (i % (size_t) period != 0 && i > 0)
                ASSERT_EQ (q[i], q[i - 1]) << i;
        }
        // Every level must show up at least once; with 1500 draws even 64 levels are each expected
        // several times.
        EXPECT_EQ ((int) seen.size(), c.levels);
    }
}

TEST (UncertaintyDrive, StoredSkewShapesTheDistribution)
{
    // Means of u^power for uniform u: 1 / (1 + power), times 10 V.
    struct Case { float skew; float meanVolts; };
    // By the formula above, 5 V means power 1, 2 V means power 4 (10 / 5) and 8 V means power 0.25
    // (10 / 1.25).
    const Case cases[] { { 5.0f, 5.0f }, { 10.0f, 2.0f }, { 0.0f, 8.0f } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.skew);
        ModuleRig<U> rig (rate, 512, "souA");
        rig.set ("souA.skew", c.skew);
        const int period = 4, edges = 3000;
        auto out = rig.render (period * edges, [] (int port, int i) {
            return port == U::SrvPulse1 || port == U::SrvPulse2 ? pulseTrain (i, period) : 0.0f;
        });

        for (int port : { (int) U::Srv1, (int) U::Srv2 })
        {
            double sum = 0.0;
            for (int e = 0; e < edges; ++e)
                sum += out[(size_t) port][(size_t) (e * period)];
            EXPECT_NEAR (sum / edges, c.meanVolts, 0.3);
        }
        // The two stored voltages draw separate values.
        EXPECT_NE (out[U::Srv1], out[U::Srv2]);
    }
}

TEST (UncertaintyDrive, OnlyRisingEdgesStoreNewValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { std::function<float (int)> pulse; int changes; const char* why; };
    // In the alternating case the high stretches start at 1000, 3000, 5000, 7000 and 9000 within
    // the 10000 samples, giving five edges.
    const Case cases[] {
        { [] (int) { return 10.0f; }, 1, "held high across blocks: one edge" },
        { [] (int i) { return (i / 1000) % 2 == 1 ? 5.0f : 2.5f; }, 5, "2.5 V is low, above it is high" },
        { [inf] (int) { return inf; }, 0, "infinity counts as low" },
        { [nan] (int) { return nan; }, 0, "not-a-number counts as low" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        ModuleRig<U> rig (rate, 256, "souA");
        auto out = rig.render (10000, [&] (int port, int i) {
            return port == U::SrvPulse1 ? c.pulse (i) : 0.0f;
        });

        int changes = 0;
        // Starting from 0 V means a value stored on the very first sample counts as one change,
        // while an input that never rises gives none.
        float last = 0.0f;
        for (float v : out[U::Srv1])
        {
            changes += v != last ? 1 : 0;
            last = v;
        }
        EXPECT_EQ (changes, c.changes);
    }
}

TEST (UncertaintyDrive, ResetRequestClearsHeldValues)
{
    struct Case { float inputDuringReset; bool expectNewValue; const char* why; };
    const Case cases[] {
        { 0.0f, false, "low inputs: the outputs read 0 V until the next edge" },
        { 10.0f, true, "an input already high counts as a new edge" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        ModuleRig<U> rig (rate, 256, "souA");
        rig.set ("souA.n", 6.0f);

        // Store values, leaving the inputs high.
        auto before = rig.render (256, [] (int port, int) { return port >= U::QrvPulse ? 10.0f : 0.0f; });
        // The last sample of each output is what the module holds when the reset is requested.
        const float held[] { before[U::Qrv].back(), before[U::Srv1].back(), before[U::Srv2].back() };
        for (float v : held)
            ASSERT_GT (v, 0.0f);

        rig.module->resetRequest.store (true);
        auto after = rig.render (256, [&] (int port, int) { return port >= U::QrvPulse ? c.inputDuringReset : 0.0f; });
        // The request is a flag the module clears once it has acted on it during the block.
        EXPECT_FALSE (rig.module->resetRequest.load());

        const int ports[] { U::Qrv, U::Srv1, U::Srv2 };
        for (size_t k = 0; k < 3; ++k)
        {
            const auto& x = after[(size_t) ports[k]];
            if (c.expectNewValue)
            {
                EXPECT_NE (x.front(), held[k]);
                EXPECT_GT (x.front(), 0.0f);
            }
            else
            {
                // Every sample of the block must be exactly 0 V, not just the first.
                EXPECT_EQ (testing_support::peak (x), 0.0f);
            }
        }
    }
}

// With no cables the wandering voltages sit at 5 V until their first wrap,
// after one period of their rate; the rate input scales the rate linearly.
TEST (UncertaintyDrive, FluctuationsWanderAtTheirRates)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { int port; float cv; double firstChange; const char* why; };
    const Case cases[] {
        { U::Fluct1, 0.0f, 1.0, "rate 1 at the default" },
        { U::Fluct2, 0.0f, 1.0 / 3.0, "rate 3 at the default" },
        { U::Fluct1, 10.0f, 0.5, "+10 V doubles the rate" },
        { U::Fluct1, nan, 1.0, "a rate CV that is not a number counts as 0 V" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        ModuleRig<U> rig (rate, 512, "souA");
        // 1.2 seconds leaves room past the slowest expected wrap at 1 s.
        auto out = rig.render ((int) (1.2 * rate), [&] (int port, int) {
            return port == U::RateCv1 || port == U::RateCv2 ? c.cv : 0.0f;
        });
        const auto& x = out[(size_t) c.port];
        size_t first = 0;
        // Counts the leading samples that are still exactly 5 V, i.e. the time until the first
        // wrap.
        while (first < x.size() && x[first] == 5.0f)
            ++first;
        // A 0.5% tolerance: for rate 3 the wrap must land within about 80 samples of sample 16000.
        EXPECT_NEAR ((double) first / rate, c.firstChange, 0.005 * c.firstChange);

        // After the wrap the voltage keeps moving within 0..10 V.
        EXPECT_NE (x.back(), x[first]);
        for (float v : x)
            ASSERT_TRUE (v >= 0.0f && v <= 10.0f);
    }

    // -10 V stops the wander at 0.01 Hz: no change for a second.
    ModuleRig<U> rig (rate, 512, "souA");
    // By the comment above, 0.01 Hz means the first wrap is due after 100 seconds, far beyond this
    // one-second render.
    auto out = rig.render ((int) rate, [] (int port, int) { return port == U::RateCv1 ? -10.0f : 0.0f; });
    EXPECT_EQ (testing_support::peak (out[U::Fluct1]), 5.0f);
    EXPECT_EQ (*std::min_element (out[U::Fluct1].begin(), out[U::Fluct1].end()), 5.0f);
    // The published level reads 0.5 while the output sits at 5 V.
    EXPECT_FLOAT_EQ (rig.module->fluctLevel[0].load(), 0.5f);
}
