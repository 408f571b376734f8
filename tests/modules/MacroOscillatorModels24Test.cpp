// The sine-sum, FM, physical and percussive models ("Harmonics" to
// "Cymbal"), heard through the Riraz module at 48 kHz, and their renderers
// driven directly at the oscillator's extremes.

#include "modules/Riraz.h"
#include "modules/braids/MacroOscillator.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using testing_support::ParameterHost;
using zorlin::Riraz;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

double noteHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }
double cents (double hz, double reference) { return 1200.0 * std::log2 (hz / reference); }
int ms (double milliseconds) { return (int) std::lround (milliseconds * kRate / 1000.0); }

struct Knobs
{
    int model = 24;
    double hz = 261.6256;
    float timbre = 4.0f, colour = 5.0f;
};

using Feed = std::function<float (int input, int sample)>;
const Feed silence = [] (int, int) { return 0.0f; };

Feed pitchVolts (float volts)
{
    return [=] (int in, int) { return in == Riraz::Pitch ? volts : 0.0f; };
}

// A trigger input high over [start, start + length).
Feed triggerPulse (int start, int length)
{
    return [=] (int in, int s) { return in == Riraz::Trigger && s >= start && s < start + length ? 5.0f : 0.0f; };
}

//==============================================================================
// Measurements.

// Fundamental of a periodic signal by normalised autocorrelation: the best
// lag within 15 % of the expected period, refined by a parabola.
double periodicFrequency (const std::vector<float>& x, double expectedHz, size_t from, size_t n)
{
    auto corr = [&] (size_t lag) {
        double sxy = 0.0, sxx = 0.0, syy = 0.0;
        for (size_t i = from; i < from + n; ++i)
        {
            sxy += (double) x[i] * x[i + lag];
            sxx += (double) x[i] * x[i];
            syy += (double) x[i + lag] * x[i + lag];
        }
        return sxy / std::sqrt (sxx * syy + 1e-30);
    };
    const double period = kRate / expectedHz;
    size_t best = (size_t) (period * 0.85);
    for (size_t lag = best; lag <= (size_t) std::ceil (period * 1.15); ++lag)
        if (corr (lag) > corr (best))
            best = lag;
    const double a = corr (best - 1), b = corr (best), c = corr (best + 1);
    const double d = a - 2.0 * b + c;
    return kRate / ((double) best + (d != 0.0 ? 0.5 * (a - c) / d : 0.0));
}

// A spectrum on a logarithmic frequency axis, 1/48 octave per cell from
// 40 Hz up, as log magnitude: shifting it by k cells moves every component
// by k/48 octave, whatever the component's frequency.
constexpr int kCellsPerOctave = 48;
constexpr double kLowestCellHz = 40.0;

std::vector<double> logSpectrum (const std::vector<float>& x, size_t from, size_t n)
{
    const auto s = testing_support::magnitudeSpectrum (x, from, n);
    const double bin = kRate / (double) ((s.size() - 1) * 2);
    std::vector<double> cells (9 * kCellsPerOctave, 0.0);
    for (size_t k = 1; k < s.size(); ++k)
    {
        const int cell = (int) std::floor (kCellsPerOctave * std::log2 ((double) k * bin / kLowestCellHz));
        if (cell >= 0 && cell < (int) cells.size())
            cells[(size_t) cell] = std::max (cells[(size_t) cell], s[k]);
    }
    double top = 0.0;
    for (double v : cells)
        top = std::max (top, v);
    for (auto& v : cells) // 60 dB of range, so the floor's noise weighs nothing
        v = std::max (0.0, 20.0 * std::log10 (v / top + 1e-30) + 60.0);
    return cells;
}

