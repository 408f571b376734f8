#pragma once

// Building blocks the models share: fast sine, soft limiting, band-limited
// edges and the oscillators and filter built from them.

#include "modules/dsp/FastMath.h"
#include "modules/dsp/Lanes.h"
#include "modules/dsp/Svf.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace braids
{

inline float clampf (float x, float lo, float hi) noexcept { return x < lo ? lo : (x > hi ? hi : x); }
inline float lerpf (float a, float b, float t) noexcept { return a + (b - a) * t; }

// std::fmin and std::fmax for a limit b that is a number: the same result,
// including a NaN in a giving b, without the library call those become on
// baseline x86-64 (they must order signed zeros, which no caller here needs).
inline float minf (float a, float b) noexcept { return a < b ? a : b; }
inline float maxf (float a, float b) noexcept { return a > b ? a : b; }
inline float semitones (float s) noexcept { return std::exp2 (s * (1.0f / 12.0f)); }

// A phase in cycles folded onto the quarter cycle around zero where the sine
// rises, for a float (branches: the fold is usually the same from one sample
// to the next) or four lanes (selects).
inline float foldToQuarter (float cycles) noexcept
{
    float r = cycles - zorlin::fastmath::floor (cycles + 0.5f); // -0.5 .. 0.5
    if (r > 0.25f)
        r = 0.5f - r;
    else if (r < -0.25f)
        r = -0.5f - r;
    return r;
}

inline zorlin::lanes::F4 foldToQuarter (zorlin::lanes::F4 cycles) noexcept
{
    using namespace zorlin::lanes;
    const F4 r = cycles - zorlin::lanes::floor (cycles + 0.5f);
    return select (r > 0.25f, 0.5f - r, select (r < -0.25f, -0.5f - r, r));
}

// sin (2 pi x) for any x, for a float or four lanes at once. The argument is
// folded to a quarter cycle and a ninth-order odd polynomial takes over: its
// worst error, about 4e-6, sits far below the 16-bit floor, and it costs a
// handful of multiplies instead of a library call per sample.
template <typename T>
inline T sine (T cycles) noexcept
{
    const T y = foldToQuarter (cycles) * 6.28318531f;
    const T y2 = y * y;
    return y * (1.0f + y2 * (-1.0f / 6.0f + y2 * (1.0f / 120.0f + y2 * (-1.0f / 5040.0f + y2 * (1.0f / 362880.0f)))));
}

template <typename T>
inline T cosine (T cycles) noexcept { return sine (cycles + 0.25f); }

// A tanh-shaped limiter: unity slope at zero, smooth approach to +-1, and a
// rational form cheap enough to run on every sample. The curve reaches +-1
// at |x| = 3 and the limiter holds it there.
template <typename T>
inline T softLimitCurve (T x) noexcept
{
    const T x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

inline float softLimit (float x) noexcept
{
    if (x > 3.0f)
        return 1.0f;
    if (x < -3.0f)
        return -1.0f;
    return softLimitCurve (x);
}

// softLimit for four values at once, the branches as selects.
inline zorlin::lanes::F4 softLimit (zorlin::lanes::F4 x) noexcept
{
    using namespace zorlin::lanes;
    return select (x > 3.0f, splat (1.0f), select (x < -3.0f, splat (-1.0f), softLimitCurve (x)));
}

// softLimit over a block in place, four samples at a time (the same values
// as sample by sample). A model whose limiter sits at its output, outside any
// feedback, applies it this way after its loop: the division then no longer
// waits on each sample in turn.
inline void softLimitBlock (float* x, size_t n) noexcept
{
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        zorlin::lanes::F4 v;
        std::memcpy (&v, x + i, sizeof v);
        v = softLimit (v);
        std::memcpy (x + i, &v, sizeof v);
    }
    for (; i < n; ++i)
        x[i] = softLimit (x[i]);
}

// Slope of softLimit at x.
inline float softLimitSlope (float x) noexcept
{
    if (x > 3.0f || x < -3.0f)
        return 0.0f;
    const float x2 = x * x;
    const float d = 27.0f + 9.0f * x2;
    return 9.0f * (9.0f - x2) * (9.0f - x2) / (d * d);
}

// Band-limits the edges of a naive waveform with two-sample polynomial
// residuals. An edge found while computing sample n may lie anywhere between
// sample n-1 and n, so its residual touches both: the output runs one sample
// late, which leaves sample n-1 open to correction until sample n is known.
// t is how far the edge lies before sample n, in samples (0 <= t < 1).
struct EdgeSmoother
{
    float held = 0.0f;
    float pending = 0.0f;

    // A jump of the given height.
    void step (float height, float t) noexcept
    {
        const float u = 1.0f - t;
        held += height * 0.5f * t * t;
        pending -= height * 0.5f * u * u;
    }

    // A change of slope, in amplitude per sample (corners of triangles).
    void kink (float slopeChange, float t) noexcept
    {
        const float u = 1.0f - t;
        held += slopeChange * (1.0f / 6.0f) * t * t * t;
        pending += slopeChange * (1.0f / 6.0f) * u * u * u;
    }

    float push (float naive) noexcept
    {
        const float out = held;
        held = naive + pending;
        pending = 0.0f;
        return out;
    }
};

// Where within the current sample an event at phase `at` happened, given the
// phase after the increment.
inline float edgeTime (float phase, float at, float increment) noexcept
{
    return clampf ((phase - at) / increment, 0.0f, 0.9999f);
}

// A restart lands right after the previous sample.
constexpr float kRestartTime = 0.9999f;

struct SawOscillator
{
    float phase = 0.0f;
    EdgeSmoother edge;

    float next (float increment, bool restart = false) noexcept
    {
        if (restart)
        {
            edge.step (-2.0f * phase, kRestartTime);
            phase = 0.0f;
        }
        phase += increment;
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            edge.step (-2.0f, edgeTime (phase, 0.0f, increment));
        }
        return edge.push (2.0f * phase - 1.0f);
    }
};

