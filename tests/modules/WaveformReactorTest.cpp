#include "modules/WaveformReactor.h"
#include "tests/modules/VoiceMeasure.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using testing_support::ModuleRig;
using zorlin::WaveformReactor;
using namespace voice_measure;

namespace
{
using Knobs = std::map<juce::String, float>;
using Held = std::map<int, float>;

struct Reactor
{
    ModuleRig<WaveformReactor> rig;
    double rate;

    explicit Reactor (Knobs knobs = {}, double sampleRate = 48000.0)
        : rig (sampleRate, 512, "osc3"), rate (sampleRate)
    {
        for (auto& [suffix, value] : knobs)
            rig.set ("osc3." + suffix, value);
    }

    // Renders with CV inputs held at fixed voltages.
    std::vector<std::vector<float>> render (int numSamples, Held held = {})
    {
        return rig.render (numSamples, [&held] (int input, int) {
            auto it = held.find (input);
            return it != held.end() ? it->second : 0.0f;
        });
    }
};

constexpr size_t fftSize = 16384;
} // namespace

TEST (WaveformReactor, PitchFollowsKnobsAndVoltPerOctave)
{
    struct Case { Knobs knobs; float pitchCv; double rate; double hz; const char* why; };
    const Case cases[] {
        { {},                     0.0f,   48000.0, 261.63,   "default knob is middle C" },
        { {},                     1.2f,   48000.0, 523.26,   "+1.2 V is one octave up" },
        { {},                    -1.2f,   48000.0, 130.815,  "-1.2 V is one octave down" },
        { {},                     0.1f,   48000.0, 277.1826, "0.1 V is one semitone" },
        { { { "transpose", 12 } }, 0.0f,  48000.0, 523.26,   "transpose by semitones" },
        { { { "fine", -1 } },     0.0f,   48000.0, 246.9417, "fine detunes up to a semitone" },
        { { { "coarse", 440 } },  0.0f,   48000.0, 440.0,    "coarse knob in hertz" },
        { {},                    12.0f,   48000.0, 21600.0,  "10 octaves up is held at 0.45 x 48 kHz" },
        { {},                    12.0f,   44100.0, 19845.0,  "... and at 0.45 x 44.1 kHz" },
    };

    for (const auto& c : cases)
    {
        Reactor osc (c.knobs, c.rate);
        const auto out = osc.render (24000, { { WaveformReactor::Pitch, c.pitchCv } });
        const auto& sine = out[WaveformReactor::Sine];
        const auto& fold = out[WaveformReactor::Final];

        // Zero crossings resolve a low tone finely; near Nyquist a sampled
        // sine crosses irregularly, so the spectrum's peak is the better ruler.
        const bool high = c.hz > 5000.0;
        auto pitchOf = [&] (const std::vector<float>& x)
        {
            return high ? testing_support::dominantFrequency (x, c.rate, 2000, fftSize, 20.0, c.rate / 2)
                        : crossingFrequency (x, c.rate, 2000);
        };
        EXPECT_NEAR (pitchOf (sine), c.hz, c.hz * 2e-4) << c.why;
        EXPECT_NEAR (pitchOf (fold), c.hz, c.hz * 2e-4) << c.why << ": the folded output shares the pitch";
        EXPECT_NEAR (testing_support::peak (sine, 2000), 5.0f, high ? 0.2f : 1e-3f) << c.why << ": sine peak";
    }

    // The low clamp: at 0.01 Hz one second of output covers a hundredth of a
    // cycle of the sine, so the sine output ends at 5 sin(2 pi / 100).
    Reactor slow;
    const auto out = slow.render (48000, { { WaveformReactor::Pitch, -100.0f } });
    EXPECT_NEAR (out[WaveformReactor::Sine].back(), 5.0f * std::sin (2.0f * 3.14159265f * 0.01f), 2e-3f);
}

