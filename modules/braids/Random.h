#pragma once

#include <cstdint>

namespace stmlib
{

// The macro oscillator's source of noise and random choices: a linear
// congruential generator whose whole state is one word per thread. The word is
// thread-local so that two processors rendering on two threads never share it;
// a caller that wants a reproducible sequence per voice stores the word itself
// and swaps it in before rendering and out afterwards.
class Random
{
public:
    static thread_local uint32_t rng_state_;

    static void Seed (uint32_t seed) noexcept { rng_state_ = seed; }

    static uint32_t GetWord() noexcept
    {
        rng_state_ = rng_state_ * 1664525u + 1013904223u;
        return rng_state_;
    }

    // The low bits of an LCG cycle with short periods; samples and floats are
    // taken from the high bits.
    static int16_t GetSample() noexcept { return (int16_t) (GetWord() >> 16); }

    // Uniform in [0, 1).
    static float GetFloat() noexcept { return (float) (GetWord() >> 8) * (1.0f / 16777216.0f); }

    // Uniform in [-1, 1).
    static float GetBipolar() noexcept { return GetFloat() * 2.0f - 1.0f; }
};

} // namespace stmlib
