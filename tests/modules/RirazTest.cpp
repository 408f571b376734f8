#include "modules/Riraz.h"
#include "modules/braids/Random.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <thread>

using testing_support::ParameterHost;
using zorlin::AtlasVoice;
using zorlin::Riraz;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

double noteHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }
double cents (double hz, double reference) { return 1200.0 * std::log2 (hz / reference); }

// Knob settings in the panel's units.
struct Knobs
{
    int model = 1;
    double hz = 261.6256;
    float timbre = 4.0f, colour = 5.0f, level = 7.0f;
    float fm = 0.0f, timbreCv = 0.3f, colourCv = 0.3f;
};

using Feed = std::function<float (int input, int sample)>;
const Feed silence = [] (int, int) { return 0.0f; };

// Frequency of a near-sinusoid from its upward zero crossings, each placed
// between samples by linear interpolation: far finer than an FFT bin.
double zeroCrossingFrequency (const std::vector<float>& x, double rate, size_t from)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (size_t i = from + 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) -x[i - 1] / (double) (x[i] - x[i - 1]);
            if (first < 0.0)
                first = t;
            last = t;
            ++count;
        }
    return count > 1 ? rate * (count - 1) / (last - first) : 0.0;
}

// Frequency of a waveform by normalised autocorrelation: the best lag near
// the expected period, refined at a lag of many periods, which brings the
// estimate to a fraction of a cent.
double periodicFrequency (const std::vector<float>& x, double rate, double expectedHz, size_t from, size_t n)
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
    auto refine = [&] (size_t lag) {
        const double a = corr (lag - 1), b = corr (lag), c = corr (lag + 1);
        const double d = a - 2.0 * b + c;
        return (double) lag + (d != 0.0 ? 0.5 * (a - c) / d : 0.0);
    };
    auto bestLag = [&] (size_t lo, size_t hi) {
        size_t best = lo;
        for (size_t l = lo; l <= hi; ++l)
            if (corr (l) > corr (best))
                best = l;
        return best;
    };

    const double period = rate / expectedHz;
    const double one = refine (bestLag ((size_t) (period * 0.9), (size_t) std::ceil (period * 1.1)));
    const int m = std::max (1, (int) ((double) n / (3.0 * one)));
    const auto centre = (size_t) std::lround (m * one);
    return rate * m / refine (bestLag (centre - 2, centre + 2));
}

// Energy away from the harmonics of f0 relative to the energy on them, in dB:
// low when the waveform repeats at 1 / f0 (and only then: a component an
// octave below f0 falls between its harmonics).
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

// Half the summed absolute difference of two normalised power spectra: 0 for
// the same spectral shape, 1 for shapes with nothing in common.
double spectralDistance (const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t n)
{
    const auto sa = testing_support::magnitudeSpectrum (a, from, n);
    const auto sb = testing_support::magnitudeSpectrum (b, from, n);
    double ta = 0.0, tb = 0.0;
    for (size_t k = 0; k < sa.size(); ++k)
    {
        ta += sa[k] * sa[k];
        tb += sb[k] * sb[k];
    }
    double d = 0.0;
    for (size_t k = 0; k < sa.size(); ++k)
        d += std::abs (sa[k] * sa[k] / ta - sb[k] * sb[k] / tb);
    return 0.5 * d;
}

// Builds Riraz modules over one shared parameter tree: the full layout is
// expensive, the modules are not.
struct RirazFixture : ::testing::Test
{
    static inline std::unique_ptr<ParameterHost> host;

    static void SetUpTestSuite() { host = std::make_unique<ParameterHost>(); }
    static void TearDownTestSuite() { host.reset(); }

    static void apply (const juce::String& key, const Knobs& k)
    {
        host->set (key + ".coarse", (float) k.hz);
        host->set (key + ".fine", 0.0f);
        host->set (key + ".transpose", 0.0f);
        host->set (key + ".level", k.level);
        host->set (key + ".model", (float) k.model);
        host->set (key + ".timbre", k.timbre);
        host->set (key + ".colour", k.colour);
        host->set (key + ".fm", k.fm);
        host->set (key + ".timbreCv", k.timbreCv);
        host->set (key + ".colourCv", k.colourCv);
    }

    static std::unique_ptr<Riraz> make (const Knobs& k, double rate = kRate, const juce::String& key = "atlA")
    {
        apply (key, k);
        auto m = std::make_unique<Riraz> (host->state, key);
        m->prepare (rate, kBlock);
        return m;
    }