// How many octaves the components of b sit above those of a: the shift of
// the log spectra that lines them up best, searched from half an octave to
// an octave and a half.
double octaveShift (const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t n)
{
    const auto la = logSpectrum (a, from, n);
    const auto lb = logSpectrum (b, from, n);
    double best = -1.0;
    int bestShift = 0;
    for (int shift = kCellsPerOctave / 2; shift <= 3 * kCellsPerOctave / 2; ++shift)
    {
        double sum = 0.0;
        for (size_t i = 0; i + (size_t) shift < lb.size(); ++i)
            sum += la[i] * lb[i + (size_t) shift];
        if (sum > best)
        {
            best = sum;
            bestShift = shift;
        }
    }
    return (double) bestShift / kCellsPerOctave;
}

// A coarse spectrogram: energy in octave bands from 62.5 Hz to 16 kHz over
// consecutive windows, each cell in dB relative to the whole map's energy
// and floored 60 dB down. Two maps differ where the sound's colour differs
// or where it lives differently in time (a decay that is longer, an
// attack that is sharper), but not where only the overall level changed.
constexpr int kMapWindow = 4096;

std::vector<double> spectralMap (const std::vector<float>& x, size_t from, int windows)
{
    std::vector<double> cells;
    for (int w = 0; w < windows; ++w)
    {
        const auto s = testing_support::magnitudeSpectrum (x, from + (size_t) (w * kMapWindow), kMapWindow);
        for (double lo = 62.5; lo < 16000.0; lo *= 2.0)
            cells.push_back (testing_support::bandEnergy (s, kRate, kMapWindow, lo, 2.0 * lo));
    }
    double total = 1e-30;
    for (double v : cells)
        total += v;
    for (auto& v : cells)
        v = std::max (10.0 * std::log10 (v / total + 1e-30), -60.0);
    return cells;
}

// Mean difference between two maps, in dB per cell.
double mapDistance (const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs (a[i] - b[i]);
    return sum / (double) a.size();
}

//==============================================================================
// Riraz modules over one shared parameter tree.
struct Models24Fixture : ::testing::Test
{
    static inline std::unique_ptr<ParameterHost> host;

    static void SetUpTestSuite() { host = std::make_unique<ParameterHost>(); }
    static void TearDownTestSuite() { host.reset(); }

    static std::vector<float> render (const Knobs& k, int numSamples, const Feed& feed = silence)
    {
        const juce::String key = "atlA";
        host->set (key + ".coarse", (float) k.hz);
        host->set (key + ".fine", 0.0f);
        host->set (key + ".transpose", 0.0f);
        host->set (key + ".level", 7.0f);
        host->set (key + ".model", (float) k.model);
        host->set (key + ".timbre", k.timbre);
        host->set (key + ".colour", k.colour);
        host->set (key + ".fm", 0.0f);
        host->set (key + ".timbreCv", 1.0f);
        host->set (key + ".colourCv", 1.0f);

        Riraz m (host->state, key);
        m.prepare (kRate, kBlock);
        std::vector<float> out;
        for (int done = 0; done < numSamples; done += kBlock)
        {
            const int n = std::min (kBlock, numSamples - done);
            for (int i = 0; i < 6; ++i)
                for (int s = 0; s < n; ++s)
                    m.inputs[(size_t) i].buffer[(size_t) s] = feed (i, done + s);
            m.process (n);
            out.insert (out.end(), m.outputs[Riraz::Output].buffer.begin(), m.outputs[Riraz::Output].buffer.begin() + n);
        }
        return out;
    }
};

//==============================================================================
// The models under test.
enum class Kind
{
    Sustained, // sounds as long as it is selected
    Struck     // sounds after a strike and dies away
};

enum class Pitch
{
    Periodic,  // repeats at the note: its fundamental is measured
    Inharmonic // partials at unrelated ratios: only their shift is measured
};

struct ModelCase
{
    int model;
    const char* name;
    Kind kind;
    Pitch pitch;
    float pitchTimbre, pitchColour; // knob settings for the pitch checks
    double highestPitchNote;        // the upper note of the pitch checks
};

