#pragma once

#include <cmath>
#include <cstddef>

namespace zorlin::dsp
{

// Below this a sample counts as silence: about 134 dB under the 5 V of a
// full audio signal. An effect whose inputs and whose every stored sample
// are below it may rest, its outputs exact zeros, until its input is louder.
constexpr float quietLevel = 1.0e-6f;

// Whether every sample is quiet; one that is not a number is not.
inline bool allQuiet (const float* x, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
        if (! (std::abs (x[i]) < quietLevel))
            return false;
    return true;
}

// Counts the quiet samples fed in a row, and says when it is time to look
// whether the memory has rung down: once the input has been quiet for as
// long as the memory holds, and again after as long each time it had not.
struct QuietWatch
{
    size_t quietFor = 0;
    bool resting = false;

    // A block's input was quiet (or not); true when the memory should be
    // looked at now.
    bool fed (bool quiet, size_t samples, size_t memory) noexcept
    {
        quietFor = quiet ? quietFor + samples : 0;
        if (quietFor < memory)
            return false;
        quietFor = 0;
        return true;
    }
    void reset() noexcept { *this = {}; }
};

} // namespace zorlin::dsp
