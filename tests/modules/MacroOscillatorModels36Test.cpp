// The macro oscillator's models from "Snare" to "Digital Mod", played through
// the Riraz module at 48 kHz the way the rack plays them.

#include "modules/Riraz.h"
#include "modules/braids/MacroOscillator.h"
#include "modules/braids/Random.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using testing_support::ParameterHost;
using zorlin::Riraz;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

double noteHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }
double cents (double hz, double reference) { return 1200.0 * std::log2 (hz / reference); }

struct Knobs
{
    int model = 37;
    double note = 60.0;
    float timbre = 4.0f, colour = 5.0f;
};

using Feed = std::function<float (int input, int sample)>;
const Feed nothing = [] (int, int) { return 0.0f; };

// A trigger pulse of 10 samples every `period` samples, the first at 0.
Feed strikesEvery (int period)
{
    return [period] (int input, int sample) { return input == Riraz::Trigger && sample % period < 10 ? 5.0f : 0.0f; };
}

//==============================================================================
// Measurements.

// Power spectrum averaged over Hann frames, half-overlapping unless asked
// otherwise: the variance of a noise spectrum falls with the number of
// frames.
std::vector<double> averagedPower (const std::vector<float>& x, size_t from, size_t to, size_t frame, bool overlap = true)
{
    std::vector<double> sum;
    int frames = 0;
    for (size_t at = from; at + frame <= to; at += overlap ? frame / 2 : frame)
    {
        const auto m = testing_support::magnitudeSpectrum (x, at, frame);
        sum.resize (m.size(), 0.0);
        for (size_t k = 0; k < m.size(); ++k)
            sum[k] += m[k] * m[k];
        ++frames;
    }
    for (double& v : sum)
        v /= std::max (frames, 1);
    return sum;
}

// Power in half-octave bands from 30 Hz to about 16 kHz, from an averaged
// spectrum. Summing many bins per band is what lets two stretches of the same
// noise come out nearly equal, while a change of timbre still moves energy
// from band to band.
std::vector<double> bandPowers (const std::vector<float>& x, size_t from, size_t to, double rate)
{
    const auto power = averagedPower (x, from, to, 8192);
    const double bin = rate / (double) ((power.size() - 1) * 2);
    std::vector<double> bands;
    for (double lo = 30.0; lo < 16000.0; lo *= std::sqrt (2.0))
    {
        double e = 0.0;
        for (size_t k = (size_t) std::ceil (lo / bin); (double) k * bin < lo * std::sqrt (2.0) && k < power.size(); ++k)
            e += power[k];
        bands.push_back (e);
    }
    return bands;
}

// Half the summed absolute difference of two power distributions, each
// normalised to unit total: 0 for the same shape, 1 for disjoint ones.
double distance (const std::vector<double>& a, const std::vector<double>& b)
{
    double ta = 0.0, tb = 0.0;
    for (size_t k = 0; k < a.size(); ++k)
    {
        ta += a[k];
        tb += b[k];
    }
    double d = 0.0;
    for (size_t k = 0; k < a.size(); ++k)
        d += std::abs (a[k] / ta - b[k] / tb);
    return 0.5 * d;
}

// Frequency of the strongest line of an averaged spectrum, between lo and hi,
// placed between bins by a parabola through the log powers.
double spectralPeak (const std::vector<float>& x, size_t from, size_t to, double rate, double lo, double hi, size_t frame)
{
    const auto power = averagedPower (x, from, to, frame);
    const double bin = rate / (double) ((power.size() - 1) * 2);
    size_t best = (size_t) std::ceil (lo / bin);
    for (size_t k = best; (double) k * bin <= hi && k + 1 < power.size(); ++k)
        if (power[k] > power[best])
            best = k;
    const double a = std::log (power[best - 1] + 1e-30), b = std::log (power[best] + 1e-30), c = std::log (power[best + 1] + 1e-30);
    const double d = a - 2.0 * b + c;
    return ((double) best + (d != 0.0 ? 0.5 * (a - c) / d : 0.0)) * bin;
}