    static void renderInto (Riraz& m, std::vector<float>& out, int from, int n, const Feed& feed)
    {
        for (int i = 0; i < 6; ++i)
            for (int k = 0; k < n; ++k)
                m.inputs[(size_t) i].buffer[(size_t) k] = feed (i, from + k);
        m.process (n);
        out.insert (out.end(), m.outputs[Riraz::Output].buffer.begin(), m.outputs[Riraz::Output].buffer.begin() + n);
    }

    static std::vector<float> render (Riraz& m, int numSamples, const Feed& feed = silence)
    {
        std::vector<float> out;
        for (int done = 0; done < numSamples; done += kBlock)
            renderInto (m, out, done, std::min (kBlock, numSamples - done), feed);
        return out;
    }

    static std::vector<float> render (const Knobs& k, int numSamples, const Feed& feed = silence, double rate = kRate)
    {
        auto m = make (k, rate);
        return render (*m, numSamples, feed);
    }
};
} // namespace

//==============================================================================
// Parameters and ports.

TEST_F (RirazFixture, ParametersCarryTheirIdsNamesRangesAndDefaults)
{
    struct Row
    {
        const char* suffix;
        const char* name;
        float min, max, def;
    };
    const Row rows[] {
        { "coarse", "Frequency", 27.5f, 7040.0f, 261.6256f },
        { "fine", "Fine", -1.0f, 1.0f, 0.0f },
        { "transpose", "Transpose", -36.0f, 36.0f, 0.0f },
        { "level", "Level", 0.0f, 10.0f, 7.0f },
        { "model", "Model", 0.0f, 46.0f, 1.0f },
        { "timbre", "Timbre", 0.0f, 10.0f, 4.0f },
        { "colour", "Colour", 0.0f, 10.0f, 5.0f },
        { "fm", "FM amount", -1.0f, 1.0f, 0.0f },
        { "timbreCv", "Timbre CV", -1.0f, 1.0f, 0.3f },
        { "colourCv", "Colour CV", -1.0f, 1.0f, 0.3f },
    };

    const auto& all = host->getParameters();
    for (const char* letter : { "A", "K", "X" })
    {
        const auto key = juce::String ("atl") + letter;
        const auto* first = dynamic_cast<juce::RangedAudioParameter*> (host->state.getParameter (key + ".coarse"));
        ASSERT_NE (first, nullptr) << key;
        const int start = all.indexOf (const_cast<juce::RangedAudioParameter*> (first));

        for (int r = 0; r < 10; ++r)
        {
            SCOPED_TRACE (key + "." + rows[r].suffix);
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[start + r]);
            ASSERT_NE (p, nullptr);
            EXPECT_EQ (p->getParameterID(), key + "." + rows[r].suffix);
            EXPECT_EQ (p->getName (100), "Riraz " + juce::String (letter) + " " + rows[r].name);
            EXPECT_FLOAT_EQ (p->getNormalisableRange().start, rows[r].min);
            EXPECT_FLOAT_EQ (p->getNormalisableRange().end, rows[r].max);
            EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), rows[r].def, 1e-3f);
        }
    }

    // The frequency knob has middle C at mid-travel; Fine is linear.
    auto* coarse = host->state.getParameter ("atlA.coarse");
    EXPECT_NEAR (coarse->convertTo0to1 (261.6256f), 0.5f, 1e-4f);
    auto* fine = host->state.getParameter ("atlA.fine");
    EXPECT_NEAR (fine->convertTo0to1 (0.5f), 0.75f, 1e-6f);

    // The model choice lists the 47 models in order.
    auto* model = dynamic_cast<juce::AudioParameterChoice*> (host->state.getParameter ("atlA.model"));
    ASSERT_NE (model, nullptr);
    ASSERT_EQ (model->choices.size(), 47);
    EXPECT_EQ (model->choices[0], "CS Saw");
    EXPECT_EQ (model->choices[16], "Circuit Toy");
    EXPECT_EQ (model->choices[23], "Vowel FOF");
    EXPECT_EQ (model->choices[46], "Digital Mod");
    EXPECT_EQ (model->getIndex(), 1);
    EXPECT_EQ (model->choices, Riraz::modelNames());
}