// A pulse whose level is state, not a function of the phase, so a width that
// moves mid-cycle never makes the naive wave and its edges disagree.
struct PulseOscillator
{
    float phase = 0.0f;
    float level = 1.0f;
    EdgeSmoother edge;

    float next (float increment, float width, bool restart = false) noexcept
    {
        if (restart)
        {
            if (level < 0.0f)
                edge.step (2.0f, kRestartTime);
            level = 1.0f;
            phase = 0.0f;
        }
        phase += increment;
        if (level > 0.0f && phase >= width)
        {
            edge.step (-2.0f, edgeTime (phase, width, increment));
            level = -1.0f;
        }
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            edge.step (2.0f, edgeTime (phase, 0.0f, increment));
            level = 1.0f;
            if (phase >= width)
            {
                edge.step (-2.0f, edgeTime (phase, width, increment));
                level = -1.0f;
            }
        }
        return edge.push (level);
    }
};

struct TriangleOscillator
{
    float phase = 0.0f;
    EdgeSmoother edge;

    static float shape (float p) noexcept { return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p; }

    float next (float increment, bool restart = false) noexcept
    {
        if (restart)
        {
            edge.step (-1.0f - shape (phase), kRestartTime);
            phase = 0.0f;
        }
        const float before = phase;
        phase += increment;
        if (before < 0.5f && phase >= 0.5f)
            edge.kink (-8.0f * increment, edgeTime (phase, 0.5f, increment));
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            edge.kink (8.0f * increment, edgeTime (phase, 0.0f, increment));
        }
        return edge.push (shape (phase));
    }
};

struct SineOscillator
{
    float phase = 0.0f;

    float next (float increment, bool restart = false) noexcept
    {
        if (restart)
            phase = 0.0f;
        phase += increment;
        if (phase >= 1.0f)
            phase -= 1.0f;
        return sine (phase);
    }
};

// The trapezoidal state-variable filter, set from a cutoff in hertz and a
// damping, with its three classic outputs.
struct StateVariableFilter
{
    zorlin::dsp::Svf<float> svf;
    zorlin::dsp::Svf<float>::Coefficients coefficients;
    float k = 2.0f;

    struct Outputs
    {
        float lp, bp, hp;
    };

    // damping = 1 / Q
    void set (float cutoffHz, float damping, float rate) noexcept
    {
        const float f = clampf (cutoffHz, 5.0f, 0.45f * rate);
        k = damping;
        coefficients = zorlin::dsp::Svf<float>::coefficients (std::tan (3.14159265f * f / rate), k);
    }

    Outputs process (float x) noexcept
    {
        const auto o = svf.process (coefficients, x);
        return { o.low, o.band, zorlin::dsp::Svf<float>::high (x, k, o) };
    }
};

// Reads a power-of-two ring between samples with a four-point cubic
// (Catmull-Rom) through the neighbours, so a delay that glides does not
// buzz the way a linear read does.
template <int Size>
struct DelayLine
{
    static_assert ((Size & (Size - 1)) == 0, "power of two");
    float line[Size] {};
    int write = 0;

    void push (float x) noexcept
    {
        write = (write + 1) & (Size - 1);
        line[write] = x;
    }

    // delay in samples before the newest sample, 1 .. Size - 3
    float read (float delay) const noexcept
    {
        const int whole = (int) delay;
        const float f = delay - (float) whole;
        const int i = write - whole;
        const float y0 = line[(i + 1) & (Size - 1)];
        const float y1 = line[i & (Size - 1)];
        const float y2 = line[(i - 1) & (Size - 1)];
        const float y3 = line[(i - 2) & (Size - 1)];
        const float c1 = 0.5f * (y2 - y0);
        const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
        const float c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
        return ((c3 * f + c2) * f + c1) * f + y1;
    }
};

} // namespace braids