TEST (WaveformReactor, TimbreDeepensTheFoldAndSymmetryAddsEvenHarmonics)
{
    struct Case { Knobs knobs; Held held; const char* why; };
    struct Measured { double peak, centroid, evenToOdd, dc; };

    auto measure = [] (const Case& c)
    {
        Reactor osc (c.knobs);
        const auto out = osc.render (4096 + (int) fftSize, c.held);
        const auto& fold = out[WaveformReactor::Final];
        const auto spectrum = testing_support::magnitudeSpectrum (fold, 4096, fftSize);
        double even = 0.0, odd = 0.0;
        for (int k = 1; k <= 20; ++k)
        {
            const double h = harmonic (spectrum, 48000.0, fftSize, 261.63, k);
            (k % 2 == 0 ? even : odd) += h * h;
        }
        return Measured { testing_support::peak (fold, 4096), centroid (spectrum, 48000.0, fftSize) / 261.63,
                          std::sqrt (even / odd), mean (fold, 4096, 4096 + 48000 / 261.63 * 80) };
    };

    // Depth runs 0.35 pi .. 1.95 pi ("First") or 3.35 pi ("Higher"); at 0.35 pi
    // the inner sine never reaches a fold, so the peak is 5 sin(0.35 pi).
    const Case depth[] {
        { { { "timbre", 0 } },                  {}, "timbre 0: barely bent sine" },
        { {},                                   {}, "default timbre 2.5" },
        { { { "timbre", 6 } },                  {}, "timbre 6" },
        { { { "timbre", 10 } },                 {}, "timbre 10, first order" },
        { { { "timbre", 10 }, { "order", 1 } }, {}, "timbre 10, higher order" },
    };
    std::vector<Measured> results;
    for (const auto& c : depth)
    {
        results.push_back (measure (c));
        const auto& r = results.back();
        EXPECT_LT (r.evenToOdd, 1e-3) << c.why << ": a symmetric fold has only odd harmonics";
        EXPECT_NEAR (r.dc, 0.0, 2e-3) << c.why;
        if (results.size() > 1)
            EXPECT_GT (r.centroid, results[results.size() - 2].centroid * 1.2) << c.why << ": brighter than the case before";
    }
    EXPECT_NEAR (results[0].peak, 5.0 * std::sin (0.35 * juce::MathConstants<double>::pi), 0.03);
    EXPECT_LT (results[0].centroid, 1.1) << "timbre 0 is close to a pure fundamental";
    EXPECT_NEAR (results[1].peak, 5.0, 0.03) << "from 0.5 pi on the fold reaches full scale";

    // The timbre input adds to the knob, so 5 V of CV on knob 1 sounds like knob 6.
    const auto viaCv = measure ({ { { "timbre", 1 } }, { { WaveformReactor::Timbre, 5.0f } }, "timbre CV" });
    EXPECT_NEAR (viaCv.centroid, results[2].centroid, 1e-3);

    // Symmetry: bias -1.1 at knob 0, +1.1 at knob 10; knob plus CV is limited
    // to that range. The bias tilts the fold, giving even harmonics and a DC
    // offset whose sign follows the bias.
    struct Sym { float knob, cv; double sign; const char* why; };
    const Sym sym[] {
        { 10.0f,  0.0f,  1.0, "knob 10: full positive bias" },
        {  0.0f,  0.0f, -1.0, "knob 0: full negative bias" },
        {  5.0f,  5.0f,  1.0, "knob 5 + 5 V = 10" },
        { 10.0f,  8.0f,  1.0, "above 10 is held at the top" },
        {  0.0f, -6.0f, -1.0, "below 0 is held at the bottom" },
    };
    std::vector<Measured> tilted;
    for (const auto& s : sym)
    {
        tilted.push_back (measure ({ { { "timbre", 0 }, { "sym", s.knob } }, { { WaveformReactor::Symmetry, s.cv } }, s.why }));
        EXPECT_GT (tilted.back().evenToOdd, 0.3) << s.why;
        EXPECT_GT (tilted.back().dc * s.sign, 2.0) << s.why;
        EXPECT_NEAR (std::abs (tilted.back().dc), std::abs (tilted.front().dc), 1e-3) << s.why << ": same extreme bias";
    }
}

