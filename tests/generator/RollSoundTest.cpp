// Rolled patches played offline: every sample a number, nothing clipped,
// and a RANDOM of any direction is heard.

#include "tests/generator/RollRig.h"
#include "tests/support/Harness.h"

#include <cmath>

namespace
{
using namespace roll_rig;
using RollSound = RollTest;

struct Heard
{
    bool finite;
    float peak;
    double rms;
};

Heard play (ZorlinProcessor& p, double seconds)
{
    // 48 kHz with 512-sample blocks, prepared again before each render.
    p.prepareToPlay (48000.0, 512);
    // For example 3.0 seconds render 144000 samples.
    const auto r = testing_support::renderProcessor (p, (int) (48000.0 * seconds));
    const auto l = testing_support::rms (r.left);
    const auto rr = testing_support::rms (r.right);
    // The RMS of both channels together: with l = 0.02 and rr = 0 it is sqrt (0.5 * 0.0004), about
    // 0.0141.
    return { testing_support::allFinite (r.left) && testing_support::allFinite (r.right),
             juce::jmax (testing_support::peak (r.left), testing_support::peak (r.right)),
             std::sqrt (0.5 * (l * l + rr * rr)) };
}

TEST_F (RollSound, RolledPatchesPlayUnclippedAndARandomIsHeard)
{
    constexpr int rolls = 8;
    for (int direction = 0; direction <= 3; ++direction)
    {
        int heard = 0;
        for (int i = 0; i < rolls; ++i)
        {
            // The 31 * direction offset gives each direction its own eight seeds.
            const auto seed = spread (i + 31 * direction);
            auto p = freshProcessor();
            setOption (*p, "soundDirection", direction);
            setOption (*p, "randomMidi", false);
            p->randomizePatch (seed, false);

            const auto random = play (*p, 3.0);
            EXPECT_TRUE (random.finite) << "RANDOM " << direction << ", seed " << seed;
            EXPECT_LE (random.peak, 0.99f) << "RANDOM " << direction << ", seed " << seed;
            heard += random.finite && random.rms >= 0.001 ? 1 : 0;

            // Rewired, the same rack stays a patch that can be played.
            p->randomizePatch (seed + 1, true);
            const auto rewired = play (*p, 2.0);
            EXPECT_TRUE (rewired.finite) << "REPATCH " << direction << ", seed " << seed;
            EXPECT_LE (rewired.peak, 0.99f) << "REPATCH " << direction << ", seed " << seed;
        }
        EXPECT_GE (heard, rolls - 1) << "direction " << direction << ": too many silent rolls";
    }
}

} // namespace
