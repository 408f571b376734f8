// The Riraz's own recursive memory must end in exact zeros when the voice
// falls silent: a tail that settles on denormal numbers is inaudible, but
// every sample then costs many times what it should wherever the thread does
// not flush them.

#include "modules/Riraz.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (RirazDcBlocker, SilenceAfterASignalEndsInExactZeros)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        zorlin::Riraz::DcBlocker b;
        b.setRate (rate);
        b.reset();
        for (int i = 0; i < 4800; ++i)
            b.process (i % 100 < 50 ? 1.0f : -0.5f);

        // The tail falls by e every 40 ms: past 1e-38 (the denormals) well
        // within ten seconds of silence.
        int denormals = 0;
        float last = 1.0f;
        for (int i = 0; i < (int) (10.0 * rate); ++i)
        {
            last = b.process (0.0f);
            denormals += std::fpclassify (last) == FP_SUBNORMAL ? 1 : 0;
        }
        EXPECT_EQ (denormals, 0);
        EXPECT_EQ (last, 0.0f);
        EXPECT_EQ (b.previousOut, 0.0f);
    }
}
