#include "modules/braids/WaveLibrary.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace braids::waves
{

namespace
{
    using Complex = std::complex<double>;
    constexpr double kPi = 3.14159265358979323846;

    // Shapes given in time are sampled this finely before their harmonics are
    // taken: what lies above harmonic 2048 and folds onto the first 128 is far
    // too weak to change how a wave sounds.
    constexpr int kAnalysisSize = 4096;

    // In-place radix-2 forward transform.
    void fft (std::vector<Complex>& a)
    {
        const size_t n = a.size();
        for (size_t i = 1, j = 0; i < n; ++i)
        {
            size_t bit = n >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (a[i], a[j]);
        }
        for (size_t len = 2; len <= n; len <<= 1)
        {
            const double angle = -2.0 * kPi / (double) len;
            for (size_t k = 0; k < len / 2; ++k)
            {
                const Complex w = std::polar (1.0, angle * (double) k);
                for (size_t start = 0; start < n; start += len)
                {
                    const Complex u = a[start + k];
                    const Complex v = a[start + k + len / 2] * w;
                    a[start + k] = u + v;
                    a[start + k + len / 2] = u - v;
                }
            }
        }
    }

    // A wave is sum over h of 2 Re (c[h] exp (i 2 pi h x)), h = 1 .. kTopHarmonic;
    // c[0] stays zero, so no wave carries an offset.
    using Harmonics = std::vector<Complex>;

    // c[h] of amplitude * sin (2 pi h x + phase).
    Complex sinePartial (double amplitude, double phase) { return std::polar (0.5 * amplitude, phase - 0.5 * kPi); }

    // Phases that grow with the square of the harmonic number spread a dense
    // spectrum's energy over the cycle instead of piling it into one spike,
    // so such a wave is loud for its peak.
    double spreadPhase (int h) { return kPi * (double) (h * h) / (double) kTopHarmonic; }

    double lerp (double a, double b, double t) { return a + (b - a) * t; }

    //==========================================================================
    // Banks given as a shape in time, x in [0, 1), t in [0, 1] along the bank.

    // Sine, triangle, saw, square, in that order, each crossfading into the
    // next. All four rise through zero at the start of the cycle, so the
    // crossfades add up instead of cancelling.
    double classicShape (double t, double x)
    {
        const double sine = std::sin (2.0 * kPi * x);
        const double triangle = x < 0.25 ? 4.0 * x : (x < 0.75 ? 2.0 - 4.0 * x : 4.0 * x - 4.0);
        const double saw = x < 0.5 ? 2.0 * x : 2.0 * x - 2.0;
        const double square = x < 0.5 ? 1.0 : -1.0;
        const double s = 3.0 * t;
        if (s < 1.0)
            return lerp (sine, triangle, s);
        if (s < 2.0)
            return lerp (triangle, saw, s - 1.0);
        return lerp (saw, square, s - 2.0);
    }

    // A square narrowing to a thin pulse.
    double pulseShape (double t, double x) { return x < 0.5 - 0.46 * t ? 1.0 : -1.0; }

    // A saw hard-synced to the cycle, its own frequency rising to seven times
    // the note: the formant-like sweep of an analogue sync patch.
    double syncShape (double t, double x)
    {
        const double slave = x * (1.0 + 6.0 * t);
        return 2.0 * (slave - std::floor (slave)) - 1.0;
    }

    // A sine driven ever harder into a sine-shaped folder; the slight offset
    // that grows with it brings in even harmonics.
    double foldShape (double t, double x)
    {
        const double gain = 1.0 + 5.0 * t;
        return std::sin (0.5 * kPi * gain * (std::sin (2.0 * kPi * x) + 0.25 * t));
    }

    // A sine at a rising multiple of the note under a falling ramp: the ramp
    // reaches zero as the cycle ends, so the restart is smooth and the
    // spectrum becomes a resonant peak that moves up with t, the way
    // phase-distortion synthesizers fake a swept resonant filter.
    double resonantShape (double t, double x)
    {
        const double ratio = 1.0 + 15.0 * t;
        return (1.0 - x) * std::sin (2.0 * kPi * ratio * x);
    }

    //==========================================================================
    // Banks given by their harmonics.

    // Drawbar registrations from a lone flute stop to full organ; footages map
    // to harmonics 1, 2, 3, 4, 6, 8 and beyond.
    void organHarmonics (double t, Harmonics& c)
    {
        constexpr int kStops = 4;
        constexpr double kRegistrations[kStops][17] {
            { 0, 1.0 },
            { 0, 1.0, 0.7, 0.5, 0.4 },
            { 0, 0.6, 0.3, 1.0, 0.2, 0.0, 0.5, 0.0, 0.3 },
            { 0, 1.0, 1.0, 1.0, 1.0, 0.0, 0.8, 0.0, 0.8, 0.0, 0.6, 0.0, 0.6, 0.0, 0.0, 0.0, 0.5 },
        };
        const double s = t * (kStops - 1);
        const int a = std::min ((int) s, kStops - 2);
        for (int h = 1; h <= 16; ++h)
            c[(size_t) h] = sinePartial (lerp (kRegistrations[a][h], kRegistrations[a + 1][h], s - a), 0.0);
    }

    // A buzz with two resonances gliding upward together, like a voice
    // opening from a closed vowel.
    void formantHarmonics (double t, Harmonics& c)
    {
        const double f1 = 2.0 + 6.0 * t, w1 = 1.2 + t;
        const double f2 = 6.0 + 26.0 * t, w2 = 2.0 + 3.0 * t;
        for (int h = 1; h <= kTopHarmonic; ++h)
        {
            const double d1 = (h - f1) / w1, d2 = (h - f2) / w2;
            const double a = 0.3 / h + std::exp (-d1 * d1) + 0.6 * std::exp (-d2 * d2);
            c[(size_t) h] = sinePartial (a, spreadPhase (h));
        }
    }

    // Sparse random spectra, one every quarter of the bank, crossfaded: the
    // cold, gappy timbres of early digital wavetables. The generator is the
    // library's own, seeded once, so every run builds the same bank.
    struct DigitalSpectra
    {
        static constexpr int kKeys = 5;
        double amplitude[kKeys][kTopHarmonic + 1] {};
        double phase[kTopHarmonic + 1] {};

        DigitalSpectra()
        {
            uint32_t x = 0x2f6b3a91u;
            auto uniform = [&x] {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                return (double) (x >> 8) * (1.0 / 16777216.0);
            };
            for (int h = 1; h <= kTopHarmonic; ++h)
                phase[h] = 2.0 * kPi * uniform();
            for (auto& key : amplitude)
                for (int h = 1; h <= kTopHarmonic; ++h)
                {
                    const double u = uniform();
                    key[h] = uniform() < 0.45 ? u * u * std::pow ((double) h, -0.6) : 0.0;
                }
            // Every key keeps a fundamental, so the pitch never goes missing.
            for (auto& key : amplitude)
                key[1] = std::max (key[1], 0.5);
        }

        void harmonics (double t, Harmonics& c) const
        {
            const double s = t * (kKeys - 1);
            const int a = std::min ((int) s, kKeys - 2);
            for (int h = 1; h <= kTopHarmonic; ++h)
                c[(size_t) h] = sinePartial (lerp (amplitude[a][h], amplitude[a + 1][h], s - a), phase[h]);
        }
    };

    enum Bank
    {
        Classic,
        Pulse,
        Sync,
        Fold,
        Resonant,
        Organ,
        Formant,
        Digital
    };
    static_assert (Digital == kBanks - 1);

    void harmonicsOf (int bank, double t, const DigitalSpectra& digital, std::vector<Complex>& scratch, Harmonics& c)
    {
        std::fill (c.begin(), c.end(), Complex());
        double (*shape) (double, double) = nullptr;
        switch (bank)
        {
            case Classic:  shape = classicShape; break;
            case Pulse:    shape = pulseShape; break;
            case Sync:     shape = syncShape; break;
            case Fold:     shape = foldShape; break;
            case Resonant: shape = resonantShape; break;
            case Organ:    organHarmonics (t, c); return;
            case Formant:  formantHarmonics (t, c); return;
            default:       digital.harmonics (t, c); return;
        }

        scratch.assign (kAnalysisSize, Complex());
        for (int n = 0; n < kAnalysisSize; ++n)
            scratch[(size_t) n] = shape (t, (double) n / kAnalysisSize);
        fft (scratch);
        for (int h = 1; h <= kTopHarmonic; ++h)
            c[(size_t) h] = scratch[(size_t) h] / (double) kAnalysisSize;
    }

    void build (Library& lib)
    {
        const DigitalSpectra digital;
        Harmonics c (kTopHarmonic + 1);
        std::vector<Complex> scratch;

        // One cycle of cos and sin on the table's own grid: harmonic h at
        // sample n is entry h * n modulo the table size, exactly.
        std::vector<double> cosine (kTableSize), sine (kTableSize);
        for (int n = 0; n < kTableSize; ++n)
        {
            cosine[(size_t) n] = std::cos (2.0 * kPi * n / kTableSize);
            sine[(size_t) n] = std::sin (2.0 * kPi * n / kTableSize);
        }

        std::vector<double> cycle (kTableSize);
        for (int wave = 0; wave < kWaves; ++wave)
        {
            const double t = (double) (wave % kWavesPerBank) / (kWavesPerBank - 1);
            harmonicsOf (wave / kWavesPerBank, t, digital, scratch, c);

            // From the sparsest version up, each adding the harmonics the
            // next fuller one holds: every harmonic is summed in once.
            std::fill (cycle.begin(), cycle.end(), 0.0);
            double peak = 0.0;
            for (int level = kLevels - 1; level >= 0; --level)
            {
                const int first = level + 1 < kLevels ? kLevelTop[level + 1] + 1 : 1;
                for (int h = first; h <= kLevelTop[level]; ++h)
                {
                    const double re = 2.0 * c[(size_t) h].real(), im = 2.0 * c[(size_t) h].imag();
                    for (int n = 0; n < kTableSize; ++n)
                    {
                        const auto k = (size_t) ((h * n) & (kTableSize - 1));
                        cycle[(size_t) n] += re * cosine[k] - im * sine[k];
                    }
                }
                float* table = lib.table[wave][level];
                for (int n = 0; n < kTableSize; ++n)
                {
                    table[n] = (float) cycle[(size_t) n];
                    peak = std::max (peak, std::abs (cycle[(size_t) n]));
                }
                table[kTableSize] = table[0];
            }

            // One gain for all the band limits of a wave: a note keeps its
            // loudness as it moves from one version to the next.
            const float gain = peak > 0.0 ? (float) (1.0 / peak) : 0.0f;
            for (auto& level : lib.table[wave])
                for (float& v : level)
                    v *= gain;
        }
    }

    Library theLibrary;
} // namespace

// Filled on the first call, once, whichever thread gets there first; later
// calls only check the guard. A program that never plays a wavetable voice
// never spends the time nor the memory.
const Library& library() noexcept
{
    static const Library& built = [] () -> const Library&
    {
        build (theLibrary);
        return theLibrary;
    }();
    return built;
}

} // namespace braids::waves