TEST_F (RirazFixture, InstancesFollowEachOtherInTheOrder)
{
    const auto& all = host->getParameters();
    auto indexOf = [&] (const char* id) { return all.indexOf (host->state.getParameter (id)); };
    EXPECT_EQ (indexOf ("atlB.coarse"), indexOf ("atlA.colourCv") + 1);
    EXPECT_EQ (indexOf ("atlX.coarse"), indexOf ("atlA.coarse") + 23 * 10);
}

TEST_F (RirazFixture, PortsAreNamedAndTyped)
{
    auto m = make ({});
    using K = zorlin::Port::Kind;
    const std::pair<const char*, K> ins[] { { "pitch", K::Cv }, { "timbre", K::Cv }, { "colour", K::Cv },
                                            { "fm", K::Cv },    { "model", K::Cv },  { "trigger", K::Pulse } };
    ASSERT_EQ (m->inputs.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ (m->inputs[i].name, ins[i].first);
        EXPECT_EQ (m->inputs[i].kind, ins[i].second);
        EXPECT_EQ (m->inputs[i].buffer.size(), (size_t) kBlock);
    }
    ASSERT_EQ (m->outputs.size(), 1u);
    EXPECT_EQ (m->outputs[0].name, "out");
    EXPECT_EQ (m->outputs[0].kind, K::Audio);
}

//==============================================================================
// The voice: pitch words, render rate, resampler.

namespace
{
// "Triple Sine" with both companions in unison is one clean sine at the note.
Knobs pureSine (double hz)
{
    Knobs k;
    k.model = 12;
    k.hz = hz;
    k.timbre = 3.75f;
    k.colour = 3.75f;
    return k;
}
} // namespace

TEST_F (RirazFixture, ExactNotesLandOnExactPitchWords)
{
    // One pitch step is 1/128 semitone (0.78 cent); a note that lost a step
    // to rounding would read 0.78 cent flat. The notes below are ones whose
    // knob value comes back a hair under the exact note.
    for (int note : { 69, 36, 59, 61, 68, 80 })
    {
        const auto y = render (pureSine (noteHz (note)), 48000);
        EXPECT_NEAR (cents (zeroCrossingFrequency (y, kRate, 2000), noteHz (note)), 0.0, 0.2) << "note " << note;
    }
}

