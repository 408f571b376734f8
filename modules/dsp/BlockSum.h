#pragma once

#include "modules/dsp/Lanes.h"

namespace zorlin
{

// Sums of whole blocks into a buffer, for inputs that several cables feed.
// The result is written once, without clearing the buffer first, yet every
// sample comes out bit for bit as clearing and then adding one source after
// the other would give: ((0 + a) + b) + c ... in that order. The leading zero
// is kept on purpose: it turns a -0.0 source into +0.0, as the cleared buffer
// does, so a reading never depends on how the sum was scheduled.
namespace blocksum
{

// d = 0 + a
inline void first (float* d, const float* a, int n) noexcept
{
    const lanes::F4 zero = lanes::splat (0.0f);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        lanes::store (d + i, zero + lanes::load (a + i));
        lanes::store (d + i + 4, zero + lanes::load (a + i + 4));
    }
    for (; i < n; ++i)
        d[i] = 0.0f + a[i];
}

// d = (0 + a) + b
inline void first (float* d, const float* a, const float* b, int n) noexcept
{
    const lanes::F4 zero = lanes::splat (0.0f);
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        lanes::store (d + i, (zero + lanes::load (a + i)) + lanes::load (b + i));
        lanes::store (d + i + 4, (zero + lanes::load (a + i + 4)) + lanes::load (b + i + 4));
    }
    for (; i < n; ++i)
        d[i] = (0.0f + a[i]) + b[i];
}

// d = d + a
inline void add (float* d, const float* a, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        lanes::store (d + i, lanes::load (d + i) + lanes::load (a + i));
    for (; i < n; ++i)
        d[i] = d[i] + a[i];
}

// d = (d + a) + b
inline void add (float* d, const float* a, const float* b, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        lanes::store (d + i, (lanes::load (d + i) + lanes::load (a + i)) + lanes::load (b + i));
    for (; i < n; ++i)
        d[i] = (d[i] + a[i]) + b[i];
}

} // namespace blocksum
} // namespace zorlin