TEST (WaveformReactor, OversampledFoldKeepsAliasesDown)
{
    // A 3.1 kHz tone folded at 3.35 pi has partials far above 24 kHz. Whatever
    // lands between its harmonics is an alias (3.1 kHz does not divide 48 kHz,
    // so aliases cannot hide on harmonics).
    Reactor osc ({ { "coarse", 3100 }, { "timbre", 10 }, { "order", 1 } });
    const auto out = osc.render (2048 + (int) fftSize);
    const auto spectrum = testing_support::magnitudeSpectrum (out[WaveformReactor::Final], 2048, fftSize);

    double harmonicEnergy = 0.0, total = 0.0;
    const double binHz = 48000.0 / (double) fftSize;
    for (size_t k = 1; k < spectrum.size(); ++k)
    {
        const double f = (double) k * binHz;
        const double p = spectrum[k] * spectrum[k];
        total += p;
        const double distance = std::abs (f - 3100.0 * std::round (f / 3100.0));
        if (distance < 4.0 * binHz)
            harmonicEnergy += p;
    }
    const double aliasDb = 10.0 * std::log10 ((total - harmonicEnergy) / total);
    EXPECT_LT (aliasDb, -40.0) << "without the oversampling this tone measures about -3 dB";
}

TEST (WaveformReactor, ModulationOscillatorWaveforms)
{
    // Level and harmonic signature of each shape at the "modosc" jack. 93.75 Hz
    // puts every harmonic on an FFT bin, so the ratios are not scalloped.
    const double hz = 48000.0 / (double) fftSize * 32.0;
    struct Case { int wave; double rms, second, third; const char* why; };
    const Case cases[] {
        { WaveformReactor::WaveSine,     5.0 / std::sqrt (2.0), 0.0,       0.0,       "sine" },
        { WaveformReactor::WaveTriangle, 5.0 / std::sqrt (3.0), 0.0,       1.0 / 9.0, "triangle: odd harmonics falling as 1/k^2" },
        { WaveformReactor::WaveSaw,      5.0 / std::sqrt (3.0), 1.0 / 2.0, 1.0 / 3.0, "saw: every harmonic as 1/k" },
        { WaveformReactor::WaveSquare,   5.0,                   0.0,       1.0 / 3.0, "square: odd harmonics as 1/k" },
    };

    for (const auto& c : cases)
    {
        Reactor osc ({ { "modfreq", (float) hz }, { "modwave", (float) c.wave } });
        const auto out = osc.render ((int) fftSize);
        const auto& mod = out[WaveformReactor::ModOsc];
        const auto spectrum = testing_support::magnitudeSpectrum (mod, 0, fftSize);
        const double h1 = harmonic (spectrum, 48000.0, fftSize, hz, 1);

        EXPECT_NEAR (crossingFrequency (mod, 48000.0), hz, 0.01) << c.why;
        EXPECT_NEAR (testing_support::rms (mod, 0, 512 * 30), c.rms, 0.02) << c.why;
        EXPECT_NEAR (harmonic (spectrum, 48000.0, fftSize, hz, 2) / h1, c.second, 0.005) << c.why;
        EXPECT_NEAR (harmonic (spectrum, 48000.0, fftSize, hz, 3) / h1, c.third, 0.005) << c.why;
        EXPECT_LE (testing_support::peak (mod), 5.0f + 1e-4f) << c.why;
    }

    // The default 5 Hz sine, and its frequency CV at 1.2 V per octave.
    Reactor lfo;
    auto out = lfo.render (48000);
    EXPECT_NEAR (crossingFrequency (out[WaveformReactor::ModOsc], 48000.0), 5.0, 1e-3);
    EXPECT_NEAR (testing_support::peak (out[WaveformReactor::ModOsc]), 5.0f, 1e-3f);

    Reactor bent ({ { "modfreq", 100 } });
    out = bent.render (9600, { { WaveformReactor::ModFreq, 1.2f } });
    EXPECT_NEAR (crossingFrequency (out[WaveformReactor::ModOsc], 48000.0), 200.0, 0.05) << "+1.2 V doubles";
    out = bent.render (9600, { { WaveformReactor::ModFreq, -2.4f } });
    EXPECT_NEAR (crossingFrequency (out[WaveformReactor::ModOsc], 48000.0, 1000), 25.0, 0.05) << "-2.4 V quarters";

    // The band-limited saw is measurably cleaner than a naive one at a high
    // rate: count the energy between the harmonics of 2.9 kHz (the knob's
    // 1 kHz raised by 1.2 log2(2.9) V of CV).
    Reactor fast ({ { "modfreq", 1000 }, { "modwave", (float) WaveformReactor::WaveSaw } });
    out = fast.render ((int) fftSize, { { WaveformReactor::ModFreq, 1.2f * std::log2 (2.9f) } });
    std::vector<float> naive (fftSize);
    for (size_t i = 0; i < fftSize; ++i)
    {
        const double t = std::fmod (2900.0 * (double) (i + 1) / 48000.0, 1.0);
        naive[i] = (float) (5.0 * (2.0 * t - 1.0));
    }
    auto inharmonic = [] (const std::vector<float>& x)
    {
        const auto spectrum = testing_support::magnitudeSpectrum (x, 0, fftSize);
        double between = 0.0, total = 0.0;
        for (size_t k = 1; k < spectrum.size(); ++k)
        {
            const double f = (double) k * 48000.0 / (double) fftSize;
            const double p = spectrum[k] * spectrum[k];
            total += p;
            if (std::abs (f - 2900.0 * std::round (f / 2900.0)) > 20.0)
                between += p;
        }
        return between / total;
    };
    EXPECT_LT (inharmonic (out[WaveformReactor::ModOsc]), 0.1 * inharmonic (naive)) << "measured about 1/40";
}

