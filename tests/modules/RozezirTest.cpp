#include "modules/Rozezir.h"
#include "tests/modules/FilterMeasure.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

using filter_measure::sineAmplitude;
using filter_measure::Transfer;
using filter_measure::whiteNoise;
using testing_support::ModuleRig;
using zorlin::Rozezir;

namespace
{
enum Mode { LP, BP, HP, Notch };

struct LadderRig
{
    ModuleRig<Rozezir> rig;

    explicit LadderRig (double sr = 48000.0, int block = 512) : rig (sr, block, "casA") {}

    // filter 1 is A, 2 is B. Level 10 with drive 0 makes a small signal leave
    // at the ladder's own gain (0.2 in, 5 out, tanh ~ identity).
    void setup (int filter, float cutoff, float resonance, int mode, float drive = 0.0f, float level = 10.0f, float depth = 1.0f)
    {
        const auto p = "casA" + juce::String (filter) + ".";
        rig.set (p + "cutoff", cutoff);
        rig.set (p + "resonance", resonance);
        rig.set (p + "drive", drive);
        rig.set (p + "level", level);
        rig.set (p + "cv", depth);
        rig.set (p + "mode", (float) mode);
    }

    // Per-filter audio and constant CVs (cutoff, resonance, drive).
    std::vector<std::vector<float>> render (const std::vector<float>& audioA, const std::vector<float>& audioB,
                                            std::array<float, 6> cv = {})
    {
        return rig.render ((int) audioA.size(), [&] (int port, int i) {
            if (port == Rozezir::InA) return audioA[(size_t) i];
            if (port == Rozezir::InB) return audioB[(size_t) i];
            return cv[(size_t) (port - Rozezir::CutoffA)];
        });
    }
};

constexpr size_t settle = 9600; // 200 ms: past the 8 ms coefficient glide

// Flat periodic noise, two periods: the first settles the ladder and its
// coefficient glide, the second is measured bin by bin.
std::vector<float> periodicNoise (size_t period, float rmsVolts)
{
    return filter_measure::repeat (filter_measure::flatPeriodicNoise (period, rmsVolts), 2);
}

Transfer measure (const std::vector<float>& in, const std::vector<float>& out, double sr, size_t period)
{
    return Transfer (in, out, sr, period, period, Transfer::Input::Periodic);
}
} // namespace

// The four responses of the ladder at 1 kHz without resonance, measured from
// noise on both filters at once (A and B run different modes).
TEST (RozezirTest, FourModesHaveTheirResponses)
{
    const auto noise = periodicNoise (16384, 0.005f);

    LadderRig lpbp;
    lpbp.setup (1, 1000.0f, 0.0f, LP);
    lpbp.setup (2, 1000.0f, 0.0f, BP);
    const auto a = lpbp.render (noise, noise);
    const auto lp = measure (noise, a[0], 48000.0, 16384);
    const auto bp = measure (noise, a[1], 48000.0, 16384);

    LadderRig hpn;
    hpn.setup (1, 1000.0f, 0.0f, HP);
    hpn.setup (2, 1000.0f, 0.0f, Notch);
    const auto b = hpn.render (noise, noise);
    const auto hp = measure (noise, b[0], 48000.0, 16384);
    const auto notch = measure (noise, b[1], 48000.0, 16384);

    // Low-pass: unity below, a quarter (-12 dB) at the cutoff, four poles.
    EXPECT_NEAR (lp.gain (40.0), 1.0, 0.01);
    EXPECT_NEAR (lp.gain (1000.0), 0.25, 0.0025);
    EXPECT_NEAR (lp.gainDb (4000.0) - lp.gainDb (8000.0), 24.0, 2.0);

    // Band-pass: unity peak at the cutoff, 6 dB per octave on both sides.
    EXPECT_NEAR (bp.peakFrequency (100.0, 10000.0), 1000.0, 5.0);
    EXPECT_NEAR (bp.gain (1000.0), 1.0, 0.01);
    EXPECT_NEAR (bp.gainDb (4000.0) - bp.gainDb (8000.0), 6.0, 1.0);
    EXPECT_NEAR (bp.gainDb (250.0), bp.gainDb (4000.0), 0.5);

    // High-pass: the mirror of the low-pass. Feeding the first oversampled
    // step the midpoint of two inputs is a gentle low-pass of its own: the
    // top octave droops, about 1 dB at 10 kHz and 1.4 dB at 12 kHz.
    EXPECT_NEAR (hp.gain (10000.0), 0.88, 0.02);
    EXPECT_NEAR (hp.gain (1000.0), 0.25, 0.0025);
    EXPECT_NEAR (hp.gainDb (250.0) - hp.gainDb (125.0), 24.0, 2.0);
    EXPECT_LT (hp.gainDb (40.0), -60.0);

    // Notch: deep cut at the cutoff, flat far from it.
    EXPECT_LT (notch.gainDb (1000.0), -50.0);
    EXPECT_NEAR (notch.nullFrequency (200.0, 5000.0), 1000.0, 1.0);
    EXPECT_NEAR (notch.gain (60.0), 1.0, 0.01);
    EXPECT_NEAR (notch.gain (12000.0), 0.85, 0.02);
}

