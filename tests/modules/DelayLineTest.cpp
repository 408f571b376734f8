#include "modules/dsp/DelayLine.h"
#include "modules/dsp/ZeroedBuffer.h"

#include <algorithm>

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

TEST (ZeroedBuffer, StartsAsZerosKeepsWhatIsWrittenAndEmptiesOnReassignment)
{
    // Both kinds of memory: a short buffer from the heap and a long one of
    // fresh pages (a 3-second line at 48 kHz).
    for (size_t n : { (size_t) 100, (size_t) 262144 })
    {
        zorlin::ZeroedBuffer b;
        b.assignZeros (n);
        ASSERT_EQ (b.size(), n);
        EXPECT_TRUE (std::all_of (b.begin(), b.end(), [] (float x) { return x == 0.0f; })) << n;

        for (size_t i = 0; i < n; i += 7)
            b[i] = (float) i;
        b.touch();
        bool kept = true;
        for (size_t i = 0; i < n; ++i)
            kept = kept && b[i] == (i % 7 == 0 ? (float) i : 0.0f);
        EXPECT_TRUE (kept) << "touching a buffer changes nothing in it (" << n << ")";

        b.assignZeros (n);
        EXPECT_TRUE (std::all_of (b.begin(), b.end(), [] (float x) { return x == 0.0f; })) << "emptied again (" << n << ")";

        auto moved = std::move (b);
        EXPECT_EQ (moved.size(), n);
        EXPECT_TRUE (b.empty());
    }
}
