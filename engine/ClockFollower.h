#pragma once

#include <array>
#include <cstdint>

namespace zorlin
{

// Tempo estimate from incoming MIDI clock: the intervals of the last quarter
// note of ticks, in samples. Audio thread only (and prepareToPlay).
struct ClockFollower
{
    int64_t sampleClock = 0;
    int64_t lastTickSample = -1;
    std::array<int64_t, 24> tickIntervals {};
    int64_t intervalSum = 0;
    int intervalCount = 0;
    int intervalIndex = 0;
    float clockEstimate = 0.0f;

    void forget() noexcept
    {
        lastTickSample = -1;
        intervalCount = intervalIndex = 0;
        intervalSum = 0;
        clockEstimate = 0.0f;
    }

    void reset() noexcept
    {
        sampleClock = 0;
        forget();
    }
};

} // namespace zorlin
