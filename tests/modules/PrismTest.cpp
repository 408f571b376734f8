#include "modules/Prism.h"
#include "tests/modules/FilterMeasure.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

using filter_measure::Transfer;
using filter_measure::whiteNoise;

namespace
{
// Flat periodic noise, two periods: the first settles the filter, the second
// is measured bin by bin.
std::vector<float> periodicNoise (size_t period, float rmsVolts)
{
    return filter_measure::repeat (filter_measure::flatPeriodicNoise (period, rmsVolts), 2);
}

Transfer measure (const std::vector<float>& in, const std::vector<float>& out, double sr, size_t period)
{
    return Transfer (in, out, sr, period, period, Transfer::Input::Periodic);
}
} // namespace
using testing_support::ModuleRig;
using zorlin::Prism;

namespace
{
// Level knob at which the output stage's gain is exactly 1 V per volt in
// (0.2 input scaling x 5 output scaling x level 0.14): small signals then
// leave with the filter's own response.
constexpr float unityLevel = 10.0f / 1.4f;

struct PrismRig
{
    ModuleRig<Prism> rig;

    explicit PrismRig (double sr = 48000.0, int block = 512) : rig (sr, block, "fltA") {}

    void set (int filter, const char* suffix, float v) { rig.set ("fltA" + juce::String (filter) + "." + suffix, v); }

    // The same noise into all three filters, a constant CV per filter.
    std::vector<std::vector<float>> renderNoise (const std::vector<float>& noise, std::array<float, 3> cv = { 0, 0, 0 })
    {
        return rig.render ((int) noise.size(), [&] (int port, int i) {
            return port <= Prism::In3 ? noise[(size_t) i] : cv[(size_t) (port - Prism::Cv1)];
        });
    }
};
} // namespace

// Low-pass, band-pass and high-pass at the three morph extremes, measured
// from noise: passband, gain at the cutoff (the Q, 2 at q = 5) and slopes.
TEST (PrismTest, MorphEndsGiveLowBandAndHighPassResponses)
{
    PrismRig p;
    const float morphs[3] { 0.0f, 5.0f, 10.0f };
    for (int n = 1; n <= 3; ++n)
    {
        p.set (n, "freq", 500.0f);
        p.set (n, "q", 5.0f);
        p.set (n, "lev", unityLevel);
        p.set (n, "morph", morphs[n - 1]);
    }
    const auto noise = periodicNoise (16384, 0.02f);
    const auto out = p.renderNoise (noise);

    const auto lp = measure (noise, out[Prism::Out1], 48000.0, 16384);
    const auto bp = measure (noise, out[Prism::Out2], 48000.0, 16384);
    const auto hp = measure (noise, out[Prism::Out3], 48000.0, 16384);

    // Low-pass: flat below, Q at the cutoff, second-order roll-off above.
    EXPECT_NEAR (lp.gain (40.0), 1.0, 0.01);
    EXPECT_NEAR (lp.gain (500.0), 2.0, 0.01);
    EXPECT_NEAR (lp.gainDb (2000.0) - lp.gainDb (4000.0), 12.0, 1.5);
    EXPECT_LT (lp.gainDb (8000.0), -33.0);

    // Band-pass: peak at the cutoff with gain Q, first-order skirts that are
    // symmetric in octaves.
    EXPECT_NEAR (bp.peakFrequency (100.0, 5000.0), 500.0, 0.5);
    EXPECT_NEAR (bp.gain (500.0), 2.0, 0.01);
    EXPECT_NEAR (bp.gainDb (2000.0) - bp.gainDb (4000.0), 6.0, 1.0);
    EXPECT_NEAR (bp.gainDb (125.0), bp.gainDb (2000.0), 1.0);
    EXPECT_LT (bp.gain (40.0), 0.1);

    // High-pass: the mirror image.
    EXPECT_NEAR (hp.gain (10000.0), 1.0, 0.01);
    EXPECT_NEAR (hp.gain (500.0), 2.0, 0.01);
    EXPECT_NEAR (hp.gainDb (125.0) - hp.gainDb (62.5), 12.0, 1.5);
    EXPECT_LT (hp.gainDb (40.0), -33.0);
}

