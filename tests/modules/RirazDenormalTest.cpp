// The Riraz's own recursive memory must end in exact zeros when the voice
// falls silent: a tail that settles on denormal numbers is inaudible, but
// every sample then costs many times what it should wherever the thread does
// not flush them.

#include "modules/Riraz.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (RirazSilence, AVoiceThatFallsSilentLeavesExactZeros)
{
    // "Kick" is struck once when it is selected and then dies away to exact
    // zeros; the DC blocker's tail falls by e every 40 ms and has passed
    // 1e-38 (the denormals) well within the four seconds rendered.
    testing_support::ModuleRig<zorlin::Riraz> rig (48000.0, 256, "atlA");
    rig.set ("atlA.model", 34.0f);
    const auto out = rig.render (4 * 48000, [] (int, int) { return 0.0f; })[zorlin::Riraz::Output];

    EXPECT_GT (testing_support::peak (out, 0, 4800), 0.5f); // the kick sounded
    int denormals = 0;
    for (float v : out)
        denormals += std::fpclassify (v) == FP_SUBNORMAL ? 1 : 0;
    EXPECT_EQ (denormals, 0);
    EXPECT_EQ (testing_support::peak (out, 3 * 48000), 0.0f);
    EXPECT_EQ (rig.module->dcBlocker().previousOut, 0.0f);
}