// Resonance lifts the cutoff and lowers the passband: gain 1 / (4 - k) at the
// cutoff and 1 / (1 + k) at DC for feedback k = 0.4 x knob, held at 3.92 so the
// ladder never oscillates on its own.
TEST (RozezirTest, ResonanceShapesThePeakUpToItsLimit)
{
    struct Case { float knob, cv; double atCutoff, atDc; const char* why; };
    const Case cases[] {
        { 0.0f, 0.0f, 0.25, 1.0, "no feedback" },
        { 5.0f, 0.0f, 0.5, 1.0 / 3.0, "k = 2" },
        { 8.0f, 0.0f, 1.25, 1.0 / 4.2, "k = 3.2" },
        { 10.0f, 0.0f, 12.5, 1.0 / 4.92, "knob 10 is held at k = 3.92" },
        { 10.0f, 10.0f, 12.5, 1.0 / 4.92, "+10 V on top is held there too" },
        { 0.0f, 20.0f, 12.5, 1.0 / 4.92, "the CV alone reaches the same limit" },
        { 5.0f, -10.0f, 0.25, 1.0, "negative total is no feedback" },
    };

    const double fc = 1000.0;
    for (auto c : cases)
    {
        SCOPED_TRACE (c.why);
        LadderRig r;
        r.setup (1, (float) fc, c.knob, LP);
        r.setup (2, (float) fc, c.knob, LP);

        // A: a small sine at the cutoff. B: a small DC level.
        std::vector<float> sine (48000), dc (48000, 0.05f);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = 0.01f * (float) std::sin (2.0 * M_PI * fc * (double) i / 48000.0);
        const auto out = r.render (sine, dc, { 0.0f, 0.0f, c.cv, c.cv, 0.0f, 0.0f });

        EXPECT_NEAR (sineAmplitude (out[0], fc, 48000.0, 24000, 48000) / 0.01, c.atCutoff, c.atCutoff * 0.05);
        EXPECT_NEAR (out[1].back() / 0.05, c.atDc, c.atDc * 0.01);
    }

    // At the limit an impulse rings, then dies away: a filter, not an oscillator.
    LadderRig r;
    r.setup (1, 1000.0f, 10.0f, LP);
    std::vector<float> kick (48000, 0.0f), none (48000, 0.0f);
    for (size_t i = settle; i < settle + 8; ++i)
        kick[i] = 5.0f;
    const auto out = r.render (kick, none, { 0.0f, 0.0f, 100.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_GT (testing_support::peak (out[0], settle, settle + 2400), 0.5f);
    EXPECT_LT (testing_support::peak (out[0], 43200), 1e-4f);
}

// Worked levels for a 5 V DC input: the drive stage's tanh(1), the low-pass
// DC gain and the output stage at level 8.
TEST (RozezirTest, DcLevelsOfTheWorkedExamples)
{
    struct Case { float resonance, drive, driveCv, level; double volts; const char* why; };
    const Case cases[] {
        { 0.0f, 0.0f, 0.0f, 8.0f, 2.717, "5 V, drive 0, resonance 0: 5 tanh(0.61)" },
        { 2.0f, 0.0f, 0.0f, 8.0f, 1.632, "resonance 2 (k = 0.8)" },
        { 0.0f, 5.0f, -10.0f, 8.0f, 2.717, "drive CV making the drive negative acts as drive 0" },
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.0, "level 0 is silence" },
    };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.why);
        LadderRig r;
        r.setup (1, 1600.0f, c.resonance, LP, c.drive, c.level);
        std::vector<float> dc (9600, 5.0f), none (9600, 0.0f);
        const auto out = r.render (dc, none, { 0.0f, 0.0f, 0.0f, 0.0f, c.driveCv, 0.0f });
        EXPECT_NEAR (out[0].back(), c.volts, 0.005);
        EXPECT_EQ (testing_support::peak (out[1]), 0.0f) << "filter B hears nothing of A";
    }
}