// Power in twelfth-octave bins from 80 Hz to 12.8 kHz, in dB.
std::vector<double> semitoneProfile (const std::vector<float>& x, double rate)
{
    const auto power = averagedPower (x, 0, x.size(), 16384);
    const double bin = rate / (double) ((power.size() - 1) * 2);
    std::vector<double> profile;
    for (int b = 0; b < 88; ++b)
    {
        const double lo = 80.0 * std::exp2 (b / 12.0), hi = 80.0 * std::exp2 ((b + 1) / 12.0);
        double e = 0.0;
        int count = 0;
        for (auto k = (size_t) std::ceil (lo / bin); (double) k * bin < hi; ++k, ++count)
            e += power[k];
        profile.push_back (10.0 * std::log10 (e / std::max (count, 1) + 1e-20));
    }
    return profile;
}

// How far up the spectrum of `b` lies from that of `a`, in semitones: the
// shift, between 4 and 20, at which the two profiles correlate best over the
// stretch they share, refined by a parabola. Filter skirts, clock lobes and
// the resampler's roll-off at the top all move or stay the same for both, so
// unlike a centroid this sees only the shift.
double semitonesApart (const std::vector<double>& a, const std::vector<double>& b)
{
    auto correlation = [&] (int shift) {
        const int n = (int) a.size() - shift;
        double ma = 0.0, mb = 0.0;
        for (int k = 0; k < n; ++k)
        {
            ma += a[(size_t) k];
            mb += b[(size_t) (k + shift)];
        }
        ma /= n;
        mb /= n;
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (int k = 0; k < n; ++k)
        {
            const double da = a[(size_t) k] - ma, db = b[(size_t) (k + shift)] - mb;
            ab += da * db;
            aa += da * da;
            bb += db * db;
        }
        return ab / std::sqrt (aa * bb + 1e-30);
    };
    int best = 5;
    for (int shift = 5; shift <= 19; ++shift)
        if (correlation (shift) > correlation (best))
            best = shift;
    const double l = correlation (best - 1), m = correlation (best), r = correlation (best + 1);
    const double d = l - 2.0 * m + r;
    return best + (d != 0.0 ? 0.5 * (l - r) / d : 0.0);
}

// Energy away from the harmonics of f0 relative to the energy on them, in dB.
// Aliases of a badly band-limited wave fall between the harmonics.
double inharmonicDb (const std::vector<float>& x, double rate, double f0, size_t from, size_t n)
{
    const auto s = testing_support::magnitudeSpectrum (x, from, n);
    const double bin = rate / (double) ((s.size() - 1) * 2);
    double on = 0.0, off = 0.0;
    for (size_t k = 3; k < s.size(); ++k)
    {
        const double f = (double) k * bin;
        const double h = std::round (f / f0);
        (h >= 1.0 && std::abs (f - h * f0) <= 3.0 * bin ? on : off) += s[k] * s[k];
    }
    return 10.0 * std::log10 (off / on + 1e-30);
}

// Repetition rate of a periodic signal: the lag of best normalised
// autocorrelation within 10 % of the expected period, then again near four,
// sixteen, ... times that lag, each search narrow because the last estimate
// was already close; each lag refined by a parabola.
double periodicFrequency (const std::vector<float>& x, double rate, double expectedHz, size_t from, size_t n)
{
    auto corr = [&] (size_t lag) {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = from; i < from + n; ++i)
        {
            xy += (double) x[i] * x[i + lag];
            xx += (double) x[i] * x[i];
            yy += (double) x[i + lag] * x[i + lag];
        }
        return xy / std::sqrt (xx * yy + 1e-30);
    };
    auto best = [&] (size_t lo, size_t hi) {
        size_t b = lo;
        for (size_t l = lo + 1; l <= hi; ++l)
            if (corr (l) > corr (b))
                b = l;
        const double a = corr (b - 1), m = corr (b), c = corr (b + 1);
        const double d = a - 2.0 * m + c;
        return (double) b + (d != 0.0 ? 0.5 * (a - c) / d : 0.0);
    };
    const double expected = rate / expectedHz;
    double period = best ((size_t) (0.9 * expected), (size_t) std::ceil (1.1 * expected));
    // Lags stay within the signal: the window plus the lag, plus the two
    // neighbours the parabola needs.
    const double longest = std::min (0.5 * (double) n, (double) x.size() - (double) (from + n) - 4.0);
    for (int periods = 4; periods * period < longest; periods *= 4)
    {
        const auto around = (size_t) std::lround (periods * period);
        period = best (around - 2, around + 2) / periods;
    }
    return rate / period;
}

