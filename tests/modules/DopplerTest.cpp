/*
 * Checks the Doppler frequency shifter by feeding a 5 V sine into its input and reading the Up,
 * Down and Ring outputs in the frequency domain. shiftSine builds a fresh rig on every call, so
 * each case starts from a newly prepared module, and it renders a settle stretch followed by one
 * analysis window. componentAmplitude and the harness's dominantFrequency look only at that
 * window, after settle. Further tests cover the shift CV's exponential law and limits, mix at 0,
 * silence, non-finite input and what prepare resets.
 */
#include "modules/Doppler.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

using testing_support::ModuleRig;
using zorlin::Doppler;

namespace
{
constexpr double rate = 48000.0;
constexpr size_t settle = 4800;    // the allpass chains' start-up transient
// At 48 kHz this gives bins of 48000 / 16384 = 2.93 Hz, fine enough to tell 900, 1000 and 1100 Hz
// apart.
constexpr size_t window = 16384;

// A pure function of the sample index, so a test can compare an output bit for bit with the input
// it was fed.
float sine (double hz, int i, float amplitude = 5.0f)
{
    return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);
}

// Peak amplitude of the component near hz: Hann-windowed magnitude summed over
// the neighbouring bins (the window's main lobe), scaled back to volts.
double componentAmplitude (const std::vector<float>& x, double hz)
{
    const auto mag = testing_support::magnitudeSpectrum (x, settle, window);
    const double binHz = rate / (double) window;
    // For 900 Hz, 900 / 2.93 = 307.2, so bins 304 to 310 are summed; seven bins cover a Hann main
    // lobe even when the tone falls between two bins.
    const auto centre = (size_t) std::lround (hz / binHz);
    double energy = 0.0;
    for (size_t k = centre - 3; k <= centre + 3; ++k)
        energy += mag[k] * mag[k];
    // A Hann window's bins sum to 0.375 N^2 / 4 times A^2 for a sine of peak A.
    return std::sqrt (energy / (0.375 * (double) window * (double) window / 4.0));
}

// Every port other than Input gets the constant cv, the shift CV included; at cv 0 the shift is
// the knob value.
std::vector<std::vector<float>> shiftSine (float shiftHz, float mix, float cv, double inputHz = 1000.0)
{
    ModuleRig<Doppler> rig (rate, 512, "shfA");
    rig.set ("shfA.shift", shiftHz);
    rig.set ("shfA.mix", mix);
    return rig.render ((int) (settle + window), [&] (int port, int i) {
        return port == Doppler::Input ? sine (inputHz, i) : cv;
    });
}
} // namespace

TEST (Doppler, UpLowersAndDownRaisesBySingleSideband)
{
    // Shift 100 Hz at mix 10, where Up and Down carry the shifted tone at the input's full 5 V.
    auto out = shiftSine (100.0f, 10.0f, 0.0f);

    struct Case { int port; double wanted, unwanted; const char* why; };
    const Case cases[] {
        { Doppler::Up, 900.0, 1100.0, "up carries the input lowered by the shift" },
        { Doppler::Down, 1100.0, 900.0, "down carries it raised" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const auto& x = out[(size_t) c.port];
        EXPECT_NEAR (testing_support::dominantFrequency (x, rate, settle, window), c.wanted, 1.0);
        EXPECT_NEAR (componentAmplitude (x, c.wanted), 5.0, 0.25);
        // The other sideband and the carrier are at least 30 dB down.
        EXPECT_LT (componentAmplitude (x, c.unwanted), 5.0 * 0.0316);
        EXPECT_LT (componentAmplitude (x, 1000.0), 5.0 * 0.0316);
    }

    // Ring modulation holds both sidebands at half the amplitude, no carrier.
    const auto& ring = out[Doppler::Ring];
    EXPECT_NEAR (componentAmplitude (ring, 900.0), 2.5, 0.1);
    EXPECT_NEAR (componentAmplitude (ring, 1100.0), 2.5, 0.1);
    EXPECT_LT (componentAmplitude (ring, 1000.0), 0.05);
}

TEST (Doppler, ShiftControlVoltageIsExponentialAndLimited)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float cv; double up, down; const char* why; };
    // The cases fit 100 Hz x 2^(cv / 1.2): +1.2 V gives 200 Hz, so Up sits at 1000 - 200 = 800 Hz;
    // -1.2 V gives 50 Hz, so Up sits at 950 Hz.
    const Case cases[] {
        { 1.2f, 800.0, 1200.0, "+1.2 V doubles the shift" },
        { -1.2f, 950.0, 1050.0, "-1.2 V halves it" },
        { 2.4f, 600.0, 1400.0, "+2.4 V quadruples it" },
        // 100 Hz x 2^10 is held at 5000 Hz; 1000 - 5000 folds over to 4000.
        { 12.0f, 4000.0, 6000.0, "the shift never exceeds 5000 Hz" },
        { inf, 4000.0, 6000.0, "an infinite CV ends at the upper limit" },
        { -60.0f, 1000.0, 1000.0, "a very low CV leaves almost no shift" },
        { nan, 900.0, 1100.0, "a CV that is not a number counts as 0 V" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        auto out = shiftSine (100.0f, 10.0f, c.cv);
        // Even an infinite CV must leave every Up sample finite before its frequency is measured.
        ASSERT_TRUE (testing_support::allFinite (out[Doppler::Up]));
        EXPECT_NEAR (testing_support::dominantFrequency (out[Doppler::Up], rate, settle, window), c.up, 1.5);
        EXPECT_NEAR (testing_support::dominantFrequency (out[Doppler::Down], rate, settle, window), c.down, 1.5);
    }
}

