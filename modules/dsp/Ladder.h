#pragma once

namespace zorlin::dsp
{

// The four-pole transistor ladder in its zero-delay-feedback form: four
// trapezoidal one-poles in series with the last one's output fed back to the
// input. The feedback loop is solved for the present sample rather than run a
// sample late, so cutoff and resonance stay where they are set right up to
// the top of the range, and a feedback of 4 is the self-oscillation point.
// Its one-pole gain and its feedback glide towards their targets, which keeps
// a stepped knob or a jumping CV from clicking. For a float, or a vector of
// floats that runs one ladder per lane.
template <typename T>
struct Ladder
{
    T z1 {}, z2 {}, z3 {}, z4 {}; // the one-poles' states
    T g {}, k {};                 // one-pole gain G = t / (1 + t), t = tan (pi f / rate), and feedback
    T gTarget {}, kTarget {};

    // Moves gain and feedback `amount` (0..1) of the way to their targets.
    void glide (T amount) noexcept
    {
        g = g + (gTarget - g) * amount;
        k = k + (kTarget - k) * amount;
    }

    // One step of input e. Returns mix (u, y1, y2, y3, y4): the loop's input
    // after the feedback and the four poles' outputs, whose mixes are the
    // responses (y4 alone is the 24 dB low-pass). Handing them to the mix
    // rather than returning them together keeps them in registers.
    template <typename Mix>
    T process (T e, Mix&& mix) noexcept
    {
        // The instantaneous feedback solved: the last pole's output is
        // g^4 u plus a part the states already fix, so u follows from e in
        // one division.
        const T g2 = g * g;
        const T s = (1.0f - g) * (g2 * g * z1 + g2 * z2 + g * z3 + z4);
        const T u = (e - k * s) / (1.0f + k * g2 * g2);

        T v = (u - z1) * g;
        const T y1 = z1 + v;
        z1 = y1 + v;
        v = (y1 - z2) * g;
        const T y2 = z2 + v;
        z2 = y2 + v;
        v = (y2 - z3) * g;
        const T y3 = z3 + v;
        z3 = y3 + v;
        v = (y3 - z4) * g;
        const T y4 = z4 + v;
        z4 = y4 + v;
        return mix (u, y1, y2, y3, y4);
    }
};

} // namespace zorlin::dsp