// Centre of the spectral hump near `near` of a noise: the averaged spectrum's
// centre of mass within a tenth of the frequency either side, the window
// moved onto that centre until it stays put.
double humpCentre (const std::vector<float>& x, size_t from, size_t to, double rate, double near)
{
    const auto power = averagedPower (x, from, to, 16384);
    const double bin = rate / (double) ((power.size() - 1) * 2);
    double centre = near;
    for (int pass = 0; pass < 20; ++pass)
    {
        double weight = 0.0, sum = 0.0;
        for (size_t k = (size_t) std::ceil (0.9 * centre / bin); (double) k * bin <= 1.1 * centre; ++k)
        {
            weight += power[k];
            sum += power[k] * (double) k * bin;
        }
        centre = sum / weight;
    }
    return centre;
}

// RMS in consecutive windows of `window` samples.
std::vector<double> envelope (const std::vector<float>& x, size_t from, size_t to, size_t window)
{
    std::vector<double> e;
    for (size_t at = from; at + window <= to; at += window)
        e.push_back (testing_support::rms (x, at, at + window));
    return e;
}

//==============================================================================
// How each model shows its note, and the settings it shows it at.
enum class Pitch
{
    Periodic,  // repeats at the note: autocorrelation and a harmonic spectrum
    Line,      // the strongest spectral line is the note
    Resonance, // a noise whose spectral hump sits on the note
    Centre     // a noise whose whole spectrum moves with the note
};

// Three settings of one knob, the other resting where it shows them best.
struct Sweep
{
    float settings[3];
    float other;
};

constexpr Sweep kUsual { { 1.0f, 5.0f, 9.0f }, 5.0f };

struct ModelCase
{
    int model;
    const char* name;
    bool struck; // sounds only after a strike
    bool noise;  // draws from the random source
    Pitch pitch;
    float pitchTimbre, pitchColour;
    Sweep timbre, colour; // colour's "other" is the timbre, and the reverse
};