TEST (WaveformReactor, ModulationRoutings)
{
    // A 2 Hz square holds the modulator at +1 for the first quarter second and
    // at -1 for the next, so each destination can be measured in two steady
    // halves. Windows sit well inside each half.
    const size_t upFrom = 2000, upTo = 11000, downFrom = 14000, downTo = 23000;
    auto reactor = [] (int dest, float index, Knobs extra = {})
    {
        Knobs knobs { { "modfreq", 2 }, { "modwave", (float) WaveformReactor::WaveSquare },
                      { "moddest", (float) dest }, { "modindex", index } };
        knobs.insert (extra.begin(), extra.end());
        return Reactor (knobs);
    };

    // Pitch: index I bends by 2^(0.2 I m) octaves, +-2 octaves at index 10.
    struct PitchCase { float knob, cv; double up, down; const char* why; };
    const PitchCase pitch[] {
        { 10.0f, 0.0f, 261.63 * 4.0, 261.63 / 4.0, "index 10: two octaves either way" },
        {  5.0f, 0.0f, 261.63 * 2.0, 261.63 / 2.0, "index 5: one octave" },
        {  0.0f, 5.0f, 261.63 * 2.0, 261.63 / 2.0, "index CV adds volts to the knob" },
        {  8.0f, 6.0f, 261.63 * 4.0, 261.63 / 4.0, "index limited to 10" },
    };
    for (const auto& c : pitch)
    {
        auto osc = reactor (WaveformReactor::DestPitch, c.knob);
        const auto out = osc.render (24000, { { WaveformReactor::ModIndex, c.cv } });
        EXPECT_NEAR (crossingFrequency (out[WaveformReactor::Sine], 48000.0, upFrom, upTo), c.up, c.up * 1e-3) << c.why;
        EXPECT_NEAR (crossingFrequency (out[WaveformReactor::Sine], 48000.0, downFrom, downTo), c.down, c.down * 1e-3) << c.why;
    }

    auto centroidOf = [] (const std::vector<float>& x, size_t from)
    {
        const auto spectrum = testing_support::magnitudeSpectrum (x, from, 8192);
        return centroid (spectrum, 48000.0, 8192);
    };

    // Timbre: index 10 on knob 0 swings the fold between knob 10 and knob 0.
    {
        auto osc = reactor (WaveformReactor::DestTimbre, 10.0f, { { "timbre", 0 } });
        const auto out = osc.render (24000);
        Reactor bright ({ { "timbre", 10 } }), dull ({ { "timbre", 0 } });
        const auto b = bright.render (24000), d = dull.render (24000);
        EXPECT_NEAR (centroidOf (out[WaveformReactor::Final], upFrom), centroidOf (b[WaveformReactor::Final], upFrom), 1.0);
        EXPECT_NEAR (centroidOf (out[WaveformReactor::Final], downFrom + 500), centroidOf (d[WaveformReactor::Final], downFrom + 500), 1.0);
        EXPECT_EQ (out[WaveformReactor::Sine], b[WaveformReactor::Sine]) << "pitch untouched";
    }

    // Amp: full level at the modulator's top, silence at its bottom; the
    // "sine" jack is never scaled.
    {
        auto osc = reactor (WaveformReactor::DestAmp, 10.0f);
        const auto out = osc.render (24000);
        EXPECT_NEAR (testing_support::peak (out[WaveformReactor::Final], upFrom, upTo), 5.0f, 0.01f);
        EXPECT_LT (testing_support::peak (out[WaveformReactor::Final], downFrom, downTo), 1e-5f);
        EXPECT_NEAR (testing_support::peak (out[WaveformReactor::Sine], downFrom, downTo), 5.0f, 1e-3f);

        auto half = reactor (WaveformReactor::DestAmp, 5.0f);
        const auto h = half.render (24000);
        EXPECT_NEAR (testing_support::peak (h[WaveformReactor::Final], downFrom, downTo), 2.5f, 0.01f) << "index 5 halves at the bottom";
    }

    // Off: a deep index changes nothing, yet the modulator keeps running.
    {
        auto off = reactor (WaveformReactor::DestOff, 10.0f);
        Reactor plain;
        const auto a = off.render (24000), b = plain.render (24000);
        EXPECT_EQ (a[WaveformReactor::Final], b[WaveformReactor::Final]);
        EXPECT_EQ (a[WaveformReactor::Sine], b[WaveformReactor::Sine]);
        EXPECT_NEAR (a[WaveformReactor::ModOsc][upFrom], 5.0f, 1e-4f);
        EXPECT_NEAR (a[WaveformReactor::ModOsc][downFrom], -5.0f, 1e-4f);
    }
}