TEST_F (RirazFixture, VoiceConsumesRenderSamplesAtTheRateRatio)
{
    struct Case
    {
        double rate;
        double perOutputSample;
    };
    const Case cases[] { { 48000.0, 2.0 }, { 96000.0, 1.0 }, { 192000.0, 0.5 }, { 44100.0, 96000.0 / 44100.0 }, { 1000.0, 12.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto m = make (pureSine (440.0), c.rate);
        const int n = 12000;
        const auto y = render (*m, n);
        EXPECT_NEAR ((double) m->atlasVoice().renderSamplesConsumed(), n * c.perOutputSample, 1.0);

        // Whatever the rate, the note keeps its pitch (below 8 kHz the voice
        // runs as if at 8 kHz, and 440 Hz still fits).
        const double effective = std::max (c.rate, 8000.0);
        if (c.rate >= 8000.0)
            EXPECT_NEAR (cents (zeroCrossingFrequency (y, effective, 500), 440.0), 0.0, 0.2);
    }
}

TEST_F (RirazFixture, SincRowsAreUnityGainFractionalDelays)
{
    std::vector<float> table (AtlasVoice::sincPhases * AtlasVoice::sincTaps);
    const double pi = 3.14159265358979323846;

    // Response of one row to a render-rate sinusoid at hz: gain and delay.
    auto response = [&] (int row, double hz) {
        std::complex<double> h = 0.0;
        for (int j = 0; j < AtlasVoice::sincTaps; ++j)
            h += (double) table[(size_t) (row * AtlasVoice::sincTaps + j)] * std::polar (1.0, -2.0 * pi * hz / AtlasVoice::renderRate * j);
        return h;
    };

    struct Case
    {
        double rate, passHz, stopHz;
    };
    // Pass well inside the host's band; stop where a render-rate component
    // would fold back into the audible band of the host.
    const Case cases[] { { 48000.0, 8000.0, 33000.0 }, { 44100.0, 8000.0, 31000.0 }, { 96000.0, 16000.0, 0.0 }, { 192000.0, 16000.0, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        AtlasVoice::buildSincTable (c.rate, table.data());
        for (int row = 0; row < AtlasVoice::sincPhases; ++row)
        {
            double sum = 0.0;
            for (int j = 0; j < AtlasVoice::sincTaps; ++j)
                sum += table[(size_t) (row * AtlasVoice::sincTaps + j)];
            ASSERT_NEAR (sum, 1.0, 1e-6) << "row " << row;

            // The read point moves smoothly with the phase: 15 render
            // samples behind the newest, less the row's fraction.
            const double lowHz = 200.0;
            const double delay = -std::arg (response (row, lowHz)) / (2.0 * pi * lowHz / AtlasVoice::renderRate);
            ASSERT_NEAR (delay, 15.0 - row / 256.0, 0.01) << "row " << row;

            ASSERT_NEAR (20.0 * std::log10 (std::abs (response (row, c.passHz))), 0.0, 0.1) << "row " << row;
            if (c.stopHz > 0.0)
                ASSERT_LT (20.0 * std::log10 (std::abs (response (row, c.stopHz))), -40.0) << "row " << row;
        }
    }
}

TEST_F (RirazFixture, UnpreparedVoiceIsSilent)
{
    AtlasVoice voice;
    float most = 0.0f;
    for (int i = 0; i < 2000; ++i)
        most = std::max (most, std::abs (voice.next (69.0f, 0.5f, 0.5f, 14, i == 100)));
    EXPECT_EQ (most, 0.0f);
}

//==============================================================================
// Every model from "CS Saw" to "Vowel FOF".

namespace
{
struct ModelCase
{
    int model;
    const char* name;
    float pitchTimbre, pitchColour; // knob settings for the pitch check
    double periodsPerNote;          // 0.5 for the sub-octave models
};

// Settings for the pitch check: defaults, except where the default is not
// periodic at the note by design (detuned voices, inharmonic ring ratios).
const ModelCase kModels[] {
    { 0, "CS Saw", 4.0f, 5.0f, 1.0 },          { 1, "Wave Morph", 4.0f, 5.0f, 1.0 },
    { 2, "Saw + Square", 4.0f, 5.0f, 1.0 },    { 3, "Fold", 4.0f, 5.0f, 1.0 },
    { 4, "Buzz", 4.0f, 5.0f, 1.0 },            { 5, "Square + Sub", 4.0f, 5.0f, 0.5 },
    { 6, "Saw + Sub", 4.0f, 5.0f, 0.5 },       { 7, "Square Sync", 4.0f, 5.0f, 1.0 },
    { 8, "Saw Sync", 4.0f, 5.0f, 1.0 },        { 9, "Triple Saw", 3.75f, 3.75f, 1.0 },
    { 10, "Triple Square", 3.75f, 3.75f, 1.0 }, { 11, "Triple Triangle", 3.75f, 3.75f, 1.0 },
    { 12, "Triple Sine", 3.75f, 3.75f, 1.0 },  { 13, "Ring", 4.0f, 0.0f, 1.0 },
    { 14, "Saw Swarm", 0.0f, 5.0f, 1.0 },      { 15, "Comb", 4.0f, 5.0f, 1.0 },
    { 16, "Circuit Toy", 4.0f, 5.0f, 1.0 },    { 17, "Digital LP", 4.0f, 5.0f, 1.0 },
    { 18, "Digital Peak", 4.0f, 5.0f, 1.0 },   { 19, "Digital BP", 4.0f, 5.0f, 1.0 },
    { 20, "Digital HP", 4.0f, 5.0f, 1.0 },     { 21, "VOSIM", 4.0f, 5.0f, 1.0 },
    { 22, "Vowel", 4.0f, 5.0f, 1.0 },          { 23, "Vowel FOF", 4.0f, 5.0f, 1.0 },
};
} // namespace

TEST_F (RirazFixture, EveryModelIsBoundedAudibleAndOnPitch)
{
    for (const auto& mc : kModels)
    {
        ASSERT_EQ (Riraz::modelNames()[mc.model], mc.name);
        for (int note : { 33, 60, 88 })
        {
            SCOPED_TRACE (juce::String (mc.name) + " at note " + juce::String (note));
            Knobs k;
            k.model = mc.model;
            k.hz = noteHz (note);
            k.timbre = mc.pitchTimbre;
            k.colour = mc.pitchColour;
            const auto y = render (k, 18432);

            ASSERT_TRUE (testing_support::allFinite (y));
            EXPECT_LE (testing_support::peak (y), 5.0f);
            EXPECT_GT (testing_support::rms (y, 2048), 0.1);

            const double expected = k.hz * mc.periodsPerNote;
            EXPECT_LT (inharmonicDb (y, kRate, expected, 2048, 16384), -25.0);
            EXPECT_NEAR (cents (periodicFrequency (y, kRate, expected, 2048, 6144), expected), 0.0, 3.0);
        }
    }
}

TEST_F (RirazFixture, TimbreAndColourReshapeEveryModel)
{
    // The largest difference between the spectra at three settings of one
    // knob, the other at its middle; the note is middle C.
    auto spread = [&] (int model, bool timbre) {
        std::vector<std::vector<float>> y;
        for (float v : { 1.0f, 5.0f, 9.0f })
        {
            Knobs k;
            k.model = model;
            (timbre ? k.timbre : k.colour) = v;
            y.push_back (render (k, 10240));
        }
        double most = 0.0;
        for (size_t a = 0; a < y.size(); ++a)
            for (size_t b = a + 1; b < y.size(); ++b)
                most = std::max (most, spectralDistance (y[a], y[b], 2048, 8192));
        return most;
    };

    for (const auto& mc : kModels)
    {
        SCOPED_TRACE (mc.name);
        EXPECT_GT (spread (mc.model, true), 0.05) << "timbre";
        EXPECT_GT (spread (mc.model, false), 0.05) << "colour";
    }
}

//==============================================================================
// Module glue: inputs, trigger, DC blocker, level, independence of instances.

TEST_F (RirazFixture, ModelInputSelectsModelsAtFourPointSixPerVolt)
{
    struct Case
    {
        int knob;
        float volts;
        int expected;
    };
    const Case cases[] {
        { 0, 10.0f, 46 },   // 46.0 exactly: the top model, never 47
        { 0, 100.0f, 46 },  // far above the top still stops at the top
        { 40, 3.0f, 46 },
        { 5, -100.0f, 0 },  // never below the first
        { 10, 0.5f, 12 },   // 2.3 truncates to 2
        { 10, -0.5f, 8 },   // -2.3 truncates toward zero, to -2
        { 20, 0.2f, 20 },   // 0.92 is not yet a whole model
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.knob) + " + " + juce::String (c.volts) + " V");
        Knobs withCv;
        withCv.model = c.knob;
        Knobs direct;
        direct.model = c.expected;
        auto m = make (withCv);
        const auto a = render (*m, 4096, [&] (int in, int) { return in == Riraz::ModelCv ? c.volts : 0.0f; });
        EXPECT_EQ (m->atlasVoice().currentModel(), c.expected);
        const auto b = render (direct, 4096);
        EXPECT_EQ (a, b);
        EXPECT_GT (testing_support::rms (b, 1024), 0.1);
    }
}