// The cymbal's shimmer sits in the top octaves: tuned higher than this, an
// octave up would take it out of the host's band, and there would be
// nothing left to compare.
const ModelCase kModels[] {
    { 24, "Harmonics", Kind::Sustained, Pitch::Periodic, 4.0f, 5.0f, 64.0 },
    { 25, "FM", Kind::Sustained, Pitch::Periodic, 4.0f, 5.0f, 64.0 },
    { 26, "Feedback FM", Kind::Sustained, Pitch::Periodic, 4.0f, 5.0f, 64.0 },
    // The chaos never repeats; with a light touch the note still does.
    { 27, "Chaotic FM", Kind::Sustained, Pitch::Periodic, 2.0f, 3.0f, 64.0 },
    { 28, "Plucked", Kind::Struck, Pitch::Periodic, 4.0f, 8.0f, 64.0 },
    { 29, "Bowed", Kind::Sustained, Pitch::Periodic, 4.0f, 5.0f, 64.0 },
    { 30, "Blown", Kind::Sustained, Pitch::Periodic, 4.0f, 5.0f, 64.0 },
    { 31, "Flute", Kind::Sustained, Pitch::Periodic, 4.0f, 5.0f, 64.0 },
    { 32, "Bell", Kind::Struck, Pitch::Inharmonic, 4.0f, 5.0f, 64.0 },
    { 33, "Metal Drum", Kind::Struck, Pitch::Inharmonic, 4.0f, 5.0f, 64.0 },
    { 34, "Kick", Kind::Struck, Pitch::Inharmonic, 4.0f, 8.0f, 64.0 },
    { 35, "Cymbal", Kind::Struck, Pitch::Inharmonic, 4.0f, 8.0f, 48.0 },
};

// Where a render is measured: struck models right after the strike that
// selecting them gives, sustained ones once they have settled.
size_t settled (const ModelCase& mc) { return (size_t) (mc.kind == Kind::Struck ? ms (2) : ms (300)); }
} // namespace

//==============================================================================

TEST_F (Models24Fixture, EveryModelIsFiniteBoundedAndAudible)
{
    for (const auto& mc : kModels)
    {
        ASSERT_EQ (Riraz::modelNames()[mc.model], mc.name);
        for (int note : { 36, 60, 84 })
            for (float knob : { 0.0f, 5.0f, 10.0f })
            {
                SCOPED_TRACE (juce::String (mc.name) + " at note " + juce::String (note) + ", timbre and colour " + juce::String (knob));
                Knobs k;
                k.model = mc.model;
                k.hz = noteHz (note);
                k.timbre = k.colour = knob;
                const auto y = render (k, ms (500));

                ASSERT_TRUE (testing_support::allFinite (y));
                EXPECT_LE (testing_support::peak (y), 5.0f);
                // The first 50 ms of a strike, or 150 ms of a sustained sound.
                const size_t from = settled (mc);
                const size_t length = (size_t) (mc.kind == Kind::Struck ? ms (50) : ms (150));
                const double level = testing_support::rms (y, from, from + length);
                EXPECT_GT (level, 0.3);
            }
    }
}

TEST_F (Models24Fixture, PitchedModelsPlayTheNoteAndFollowThePitchInput)
{
    // A low and a high note, then 1.2 V on the pitch input: one octave up.
    for (const auto& mc : kModels)
        for (double base : { 36.0, mc.highestPitchNote })
        {
            SCOPED_TRACE (juce::String (mc.name) + " from note " + juce::String (base));
            Knobs k;
            k.model = mc.model;
            k.hz = noteHz (base);
            k.timbre = mc.pitchTimbre;
            k.colour = mc.pitchColour;
            const auto low = render (k, ms (650));
            const auto high = render (k, ms (650), pitchVolts (1.2f));
            const size_t from = settled (mc);

            if (mc.pitch == Pitch::Periodic)
            {
                const double f0 = noteHz (base);
                const double lowHz = periodicFrequency (low, f0, from, 8192);
                const double highHz = periodicFrequency (high, 2.0 * f0, from, 8192);
                EXPECT_NEAR (cents (lowHz, f0), 0.0, 6.0);
                EXPECT_NEAR (cents (highHz, lowHz), 1200.0, 6.0);
            }
            // Every model's spectrum moves by the octave, inharmonic or not.
            EXPECT_NEAR (octaveShift (low, high, from, 8192), 1.0, 1.5 / kCellsPerOctave);
        }
}

