#pragma once

namespace zorlin::dsp
{

// Brings a twice-oversampled signal back to the base rate: two paths of two
// first-order allpass sections whose phase responses differ by 90 degrees over
// the passband, so averaging them cancels the upper half of the spectrum. The
// second path is delayed by one output sample, which is the polyphase split of
// the half-band filter.
struct HalfBandDecimator
{
    struct Allpass
    {
        float k = 0.0f, xPrev = 0.0f, yPrev = 0.0f;

        float process (float x) noexcept
        {
            const float y = k * (x - yPrev) + xPrev;
            xPrev = x;
            yPrev = y;
            return y;
        }
    };

    Allpass a1, a2, b1, b2;
    float bDelay = 0.0f;

    HalfBandDecimator() { reset(); }

    // Loads the coefficients and clears every state.
    void reset() noexcept
    {
        a1 = { 0.0798664317f, 0.0f, 0.0f };
        a2 = { 0.545353651f, 0.0f, 0.0f };
        b1 = { 0.283829331f, 0.0f, 0.0f };
        b2 = { 0.834411919f, 0.0f, 0.0f };
        bDelay = 0.0f;
    }

    // Two oversampled inputs (the first and the second sub-sample) in, one
    // base-rate sample out, at unity passband gain.
    float process (float s0, float s1) noexcept
    {
        const float a = a2.process (a1.process (s0));
        const float b = b2.process (b1.process (s1));
        const float out = 0.5f * (a + bDelay);
        bDelay = b;
        return out;
    }
};

} // namespace zorlin::dsp