const ModelCase kModels[] {
    { 36, "Snare", true, true, Pitch::Centre, 4.0f, 5.0f, kUsual, { { 1.0f, 5.0f, 9.0f }, 4.0f } },
    { 37, "Wavetable", false, false, Pitch::Periodic, 4.0f, 5.0f, kUsual, { { 1.0f, 5.0f, 9.0f }, 4.0f } },
    { 38, "Wave Map", false, false, Pitch::Periodic, 4.0f, 5.0f, kUsual, { { 1.0f, 5.0f, 9.0f }, 4.0f } },
    // Colour shows between two unlike waves: the last of the pulses and the
    // first of the synced saws.
    { 39, "Wave Line", false, false, Pitch::Periodic, 4.0f, 5.0f, kUsual, { { 1.0f, 5.0f, 9.0f }, 2.4646f } },
    { 40, "Chords", false, false, Pitch::Periodic, 0.0f, 5.0f, kUsual, { { 1.0f, 5.0f, 9.0f }, 4.0f } }, // octaves
    { 41, "Filtered Noise", false, true, Pitch::Centre, 4.0f, 5.0f, kUsual, { { 1.0f, 5.0f, 9.0f }, 4.0f } },
    { 42, "Twin Peaks", false, true, Pitch::Centre, 4.0f, 5.0f, kUsual, { { 1.0f, 5.0f, 9.0f }, 4.0f } },
    // All noise for the centre, no loop left; the loop frozen at one end of
    // the Timbre sweep.
    { 43, "Clocked Noise", false, true, Pitch::Centre, 10.0f, 5.0f, { { 0.0f, 5.0f, 10.0f }, 5.0f }, { { 1.0f, 5.0f, 9.0f }, 10.0f } },
    // Without scatter, density shows as the width of the grains' one line;
    // the scatter is shown in a dense cloud.
    { 44, "Cloud", false, true, Pitch::Centre, 4.0f, 5.0f, { { 2.0f, 5.0f, 9.0f }, 0.0f }, { { 1.0f, 5.0f, 9.0f }, 8.0f } },
    // Long rings close to the note, which dense particles cut short.
    { 45, "Particles", false, true, Pitch::Centre, 4.0f, 5.0f, { { 1.0f, 5.0f, 9.0f }, 8.0f }, { { 1.0f, 5.0f, 9.0f }, 7.0f } },
    // Fast symbols spread the keying's sidebands over several bands.
    { 46, "Digital Mod", false, false, Pitch::Line, 10.0f, 3.0f, kUsual, { { 1.0f, 5.0f, 9.0f }, 9.0f } },
};

// Further, sharper views of the note: settings at which a noise model plays
// it outright.
struct PitchCase
{
    int model;
    const char* what;
    Pitch pitch;
    float timbre, colour;
};

const PitchCase kExactPitches[] {
    { 41, "Filtered Noise at full resonance whistles the note", Pitch::Resonance, 10.0f, 5.0f },
    { 43, "Clocked Noise with a frozen loop repeats at the note", Pitch::Periodic, 0.0f, 5.0f },
    { 44, "Cloud without scatter has every grain on the note", Pitch::Resonance, 4.0f, 0.0f },
};

int samplesFor (Pitch pitch) { return pitch == Pitch::Periodic ? 28800 : 200704; }

// Checks that y plays the note hz the way `pitch` says.
void expectNote (const std::vector<float>& y, double hz, Pitch pitch)
{
    if (pitch == Pitch::Periodic)
    {
        // Harmonic to the note, aliases included (a wave read past its band
        // limit folds back between the harmonics).
        EXPECT_LT (inharmonicDb (y, kRate, hz, 4096, 16384), -30.0);
        EXPECT_NEAR (cents (periodicFrequency (y, kRate, hz, 4096, 16384), hz), 0.0, 1.0);
    }
    else if (pitch == Pitch::Line)
    {
        // Long frames: lines a fraction of a hertz apart stay apart.
        EXPECT_NEAR (cents (spectralPeak (y, 4096, y.size(), kRate, 0.7 * hz, 1.4 * hz, 65536), hz), 0.0, 3.0);
    }
    else
    {
        EXPECT_NEAR (cents (humpCentre (y, 4096, y.size(), kRate, hz), hz), 0.0, 5.0);
    }
}

//==============================================================================
struct Models36 : ::testing::Test
{
    static inline std::unique_ptr<ParameterHost> host;

    static void SetUpTestSuite() { host = std::make_unique<ParameterHost>(); }
    static void TearDownTestSuite() { host.reset(); }

    static std::unique_ptr<Riraz> make (const Knobs& k, const juce::String& key = "atlA")
    {
        host->set (key + ".coarse", 440.0f);
        host->set (key + ".fine", 0.0f);
        host->set (key + ".transpose", 0.0f);
        host->set (key + ".level", 7.0f);
        host->set (key + ".model", (float) k.model);
        host->set (key + ".timbre", k.timbre);
        host->set (key + ".colour", k.colour);
        host->set (key + ".fm", 0.0f);
        host->set (key + ".timbreCv", 0.0f);
        host->set (key + ".colourCv", 0.0f);
        auto m = std::make_unique<Riraz> (host->state, key);
        m->prepare (kRate, kBlock);
        return m;
    }

