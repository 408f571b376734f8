#pragma once

// Measurements shared by the oscillator tests: pitch from zero crossings and
// the flat stretches of a stepped waveform.

#include <algorithm>
#include <cmath>
#include <vector>

namespace oscillator_probes
{

// Upward crossings of `level`, at fractional sample positions (linear
// interpolation between the two samples that straddle it).
inline std::vector<double> risingCrossings (const std::vector<float>& x, size_t from, size_t to, float level = 0.0f)
{
    std::vector<double> at;
    to = std::min (to, x.size());
    for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
        if (x[i - 1] < level && x[i] >= level)
            at.push_back ((double) (i - 1) + (double) (level - x[i - 1]) / (double) (x[i] - x[i - 1]));
    return at;
}

// Mean frequency over all whole cycles between the first and the last upward
// zero crossing; 0 when fewer than two crossings were seen.
inline double crossingFrequency (const std::vector<float>& x, double sampleRate, size_t from = 0, size_t to = (size_t) -1)
{
    const auto at = risingCrossings (x, from, to);
    if (at.size() < 2)
        return 0.0;
    return sampleRate * (double) (at.size() - 1) / (at.back() - at.front());
}

// Values the signal holds still at (every sample within `tolerance` of both
// neighbours), merged into distinct levels `merge` apart or more, ascending.
inline std::vector<double> plateauLevels (const std::vector<float>& x, size_t from, float tolerance, double merge)
{
    std::vector<double> held;
    for (size_t i = std::max<size_t> (from, 1); i + 1 < x.size(); ++i)
        if (std::abs (x[i] - x[i - 1]) < tolerance && std::abs (x[i + 1] - x[i]) < tolerance)
            held.push_back (x[i]);
    std::sort (held.begin(), held.end());

    std::vector<double> levels;
    double sum = 0.0;
    int count = 0;
    for (size_t i = 0; i < held.size(); ++i)
    {
        if (count > 0 && held[i] - held[i - 1] >= merge)
        {
            levels.push_back (sum / count);
            sum = 0.0;
            count = 0;
        }
        sum += held[i];
        ++count;
    }
    if (count > 0)
        levels.push_back (sum / count);
    return levels;
}

} // namespace oscillator_probes
