#include "modules/Spectra.h"
#include "tests/modules/FilterMeasure.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

using filter_measure::sineAmplitude;
using filter_measure::Transfer;
using filter_measure::whiteNoise;
using Periodic = filter_measure::Transfer;
constexpr auto periodicInput = filter_measure::Transfer::Input::Periodic;
using testing_support::ModuleRig;
using zorlin::Spectra;

namespace
{
// Level at which a small band signal leaves at 1 V per volt in (0.2 in,
// 1.5 drive, 5 out).
constexpr float unityLevel = 10.0f / 1.5f;

const double bandHz[16] { 35, 50, 75, 110, 160, 235, 350, 500, 750, 1100, 1600, 2350, 3500, 5000, 7500, 11000 };

struct BankRig
{
    ModuleRig<Spectra> rig;

    explicit BankRig (double sr = 48000.0, int block = 512) : rig (sr, block, "spcA")
    {
        rig.set ("spcA.level", unityLevel);
    }

    void bands (std::initializer_list<std::pair<int, float>> on)
    {
        for (int b = 1; b <= 16; ++b)
            rig.set ("spcA.b" + juce::String (b), 0.0f);
        for (auto [b, v] : on)
            rig.set ("spcA.b" + juce::String (b), v);
    }

    std::vector<std::vector<float>> render (const std::vector<float>& in, const std::vector<float>& mod, float tiltCv = 0.0f)
    {
        return rig.render ((int) in.size(), [&] (int port, int i) {
            if (port == Spectra::Carrier) return in[(size_t) i];
            if (port == Spectra::Mod) return mod[(size_t) i];
            return tiltCv;
        });
    }