TEST (WaveformReactor, PublishedLevelLifecycleAndBrokenInputs)
{
    Reactor osc ({ { "modfreq", 100 } });
    auto out = osc.render (700);
    const float lastMod = out[WaveformReactor::ModOsc].back() / 5.0f;
    EXPECT_NEAR (osc.rig.module->modLevel.load(), (lastMod + 1.0f) * 0.5f, 1e-6f) << "modulator's last sample, 0..1";
    osc.rig.module->process (0);
    EXPECT_EQ (osc.rig.module->modLevel.load(), 0.5f) << "an empty block shows the middle";

    // Preparing again keeps the phases running: the sine carries on where it
    // was instead of restarting from zero.
    const float before = out[WaveformReactor::Sine].back();
    osc.rig.module->prepare (48000.0, 512);
    out = osc.render (1);
    const float step = 2.0f * 3.14159265f * 261.63f / 48000.0f * 5.0f;
    EXPECT_NEAR (out[WaveformReactor::Sine][0], before, step * 1.01f);
    EXPECT_GT (std::abs (out[WaveformReactor::Sine][0]), step * 2.0f) << "not the first sample of a fresh phase";

    // A NaN on pitch or timbre must not poison the phase for good: the tone
    // plays at the knob settings and recovers when the cable carries numbers.
    Reactor broken;
    const float bad = std::numeric_limits<float>::quiet_NaN();
    out = broken.render (9600, { { WaveformReactor::Pitch, bad }, { WaveformReactor::Timbre, bad } });
    for (const auto& o : out)
        EXPECT_TRUE (testing_support::allFinite (o));
    EXPECT_NEAR (crossingFrequency (out[WaveformReactor::Sine], 48000.0), 261.63, 0.1);
    out = broken.render (9600, { { WaveformReactor::Pitch, 1.2f } });
    EXPECT_NEAR (crossingFrequency (out[WaveformReactor::Sine], 48000.0, 100), 523.26, 0.1);
}
