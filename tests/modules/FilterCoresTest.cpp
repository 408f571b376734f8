// The filter cores the modules share, measured on their own: a sine in, the
// settled output's level read back, for one filter as a float and for four
// different filters side by side in the lanes of a vector.

#include "modules/dsp/DcBlocker.h"
#include "modules/dsp/Ladder.h"
#include "modules/dsp/Lanes.h"
#include "modules/dsp/Svf.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <type_traits>
#include <vector>

using zorlin::lanes::F4;

namespace
{
constexpr double pi = 3.14159265358979323846;

float lane (float x, int) { return x; }
float lane (F4 x, int l) { return x[l]; }

// Amplitude of each lane of a filter's output for a unit sine at hz per
// lane: `step` takes one input sample and gives one output sample; the first
// `settle` samples are let go and the next `measure` give the RMS.
template <typename T>
std::array<double, 4> sineGain (std::function<T (T)> step, const std::array<double, 4>& hz, double rate,
                                int settle, int measure)
{
    std::array<double, 4> sum {};
    for (int n = 0; n < settle + measure; ++n)
    {
        T x {};
        for (int l = 0; l < (int) sizeof (T) / 4; ++l)
        {
            const float v = (float) std::sin (2.0 * pi * hz[(size_t) l] * n / rate);
            if constexpr (std::is_same_v<T, float>)
                x = v;
            else
                x[l] = v;
        }
        const T y = step (x);
        if (n >= settle)
            for (int l = 0; l < (int) sizeof (T) / 4; ++l)
                sum[(size_t) l] += (double) lane (y, l) * lane (y, l);
    }
    std::array<double, 4> gain {};
    for (size_t l = 0; l < 4; ++l)
        gain[l] = std::sqrt (2.0 * sum[l] / measure);
    return gain;
}

// The prewarped one-pole gain a ladder runs with for a cutoff.
float ladderG (double hz, double rate)
{
    const double t = std::tan (pi * hz / rate);
    return (float) (t / (1.0 + t));
}
} // namespace

// The ladder's low-pass (the fourth pole's output): each pole is 3 dB down at
// the cutoff, so without feedback the four are 12 dB down; feedback k lifts
// the cutoff to 1 / (4 - k) and pulls DC down to 1 / (1 + k); above the
// cutoff it falls 24 dB an octave.
TEST (FilterCores, LadderLowPassMeetsItsCutoffResonanceAndSlope)
{
    constexpr double rate = 96000.0;
    struct Case { double cutoff, k, hz, gain; const char* why; };
    const std::array<Case, 4> cases { {
        { 1000.0, 0.0, 1000.0, 0.25, "no feedback: -12 dB at the cutoff" },
        { 1000.0, 2.0, 1000.0, 0.5, "k = 2: 1 / (4 - k)" },
        { 2000.0, 3.92, 2000.0, 12.5, "k = 3.92, just short of oscillation: a 22 dB peak" },
        { 500.0, 0.0, 2000.0, 1.0 / 290.4, "two octaves up: 49 dB down (4.005 x the cutoff once prewarped)" },
    } };

    F4 g {}, k {};
    std::array<double, 4> hz {};
    for (size_t l = 0; l < 4; ++l)
    {
        g[l] = ladderG (cases[l].cutoff, rate);
        k[l] = (float) cases[l].k;
        hz[l] = cases[l].hz;
    }
    auto lowPass = [] (auto, auto, auto, auto, auto y4) { return y4; };

    zorlin::dsp::Ladder<F4> four;
    four.g = four.gTarget = g;
    four.k = four.kTarget = k;
    const auto lanes = sineGain<F4> ([&] (F4 x) { return four.process (x, lowPass); }, hz, rate, 96000, 96000);

    for (size_t l = 0; l < 4; ++l)
    {
        const auto& c = cases[l];
        zorlin::dsp::Ladder<float> one;
        one.g = one.gTarget = g[l];
        one.k = one.kTarget = k[l];
        const auto single = sineGain<float> ([&] (float x) { return one.process (x, lowPass); }, { c.hz }, rate, 96000, 96000);

        EXPECT_NEAR (single[0], c.gain, c.gain * 0.02) << c.why;
        EXPECT_NEAR (lanes[l], c.gain, c.gain * 0.02) << c.why << " (lane " << l << ")";

        // A held input settles at the DC gain.
        zorlin::dsp::Ladder<float> held;
        held.g = held.gTarget = g[l];
        held.k = held.kTarget = k[l];
        float y = 0.0f;
        for (int n = 0; n < 96000; ++n)
            y = held.process (1.0f, lowPass);
        EXPECT_NEAR (y, 1.0 / (1.0 + c.k), 1e-4) << c.why;
    }
}

