/*
 * Tests the scalar fast-math functions against the standard library in double precision, and the
 * four-lane forms against the scalar ones. Each approximation is scanned over an interval, and the
 * worst absolute and relative errors are bounded per case. Separate checks cover the saturation of
 * exp2 and tanh and NaN passing through. They also require floor and round to match the library
 * exactly, both on edge values and on a dense grid.
 */
#include "modules/dsp/FastMath.h"
#include "modules/dsp/Lanes.h"
#include "tests/support/ErrorScan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace fm = zorlin::fastmath;

namespace
{
// The standard functions are overloaded, so these plain double wrappers give each case a single
// function pointer to store.
double exp2d (double x) { return std::exp2 (x); }
double tanhd (double x) { return std::tanh (x); }
double tand (double x) { return std::tan (x); }
double sind (double x) { return std::sin (x); }
// The argument is in turns, since 6.283185307179586 is 2π; t = 0.25 gives sin(π/2) = 1.
double sin2pid (double t) { return std::sin (6.283185307179586 * t); }
} // namespace

TEST (FastMath, ErrorsStayAtFloatRoundingOverTheirDomains)
{
    // A limit of 1e38 switches that check off. exp2 and tan are judged only relatively, and the
    // sines only absolutely, because relative error is unbounded at their zero crossings.
    struct Case { const char* name; float (*approx) (float); double (*exact) (double); double lo, hi, maxAbs, maxRel; };
    const Case cases[] {
        { "exp2 over the pitch range",        fm::exp2, exp2d, -20.0, 20.0,  1e38, 3e-7 },
        { "exp2 near the float limits",       fm::exp2, exp2d, -126.0, 126.0, 1e38, 3e-7 },
        { "tanh through the knee",            fm::tanh, tanhd, -4.0,   4.0,  2e-7, 1e-6 },
        { "tanh of small signals keeps gain", fm::tanh, tanhd, -0.099, 0.099, 2e-8, 2e-7 },
        { "tanh far into saturation",         fm::tanh, tanhd, -50.0,  50.0, 2e-7, 1e-6 },
        { "sine over its turn",               fm::sin2pi, sin2pid, -1.0, 2.0, 6e-7, 1e38 },
        { "sine far from zero turns",         fm::sin2pi, sin2pid, 100.0, 103.0, 4e-6, 1e38 },
        { "sine of a phase-modulated phase",  fm::sin,  sind,  -20.0,  20.0, 2e-6, 1e38 },
        { "tan up to 0.45 of the rate",       fm::tan,  tand,  0.0,    1.4137, 1e38, 6e-7 },
        { "tan up to 0.477 of the rate",      fm::tan,  tand,  0.0,    1.5,  1e38, 3e-6 },
    };
    for (const auto& c : cases)
    {
        const auto e = testing_support::scanError (c.approx, c.exact, c.lo, c.hi);
        EXPECT_LE (e.maxAbs, c.maxAbs) << c.name;
        EXPECT_LE (e.maxRel, c.maxRel) << c.name;
    }
}

TEST (FastMath, ClampsInsteadOfOverflowing)
{
    // Arguments beyond ±126 saturate at 2^±126 rather than overflowing to infinity or flushing to
    // zero.
    EXPECT_FLOAT_EQ (fm::exp2 (1000.0f), std::exp2 (126.0f));
    EXPECT_FLOAT_EQ (fm::exp2 (-1000.0f), std::exp2 (-126.0f));
    EXPECT_EQ (fm::tanh (1.0e30f), 1.0f);
    EXPECT_EQ (fm::tanh (-1.0e30f), -1.0f);
    EXPECT_EQ (fm::tanh (0.0f), 0.0f);
    // An integer argument must give an exact power of two, not just one within rounding.
    EXPECT_EQ (fm::exp2 (3.0f), 8.0f);
}