// The cutoff CV: depth and polarity set by the CV knob at 1.2 V per octave,
// held within 20 Hz .. 0.42 x the sample rate. The notch response has its
// zero exactly at the cutoff whatever the resonance, so its null is measured.
TEST (RozezirTest, CutoffCvDepthAndLimits)
{
    struct Case { double sr; float knob, depth, cv; double expectHz; const char* why; };
    const Case cases[] {
        { 48000.0, 1000.0f, 1.0f, 0.0f, 1000.0, "knob alone" },
        { 48000.0, 1000.0f, 1.0f, 1.2f, 2000.0, "depth 1: +1.2 V is an octave up" },
        { 48000.0, 1000.0f, -1.0f, 1.2f, 500.0, "depth -1 inverts" },
        { 48000.0, 1000.0f, 0.0f, 5.0f, 1000.0, "depth 0 ignores the CV" },
        { 48000.0, 1000.0f, 0.5f, 4.8f, 4000.0, "depth 0.5: 4.8 V is two octaves" },
        { 48000.0, 1000.0f, 1.0f, -30.0f, 20.0, "far below: 12 octaves down is 0.24 Hz, held at 20 Hz" },
        { 48000.0, 1.0f, 1.0f, 0.0f, 20.0, "the knob's floor" },
        { 48000.0, 1000.0f, 1.0f, 120.0f, 20160.0, "+120 V: held at 0.42 sr" },
        { 22050.0, 18000.0f, 1.0f, 0.0f, 9261.0, "knob above 0.42 sr at 22.05 kHz" },
    };

    for (size_t first = 0; first < std::size (cases); first += 2)
    {
        const double sr = cases[first].sr;
        LadderRig r (sr);
        const auto noise = periodicNoise (65536, 0.002f);
        std::array<float, 6> cv {};
        for (size_t j = 0; j < 2 && first + j < std::size (cases); ++j)
        {
            const auto& c = cases[first + j];
            ASSERT_EQ (c.sr, sr);
            r.setup ((int) j + 1, c.knob, 5.0f, Notch, 0.0f, 10.0f, c.depth);
            cv[j] = c.cv;
        }
        const auto out = r.render (noise, noise, cv);
        for (size_t j = 0; j < 2 && first + j < std::size (cases); ++j)
        {
            const auto& c = cases[first + j];
            SCOPED_TRACE (c.why);
            const auto notch = measure (noise, out[j], sr, 65536);
            EXPECT_NEAR (notch.nullFrequency (5.0, sr * 0.49), c.expectHz, c.expectHz * 0.001 + 0.1);
        }
    }
}