TEST_F (RirazFixture, TriggerRestartsOnRisingEdgesAboveOneVolt)
{
    // A strike also restarts the phase of the running model, which is what
    // these renders detect (CS Saw, at a pitch whose period is not a whole
    // number of samples, so a restart always lands mid-cycle).
    Knobs k;
    k.model = 0;
    k.hz = 331.0;
    const auto untouched = render (k, 6000);

    auto pulseFrom = [] (int start, int length, float volts) {
        return [=] (int in, int s) { return in == Riraz::Trigger && s >= start && s < start + length ? volts : 0.0f; };
    };
    const auto onePulse = render (k, 6000, pulseFrom (1000, 10, 5.0f));

    struct Case
    {
        const char* what;
        Feed feed;
        const std::vector<float>* expected;
    };
    const Case cases[] {
        { "exactly 1 V is low", pulseFrom (1000, 5000, 1.0f), &untouched },
        { "a non-finite trigger is low", pulseFrom (1000, 5000, std::numeric_limits<float>::quiet_NaN()), &untouched },
        { "held high strikes once", pulseFrom (1000, 5000, 5.0f), &onePulse },
        { "just above 1 V strikes", pulseFrom (1000, 10, 1.01f), &onePulse },
        { "huge values are only high", pulseFrom (1000, 10, 1e9f), &onePulse },
    };
    for (const auto& c : cases)
        EXPECT_EQ (render (k, 6000, c.feed), *c.expected) << c.what;

    // The restart is real: the pulse changed the waveform after it, not before.
    EXPECT_TRUE (std::equal (untouched.begin(), untouched.begin() + 1000, onePulse.begin()));
    EXPECT_NE (untouched, onePulse);

    // A second rising edge strikes again.
    const auto twoPulses = render (k, 6000, [] (int in, int s) {
        return in == Riraz::Trigger && ((s >= 1000 && s < 1010) || (s >= 3000 && s < 3010)) ? 5.0f : 0.0f;
    });
    EXPECT_TRUE (std::equal (onePulse.begin(), onePulse.begin() + 3000, twoPulses.begin()));
    EXPECT_NE (onePulse, twoPulses);
}