TEST_F (Models24Fixture, TimbreAndColourReshapeEveryModel)
{
    // The largest map distance between three settings of one knob, the
    // other at its middle, at the note C3.
    auto spread = [&] (const ModelCase& mc, bool timbre) {
        std::vector<std::vector<double>> maps;
        for (float v : { 1.0f, 5.0f, 9.0f })
        {
            Knobs k;
            k.model = mc.model;
            k.hz = noteHz (48.0);
            (timbre ? k.timbre : k.colour) = v;
            const auto y = render (k, (int) settled (mc) + 4 * kMapWindow);
            maps.push_back (spectralMap (y, settled (mc), 4));
        }
        double most = 0.0;
        for (size_t a = 0; a < maps.size(); ++a)
            for (size_t b = a + 1; b < maps.size(); ++b)
                most = std::max (most, mapDistance (maps[a], maps[b]));
        return most;
    };

    for (const auto& mc : kModels)
    {
        SCOPED_TRACE (mc.name);
        EXPECT_GT (spread (mc, true), 3.0) << "timbre";
        EXPECT_GT (spread (mc, false), 3.0) << "colour";
    }
}

TEST_F (Models24Fixture, AStrikeStartsANewExcitation)
{
    // Selecting the model strikes at the start; a trigger strikes again
    // once the first strike has died well down.
    const int strikeAt = ms (600);
    for (const auto& mc : kModels)
    {
        if (mc.kind != Kind::Struck)
            continue;
        SCOPED_TRACE (mc.name);
        Knobs k;
        k.model = mc.model;
        k.hz = noteHz (48.0);
        const auto y = render (k, strikeAt + ms (100), triggerPulse (strikeAt, 10));

        // A strike lands at the next render block, and the resampler adds
        // its own fraction of a millisecond.
        const auto justAfter = [&] (const std::vector<float>& x) { return testing_support::rms (x, (size_t) (strikeAt + ms (2)), (size_t) (strikeAt + ms (42))); };
        const double before = testing_support::rms (y, (size_t) (strikeAt - ms (40)), (size_t) strikeAt);
        const double after = justAfter (y);
        EXPECT_GT (after, 4.0 * before);
        EXPECT_GT (after, 0.3);

        // Without the trigger the sound just goes on dying away.
        EXPECT_LT (justAfter (render (k, strikeAt + ms (100))), 0.25 * after);
    }
}

TEST_F (Models24Fixture, AHeldTriggerOrAModelChangeStrikesOnce)
{
    for (const auto& mc : kModels)
    {
        if (mc.kind != Kind::Struck)
            continue;
        SCOPED_TRACE (mc.name);
        Knobs k;
        k.model = mc.model;
        k.hz = noteHz (48.0);
        k.colour = 3.0f;
        const int n = ms (1200);

        // A trigger held high from 400 ms on sounds exactly like a short
        // pulse there, and not like no trigger at all.
        const auto pulse = render (k, n, triggerPulse (ms (400), 10));
        EXPECT_EQ (render (k, n, triggerPulse (ms (400), n)), pulse);
        EXPECT_NE (render (k, n), pulse);

        // The model input holds the voice on "CS Saw" (the knob's model
        // less 8 V x 4.6, truncated, is below 0) for 400 ms, then lets the
        // model through: one strike at the change, then a decay that never
        // comes back near the strike's level.
        const auto changed = render (k, n, [&] (int in, int s) { return in == Riraz::ModelCv && s < ms (400) ? -8.0f : 0.0f; });
        const double onset = testing_support::rms (changed, (size_t) ms (402), (size_t) ms (452));
        EXPECT_GT (onset, 0.3);
        for (int w = ms (550); w + ms (50) <= n; w += ms (50))
            EXPECT_LT (testing_support::rms (changed, (size_t) w, (size_t) (w + ms (50))), 0.7 * onset) << "at " << w;
    }
}