    float lamp (int band) const { return rig.module->bandLevels[(size_t) band - 1].load(); }
};

std::vector<float> sine (size_t n, double hz, float amp, double sr = 48000.0)
{
    std::vector<float> v (n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amp * (float) std::sin (2.0 * M_PI * hz * (double) i / sr);
    return v;
}
} // namespace

// Every band, measured on its own from noise: its peak sits at its centre
// frequency with unity gain (knob 10), on the output of its parity. Four bands
// per render: neighbours leave on different outputs, same-parity bands are
// eight bands (a factor of 20) apart.
TEST (SpectraTest, SixteenBandsPeakAtTheirCentresWithUnityGain)
{
    ASSERT_EQ (Spectra::centres().size(), 16u);
    for (size_t b = 0; b < 16; ++b)
        EXPECT_EQ (Spectra::centres()[b], (float) bandHz[b]) << "the panel labels its bands from this table";

    // Periodic flat noise: the first period settles the bank, the second is
    // measured bin by bin (0.73 Hz apart, fine enough for the 35 Hz band).
    const auto noise = filter_measure::repeat (filter_measure::flatPeriodicNoise (65536, 0.01f), 2);
    for (int first : { 1, 3, 5, 7 })
    {
        BankRig r;
        r.bands ({ { first, 10.0f }, { first + 1, 10.0f }, { first + 8, 10.0f }, { first + 9, 10.0f } });
        const auto out = r.render (noise, std::vector<float> (noise.size(), 0.0f));
        const Transfer odd (noise, out[Spectra::Odd], 48000.0, 65536, 65536, periodicInput);
        const Transfer even (noise, out[Spectra::Even], 48000.0, 65536, 65536, periodicInput);

        for (int band : { first, first + 1, first + 8, first + 9 })
        {
            SCOPED_TRACE ("band " + std::to_string (band));
            const auto& t = (band % 2 == 1) ? odd : even;
            const double centre = bandHz[band - 1];
            const double measured = t.peakFrequency (centre / 3.0, std::min (centre * 3.0, 23000.0));
            EXPECT_NEAR (measured, centre, centre * 0.003);
            EXPECT_NEAR (t.gain (centre), 1.0, 0.01);
        }
    }

    // At 22.05 kHz the top band is held at 0.45 x the rate.
    BankRig r (22050.0);
    r.bands ({ { 16, 10.0f } });
    const auto low = filter_measure::repeat (filter_measure::flatPeriodicNoise (16384, 0.01f), 2);
    const auto out = r.render (low, std::vector<float> (low.size(), 0.0f));
    const Transfer even (low, out[Spectra::Even], 22050.0, 16384, 16384, periodicInput);
    EXPECT_NEAR (even.peakFrequency (2000.0, 10900.0), 9922.5, 10.0);
}

// The Q knob sets the width of every band: 1 at knob 0, 10 at knob 10,
// measured as the -3 dB bandwidth of band 10 (1100 Hz).
TEST (SpectraTest, QKnobSetsBandWidth)
{
    struct Case { float q; double bandQ; };
    const auto noise = filter_measure::repeat (filter_measure::flatPeriodicNoise (16384, 0.01f), 2);
    for (auto c : { Case { 0.0f, 1.0 }, Case { 5.0f, 5.5 }, Case { 10.0f, 10.0 } })
    {
        SCOPED_TRACE (c.q);
        BankRig r;
        r.rig.set ("spcA.q", c.q);
        r.bands ({ { 10, 10.0f } });
        const auto out = r.render (noise, std::vector<float> (noise.size(), 0.0f));
        const Transfer t (noise, out[Spectra::Even], 48000.0, 16384, 16384, periodicInput);

        // Walk out from the centre to the half-power points.
        const double centre = 1100.0, half = t.gain (centre) / std::sqrt (2.0);
        double lo = centre, hi = centre;
        while (t.gain (lo) > half) lo -= 0.5;
        while (t.gain (hi) > half) hi += 0.5;
        EXPECT_NEAR (std::sqrt (lo * hi), centre, centre * 0.005);
        EXPECT_NEAR (centre / (hi - lo), c.bandQ, c.bandQ * 0.03);
    }
}

// Tilt leans the bank from the low to the high bands: band 1 and band 16 at
// knob 5 (gain 0.5) are scaled by 1 -/+ 0.9 t.
TEST (SpectraTest, TiltScalesTheOuterBands)
{
    struct Case { float knob, cv; double band1, band16; const char* why; };
    const Case cases[] {
        { 5.0f, 0.0f, 0.5, 0.5, "centre: flat" },
        { 10.0f, 0.0f, 0.05, 0.95, "full tilt up: 0.1 and 1.9 times" },
        { 0.0f, 0.0f, 0.95, 0.05, "full tilt down" },
        { 7.5f, 0.0f, 0.275, 0.725, "half tilt" },
        { 5.0f, 10.0f, 0.05, 0.95, "+10 V on the centre knob is full tilt" },
        { 10.0f, 10.0f, 0.05, 0.95, "tilt is held at full" },
        { 5.0f, -5.0f, 0.725, 0.275, "negative CV tilts down" },
    };

    const auto noise = filter_measure::repeat (filter_measure::flatPeriodicNoise (32768, 0.01f), 2);
    for (auto c : cases)
    {
        SCOPED_TRACE (c.why);
        BankRig r;
        r.rig.set ("spcA.tilt", c.knob);
        r.bands ({ { 1, 5.0f }, { 16, 5.0f } });
        const auto out = r.render (noise, std::vector<float> (noise.size(), 0.0f), c.cv);
        const Transfer odd (noise, out[Spectra::Odd], 48000.0, 32768, 32768, periodicInput);
        const Transfer even (noise, out[Spectra::Even], 48000.0, 32768, 32768, periodicInput);
        EXPECT_NEAR (odd.peakGain (20.0, 60.0), c.band1, c.band1 * 0.01);
        EXPECT_NEAR (even.peakGain (8000.0, 14000.0), c.band16, c.band16 * 0.01);
    }
}

// At full response each band's gain follows the envelope of the same band of
// "mod": a loud mod band opens its carrier band fully, a quiet one partly and
// in proportion, and nothing on "mod" closes the whole bank.
TEST (SpectraTest, VocoderFollowerOpensBandsFromTheAnalysisSignal)
{
    const size_t period = 16384;
    const auto carrier = filter_measure::repeat (filter_measure::flatPeriodicNoise (period, 0.01f), 2);
    const size_t n = carrier.size();

    auto response = [&] (float modVolts) {
        BankRig r;
        r.rig.set ("spcA.response", 10.0f);
        r.bands ({});
        const auto out = r.render (carrier, sine (n, 160.0, modVolts));
        return Transfer (carrier, out[Spectra::Odd], 48000.0, period, period, periodicInput);
    };

    const auto loud = response (5.0f);
    EXPECT_NEAR (loud.gain (160.0), 1.0, 0.02) << "follower well above 0.25: gain 1";
    EXPECT_LT (loud.gain (7500.0), 0.03) << "bands far from the mod's frequency stay nearly shut";

    const auto louder = response (10.0f);
    EXPECT_NEAR (louder.gain (160.0), loud.gain (160.0), 0.01) << "the gain is capped at 1";

    const auto quiet = response (0.2f);
    const auto quieter = response (0.1f);
    EXPECT_LT (quiet.gain (160.0), 0.4);
    EXPECT_NEAR (quiet.gain (160.0) / quieter.gain (160.0), 2.0, 0.1) << "below the cap the gain follows the level";

    BankRig silent;
    silent.rig.set ("spcA.response", 10.0f);
    const auto out = silent.render (carrier, std::vector<float> (n, 0.0f));
    for (auto& o : out)
        EXPECT_EQ (testing_support::peak (o), 0.0f);
}

// When the analysis signal stops, its band closes with the follower's 120 ms
// release: once below the cap the carrier's level falls by 1/e every 120 ms.
TEST (SpectraTest, FollowerReleasesOverOneHundredTwentyMilliseconds)
{
    const size_t n = 48000;
    BankRig r;
    r.rig.set ("spcA.response", 10.0f);
    auto mod = sine (n, 160.0, 5.0f);
    std::fill (mod.begin() + 14400, mod.end(), 0.0f); // stops at 300 ms
    const auto out = r.render (sine (n, 160.0, 0.2f), mod);

    // Carrier amplitude in 25 ms windows (four periods of 160 Hz).
    auto level = [&] (double seconds) {
        const auto from = (size_t) (seconds * 48000.0);
        return sineAmplitude (out[Spectra::Odd], 160.0, 48000.0, from, from + 1200);
    };
    const double open = level (0.2);
    EXPECT_NEAR (open / 0.2, 1.0, 0.1);
    EXPECT_NEAR (level (0.33) / open, 1.0, 0.05) << "still capped just after the mod stops";
    const double ratio = level (0.66) / level (0.54);
    EXPECT_NEAR (ratio, std::exp (-1.0), 0.03);
}

// The odd bands leave on "odd", the even ones on "even", and "all" is their
// mean; a side with no band open is an exact zero.
TEST (SpectraTest, OddEvenAndAllOutputs)
{
    struct Case { bool oddBands; const char* why; };
    const auto noise = whiteNoise (9600, 2.0f);
    for (auto c : { Case { true, "odd bands only" }, Case { false, "even bands only" } })
    {
        SCOPED_TRACE (c.why);
        BankRig r;
        r.bands ({});
        for (int b = c.oddBands ? 1 : 2; b <= 16; b += 2)
            r.rig.set ("spcA.b" + juce::String (b), 10.0f);
        const auto out = r.render (noise, std::vector<float> (noise.size(), 0.0f));
        const auto& open = out[c.oddBands ? Spectra::Odd : Spectra::Even];
        const auto& shut = out[c.oddBands ? Spectra::Even : Spectra::Odd];
        EXPECT_GT (testing_support::rms (open), 0.1);
        EXPECT_EQ (testing_support::peak (shut), 0.0f);
        EXPECT_NEAR (testing_support::rms (out[Spectra::All]), 0.5 * testing_support::rms (open), 1e-6);
    }
}

// Unpatched, the bank writes exact zeros and dark lamps; after a signal it
// rings down and returns to exact zeros; even a tiny input sample wakes it.
TEST (SpectraTest, QuietBankWritesExactZeros)
{
    BankRig r;
    auto out = r.rig.render (1024);
    for (auto& o : out)
        EXPECT_EQ (testing_support::peak (o), 0.0f);
    for (int b = 1; b <= 16; ++b)
        EXPECT_EQ (r.lamp (b), 0.0f);

    const auto burst = whiteNoise (4800, 5.0f);
    out = r.render (burst, std::vector<float> (burst.size(), 0.0f));
    EXPECT_GT (r.lamp (8), 0.1f);

    const std::vector<float> silence (96000, 0.0f);
    out = r.render (silence, silence);
    const auto& all = out[Spectra::All];
    EXPECT_GT (testing_support::peak (all, 0, 512), 0.0f) << "the bank rings on after the burst";
    EXPECT_EQ (testing_support::peak (all, 48000), 0.0f) << "and ends in exact zeros";
    EXPECT_EQ (r.lamp (8), 0.0f);

    std::vector<float> speck (512, 0.0f);
    speck[100] = 0.000001f;
    out = r.render (speck, std::vector<float> (512, 0.0f));
    EXPECT_GT (testing_support::peak (out[Spectra::All]), 0.0f);
}

// A non-finite sample on any input counts as silence; an absurdly large one
// restarts the bank. Either way the bank keeps working and can fall quiet.
TEST (SpectraTest, BadInputDoesNotPoisonTheBank)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { int port; float bad; const char* why; };
    const Case cases[] {
        { Spectra::Carrier, nan, "NaN carrier" },
        { Spectra::Carrier, inf, "infinite carrier" },
        { Spectra::Mod, nan, "NaN mod" },
        { Spectra::Mod, -inf, "infinite mod" },
        { Spectra::TiltCv, -inf, "infinite tilt CV" },
        { Spectra::TiltCv, nan, "NaN tilt CV" },
    };