TEST_F (RirazFixture, PitchAndFmInputsMoveTenSemitonesPerVolt)
{
    struct Case
    {
        float pitchVolts, fmVolts, fmAmount;
        double semitonesUp;
    };
    const Case cases[] {
        { 1.0f, 0.0f, 0.0f, 10.0 },   // 1.2 V per octave
        { -1.2f, 0.0f, 0.0f, -12.0 },
        { 0.0f, 5.0f, 1.0f, 10.0 },   // 5 V at full FM amount
        { 0.0f, 5.0f, -1.0f, -10.0 },
        { 0.0f, 2.5f, 0.5f, 2.5 },
        { 0.0f, 5.0f, 0.0f, 0.0 },    // no amount, no FM
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pitchVolts) + " V pitch, " + juce::String (c.fmVolts) + " V fm x " + juce::String (c.fmAmount));
        auto k = pureSine (220.0);
        k.fm = c.fmAmount;
        const auto y = render (k, 24000, [&] (int in, int) {
            return in == Riraz::Pitch ? c.pitchVolts : (in == Riraz::Fm ? c.fmVolts : 0.0f);
        });
        EXPECT_NEAR (cents (zeroCrossingFrequency (y, kRate, 1000), 220.0), 100.0 * c.semitonesUp, 1.0);
    }
}

TEST_F (RirazFixture, TimbreAndColourInputsGoThroughTheirAttenuverters)
{
    // Input x attenuverter + knob, each case against the knob alone at the
    // sum (values chosen to be exact in binary, so the two match sample for
    // sample).
    struct Case
    {
        bool timbre;
        float knob, depth, volts, sum;
    };
    const Case cases[] {
        { true, 2.0f, 0.5f, 4.0f, 4.0f },
        { true, 6.0f, -0.5f, 4.0f, 4.0f },
        { true, 8.0f, 0.5f, 8.0f, 10.0f }, // beyond 10 it stays at the top
        { false, 2.0f, 0.5f, 4.0f, 4.0f },
        { false, 3.0f, 0.25f, -8.0f, 1.0f },
        { false, 1.0f, 1.0f, -6.0f, 0.0f }, // below 0 it stays at the bottom
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.timbre ? "timbre " : "colour ") + juce::String (c.knob) + " + " + juce::String (c.volts) + " V x " + juce::String (c.depth));
        Knobs cv;
        cv.model = 17;
        (c.timbre ? cv.timbre : cv.colour) = c.knob;
        (c.timbre ? cv.timbreCv : cv.colourCv) = c.depth;
        const int input = c.timbre ? Riraz::Timbre : Riraz::Colour;
        const auto a = render (cv, 3000, [&] (int in, int) { return in == input ? c.volts : 0.0f; });

        Knobs knob;
        knob.model = 17;
        (c.timbre ? knob.timbre : knob.colour) = c.sum;
        EXPECT_EQ (a, render (knob, 3000));
    }
}

TEST_F (RirazFixture, NonFiniteInputsReadAsZeroAndHugeOnesAsOneHundredVolts)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Knobs k;
    k.model = 17;
    k.fm = 0.1f;

    auto constant = [] (float v) { return [=] (int in, int) { return in == Riraz::Trigger ? 0.0f : v; }; };
    const auto zero = render (k, 3000, constant (0.0f));
    const auto hundred = render (k, 3000, constant (100.0f));
    const auto minusHundred = render (k, 3000, constant (-100.0f));

    EXPECT_EQ (render (k, 3000, constant (nan)), zero);
    EXPECT_EQ (render (k, 3000, constant (inf)), zero);
    EXPECT_EQ (render (k, 3000, constant (-inf)), zero);
    EXPECT_EQ (render (k, 3000, constant (1e30f)), hundred);
    EXPECT_EQ (render (k, 3000, constant (-1e30f)), minusHundred);
    for (const auto* y : { &zero, &hundred, &minusHundred })
    {
        EXPECT_TRUE (testing_support::allFinite (*y));
        EXPECT_LE (testing_support::peak (*y), 5.0f);
    }
}

