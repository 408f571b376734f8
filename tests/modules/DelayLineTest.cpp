#include "modules/dsp/DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>

using zorlin::DelayLine;

TEST (DelayLine, FixedTapReadsTheSameCurveAsAMovingRead)
{
    // A block-constant tap must land on the same interpolated value as the
    // per-sample read at the same delay, across whole and fractional delays
    // and across the buffer's wrap.
    DelayLine line;
    line.allocate (64);
    for (int i = 0; i < 150; ++i)
        line.write (std::sin (0.37f * (float) i) + 0.01f * (float) (i % 7));

    const float delays[] { 2.0f, 2.25f, 3.5f, 7.999f, 17.0f, 31.3f, 57.75f, 58.0f };
    for (float d : delays)
    {
        const auto tap = DelayLine::makeTap (d);
        for (int step = 0; step < 70; ++step)
        {
            EXPECT_NEAR (line.read (tap), line.read (d), 2e-6f) << "delay " << d << " step " << step;
            line.write (std::cos (0.11f * (float) step));
        }
    }
}
