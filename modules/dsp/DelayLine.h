#pragma once

#include "modules/dsp/Lanes.h"
#include "modules/dsp/ZeroedBuffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zorlin
{

// A circular float buffer whose length is a power of two, so wrapping is a
// mask. Reads sit behind the write index by a fractional delay and are
// interpolated with a 4-point cubic Hermite (Catmull-Rom) curve: smooth enough
// that a gliding delay time bends pitch instead of zippering.
struct DelayLine
{
    ZeroedBuffer buffer;
    int size = 8;
    int mask = 7;
    int writeIndex = 0;

    // Grows the buffer to the first power of two (from 8 up) that holds at
    // least minimumLength samples, and empties it.
    void allocate (int minimumLength)
    {
        int n = 8;
        while (n < minimumLength)
            n *= 2;

        buffer.assignZeros ((size_t) n);
        size = n;
        mask = n - 1;
        writeIndex = 0;
    }

    // Message thread, while nobody plays the line: see ZeroedBuffer::touch.
    void touch() noexcept { buffer.touch(); }

    // A fixed delay split once into its integer offset and the four cubic
    // weights, for lines whose delay holds still through a block: reading it
    // is then four loads and four multiplies. Same curve as read(), to float
    // rounding.
    struct Tap
    {
        int offset = 2; // from writeIndex back to the first of the four taps
        float w[4] {};
    };

    static Tap makeTap (float delay) noexcept
    {
        const int whole = (int) delay;
        const float frac = delay - (float) whole;
        Tap tap;
        tap.offset = 2 + whole;
        float t = 0.0f;
        if (frac > 0.0f)
        {
            tap.offset += 1;
            t = 1.0f - frac;
        }
        // read()'s polynomial regrouped by sample: the four weights are
        // cubics in t, evaluated side by side.
        using lanes::F4;
        const F4 w = F4 { 0.0f, 1.0f, 0.0f, 0.0f }
                   + t * (F4 { -0.5f, 0.0f, 0.5f, 0.0f }
                   + t * (F4 { 1.0f, -2.5f, 2.0f, -0.5f }
                   + t * F4 { -0.5f, 1.5f, -1.5f, 0.5f }));
        std::memcpy (tap.w, &w, sizeof w);
        return tap;
    }

    // The line's moving parts by value, for a per-sample loop: held in
    // locals, the write index stays in a register instead of being stored
    // and reloaded around every write. Take one at the top of a block and
    // hand it back with finish() at the end.
    struct Cursor
    {
        float* data;
        int mask;
        int writeIndex;

        void write (float x) noexcept
        {
            data[writeIndex] = x;
            writeIndex = (writeIndex + 1) & mask;
        }

        float read (float delay) const noexcept { return readAt (data, mask, writeIndex, delay); }
        float read (const Tap& tap) const noexcept { return readAt (data, mask, writeIndex, tap); }
    };

    Cursor cursor() noexcept { return { buffer.data(), mask, writeIndex }; }
    void finish (const Cursor& c) noexcept { writeIndex = c.writeIndex; }

    void write (float x) noexcept
    {
        auto c = cursor();
        c.write (x);
        finish (c);
    }

    float read (float delay) const noexcept { return readAt (buffer.data(), mask, writeIndex, delay); }
    float read (const Tap& tap) const noexcept { return readAt (buffer.data(), mask, writeIndex, tap); }

    // The sample at (writeIndex - 1 - delay). The caller keeps delay within
    // 2 .. size - 6, so the four taps never reach the slot about to be
    // written. Integer and fraction are split before any index arithmetic:
    // a float position near a 2^18 write index would keep only six bits of
    // fraction.
    static float readAt (const float* data, int mask, int writeIndex, float delay) noexcept
    {
        const int whole = (int) delay;
        const float frac = delay - (float) whole;

        // floor(writeIndex - 1 - delay) and the distance t above it.
        int base = writeIndex - 1 - whole;
        float t = 0.0f;
        if (frac > 0.0f)
        {
            base -= 1;
            t = 1.0f - frac;
        }

        const float ym1 = data[(base - 1) & mask];
        const float y0  = data[base & mask];
        const float y1  = data[(base + 1) & mask];
        const float y2  = data[(base + 2) & mask];

        return y0 + t * (0.5f * (y1 - ym1)
                         + t * ((ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2)
                                + t * (0.5f * (y2 - ym1) + 1.5f * (y0 - y1))));
    }

    static float readAt (const float* data, int mask, int writeIndex, const Tap& tap) noexcept
    {
        const int first = (writeIndex - tap.offset) & mask;
        if (first <= mask - 3)
        {
            // The four taps sit side by side: one four-float load and
            // multiply (all but three positions of the buffer).
            lanes::F4 x, w;
            std::memcpy (&x, data + first, sizeof x);
            std::memcpy (&w, tap.w, sizeof w);
            const lanes::F4 p = x * w;
            return (p[0] + p[1]) + (p[2] + p[3]);
        }
        return (tap.w[0] * data[first] + tap.w[1] * data[(first + 1) & mask])
             + (tap.w[2] * data[(first + 2) & mask] + tap.w[3] * data[(first + 3) & mask]);
    }

    // The delay range a read can safely use with this buffer.
    float clampDelay (float delay) const noexcept
    {
        return std::max (2.0f, std::min (delay, (float) (size - 6)));
    }
};

} // namespace zorlin
