#pragma once

namespace zorlin::dsp
{

// Brings a twice-oversampled signal back to the base rate: two paths of two
// first-order allpass sections whose phase responses differ by 90 degrees over
// the passband, so averaging them cancels the upper half of the spectrum. The
// second path is delayed by one output sample, which is the polyphase split of
// the half-band filter. For a float, or a vector of floats that decimates one
// signal per lane.
template <typename T>
struct BasicHalfBandDecimator
{
    struct Allpass
    {
        float k = 0.0f;
        T xPrev {}, yPrev {};

        T process (T x) noexcept
        {
            const T y = k * (x - yPrev) + xPrev;
            xPrev = x;
            yPrev = y;
            return y;
        }
    };

    Allpass a1, a2, b1, b2;
    T bDelay {};

    BasicHalfBandDecimator() { reset(); }

    // Loads the coefficients and clears every state.
    void reset() noexcept
    {
        a1 = { 0.0798664317f, T {}, T {} };
        a2 = { 0.545353651f, T {}, T {} };
        b1 = { 0.283829331f, T {}, T {} };
        b2 = { 0.834411919f, T {}, T {} };
        bDelay = T {};
    }

    // Two oversampled inputs (the first and the second sub-sample) in, one
    // base-rate sample out, at unity passband gain.
    T process (T s0, T s1) noexcept
    {
        const T a = a2.process (a1.process (s0));
        const T b = b2.process (b1.process (s1));
        const T out = 0.5f * (a + bDelay);
        bDelay = b;
        return out;
    }
};

using HalfBandDecimator = BasicHalfBandDecimator<float>;

} // namespace zorlin::dsp