TEST (FastMath, FourLaneVersionsMatchTheScalarOnes)
{
    // Channels processed side by side must sound as they would one at a
    // time: the lane forms agree to float rounding (a compiler may fuse a
    // multiply-add in one form and not the other), including the clamps and
    // the non-finite guard.
    namespace ln = zorlin::lanes;
    // The 8000 steps of 0.0371 span about ±148. Lane 3 (×7) reaches about ±1039 and drives exp2
    // into its clamps, while lane 2 stays small.
    for (int k = -4000; k < 4000; ++k)
    {
        const float x = (float) k * 0.0371f;
        const ln::F4 v { x, -x, x * 0.01f, x * 7.0f };
        const ln::F4 e = ln::exp2 (v), t = ln::tanh (v), s = ln::sin2pi (v);
        for (int c = 0; c < 4; ++c)
        {
            ASSERT_NEAR (s[c], fm::sin2pi (v[c]), 2.5e-7f) << v[c];
            // tan is fed only arguments below 1.5, inside its tested domain; anything larger is
            // replaced by 1.0.
            const float a = std::abs (v[c]) < 1.5f ? std::abs (v[c]) : 1.0f;
            // The tolerance scales with tan itself, which grows to about 14 at 1.5.
            ASSERT_NEAR (ln::tan (ln::splat (a))[c], fm::tan (a), 2.5e-7f * fm::tan (a)) << a;
            ASSERT_NEAR (e[c], fm::exp2 (v[c]), 2.5e-7f * fm::exp2 (v[c])) << v[c];
            ASSERT_NEAR (t[c], fm::tanh (v[c]), 2.5e-7f) << v[c];
        }
    }
    // A NaN goes through as it does through the scalar forms, so a broken
    // signal stays visible to the code after it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE (std::isnan (fm::tanh (nan)));
    EXPECT_TRUE (std::isnan (ln::tanh (ln::splat (nan))[0]));
    EXPECT_TRUE (std::isnan (ln::clamp (ln::splat (nan), ln::splat (-1.0f), ln::splat (1.0f))[2]));

    const float inf = std::numeric_limits<float>::infinity();
    // Finite lanes pass unchanged, and infinities and NaN become 0.
    const ln::F4 guarded = ln::finiteOrZero (ln::F4 { 1.5f, inf, -inf, std::numeric_limits<float>::quiet_NaN() });
    EXPECT_EQ (guarded[0], 1.5f);
    EXPECT_EQ (guarded[1], 0.0f);
    EXPECT_EQ (guarded[2], 0.0f);
    EXPECT_EQ (guarded[3], 0.0f);
}

TEST (FastMath, FloorAndRoundAgreeWithTheLibraryEverywhere)
{
    // Exact, not approximate: phases and table positions are split with
    // these, and one wrong whole number is a jump of a full cycle.
    const float special[] { 0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f, 0.49999997f, -0.49999997f,
                            1.0e-30f, -1.0e-30f, 8388607.5f, -8388607.5f, 8388608.0f, -8388609.0f, 3.0e9f, -3.0e9f,
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    for (float x : special)
    {
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign of a zero result is not checked. The
        // inputs 0.49999997 (the largest float below 0.5), 8388608 (2^23, where floats have no
        // fraction) and ±3e9 (outside the int32 range) catch the usual shortcuts.
        EXPECT_EQ (fm::floor (x), std::floor (x)) << x;
        EXPECT_EQ (fm::round (x), std::round (x)) << x;
    }
    EXPECT_TRUE (std::isnan (fm::floor (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE (std::isnan (fm::round (std::numeric_limits<float>::quiet_NaN())));

    // 600001 points spaced 0.0137 apart cover about ±4110. The float products land on many values
    // close to whole and half numbers.
    for (int k = -300000; k <= 300000; ++k)
    {
        const float x = (float) k * 0.0137f;
        ASSERT_EQ (fm::floor (x), std::floor (x)) << x;
        ASSERT_EQ (fm::round (x), std::round (x)) << x;
    }
}
