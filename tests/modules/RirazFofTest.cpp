// "Vowel FOF" measured at the oscillator's own rate: where its resonances
// sit, how each grain starts and ends, and that nothing rings on between
// grains.

#include "modules/braids/MacroOscillator.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using braids::MacroOscillator;

namespace
{
constexpr double kRenderRate = 96000.0;
constexpr int kFof = 23;

std::vector<float> renderFof (int16_t pitch, int16_t timbre, int16_t colour, size_t samples)
{
    auto o = std::make_unique<MacroOscillator>();
    o->Init();
    o->set_shape (kFof);
    o->set_pitch (pitch);
    o->set_parameters (timbre, colour);
    std::vector<float> out;
    int16_t block[24];
    while (out.size() < samples)
    {
        o->Render (nullptr, block, 24);
        for (auto v : block)
            out.push_back ((float) v / 32768.0f);
    }
    return out;
}

// The spectral envelope's peak between loHz and hiHz, read off the harmonics
// of f0: the strongest harmonic, moved towards the stronger neighbour by a
// parabola through the three levels in dB. Also returns that level in dB.
struct Peak
{
    double hz, db;
};

Peak envelopePeak (const std::vector<double>& spectrum, double f0, double loHz, double hiHz)
{
    const double binHz = kRenderRate / (double) ((spectrum.size() - 1) * 2);
    auto harmonicDb = [&] (int h) {
        const auto centre = (size_t) std::lround (h * f0 / binHz);
        double m = 0.0;
        for (size_t k = centre - 3; k <= centre + 3; ++k)
            m = std::max (m, spectrum[k]);
        return 20.0 * std::log10 (m + 1e-12);
    };
    const int first = (int) std::ceil (loHz / f0), last = (int) std::floor (hiHz / f0);
    int best = first;
    for (int h = first; h <= last; ++h)
        if (harmonicDb (h) > harmonicDb (best))
            best = h;
    const double a = harmonicDb (best - 1), b = harmonicDb (best), c = harmonicDb (best + 1);
    const double d = a - 2.0 * b + c;
    const double offset = d < 0.0 ? std::clamp (0.5 * (a - c) / d, -0.5, 0.5) : 0.0;
    return { (best + offset) * f0, b };
}

int16_t knob (double v) { return (int16_t) std::lround (v * 32767.0); }
} // namespace

TEST (RirazFof, ResonancesSitAtTheVowelsFormants)
{
    // A2 (110 Hz): harmonics close enough to trace the envelope. Timbre
    // glides a - e - i - o - u; Colour at its middle leaves the formants
    // alone and at its ends scales them by 2^(+-0.65). The peak is read from
    // harmonics 110 Hz apart, and a neighbouring formant's skirt pulls it a
    // little: 6 % covers both, while the next vowel's formant or a wrong
    // rotor lands far outside.
    struct Case
    {
        const char* what;
        double timbre, colour;
        double formantHz, loHz, hiHz;
    } const cases[] {
        { "a: F1", 0.0, 0.5, 730.0, 450.0, 950.0 },
        { "i: F1", 0.5, 0.5, 280.0, 150.0, 600.0 },
        { "i: F2", 0.5, 0.5, 2250.0, 1700.0, 2600.0 },
        { "u: F1", 1.0, 0.5, 310.0, 150.0, 600.0 },
        { "u: F2", 1.0, 0.5, 870.0, 650.0, 1300.0 },
        { "o: F2", 0.75, 0.5, 840.0, 700.0, 1300.0 },
        { "a: F1, small throat", 0.0, 1.0, 730.0 * std::pow (2.0, 0.65), 900.0, 1500.0 },
        { "a: F1, large throat", 0.0, 0.0, 730.0 * std::pow (2.0, -0.65), 300.0, 650.0 },
    };

    const double f0 = 110.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto y = renderFof (45 * 128, knob (c.timbre), knob (c.colour), 9600 + 32768);
        const auto spectrum = testing_support::magnitudeSpectrum (y, 9600, 32768);
        const auto peak = envelopePeak (spectrum, f0, c.loHz, c.hiHz);
        EXPECT_NEAR (peak.hz / c.formantHz, 1.0, 0.06);
    }
}

TEST (RirazFof, EachGrainRisesFromSilenceAndEndsLongBeforeTheNext)
{
    // The lowest note, 8.18 Hz: 11 742 samples between launches, while the
    // longest grain of "a" (its first formant, 80 Hz wide) lasts six time
    // constants, 6 x 96000 / (pi x 80) = 2292 samples. So every period is a
    // burst and then silence; anything still sounding in the gap is a grain
    // that failed to end. The burst rises through a 2 ms (192-sample)
    // raised-cosine attack: its first half millisecond carries a small
    // fraction of the level that follows the attack.
    const auto y = renderFof (0, 0, knob (0.5), 4 * 11742 + 2000);

    std::vector<size_t> onsets;
    size_t quietSince = 0;
    for (size_t i = 0; i < y.size(); ++i)
    {
        if (y[i] == 0.0f)
            continue;
        if (i - quietSince > 5000)
            onsets.push_back (i);
        quietSince = i;
    }
    ASSERT_EQ (onsets.size(), 4u);

    for (size_t g = 0; g + 1 < onsets.size(); ++g)
    {
        SCOPED_TRACE ("grain " + std::to_string (g));
        const size_t at = onsets[g];
        EXPECT_NEAR ((double) (onsets[g + 1] - at), 11742.0, 2.0);

        const double start = testing_support::rms (y, at, at + 48);
        const double body = testing_support::rms (y, at + 192, at + 384);
        EXPECT_GT (body, 0.05);
        EXPECT_LT (start, 0.3 * body);

        // One 16-bit step of tolerance; the gap is otherwise exactly silent.
        EXPECT_LE (testing_support::peak (y, at + 2292 + 24, onsets[g + 1]), 1.0f / 32768.0f);
    }
}
