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

TEST (ZeroedBuffer, ReassigningTheSameSizeKeepsTheMemoryAndClearsEveryWrittenPage)
{
    // A heap buffer, a mapped one, and one longer than the clearing's batch
    // of pages, each written only here and there (most pages never held),
    // then again everywhere, so both kinds of page meet the clearing.
    for (size_t n : { (size_t) 100, (size_t) 262144, (size_t) 5000000 })
    {
        for (size_t stride : { n / 3 + 1, (size_t) 1 })
        {
            zorlin::ZeroedBuffer b;
            b.assignZeros (n);
            const float* before = b.data();
            for (size_t i = 5; i < n; i += stride)
                b[i] = -1.5f;
            b[n - 1] = 2.0f;

            b.assignZeros (n);
            EXPECT_EQ (b.data(), before) << "a buffer of the same size is reused (" << n << ")";
            ASSERT_EQ (b.size(), n);
            size_t nonZero = 0;
            for (size_t i = 0; i < n; ++i)
                nonZero += b[i] != 0.0f ? 1 : 0;
            EXPECT_EQ (nonZero, (size_t) 0) << n << " samples, written every " << stride;

            b.assignZeros (n / 2);
            ASSERT_EQ (b.size(), n / 2);
            EXPECT_TRUE (std::all_of (b.begin(), b.end(), [] (float x) { return x == 0.0f; })) << "resized (" << n << ")";
        }
    }
}
