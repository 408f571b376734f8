#pragma once

#include "modules/dsp/ZeroedBuffer.h"

namespace zorlin
{

// Schroeder allpass section: a delay of `size` samples with feed-forward and
// feedback of opposite sign, so every frequency passes at unit gain while the
// phase is smeared. Several in series turn a click into a dense burst, which
// is what a room does to a sound before the tail builds up.
struct Allpass
{
    ZeroedBuffer buffer;
    int size = 1;
    int index = 0;

    // Length in samples; anything below 2 becomes a one-sample section so the
    // buffer is never empty.
    void allocate (int length)
    {
        size = length < 2 ? 1 : length;
        buffer.assignZeros ((size_t) size);
        index = 0;
    }

    // Message thread, while nobody plays the section: see ZeroedBuffer::touch.
    void touch() noexcept { buffer.touch(); }

    // The section's moving parts by value, for a per-sample loop: the index
    // stays in a register instead of being stored and reloaded around every
    // buffer write. Take one at the top of a block, finish() at the end.
    struct Cursor
    {
        float* data;
        int size;
        int index;

        float process (float x, float k) noexcept
        {
            const float v = data[index] - k * x;
            data[index] = x + k * v;
            if (++index >= size)
                index = 0;
            return v;
        }
    };

    Cursor cursor() noexcept { return { buffer.data(), size, index }; }
    void finish (const Cursor& c) noexcept { index = c.index; }

    float process (float x, float k) noexcept
    {
        auto c = cursor();
        const float v = c.process (x, k);
        finish (c);
        return v;
    }
};

} // namespace zorlin
