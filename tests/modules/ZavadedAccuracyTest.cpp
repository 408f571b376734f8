#include "modules/Zavaded.h"
#include "modules/dsp/FastMath.h"
#include "modules/dsp/Lanes.h"
#include "tests/support/ErrorScan.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>

// The oscillators' feedback path uses its own short-chain stand-ins for
// sin, exp2 and the saturated-sine "Square": their errors against the exact
// functions, and the module's waveforms measured against the shapes they
// stand for.

using namespace testing_support;
using zorlin::Zavaded;
namespace fm = zorlin::fastmath;

namespace
{
constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586;
} // namespace

TEST (ZavadedAccuracy, ShortChainStandInsStayAtFloatRounding)
{
    struct Case { const char* name; float (*approx) (float); double (*exact) (double); double lo, hi, maxAbs, maxRel; };
    const Case cases[] {
        { "sine over a phase's range",     fm::sin2piPhase, [] (double t) { return std::sin (twoPi * t); }, 0.0, 1.0, 6e-7, 1e38 },
        { "sine of a reduced phase",       [] (float r) { return fm::sin2piReduced (r); }, [] (double r) { return std::sin (twoPi * r); }, -0.5, 0.5, 6e-7, 1e38 },
        { "2^x rising up to two octaves",  fm::exp2Near, [] (double x) { return std::exp2 (x); }, 0.0, 2.0, 1e38, 4.5e-7 },
        { "2^x falling two octaves",       fm::exp2Near, [] (double x) { return std::exp2 (x); }, -2.0, 0.0, 1e38, 9e-7 },
    };
    for (const auto& c : cases)
    {
        const auto e = scanError (c.approx, c.exact, c.lo, c.hi, 400000);
        EXPECT_LE (e.maxAbs, c.maxAbs) << c.name;
        EXPECT_LE (e.maxRel, c.maxRel) << c.name;
    }

    // No modulation is no change: an index of 0 leaves the pitch exactly
    // where it was.
    EXPECT_EQ (fm::exp2Near (0.0f), 1.0f);

    // The four-lane form (used where the modulator is worked out off the
    // feedback path) gives the very same values as the scalar one.
    for (int k = 0; k <= 4000; ++k)
    {
        const float r = -0.5f + (float) k / 4000.0f;
        const zorlin::lanes::F4 v = fm::sin2piReduced (zorlin::lanes::F4 { r, -r, 0.5f * r, 0.25f * r });
        ASSERT_EQ (v[0], fm::sin2piReduced (r)) << r;
        ASSERT_EQ (v[1], fm::sin2piReduced (-r)) << r;
        ASSERT_EQ (v[2], fm::sin2piReduced (0.5f * r)) << r;
        ASSERT_EQ (v[3], fm::sin2piReduced (0.25f * r)) << r;
    }
}

TEST (ZavadedAccuracy, ModulatorWavesFollowTheirShapesPointForPoint)
{
    // At 65536 Hz a sub-sample step is 2^-17 of the frequency, so 383.5 Hz
    // steps by exactly 767 x 2^-18 and the phase after any number of steps
    // is known without rounding: output sample n shows the wave at
    // 2 (n + 1) x 767 / 2^18 turns. The 767 steps land all over the segments
    // the square is stored in, so each wave is compared with its exact
    // shape everywhere along the cycle.
    const double fastRate = 65536.0;
    const float hz = 383.5f;
    struct Case { float wave; double (*shape) (double); double tolerance; const char* why; };
    const Case cases[] {
        { 0.0f, [] (double t) { return std::sin (twoPi * t); }, 3e-6, "sine: polynomial" },
        { 1.0f, [] (double t) { return 1.0 - 4.0 * std::abs (t - 0.5); }, 1e-6, "triangle: exact but for rounding" },
        // A 1024-point linear table would be 1e-3 V off, a segment out of
        // place far more.
        { 2.0f, [] (double t) { return std::tanh (8.0 * std::sin (twoPi * t)); }, 6e-6, "square: cubic segments" },
    };
    for (const auto& c : cases)
    {
        ModuleRig<Zavaded> rig (fastRate, 512, "pdxA");
        rig.set ("pdxA.track", 0.0f);
        rig.set ("pdxA.modwave", c.wave);
        // The knob's normalised round trip would move 383.5 by a rounding
        // step; the module reads the plain value, so it is stored directly.
        rig.host.state.getRawParameterValue ("pdxA.modfreq")->store (hz);

        const int samples = 1 << 14;
        const auto mod = rig.render (samples, [] (int, int) { return 0.0f; })[Zavaded::Modulator];
        double worst = 0.0;
        for (int n = 0; n < samples; ++n)
        {
            const double turns = std::fmod (2.0 * (n + 1) * 767.0 / 262144.0, 1.0);
            worst = std::max (worst, std::abs ((double) mod[(size_t) n] - 5.0 * c.shape (turns)));
        }
        EXPECT_LT (worst, c.tolerance) << c.why;
    }
}

TEST (ZavadedAccuracy, ModulatorSoundsTheSameOnOrOffThePitchPath)
{
    // On the pitch path the modulator is worked out inside the oscillators'
    // serial loop, off it in a later pass. With the index at 0 the routing
    // changes nothing, so every output must match exactly, for every wave
    // and sync mode.
    for (float wave : { 0.0f, 1.0f, 2.0f })
        for (float sync : { 0.0f, 1.0f, 2.0f })
        {
            auto render = [&] (float pitchMod)
            {
                ModuleRig<Zavaded> rig (rate, 512, "pdxA");
                rig.set ("pdxA.modwave", wave);
                rig.set ("pdxA.sync", sync);
                rig.set ("pdxA.track", 0.0f);
                rig.set ("pdxA.modfreq", 311.0f);
                rig.set ("pdxA.pitchMod", pitchMod);
                rig.set ("pdxA.warpMod", 1.0f);
                rig.set ("pdxA.index", 0.0f);
                return rig.render (3000, [] (int port, int i)
                {
                    return port == Zavaded::Warp ? 3.0f * (float) std::sin (0.01 * i) : 0.0f;
                });
            };
            EXPECT_EQ (render (0.0f), render (1.0f)) << "wave " << wave << ", sync " << sync;
        }
}