TEST_F (RirazFixture, DcBlockerCornerSitsAtFourHertz)
{
    // Step response of the prepared module's blocker: it falls to 1/e after
    // one time constant, 1 / (2 pi 4 Hz) = 39.8 ms.
    auto timeConstant = [] (Riraz::DcBlocker b) {
        b.reset();
        int n = 0;
        while (b.process (1.0f) > std::exp (-1.0f) && n < 1000000)
            ++n;
        return n + 1;
    };

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto m = make ({}, rate);
        EXPECT_NEAR (timeConstant (m->dcBlocker()), rate / (2.0 * 3.14159265358979 * 4.0), 1.5) << rate;
    }

    // Before any prepare the coefficient is 0.9995: a 2000-sample time constant.
    Riraz fresh (host->state, "atlB");
    EXPECT_NEAR (timeConstant (fresh.dcBlocker()), 2000.0, 1.5);

    // In use: a narrow pulse with its sub carries a large offset, none of
    // which reaches the output once the blocker has settled.
    Knobs k;
    k.model = 5;
    k.timbre = 10.0f;
    k.colour = 10.0f;
    const auto y = render (k, 48000);
    double mean = 0.0;
    for (size_t i = 38400; i < y.size(); ++i)
        mean += y[i];
    mean /= (double) (y.size() - 38400);
    EXPECT_NEAR (mean, 0.0, 0.03);
    EXPECT_GT (testing_support::rms (y, 38400), 1.0);
}

TEST_F (RirazFixture, LevelScalesTheOutputAndFiveVoltsIsTheLimit)
{
    Knobs k;
    k.model = 12; // a sine well inside full scale, so it never clips
    k.timbre = 3.75f;
    k.colour = 3.75f;
    k.level = 10.0f;
    const auto full = render (k, 9600);
    k.level = 5.0f;
    const auto half = render (k, 9600);
    k.level = 0.0f;
    const auto none = render (k, 9600);

    EXPECT_NEAR (testing_support::rms (half, 2000) / testing_support::rms (full, 2000), 0.5, 1e-4);
    EXPECT_EQ (testing_support::peak (none), 0.0f);
    EXPECT_LT (testing_support::peak (full), 5.0f);

    // A narrow pulse swings past full scale once its offset is removed: at
    // Level 10 the output is held at exactly 5 V.
    Knobs hot;
    hot.model = 7;
    hot.colour = 10.0f;
    hot.level = 10.0f;
    const auto clipped = render (hot, 9600);
    EXPECT_EQ (testing_support::peak (clipped), 5.0f);
    int atLimit = 0;
    for (float v : clipped)
        atLimit += std::abs (v) == 5.0f ? 1 : 0;
    EXPECT_GT (atLimit, 10);
}

TEST_F (RirazFixture, InstancesWithTheSameSettingsSoundTheSame)
{
    // "Saw Swarm" draws its voices' phases and drift from the random source
    // on every block. Each module must replay the same sequence however it
    // shares a thread.
    Knobs k;
    k.model = 14;
    k.timbre = 8.0f;
    const int n = 9600;
    auto alone = render (k, n);

    // Interleaved block by block, with a third party stirring the thread's
    // random state between blocks.
    auto a = make (k, kRate, "atlC");
    auto b = make (k, kRate, "atlD");
    std::vector<float> ya, yb;
    for (int done = 0; done < n; done += kBlock)
    {
        const int block = std::min (kBlock, n - done);
        renderInto (*a, ya, done, block, silence);
        stmlib::Random::rng_state_ = 12345u + (uint32_t) done;
        renderInto (*b, yb, done, block, silence);
    }
    EXPECT_EQ (ya, alone);
    EXPECT_EQ (yb, alone);

    // On two threads at once.
    auto c = make (k, kRate, "atlE");
    auto d = make (k, kRate, "atlF");
    std::vector<float> yc, yd;
    std::thread tc ([&] { yc = render (*c, n); });
    std::thread td ([&] { yd = render (*d, n); });
    tc.join();
    td.join();
    EXPECT_EQ (yc, alone);
    EXPECT_EQ (yd, alone);

    // Preparing again starts the sequence again.
    a->prepare (kRate, kBlock);
    EXPECT_EQ (render (*a, n), alone);
}