// Intermediate morph positions blend the neighbouring responses: with the
// same input, filter 3 at the midpoint must equal the mean of filters 1 and 2.
TEST (PrismTest, IntermediateMorphIsTheMeanOfItsNeighbours)
{
    struct Case { float from, to, mid; };
    for (auto c : { Case { 0.0f, 5.0f, 2.5f }, Case { 5.0f, 10.0f, 7.5f } })
    {
        SCOPED_TRACE (c.mid);
        PrismRig p;
        const float morphs[3] { c.from, c.to, c.mid };
        for (int n = 1; n <= 3; ++n)
        {
            p.set (n, "freq", 1200.0f);
            p.set (n, "q", 6.0f);
            p.set (n, "lev", 1.0f); // keep the output stage in its linear range
            p.set (n, "morph", morphs[n - 1]);
        }
        const auto noise = whiteNoise (4096, 1.0f);
        const auto out = p.renderNoise (noise);

        double err = 0.0, ref = 0.0;
        for (size_t i = 0; i < noise.size(); ++i)
        {
            const double mean = 0.5 * (out[0][i] + out[1][i]);
            err += (out[2][i] - mean) * (out[2][i] - mean);
            ref += mean * mean;
        }
        EXPECT_LT (std::sqrt (err / ref), 0.002);
    }
}

// The Q knob: band-pass peak gain at the cutoff runs 0.5 .. 8, doubling every
// 2.5 of the knob.
TEST (PrismTest, ResonanceSetsThePeakGain)
{
    struct Case { float q; double gain; };
    const Case cases[] { { 0.0f, 0.5 }, { 2.5f, 1.0 }, { 5.0f, 2.0 }, { 10.0f, 8.0 } };

    PrismRig p;
    const auto noise = periodicNoise (16384, 0.005f);
    for (auto c : cases)
    {
        SCOPED_TRACE (c.q);
        for (int n = 1; n <= 3; ++n)
        {
            p.set (n, "freq", 1000.0f);
            p.set (n, "q", c.q);
            p.set (n, "lev", unityLevel);
            p.set (n, "morph", 5.0f);
        }
        p.rig.module->prepare (48000.0, 512);
        const auto out = p.renderNoise (noise);
        const auto bp = measure (noise, out[0], 48000.0, 16384);
        EXPECT_NEAR (bp.peakFrequency (200.0, 5000.0), 1000.0, 0.5);
        EXPECT_NEAR (bp.gain (1000.0), c.gain, c.gain * 0.005);
    }
}

// The cutoff CV follows 1.2 V per octave from the Freq knob and is held
// between 20 Hz and 0.45 x the sample rate. Peaks of a narrow band-pass.
TEST (PrismTest, CutoffCvTracksOctavesAndIsLimited)
{
    struct Case { double sr; float knob, cv; double expectHz; const char* why; };
    const Case cases[] {
        { 48000.0, 800.0f, 0.0f, 800.0, "nothing patched: the knob" },
        { 48000.0, 800.0f, 1.2f, 1600.0, "+1.2 V: one octave up" },
        { 48000.0, 800.0f, -1.2f, 400.0, "-1.2 V: one octave down" },
        { 48000.0, 800.0f, 3.6f, 6400.0, "+3.6 V: three octaves" },
        { 48000.0, 800.0f, 0.6f, 1131.37, "+0.6 V: half an octave" },
        { 48000.0, 800.0f, -12.0f, 20.0, "-12 V asks for 0.78 Hz: held at 20 Hz" },
        { 48000.0, 800.0f, 12.0f, 21600.0, "+12 V asks for 819 kHz: held at 0.45 sr" },
        { 48000.0, 30.0f, 0.0f, 30.0, "the knob's lowest setting" },
        { 48000.0, 12000.0f, 0.0f, 12000.0, "the knob's highest setting" },
        { 22050.0, 12000.0f, 0.0f, 9922.5, "knob above 0.45 sr at 22.05 kHz" },
        { 22050.0, 1000.0f, 1.2f, 2000.0, "octaves hold at another rate" },
        { 22050.0, 800.0f, 24.0f, 9922.5, "CV pushing past 0.45 sr at 22.05 kHz" },
    };

    // Three cases at a time, one per filter of the module.
    const auto noise = periodicNoise (65536, 0.002f);
    for (size_t first = 0; first < std::size (cases); first += 3)
    {
        PrismRig p (cases[first].sr);
        std::array<float, 3> cv { 0.0f, 0.0f, 0.0f };
        for (size_t j = 0; j < 3 && first + j < std::size (cases); ++j)
        {
            const auto& c = cases[first + j];
            ASSERT_EQ (c.sr, cases[first].sr);
            const int n = (int) j + 1;
            p.set (n, "freq", c.knob);
            p.set (n, "q", 10.0f);
            p.set (n, "lev", unityLevel);
            p.set (n, "morph", 5.0f);
            cv[j] = c.cv;
        }
        const auto out = p.renderNoise (noise, cv);

        for (size_t j = 0; j < 3 && first + j < std::size (cases); ++j)
        {
            const auto& c = cases[first + j];
            SCOPED_TRACE (c.why);
            const auto bp = measure (noise, out[j], c.sr, 65536);
            EXPECT_NEAR (bp.peakFrequency (10.0, c.sr * 0.49), c.expectHz, c.expectHz * 0.0005 + 0.05);
        }
    }
}

