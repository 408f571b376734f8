#pragma once

#include <cmath>

namespace zorlin::dsp
{

// First-order DC blocker: a differentiator followed by a leaky integrator,
// y[n] = x[n] - x[n-1] + r y[n-1]. The zero at DC removes any offset; the pole
// just inside the unit circle, at r, puts the corner near (1 - r) / 2 pi of
// the sample rate and keeps everything above it at unity gain.
struct DcBlocker
{
    float r = 0.9995f;
    float previousIn = 0.0f, previousOut = 0.0f;

    // The pole for a corner frequency: r = e^(-2 pi hz / rate), the step
    // response's time constant being 1 / (2 pi hz).
    void setCorner (double hz, double sampleRate) noexcept
    {
        r = std::exp ((float) (-2.0 * 3.14159265358979323846 * hz / sampleRate));
    }

    void reset() noexcept { previousIn = previousOut = 0.0f; }

    float process (float x) noexcept
    {
        const float y = x - previousIn + r * previousOut;
        previousIn = x;
        previousOut = y;
        return y;
    }

    // With the pole given, for a blocker whose corner is a constant of the
    // code that uses it, and an output below `floor` taken as zero: for a
    // loop whose every decay must end in exact zeros sample by sample.
    float process (float x, float pole, float floor) noexcept
    {
        float y = x - previousIn + pole * previousOut;
        if (std::abs (y) < floor)
            y = 0.0f;
        previousIn = x;
        previousOut = y;
        return y;
    }

    // After the input falls silent the memory decays towards zero, and not
    // to it: r times a small denormal rounds back to itself, so it would sit
    // there for good, and denormal arithmetic costs many times the normal
    // kind where nothing flushes it. Below `floor` it is zero instead.
    void settle (float floor) noexcept
    {
        if (std::abs (previousOut) < floor)
            previousOut = 0.0f;
    }
};

} // namespace zorlin::dsp
