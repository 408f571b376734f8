#pragma once

#include <vector>

namespace zorlin
{

// Schroeder allpass section: a delay of `size` samples with feed-forward and
// feedback of opposite sign, so every frequency passes at unit gain while the
// phase is smeared. Several in series turn a click into a dense burst, which
// is what a room does to a sound before the tail builds up.
struct Allpass
{
    std::vector<float> buffer;
    int size = 1;
    int index = 0;

    // Length in samples; anything below 2 becomes a one-sample section so the
    // buffer is never empty.
    void allocate (int length)
    {
        size = length < 2 ? 1 : length;
        buffer.assign ((size_t) size, 0.0f);
        index = 0;
    }

    float process (float x, float k) noexcept
    {
        const float v = buffer[(size_t) index] - k * x;
        buffer[(size_t) index] = x + k * v;
        if (++index >= size)
            index = 0;
        return v;
    }
};

} // namespace zorlin
