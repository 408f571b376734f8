#pragma once

namespace zorlin::dsp
{

// Trapezoidal (topology-preserving transform) state-variable filter. The
// loop through its two integrators is solved for the present sample instead
// of being run a sample late, so it stays stable at any cutoff below Nyquist
// and its resonance stays where it is set even at the top of the range,
// where the naive digital form detunes and blows up. For a float, or a vector
// of floats that runs one filter per lane.
template <typename T>
struct Svf
{
    // The solved loop for one cutoff and damping.
    struct Coefficients
    {
        T a1 {}, a2 {}, a3 {};
    };

    // g = tan (pi f / rate), the prewarped cutoff; k = 1 / Q, the damping.
    static Coefficients coefficients (T g, T k) noexcept
    {
        const T a1 = 1.0f / (1.0f + g * (g + k));
        const T a2 = g * a1;
        return { a1, a2, g * a2 };
    }

    // The same with g given as num / den (a tan worked out as sin / cos):
    // both divisions become one reciprocal of the common denominator.
    static Coefficients coefficients (T num, T den, T k) noexcept
    {
        const T d2 = den * den;
        const T r = 1.0f / (d2 + num * (num + k * den));
        const T nr = num * r;
        return { d2 * r, den * nr, num * nr };
    }

    struct Outputs
    {
        T band, low;
    };

    // The integrators' states.
    T ic1 {}, ic2 {};

    Outputs process (const Coefficients& c, T x) noexcept
    {
        const T t = x - ic2;
        const T band = c.a1 * ic1 + c.a2 * t;
        const T low = ic2 + c.a2 * ic1 + c.a3 * t;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        return { band, low };
    }

    // The high-pass output, for the damping the coefficients were made with.
    static T high (T x, T k, const Outputs& o) noexcept { return x - k * o.band - o.low; }
};

} // namespace zorlin::dsp