    // The note goes in through the pitch input, 10 semitones per volt from
    // A 440, so any note can be played without touching the knobs.
    static void renderBlock (Riraz& m, const Knobs& k, std::vector<float>& out, int from, int n, const Feed& feed)
    {
        const float pitchVolts = (float) ((k.note - 69.0) / 10.0);
        for (int i = 0; i < 6; ++i)
            for (int s = 0; s < n; ++s)
                m.inputs[(size_t) i].buffer[(size_t) s] = (i == Riraz::Pitch ? pitchVolts : 0.0f) + feed (i, from + s);
        m.process (n);
        const auto& y = m.outputs[Riraz::Output].buffer;
        out.insert (out.end(), y.begin(), y.begin() + n);
    }

    static std::vector<float> render (Riraz& m, const Knobs& k, int numSamples, const Feed& feed = nothing)
    {
        std::vector<float> out;
        for (int done = 0; done < numSamples; done += kBlock)
            renderBlock (m, k, out, done, std::min (kBlock, numSamples - done), feed);
        return out;
    }

    static std::vector<float> render (const Knobs& k, int numSamples, const Feed& feed = nothing)
    {
        auto m = make (k);
        return render (*m, k, numSamples, feed);
    }

    // What a model plays at some knob settings: struck models are struck
    // ten times a second.
    static std::vector<float> play (const ModelCase& mc, const Knobs& k, int numSamples)
    {
        return render (k, numSamples, mc.struck ? strikesEvery (4800) : nothing);
    }
};
} // namespace

//==============================================================================

TEST_F (Models36, EveryModelIsFiniteBoundedAndAudible)
{
    // Across the keyboard and at every corner of the two knobs; the default
    // knobs must give a clearly audible level.
    struct Corner
    {
        float timbre, colour;
    };
    const Corner corners[] { { 4.0f, 5.0f }, { 0.0f, 0.0f }, { 0.0f, 10.0f }, { 10.0f, 0.0f }, { 10.0f, 10.0f } };

    for (const auto& mc : kModels)
    {
        ASSERT_EQ (Riraz::modelNames()[mc.model], mc.name);
        for (double note : { 24.0, 60.0, 96.0, 120.0 })
            for (const auto& corner : corners)
            {
                SCOPED_TRACE (juce::String (mc.name) + " note " + juce::String (note) + " timbre " + juce::String (corner.timbre)
                              + " colour " + juce::String (corner.colour));
                const auto y = play (mc, { mc.model, note, corner.timbre, corner.colour }, 9600);
                ASSERT_TRUE (testing_support::allFinite (y));
                EXPECT_LE (testing_support::peak (y), 5.0f);
                // Nowhere silent: even the sparsest and darkest settings
                // leave something to hear.
                EXPECT_GT (testing_support::peak (y), 0.1);
                if (&corner == &corners[0])
                    EXPECT_GT (testing_support::rms (y, 2400), 0.15);
            }
    }
}

TEST_F (Models36, PitchedModelsPlayTheNote)
{
    for (const auto& mc : kModels)
    {
        if (mc.pitch == Pitch::Centre)
            continue;
        for (double note : { 33.0, 60.0, 88.0, 100.0 })
        {
            SCOPED_TRACE (juce::String (mc.name) + " note " + juce::String (note));
            const auto y = play (mc, { mc.model, note, mc.pitchTimbre, mc.pitchColour }, samplesFor (mc.pitch));
            expectNote (y, noteHz (note), mc.pitch);
        }
    }
}