//==============================================================================
// The renderers at the oscillator's extremes.

TEST (MacroOscillatorModels24, ExtremeControlsLeaveEveryModelWorking)
{
    // Lowest and highest pitch word with each corner of Timbre and Colour,
    // struck at every corner: a model whose state blew up (a waveguide that
    // ran away, a mode that turned to NaN, a chaotic flow that left its
    // attractor) stays silent or stuck at the rails once the controls come
    // back.
    for (int shape = 24; shape <= 35; ++shape)
    {
        SCOPED_TRACE (shape);
        auto o = std::make_unique<braids::MacroOscillator>();
        o->Init();
        o->set_shape (shape);
        int16_t buffer[24];
        int most = 0;
        for (int16_t pitch : { (int16_t) 0, (int16_t) 16383 })
            for (int16_t timbre : { (int16_t) 0, (int16_t) 32767 })
                for (int16_t colour : { (int16_t) 0, (int16_t) 32767 })
                {
                    o->set_pitch (pitch);
                    o->set_parameters (timbre, colour);
                    o->Strike();
                    for (int b = 0; b < 400; ++b)
                    {
                        o->Render (nullptr, buffer, 24);
                        for (int16_t v : buffer)
                            most = std::max (most, std::abs ((int) v));
                    }
                }
        EXPECT_GT (most, 1000); // something sounded at the extremes

        o->set_pitch (48 * 128);
        o->set_parameters (16384, 16384);
        o->Strike();
        double sum = 0.0;
        int railed = 0;
        const int blocks = 800;
        for (int b = 0; b < blocks; ++b)
        {
            o->Render (nullptr, buffer, 24);
            for (int16_t v : buffer)
            {
                sum += (double) v * v;
                railed += std::abs ((int) v) >= 32767 ? 1 : 0;
            }
        }
        const double level = std::sqrt (sum / (blocks * 24)) / 32768.0;
        EXPECT_GT (level, 0.02);
        EXPECT_LT (level, 0.9);
        EXPECT_LT (railed, blocks * 24 / 100);
    }
}

TEST (MacroOscillatorModels24, SyncRestartBringsThePhaseModelsIntoStep)
{
    // Two oscillators 37 samples apart are synced at the same sample: from
    // then on they play the same wave. Feedback FM's loop remembers its
    // last samples, so all are given a millisecond to agree.
    auto make = [] (int shape) {
        auto o = std::make_unique<braids::MacroOscillator>();
        o->Init();
        o->set_shape (shape);
        o->set_pitch (7000);
        o->set_parameters (12000, 20000);
        return o;
    };
    auto renderBlocks = [] (braids::MacroOscillator& o, int blocks, bool syncFirst) {
        std::vector<int16_t> out;
        int16_t buffer[24];
        uint8_t sync[24] {};
        for (int b = 0; b < blocks; ++b)
        {
            sync[0] = syncFirst && b == 0 ? 1 : 0;
            o.Render (sync, buffer, 24);
            out.insert (out.end(), buffer, buffer + 24);
        }
        return out;
    };

    for (int shape : { 24, 25, 26 })
    {
        SCOPED_TRACE (shape);
        for (bool synced : { true, false })
        {
            auto early = make (shape);
            auto late = make (shape);
            int16_t skip[37];
            early->Render (nullptr, skip, 37);
            renderBlocks (*early, 10, false);
            renderBlocks (*late, 10, false);

            const auto a = renderBlocks (*early, 20, synced);
            const auto b = renderBlocks (*late, 20, synced);
            int worst = 0;
            for (size_t i = 96; i < a.size(); ++i)
                worst = std::max (worst, std::abs (a[i] - b[i]));
            if (synced)
                EXPECT_LE (worst, 2);
            else
                EXPECT_GT (worst, 1000); // without the sync they stay apart
        }
    }
}