    auto tone = [] (int i) { return 1.0f * (float) std::sin (2.0 * M_PI * 500.0 * i / 48000.0); };
    auto run = [&] (int badPort, float bad) {
        BankRig r;
        r.rig.set ("spcA.response", 5.0f);
        // The followers' 120 ms release needs about two seconds to fall
        // below the quiet threshold.
        return r.rig.render (120000, [&] (int port, int i) {
            if (port == badPort && i == 2000)
                return bad;
            if (i >= 9600 && i < 19200 && port != Spectra::TiltCv)
                return tone (i);
            return 0.0f;
        })[Spectra::All];
    };

    const auto clean = run (-1, 0.0f);
    const double cleanLevel = testing_support::rms (clean, 14400, 19200);
    for (auto c : cases)
    {
        SCOPED_TRACE (c.why);
        const auto out = run (c.port, c.bad);
        EXPECT_TRUE (testing_support::allFinite (out));
        EXPECT_NEAR (testing_support::rms (out, 14400, 19200), cleanLevel, cleanLevel * 0.01);
        EXPECT_EQ (testing_support::peak (out, 118000), 0.0f) << "falls quiet again";
    }

    // A sine at a band's centre so large that the resonant band overflows the
    // float range: the bank restarts instead of circulating infinities. (What
    // it keeps of such a burst rings for seconds, as it would at any level.)
    BankRig r;
    r.rig.set ("spcA.q", 10.0f);
    const auto out = r.rig.render (9600, [&] (int port, int i) {
        if (port == Spectra::Carrier && i >= 2000 && i < 2400)
            return 3.0e38f * (float) std::sin (2.0 * M_PI * 1100.0 * i / 48000.0);
        return 0.0f;
    });
    for (auto& o : out)
    {
        EXPECT_TRUE (testing_support::allFinite (o));
        EXPECT_LE (testing_support::peak (o), 5.0f);
    }
}