TEST_F (Models36, BrightestWavesStayBandLimitedUpTheKeyboard)
{
    // The narrowest pulse and the most strongly synced saw have the most
    // harmonics; high notes would fold them back between the harmonics if
    // the reader did not drop to a sparser version of the wave in time.
    struct Case
    {
        const char* wave;
        float colour; // picks the bank
    };
    const Case cases[] { { "narrowest pulse", 1.4286f }, { "hardest sync", 2.8571f } };
    for (const auto& c : cases)
        for (double note : { 72.0, 84.0, 96.0, 103.0, 108.0 })
        {
            SCOPED_TRACE (juce::String (c.wave) + ", note " + juce::String (note));
            const auto y = render ({ 37, note, 10.0f, c.colour }, 20480);
            // About -40 dB is the analysis window's own leakage from so many
            // strong harmonics; read without band limits the same notes
            // measure -10 to -20 dB from note 84 up.
            EXPECT_LT (inharmonicDb (y, kRate, noteHz (note), 4096, 16384), -35.0);
        }
}

TEST_F (Models36, SomeNoiseSettingsPlayTheNoteOutright)
{
    for (const auto& pc : kExactPitches)
        for (double note : { 45.0, 60.0, 81.0 })
        {
            SCOPED_TRACE (juce::String (pc.what) + ", note " + juce::String (note));
            const auto y = render ({ pc.model, note, pc.timbre, pc.colour }, samplesFor (pc.pitch));
            expectNote (y, noteHz (note), pc.pitch);
        }
}

TEST_F (Models36, NoiseFiltersAndClocksMoveWithTheNote)
{
    // An octave up the keyboard moves the whole spectrum up an octave: the
    // filters' centres, the clock, the grains' and particles' pitches and the
    // drum's head and wires. Two octaves apart as well, to see it is a
    // tracking and not a lucky pair.
    for (const auto& mc : kModels)
    {
        if (mc.pitch != Pitch::Centre)
            continue;
        SCOPED_TRACE (mc.name);
        std::vector<double> profile[3];
        const double notes[3] { 48.0, 60.0, 72.0 };
        for (int i = 0; i < 3; ++i)
            profile[i] = semitoneProfile (play (mc, { mc.model, notes[i], mc.pitchTimbre, mc.pitchColour }, 48000), kRate);
        EXPECT_NEAR (semitonesApart (profile[0], profile[1]), 12.0, 0.6);
        EXPECT_NEAR (semitonesApart (profile[1], profile[2]), 12.0, 0.6);
    }
}

namespace
{
// The largest difference between the band powers at three settings of one
// knob must stand well clear of the difference between two halves of one
// render at one setting, which is all that noise alone gives (and a generous
// measure of it: each half holds half the frames).
void expectKnobReshapesEveryModel (bool timbre)
{
    for (const auto& mc : kModels)
    {
        SCOPED_TRACE (mc.name);
        // Noise needs a longer look than a wave that repeats.
        const int n = mc.noise ? 73728 : 24576;
        const Sweep& sweep = timbre ? mc.timbre : mc.colour;
        std::vector<std::vector<double>> bands;
        double chance = 0.0;
        for (float v : sweep.settings)
        {
            const Knobs k { mc.model, 60.0, timbre ? v : sweep.other, timbre ? sweep.other : v };
            const auto y = Models36::play (mc, k, n);
            bands.push_back (bandPowers (y, 0, (size_t) n, kRate));
            chance = std::max (chance, distance (bandPowers (y, 0, (size_t) n / 2, kRate), bandPowers (y, (size_t) n / 2, (size_t) n, kRate)));
        }
        double spread = 0.0;
        for (size_t a = 0; a < bands.size(); ++a)
            for (size_t b = a + 1; b < bands.size(); ++b)
                spread = std::max (spread, distance (bands[a], bands[b]));
        EXPECT_GT (spread, 0.1);
        EXPECT_GT (spread, 2.5 * chance) << "noise alone gives " << chance;
    }
}
} // namespace

TEST_F (Models36, TimbreReshapesTheSpectrum) { expectKnobReshapesEveryModel (true); }
TEST_F (Models36, ColourReshapesTheSpectrum) { expectKnobReshapesEveryModel (false); }