// The state-variable filter's three outputs: at the cutoff all of them
// stand at Q (k = 1 / Q); at the Nyquist frequency, where the prewarp puts
// infinity, the low-pass is gone and the high-pass is whole; a held input
// comes out of the low-pass alone.
TEST (FilterCores, StateVariableFilterMeetsItsCutoffQAndEnds)
{
    constexpr double rate = 48000.0;
    struct Case { double cutoff, q; };
    const std::array<Case, 4> cases { { { 1000.0, 0.7071 }, { 250.0, 5.0 }, { 8000.0, 2.0 }, { 60.0, 12.0 } } };

    using Svf4 = zorlin::dsp::Svf<F4>;
    F4 g {}, k {};
    std::array<double, 4> hz {};
    for (size_t l = 0; l < 4; ++l)
    {
        g[l] = (float) std::tan (pi * cases[l].cutoff / rate);
        k[l] = (float) (1.0 / cases[l].q);
        hz[l] = cases[l].cutoff;
    }
    const auto c4 = Svf4::coefficients (g, k);

    enum Output { Low, Band, High };
    auto gains = [&] (Output which, const std::array<double, 4>& at)
    {
        Svf4 four;
        return sineGain<F4> ([&] (F4 x)
        {
            const auto o = four.process (c4, x);
            return which == Low ? o.low : which == Band ? o.band : Svf4::high (x, k, o);
        }, at, rate, 96000, 48000);
    };

    for (Output which : { Low, Band, High })
    {
        const auto lanes = gains (which, hz);
        for (size_t l = 0; l < 4; ++l)
            EXPECT_NEAR (lanes[l], cases[l].q, cases[l].q * 0.01) << "output " << which << " at " << cases[l].cutoff << " Hz";
    }

    for (size_t l = 0; l < 4; ++l)
    {
        using Svf1 = zorlin::dsp::Svf<float>;
        const auto c1 = Svf1::coefficients (g[l], k[l]);

        // Alternating samples: a sine at the Nyquist frequency.
        Svf1 nyquist;
        float low = 0.0f, high = 0.0f;
        for (int n = 0; n < 48000; ++n)
        {
            const float x = (n & 1) ? -1.0f : 1.0f;
            const auto o = nyquist.process (c1, x);
            low = o.low;
            high = Svf1::high (x, k[l], o);
        }
        EXPECT_NEAR (std::abs (low), 0.0, 1e-4) << cases[l].cutoff;
        EXPECT_NEAR (std::abs (high), 1.0, 1e-4) << cases[l].cutoff;

        Svf1 held;
        Svf1::Outputs o {};
        for (int n = 0; n < 5 * 48000; ++n)
            o = held.process (c1, 1.0f);
        EXPECT_NEAR (o.low, 1.0, 1e-4) << cases[l].cutoff;
        EXPECT_NEAR (o.band, 0.0, 1e-4) << cases[l].cutoff;
    }
}

// The DC blocker's corner is where it says: 3 dB down at the corner, all but
// untouched a decade above, and an offset gone after ten time constants.
TEST (FilterCores, DcBlockerCornerSitsWhereItIsSet)
{
    struct Case { double hz, rate; };
    for (const Case c : { Case { 4.0, 48000.0 }, Case { 4.0, 44100.0 }, Case { 10.0, 96000.0 }, Case { 20.0, 48000.0 } })
    {
        SCOPED_TRACE (std::to_string (c.hz) + " Hz at " + std::to_string (c.rate));
        auto gainAt = [&] (double f)
        {
            zorlin::dsp::DcBlocker b;
            b.setCorner (c.hz, c.rate);
            const int period = (int) std::lround (c.rate / f);
            return sineGain<float> ([&] (float x) { return b.process (x); }, { f }, c.rate, 20 * period, 10 * period)[0];
        };
        EXPECT_NEAR (gainAt (c.hz), std::sqrt (0.5), 0.01);
        EXPECT_GT (gainAt (10.0 * c.hz), 0.99);

        zorlin::dsp::DcBlocker b;
        b.setCorner (c.hz, c.rate);
        float y = 0.0f;
        const int tenTimeConstants = (int) (10.0 * c.rate / (2.0 * pi * c.hz));
        for (int n = 0; n < tenTimeConstants; ++n)
            y = b.process (1.0f);
        EXPECT_LT (std::abs (y), 1e-4f);
    }

    // The sample-by-sample form with a floor ends a decay in exact zeros,
    // never in denormals.
    zorlin::dsp::DcBlocker b;
    std::vector<float> out;
    for (int n = 0; n < 400000; ++n)
        out.push_back (b.process (n < 2000 ? (float) std::sin (0.05 * n) + 0.3f : 0.0f, 0.99935f, 1e-9f));
    int denormals = 0;
    for (float v : out)
        denormals += std::fpclassify (v) == FP_SUBNORMAL ? 1 : 0;
    EXPECT_GT (std::abs (out[2500]), 1e-3f);
    EXPECT_EQ (denormals, 0);
    EXPECT_EQ (out.back(), 0.0f);
}