// Knob jumps reach the ladder through an 8 ms glide. The DC gain 1 / (1 + k)
// makes the feedback visible: after a jump from resonance 0 to 10, k(t) is read
// back from the output and must reach 63 % of its way in about 8 ms.
TEST (RozezirTest, CoefficientsGlideOverEightMilliseconds)
{
    LadderRig r (48000.0, 480);
    r.setup (1, 4000.0f, 0.0f, LP);
    std::vector<float> dc (4800, 0.05f), none (4800, 0.0f);
    r.render (dc, none);
    r.setup (1, 4000.0f, 10.0f, LP);
    const auto out = r.render (dc, none);

    const double kEnd = 3.92;
    size_t crossing = 0;
    for (size_t i = 0; i < out[0].size(); ++i)
    {
        const double k = 0.05 / out[0][i] - 1.0;
        if (k >= kEnd * (1.0 - std::exp (-1.0)))
        {
            crossing = i;
            break;
        }
    }
    const double ms = (double) crossing / 48.0;
    EXPECT_NEAR (ms, 8.0, 1.0);
    EXPECT_NEAR (0.05 / out[0].back() - 1.0, kEnd, 0.02);
}

// Silence in stays silent; a signal that stops rings down to nothing; bad
// samples count as 0 and huge drive and input stay within the 5 V ceiling.
TEST (RozezirTest, SilenceRingDownAndBadInput)
{
    {
        LadderRig r;
        r.setup (1, 800.0f, 9.0f, LP);
        r.setup (2, 800.0f, 9.0f, Notch);
        std::vector<float> none (4800, 0.0f);
        auto out = r.render (none, none);
        EXPECT_EQ (testing_support::peak (out[0]), 0.0f);
        EXPECT_EQ (testing_support::peak (out[1]), 0.0f);

        auto burst = whiteNoise (4800, 5.0f);
        out = r.render (burst, burst);
        EXPECT_GT (testing_support::rms (out[0]), 0.1);
        std::vector<float> tail (48000, 0.0f);
        out = r.render (tail, tail);
        EXPECT_LT (testing_support::peak (out[0], 38400), 1e-6f);
        EXPECT_LT (testing_support::peak (out[1], 38400), 1e-6f);
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { int port; float bad; const char* why; };
    const Case cases[] {
        { Rozezir::InA, nan, "NaN audio" },
        { Rozezir::InA, -inf, "infinite audio" },
        { Rozezir::CutoffA, nan, "NaN cutoff CV" },
        { Rozezir::CutoffA, inf, "infinite cutoff CV" },
        { Rozezir::ResonanceA, nan, "NaN resonance CV" },
        { Rozezir::DriveA, inf, "infinite drive CV" },
    };

    auto sine = [] (int i) { return 1.0f * (float) std::sin (2.0 * M_PI * 300.0 * i / 48000.0); };
    auto run = [&] (int badPort, float bad) {
        LadderRig r;
        r.setup (1, 1200.0f, 6.0f, LP, 2.0f, 8.0f);
        return r.rig.render (14400, [&] (int port, int i) {
            if (port == badPort && i >= 4800 && i < 4810)
                return bad;
            return port == Rozezir::InA ? sine (i) : 0.0f;
        })[0];
    };
    const auto clean = run (-1, 0.0f);
    const double cleanLevel = testing_support::rms (clean, 9600);
    for (auto c : cases)
    {
        SCOPED_TRACE (c.why);
        const auto out = run (c.port, c.bad);
        EXPECT_TRUE (testing_support::allFinite (out));
        EXPECT_NEAR (testing_support::rms (out, 9600), cleanLevel, cleanLevel * 0.01);
    }

    // Full drive, full resonance and absurd inputs stay finite and bounded.
    LadderRig r;
    r.setup (1, 300.0f, 10.0f, HP, 10.0f, 10.0f);
    r.setup (2, 18000.0f, 10.0f, BP, 10.0f, 10.0f);
    auto wild = whiteNoise (9600, 1.0e30f);
    const auto out = r.render (wild, wild, { 100.0f, -100.0f, 100.0f, 100.0f, 100.0f, 100.0f });
    for (auto& o : out)
    {
        EXPECT_TRUE (testing_support::allFinite (o));
        EXPECT_LE (testing_support::peak (o), 5.0f);
    }
}