//==============================================================================
// The snare.

TEST_F (Models36, SnareStrikeStartsANewHitThatDecays)
{
    // The model change struck at the start; a second later that hit has
    // faded, and a trigger there starts a new one, which fades in turn.
    // Shortest, default and longest decay.
    for (float timbre : { 0.0f, 4.0f, 10.0f })
    {
        SCOPED_TRACE (timbre);
        const Knobs k { 36, 60.0, timbre, 5.0f };
        const int at = 48000;
        const auto y = render (k, 100800, [at] (int input, int s) { return input == Riraz::Trigger && s >= at && s < at + 10 ? 5.0f : 0.0f; });

        // The resampler and the block in which the trigger lands delay the
        // hit by well under 2 ms.
        const double before = testing_support::rms (y, at - 480, at);
        const double after = testing_support::rms (y, at + 96, at + 576);
        const double later = testing_support::rms (y, at + 48000, at + 52800); // 1 .. 1.1 s after
        EXPECT_GT (after, 0.5);
        EXPECT_GT (after, 4.0 * before);
        EXPECT_LT (later, 0.1 * after);
    }
}

TEST_F (Models36, SnareHeldTriggerStrikesOnce)
{
    const Knobs k { 36, 60.0, 4.0f, 5.0f };
    const int at = 12000;
    const auto pulse = render (k, 48000, [at] (int input, int s) { return input == Riraz::Trigger && s >= at && s < at + 10 ? 5.0f : 0.0f; });
    const auto held = render (k, 48000, [at] (int input, int s) { return input == Riraz::Trigger && s >= at ? 5.0f : 0.0f; });
    EXPECT_EQ (held, pulse);

    // The pulse did strike: the output after it is not what plays without it.
    const auto alone = render (k, 48000);
    EXPECT_TRUE (std::equal (alone.begin(), alone.begin() + at, pulse.begin()));
    EXPECT_GT (testing_support::rms (pulse, at + 96, at + 576), 4.0 * testing_support::rms (alone, at + 96, at + 576));
}

TEST_F (Models36, SnareStrikesOnceWhenSelected)
{
    // "Filtered Noise" plays until the model input turns the Model knob down
    // to "Snare"; from then on nothing strikes again, so the output is one
    // hit fading out.
    const Knobs k { 41, 60.0, 4.0f, 5.0f };
    const int at = 9600;
    const auto y = render (k, 72000, [at] (int input, int s) { return input == Riraz::ModelCv && s >= at ? -1.1f : 0.0f; });

    EXPECT_GT (testing_support::rms (y, 0, at), 0.3); // the noise before
    const auto e = envelope (y, (size_t) at, y.size(), 480);
    const auto loudest = (size_t) (std::max_element (e.begin(), e.end()) - e.begin());
    EXPECT_LE (loudest, 1u) << "the hit comes right at the change";
    EXPECT_GT (e[loudest], 0.5);
    for (size_t w = loudest + 1; w < e.size(); ++w)
        EXPECT_LT (e[w], 1.1 * e[w - 1] + 1e-4) << "window " << w << ": something struck again";
    EXPECT_LT (e.back(), 0.01 * e[loudest]);
}

//==============================================================================
// Reproducible noise.