TEST (Doppler, MixZeroPassesTheInputWhileRingStaysWet)
{
    ModuleRig<Doppler> rig (rate, 512, "shfA");
    rig.set ("shfA.shift", 100.0f);
    // With mix 0, Up and Down must equal the input exactly, sample for sample, while Ring still
    // holds the 900 Hz sideband at 2.5 V.
    rig.set ("shfA.mix", 0.0f);
    auto out = rig.render ((int) (settle + window), [] (int port, int i) {
        return port == Doppler::Input ? sine (1000.0, i) : 0.0f;
    });

    for (size_t i = 0; i < out[0].size(); ++i)
    {
        ASSERT_EQ (out[Doppler::Up][i], sine (1000.0, (int) i)) << i;
        ASSERT_EQ (out[Doppler::Down][i], sine (1000.0, (int) i)) << i;
    }
    EXPECT_NEAR (componentAmplitude (out[Doppler::Ring], 900.0), 2.5, 0.1);
}

TEST (Doppler, SilenceInSilenceOut)
{
    struct Case { bool fedBeforePrepare; const char* why; };
    const Case cases[] {
        { false, "nothing ever patched" },
        { true, "a new prepare clears the chains" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        ModuleRig<Doppler> rig (rate, 512, "shfA");
        if (c.fedBeforePrepare)
        {
            // A 300 Hz sine with 1 V on every other port; the meter check confirms the module
            // really held signal before prepare has to clear it.
            rig.render (2000, [] (int port, int i) { return port == Doppler::Input ? sine (300.0, i) : 1.0f; });
            ASSERT_GT (rig.module->meter.load(), 0.0f);
            rig.module->prepare (rate, 512);
        }
        // 4800 silent samples must be exact zeros; any tail left in the chains or the oscillator
        // would show up here.
        auto out = rig.render (4800);
        for (auto& o : out)
            EXPECT_EQ (testing_support::peak (o), 0.0f);
        EXPECT_EQ (rig.module->meter.load(), 0.0f);
    }
}

TEST (Doppler, NonFiniteInputDoesNotStickInTheChains)
{
    ModuleRig<Doppler> rig (rate, 512, "shfA");
    // A single infinite sample at index 100, with shift and mix left at their defaults.
    auto out = rig.render (9600, [] (int port, int i) {
        if (port != Doppler::Input)
            return 0.0f;
        return i == 100 ? std::numeric_limits<float>::infinity() : sine (1000.0, i);
    });
    for (auto& o : out)
    {
        // From sample 101 on, every output must be finite and still carry signal, with an rms over
        // 1, so the chains neither keep the infinity nor fall silent.
        std::vector<float> after (o.begin() + 101, o.end());
        EXPECT_TRUE (testing_support::allFinite (after));
        EXPECT_GT (testing_support::rms (after), 1.0);
    }
}

TEST (Doppler, PrepareRestartsTheOscillatorAndChains)
{
    ModuleRig<Doppler> rig (rate, 512, "shfA");
    rig.set ("shfA.shift", 37.0f);
    auto feed = [] (int port, int i) { return port == Doppler::Input ? sine (440.0, i) : 0.3f; };

    const auto first = rig.render (3000, feed);
    rig.module->prepare (rate, 512);
    const auto second = rig.render (3000, feed);

    // Exact equality of every output across the two runs shows that prepare leaves nothing of the
    // first run: the oscillator phase and the chains' state both start over.
    for (size_t o = 0; o < first.size(); ++o)
        EXPECT_EQ (first[o], second[o]) << o;
}
