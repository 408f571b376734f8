#pragma once

// Measurements the voice-module tests share beyond the harness: exact pitch
// from zero crossings, one harmonic's level, a spectral centroid.

#include "tests/support/Harness.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace voice_measure
{

// Frequency from the rising zero crossings in x[from, to), each crossing
// placed by linear interpolation; far finer than an FFT bin for pure tones.
inline double crossingFrequency (const std::vector<float>& x, double sampleRate, size_t from = 0, size_t to = 0)
{
    if (to == 0 || to > x.size())
        to = x.size();
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
    {
        const double a = x[i - 1], b = x[i];
        if (a < 0.0 && b >= 0.0)
        {
            const double t = (double) (i - 1) + a / (a - b);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    return (double) (crossings - 1) * sampleRate / (last - first);
}

// Peak magnitude of the spectrum within one bin either side of k * f0.
inline double harmonic (const std::vector<double>& spectrum, double sampleRate, size_t n, double f0, int k)
{
    const double bin = (double) k * f0 * (double) n / sampleRate;
    const auto centre = (size_t) std::lround (bin);
    double best = 0.0;
    for (size_t b = centre > 1 ? centre - 1 : 0; b <= centre + 1 && b < spectrum.size(); ++b)
        best = std::max (best, spectrum[b]);
    return best;
}

// Power-weighted mean frequency above loHz, in hertz.
inline double centroid (const std::vector<double>& spectrum, double sampleRate, size_t n, double loHz = 20.0)
{
    double weighted = 0.0, total = 0.0;
    for (size_t k = 0; k < spectrum.size(); ++k)
    {
        const double f = (double) k * sampleRate / (double) n;
        if (f < loHz)
            continue;
        const double p = spectrum[k] * spectrum[k];
        weighted += f * p;
        total += p;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

inline double mean (const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += x[i];
    return to > from ? s / (double) (to - from) : 0.0;
}

} // namespace voice_measure
