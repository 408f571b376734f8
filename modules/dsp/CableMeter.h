#pragma once

#include "modules/dsp/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zorlin
{

// What a cable meter learns from one block of its source: the peak, the sum of
// magnitudes, the sum of sample-to-sample steps and the rises through 5 V.
// Only the step into the first sample and a rise at the first sample depend on
// the cable (on the last sample its meter saw a block earlier); everything else
// belongs to the source output. One output often feeds many cables (a clock or
// an LFO fanned out across the rack), so the block is scanned once per output
// and each cable only finishes its own first step.
//
// The sums run in four lanes over samples 1, 5, 9, ... then 2, 6, 10, ... and so
// on, the few samples left over one by one, and the lanes are added last; a
// cable's step sum starts from its own first step. That order is part of the
// reading: change it and activity moves in its last bits.
struct SourceBlockStats
{
    int length = 0;
    float first = 0.0f, last = 0.0f;
    float peak = 0.0f;
    float sumAbs = 0.0f;
    std::uint32_t risingEdges = 0;   // among samples 1..length-1

    // Measures x[0..m-1], m > 0. Rising edges are counted only when asked:
    // only pulse outputs report them.
    void measure (const float* x, int m, bool countEdges) noexcept
    {
        using namespace lanes;

        length = m;
        first = x[0];
        last = x[m - 1];

        const float a0 = std::abs (first);
        float p = std::max (0.0f, a0);
        float sa = 0.0f + a0;

        F4 peak4 = splat (0.0f), abs4 = splat (0.0f), diff4 = splat (0.0f);
        I4 edges4 { 0, 0, 0, 0 };
        const I4 magnitude { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff };
        const F4 five = splat (5.0f);

        // Four samples from k: peak, magnitude and step sums; the edges
        // only for a pulse output.
        auto four = [&] (int k, bool edges)
        {
            const F4 v = load (x + k), prev = load (x + k - 1);
            const F4 a = (F4) ((I4) v & magnitude);
            peak4 = max (peak4, a);
            abs4 += a;
            diff4 += (F4) ((I4) (v - prev) & magnitude);
            if (edges)
                edges4 -= (prev < five) & (v >= five); // true lanes are -1
        };

        int k = 1;
        if (countEdges)
        {
            for (; k + 4 <= m; k += 4)
                four (k, true);
        }
        else
        {
            // Two steps per turn for fewer loop instructions; each lane still
            // adds its samples in the same order.
            for (; k + 8 <= m; k += 8)
            {
                const F4 v0 = load (x + k), p0 = load (x + k - 1);
                const F4 v1 = load (x + k + 4), p1 = load (x + k + 3);
                const F4 a0v = (F4) ((I4) v0 & magnitude), a1v = (F4) ((I4) v1 & magnitude);
                peak4 = max (max (peak4, a0v), a1v);
                abs4 = (abs4 + a0v) + a1v;
                diff4 = (diff4 + (F4) ((I4) (v0 - p0) & magnitude)) + (F4) ((I4) (v1 - p1) & magnitude);
            }
            for (; k + 4 <= m; k += 4)
                four (k, false);
        }

        numTail = 0;
        std::uint32_t edges = 0;
        for (; k < m; ++k)
        {
            const float v = x[k], prev = x[k - 1], a = std::abs (v);
            p = std::max (p, a);
            sa += a;
            tailDiff[numTail++] = std::abs (v - prev);
            edges += (prev < 5.0f && v >= 5.0f) ? 1u : 0u;
        }

        for (int lane = 0; lane < 4; ++lane)
        {
            p = std::max (p, peak4[lane]);
            sa += abs4[lane];
            laneDiff[lane] = diff4[lane];
            edges += (std::uint32_t) edges4[lane];
        }

        peak = p;
        sumAbs = sa;
        risingEdges = edges;
    }

    // The step sum for a cable whose previous block ended on `previous`.
    float sumDiff (float previous) const noexcept
    {
        float s = 0.0f + std::abs (first - previous);
        for (int t = 0; t < numTail; ++t)
            s += tailDiff[t];
        for (int lane = 0; lane < 4; ++lane)
            s += laneDiff[lane];
        return s;
    }

    std::uint32_t edgesAfter (float previous) const noexcept
    {
        return risingEdges + ((previous < 5.0f && first >= 5.0f) ? 1u : 0u);
    }

private:
    float tailDiff[3] {};
    float laneDiff[4] {};
    int numTail = 0;
};

// The largest magnitude among x[0..m-1], m > 0, in one pass: what a
// destination's meter shows. A NaN sample is passed over, as the source
// meters pass it over.
inline float blockPeak (const float* x, int m) noexcept
{
    using namespace lanes;
    const I4 magnitude { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff };
    F4 peak4 = splat (0.0f), peak4b = peak4;
    int k = 0;
    for (; k + 8 <= m; k += 8)
    {
        peak4 = max (peak4, (F4) ((I4) load (x + k) & magnitude));
        peak4b = max (peak4b, (F4) ((I4) load (x + k + 4) & magnitude));
    }
    for (; k + 4 <= m; k += 4)
        peak4 = max (peak4, (F4) ((I4) load (x + k) & magnitude));
    peak4 = max (peak4, peak4b);
    float p = std::max (std::max (peak4[0], peak4[1]), std::max (peak4[2], peak4[3]));
    for (; k < m; ++k)
        p = std::max (p, std::abs (x[k]));
    return p;
}

} // namespace zorlin