TEST_F (Models36, NoiseIsTheVoicesOwnOnAnyThread)
{
    // Two modules with the same settings, one rendering on a thread of its
    // own while the other renders here; both threads scramble their random
    // state between blocks. Each voice keeps its own sequence, so the two
    // outputs are the same sample for sample.
    constexpr int n = 24000;
    for (const auto& mc : kModels)
    {
        if (! mc.noise)
            continue;
        SCOPED_TRACE (mc.name);
        const Knobs k { mc.model, 60.0, 6.0f, 5.0f };
        const Feed feed = mc.struck ? strikesEvery (4800) : nothing;
        auto a = make (k, "atlC");
        auto b = make (k, "atlD");

        std::vector<float> ya, yb;
        std::thread other ([&] {
            for (int done = 0; done < n; done += kBlock)
            {
                renderBlock (*a, k, ya, done, std::min (kBlock, n - done), feed);
                stmlib::Random::rng_state_ = 0xdeadbeefu + (uint32_t) done;
            }
        });
        for (int done = 0; done < n; done += kBlock)
        {
            stmlib::Random::rng_state_ = 12345u * (uint32_t) done;
            renderBlock (*b, k, yb, done, std::min (kBlock, n - done), feed);
        }
        other.join();

        EXPECT_EQ (ya, yb);

        // And it is noise: no stretch of it repeats the one before.
        EXPECT_GT (testing_support::rms (ya, 4800), 0.1);
        EXPECT_FALSE (std::equal (ya.begin() + 4800, ya.begin() + 9600, ya.begin() + 9600));
    }
}

//==============================================================================
// The oscillator on its own.

TEST_F (Models36, ExtremeControlsLeaveEveryModelWorking)
{
    // Lowest and highest pitch word with every corner of Timbre and Colour;
    // a model whose state blew up (a runaway resonance, a NaN in a filter)
    // would stay silent or stuck once the controls come back.
    for (const auto& mc : kModels)
    {
        SCOPED_TRACE (mc.name);
        auto o = std::make_unique<braids::MacroOscillator>();
        o->Init();
        o->set_shape (mc.model);
        int16_t buffer[braids::kBlockSize];
        auto run = [&] (int blocks) {
            std::vector<float> y;
            for (int b = 0; b < blocks; ++b)
            {
                if (mc.struck && b % 200 == 0)
                    o->Strike();
                o->Render (nullptr, buffer, braids::kBlockSize);
                for (int16_t v : buffer)
                    y.push_back ((float) v / 32768.0f);
            }
            return y;
        };
        for (int16_t pitch : { (int16_t) 0, (int16_t) 16383 })
            for (int16_t timbre : { (int16_t) 0, (int16_t) 32767 })
                for (int16_t colour : { (int16_t) 0, (int16_t) 32767 })
                {
                    o->set_pitch (pitch);
                    o->set_parameters (timbre, colour);
                    run (200);
                }

        o->set_pitch (7680);
        o->set_parameters (13107, 16384);
        const auto y = run (800);
        const double level = testing_support::rms (y, 200 * braids::kBlockSize);
        EXPECT_GT (level, 0.05);
        EXPECT_LT (level, 0.95);
    }
}

TEST_F (Models36, SparseGrainsAnswerADensityTurnedUpAtOnce)
{
    // A grain wait drawn at the sparsest setting (a few grains a second) must
    // not hold a cloud or a shower silent once Timbre is turned up: the
    // densest setting sounds within 10 ms of the turn.
    for (const auto& [model, name] : { std::pair { 44, "Cloud" }, std::pair { 45, "Particles" } })
    {
        SCOPED_TRACE (name);
        for (int trial = 0; trial < 3; ++trial)
        {
            auto o = std::make_unique<braids::MacroOscillator>();
            o->Init();
            o->set_shape (model);
            o->set_pitch (7680);
            int16_t buffer[braids::kBlockSize];
            auto run = [&] (int samples) {
                std::vector<float> y;
                while ((int) y.size() < samples)
                {
                    o->Render (nullptr, buffer, braids::kBlockSize);
                    for (int16_t v : buffer)
                        y.push_back ((float) v / 32768.0f);
                }
                return y;
            };
            o->set_parameters (0, 16384);
            run ((int) braids::kRenderRate / 4);
            o->set_parameters (32767, 16384);
            const auto y = run ((int) braids::kRenderRate / 100);
            EXPECT_GT (testing_support::rms (y, 0, y.size()), 0.02) << "trial " << trial;
        }
    }
}
