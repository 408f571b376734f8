#pragma once

// Frequency-response measurement for the filter tests: a module is fed white
// noise, and its transfer function is estimated from the input and output by
// averaging cross- and auto-spectra over overlapping Hann-windowed segments
// (the H1 estimate). The result is what a spectrum analyser would show, not
// a re-evaluation of any filter formula.

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace filter_measure
{

// Deterministic white noise, uniform in -amplitude..amplitude.
inline std::vector<float> whiteNoise (size_t n, float amplitude, uint32_t seed = 12345u)
{
    std::vector<float> v (n);
    uint32_t s = seed;
    for (auto& x : v)
    {
        s = s * 1664525u + 1013904223u;
        x = amplitude * ((float) (s >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

inline void fft (std::vector<std::complex<double>>& a, bool inverse = false)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double ang = (inverse ? 2.0 : -2.0) * M_PI / (double) len;
        const std::complex<double> wl (std::cos (ang), std::sin (ang));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// One period of noise with a perfectly flat spectrum (every bin the same
// magnitude, random phases), scaled to the given RMS. Repeated end to end it
// lets a settled filter be measured bin by bin with no window and no leakage.
inline std::vector<float> flatPeriodicNoise (size_t period, float rmsLevel, uint32_t seed = 777u)
{
    std::vector<std::complex<double>> bins (period);
    uint32_t s = seed;
    for (size_t k = 1; k < period / 2; ++k)
    {
        s = s * 1664525u + 1013904223u;
        const double phase = 2.0 * M_PI * (double) (s >> 8) / 16777216.0;
        bins[k] = std::polar (1.0, phase);
        bins[period - k] = std::conj (bins[k]);
    }
    fft (bins, true);
    double sum = 0.0;
    for (auto& b : bins)
        sum += b.real() * b.real();
    const double scale = rmsLevel / std::sqrt (sum / (double) period);
    std::vector<float> v (period);
    for (size_t i = 0; i < period; ++i)
        v[i] = (float) (bins[i].real() * scale);
    return v;
}

inline std::vector<float> repeat (const std::vector<float>& period, size_t times)
{
    std::vector<float> v;
    v.reserve (period.size() * times);
    for (size_t t = 0; t < times; ++t)
        v.insert (v.end(), period.begin(), period.end());
    return v;
}

struct Transfer
{
    double sampleRate = 48000.0;
    size_t segment = 0;
    std::vector<std::complex<double>> h; // per bin, 0..segment/2

    enum class Input { Random, Periodic };

    // x: what went in, y: what came out; analysis starts at `from` (skip
    // start-up glides). Random input: Hann segments of `segmentSize` (power of
    // two) overlapping by half. Periodic input: whole periods of that size,
    // rectangular, after the filter has settled.
    Transfer (const std::vector<float>& x, const std::vector<float>& y, double sr, size_t segmentSize, size_t from = 0,
              Input kind = Input::Random)
        : sampleRate (sr), segment (segmentSize)
    {
        const bool periodic = kind == Input::Periodic;
        std::vector<std::complex<double>> sxy (segment / 2 + 1), sxx (segment / 2 + 1);
        std::vector<std::complex<double>> fx (segment), fy (segment);
        std::vector<double> window (segment);
        for (size_t i = 0; i < segment; ++i)
            window[i] = periodic ? 1.0 : 0.5 - 0.5 * std::cos (2.0 * M_PI * (double) i / (double) segment);

        const size_t hop = periodic ? segment : segment / 2;
        for (size_t start = from; start + segment <= std::min (x.size(), y.size()); start += hop)
        {
            for (size_t i = 0; i < segment; ++i)
            {
                fx[i] = { window[i] * x[start + i], 0.0 };
                fy[i] = { window[i] * y[start + i], 0.0 };
            }
            fft (fx);
            fft (fy);
            for (size_t k = 0; k < sxy.size(); ++k)
            {
                sxy[k] += fy[k] * std::conj (fx[k]);
                sxx[k] += fx[k] * std::conj (fx[k]);
            }
        }

        h.resize (sxy.size());
        for (size_t k = 0; k < h.size(); ++k)
            h[k] = std::abs (sxx[k]) > 0.0 ? sxy[k] / sxx[k].real() : std::complex<double> {};
    }

    double binHz() const { return sampleRate / (double) segment; }

    // Magnitude at a frequency, interpolated between the two nearest bins.
    double gain (double hz) const
    {
        const double pos = hz / binHz();
        const auto k = (size_t) std::floor (pos);
        if (k + 1 >= h.size())
            return std::abs (h.back());
        const double t = pos - (double) k;
        return (1.0 - t) * std::abs (h[k]) + t * std::abs (h[k + 1]);
    }

    double gainDb (double hz) const { return 20.0 * std::log10 (gain (hz) + 1e-30); }

    // Frequency of the largest magnitude between loHz and hiHz, refined by a
    // parabola through the log magnitudes of the peak bin and its neighbours.
    double peakFrequency (double loHz, double hiHz) const
    {
        auto k0 = (size_t) std::max (1.0, std::ceil (loHz / binHz()));
        auto k1 = (size_t) std::min ((double) h.size() - 2.0, std::floor (hiHz / binHz()));
        size_t best = k0;
        for (size_t k = k0; k <= k1; ++k)
            if (std::abs (h[k]) > std::abs (h[best]))
                best = k;
        const double a = std::log (std::abs (h[best - 1]) + 1e-30);
        const double b = std::log (std::abs (h[best]) + 1e-30);
        const double c = std::log (std::abs (h[best + 1]) + 1e-30);
        const double d = a - 2.0 * b + c;
        const double offset = d != 0.0 ? 0.5 * (a - c) / d : 0.0;
        return ((double) best + offset) * binHz();
    }

    double peakGain (double loHz, double hiHz) const { return gain (peakFrequency (loHz, hiHz)); }

    // Frequency of the deepest null between loHz and hiHz; near a zero the
    // magnitude is V-shaped, so the refinement is a parabola on the magnitude.
    double nullFrequency (double loHz, double hiHz) const
    {
        auto k0 = (size_t) std::max (1.0, std::ceil (loHz / binHz()));
        auto k1 = (size_t) std::min ((double) h.size() - 2.0, std::floor (hiHz / binHz()));
        size_t best = k0;
        for (size_t k = k0; k <= k1; ++k)
            if (std::abs (h[k]) < std::abs (h[best]))
                best = k;
        const double a = std::abs (h[best - 1]), b = std::abs (h[best]), c = std::abs (h[best + 1]);
        const double d = a - 2.0 * b + c;
        const double offset = d != 0.0 ? 0.5 * (a - c) / d : 0.0;
        return ((double) best + offset) * binHz();
    }
};

// Amplitude and phase of one sine component by correlation over whole
// periods (a lock-in measurement), for single-frequency checks.
inline double sineAmplitude (const std::vector<float>& y, double hz, double sr, size_t from, size_t to)
{
    double c = 0.0, s = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double ph = 2.0 * M_PI * hz * (double) i / sr;
        c += y[i] * std::cos (ph);
        s += y[i] * std::sin (ph);
    }
    const double n = (double) (to - from);
    return 2.0 * std::sqrt (c * c + s * s) / n;
}

inline double octaves (double a, double b) { return std::log2 (a / b); }

} // namespace filter_measure