// A loud sine at the cutoff with full resonance is amplified eight times and
// then held by the output saturator below 5 V; level 0 is silent.
TEST (PrismTest, OutputStageBoundsAndSilences)
{
    struct Case { float q, lev; float minPeak, maxPeak; const char* why; };
    const Case cases[] {
        { 10.0f, 7.0f, 4.99f, 5.0f, "Q 8 drives the saturator to its ceiling" },
        { 0.0f, 7.0f, 2.2f, 2.35f, "Q 0.5 halves a 5 V sine: 5 tanh(0.49)" },
        { 10.0f, 0.0f, 0.0f, 0.0f, "level 0: tanh of 0 whatever comes in" },
    };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.why);
        PrismRig p;
        p.set (1, "freq", 1000.0f);
        p.set (1, "q", c.q);
        p.set (1, "lev", c.lev);
        p.set (1, "morph", 5.0f);
        const auto out = p.rig.render (24000, [] (int port, int i) {
            return port == Prism::In1 ? 5.0f * (float) std::sin (2.0 * M_PI * 1000.0 * i / 48000.0) : 0.0f;
        });
        const float pk = testing_support::peak (out[0], 12000);
        EXPECT_GE (pk, c.minPeak);
        EXPECT_LE (pk, c.maxPeak);
    }
}

// Silence in is silence out, the lamps follow the output peak, and a block
// into an unprepared (empty) output publishes 0.
TEST (PrismTest, SilenceAndLamps)
{
    PrismRig p;
    auto out = p.rig.render (2048);
    for (auto& o : out)
        EXPECT_EQ (testing_support::peak (o), 0.0f);
    for (auto& l : p.rig.module->levels)
        EXPECT_EQ (l.load(), 0.0f);

    p.set (2, "morph", 0.0f);
    out = p.rig.render (4096, [] (int port, int i) {
        return port == Prism::In2 ? 2.0f * (float) std::sin (2.0 * M_PI * 100.0 * i / 48000.0) : 0.0f;
    });
    const float lastBlockPeak = testing_support::peak (out[1], 4096 - 512) / 5.0f;
    EXPECT_GT (lastBlockPeak, 0.1f);
    EXPECT_NEAR (p.rig.module->levels[1].load(), std::min (1.0f, 1.6f * lastBlockPeak), 1e-4f);
    EXPECT_EQ (p.rig.module->levels[0].load(), 0.0f);

    p.rig.module->prepare (48000.0, 0);
    p.rig.module->process (64);
    EXPECT_EQ (p.rig.module->levels[1].load(), 0.0f);
}

// prepare stops a ringing resonance at once; a non-finite or absurd input
// sample does not leave the filter broken.
TEST (PrismTest, StateIsClearedByPrepareAndSurvivesBadInput)
{
    {
        PrismRig p;
        p.set (1, "q", 10.0f);
        p.set (1, "morph", 5.0f);
        p.rig.render (512, [] (int port, int i) { return port == Prism::In1 && i == 0 ? 5.0f : 0.0f; });
        auto ringing = p.rig.render (512);
        EXPECT_GT (testing_support::peak (ringing[0]), 0.01f);
        p.rig.module->prepare (48000.0, 512);
        auto after = p.rig.render (512);
        EXPECT_EQ (testing_support::peak (after[0]), 0.0f);
    }

    struct Case { int port; float bad; const char* why; };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] {
        { Prism::In1, std::numeric_limits<float>::quiet_NaN(), "NaN audio" },
        { Prism::In1, inf, "infinite audio" },
        { Prism::In1, 3.0e38f, "finite audio that overflows the integrators" },
        { Prism::Cv1, std::numeric_limits<float>::quiet_NaN(), "NaN CV" },
        { Prism::Cv1, -inf, "minus infinite CV" },
        { Prism::Cv1, 1.0e30f, "absurd CV" },
    };

    auto sine = [] (int i) { return 1.0f * (float) std::sin (2.0 * M_PI * 440.0 * i / 48000.0); };
    PrismRig clean;
    const auto reference = clean.rig.render (9600, [&] (int port, int i) { return port == Prism::In1 ? sine (i) : 0.0f; });
    const double refLevel = testing_support::rms (reference[0], 4800);

    for (auto c : cases)
    {
        SCOPED_TRACE (c.why);
        PrismRig p;
        const auto out = p.rig.render (9600, [&] (int port, int i) {
            if (port == c.port && i == 100)
                return c.bad;
            return port == Prism::In1 ? sine (i) : 0.0f;
        });
        EXPECT_TRUE (testing_support::allFinite (out[0]));
        EXPECT_NEAR (testing_support::rms (out[0], 4800), refLevel, refLevel * 0.01);
    }
}
