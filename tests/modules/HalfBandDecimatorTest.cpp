#include "modules/dsp/HalfBandDecimator.h"

#include <gtest/gtest.h>

#include <cmath>

using zorlin::dsp::HalfBandDecimator;

namespace
{
// Feeds a unit sine at `ratio` x the base rate (sampled at twice the base
// rate, two sub-samples per call) and returns the output's peak amplitude
// from its RMS once the filter has settled.
double gainAt (double ratio, HalfBandDecimator& d)
{
    const double w = 3.14159265358979323846 * ratio; // per sub-sample
    double sum = 0.0;
    const int settle = 2000, measure = 20000;
    for (int n = 0; n < settle + measure; ++n)
    {
        const float y = d.process ((float) std::sin (w * 2 * n), (float) std::sin (w * (2 * n + 1)));
        if (n >= settle)
            sum += (double) y * y;
    }
    return std::sqrt (2.0 * sum / measure);
}
} // namespace

TEST (HalfBandDecimator, PassesTheLowerHalfAndRejectsTheUpper)
{
    // Frequencies as a fraction of the base (output) rate. Above 0.5 the
    // input would fold back onto 1 - ratio: that is what must be rejected.
    struct Case { double ratio, lo, hi; const char* why; };
    const Case cases[] {
        { 0.01, 0.999,  1.001,  "bass: unity" },
        { 0.20, 0.999,  1.001,  "flat through the passband" },
        { 0.40, 0.999,  1.001,  "still flat at 0.4 x rate" },
        { 0.45, 0.995,  1.001,  "the oscillators' top frequency" },
        { 0.50, 0.7061, 0.7081, "half-band: -3 dB exactly at the fold" },
        { 0.60, 0.0,    1e-3,   "first image: more than 60 dB down" },
        { 0.75, 0.0,    1e-3,   "mid stopband" },
        { 0.95, 0.0,    1e-3,   "images of the bass" },
    };
    for (const auto& c : cases)
    {
        HalfBandDecimator d;
        const double g = gainAt (c.ratio, d);
        EXPECT_GE (g, c.lo) << c.why;
        EXPECT_LE (g, c.hi) << c.why;
    }
}

TEST (HalfBandDecimator, ResetForgetsThePast)
{
    HalfBandDecimator d;
    for (int n = 0; n < 100; ++n)
        d.process (1.0f, -1.0f);
    d.reset();
    EXPECT_EQ (d.process (0.0f, 0.0f), 0.0f);

    // A DC step settles to the step's value: unity gain at 0 Hz.
    float y = 0.0f;
    for (int n = 0; n < 200; ++n)
        y = d.process (0.5f, 0.5f);
    EXPECT_NEAR (y, 0.5f, 1e-6f);
}
