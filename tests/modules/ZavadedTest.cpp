/*
 * Tests the Zavaded oscillator module by driving fresh rigs with constant or per-sample input
 * voltages and knob settings, then comparing the rendered outputs. Each test builds its rig
 * through renderWith, so no state carries over from one render to the next. Identical settings
 * therefore render identical buffers, and many checks compare whole outputs with EXPECT_EQ.
 * Frequencies come from the zero-crossing and spectrum helpers in the probes header. The tests
 * cover parameter layout, table contents, pitch tracking, FM and scan routing, morph and warp,
 * sync, level, DC blocking, and how the module handles broken or extreme inputs and settings.
 */
#include "modules/Zavaded.h"
#include "tests/modules/OscillatorProbes.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>

using namespace testing_support;
using namespace oscillator_probes;
using zorlin::Zavaded;

namespace
{
// Sample rate shared by every render and by every conversion from samples to hertz, so a
// 200-sample cycle means 48000 / 200 = 240 Hz.
constexpr double rate = 48000.0;
// Expected default pitch in hertz, matching the coarse default and centre in the parameter table
// below.
constexpr double middleC = 261.6256;

using Outputs = std::vector<std::vector<float>>;

// Rig for the "pdxA" instance of Zavaded, with helpers for setting knobs by suffix and for
// rendering constant voltages.
struct ZavRig : ModuleRig<Zavaded>
{
    // The same rate and 512 are passed to prepare() again in the sync test to restart the module.
    ZavRig() : ModuleRig<Zavaded> (rate, 512, "pdxA") {}

    // Prefixes the instance id, so knob ("warp", 3) sets "pdxA.warp".
    void knob (const char* suffix, float value) { set (juce::String ("pdxA.") + suffix, value); }

    // Renders with a constant voltage on each input named in `volts`.
    Outputs hold (int samples, const std::map<int, float>& volts = {})
    {
        // The callback is asked for a value per port and sample; a port missing from `volts` reads
        // 0 V on every sample.
        return render (samples, [&] (int port, int)
        {
            const auto it = volts.find (port);
            return it == volts.end() ? 0.0f : it->second;
        });
    }
};

using Setup = std::function<void (ZavRig&)>;

// A new rig per call means each render starts from the module's initial phase and filter state,
// which is what lets separate renders be compared sample for sample.
Outputs renderWith (const Setup& setup, int samples, const std::map<int, float>& volts = {})
{
    ZavRig rig;
    setup (rig);
    return rig.hold (samples, volts);
}

// Root-mean-square of a - b from index `from` to the end of `a`; `b` must be at least that long.
// For example {1, 1} against {0, 0} gives sqrt (2 / 2) = 1.
double rmsDifference (const std::vector<float>& a, const std::vector<float>& b, size_t from = 0)
{
    double s = 0.0;
    for (size_t i = from; i < a.size(); ++i)
        s += ((double) a[i] - b[i]) * ((double) a[i] - b[i]);
    // Divides by the number of samples compared, not by the full length, so a later start still
    // gives a per-sample mean.
    return std::sqrt (s / (double) (a.size() - from));
}

// Lowest and highest frequency between successive upward zero crossings.
std::pair<double, double> frequencySpan (const std::vector<float>& x)
{
    // Crossing positions in samples; each gap between neighbours converts to a frequency, so a
    // 200-sample gap is 240 Hz.
    const auto at = risingCrossings (x, 1, x.size());
    // Starts at opposite extremes so the first gap sets both; with fewer than two crossings the
    // pair comes back as {1e12, 0}.
    double lo = 1e12, hi = 0.0;
    for (size_t i = 1; i < at.size(); ++i)
    {
        lo = std::min (lo, rate / (at[i] - at[i - 1]));
        hi = std::max (hi, rate / (at[i] - at[i - 1]));
    }
    return { lo, hi };
}
} // namespace

//==============================================================================
TEST (Zavaded, ParametersCarryTheLayoutIdsNamesAndRanges)
{
    // Registers the module's parameters so their ids, names, ranges and defaults can be read back
    // through the host's state.
    ParameterHost host;
    using K = zorlin::ParamSpec::Kind;
    // Choice order here is the table index used by tableValue in the next test: 0 is Sine, 5 to 7
    // are the memory tables.
    const juce::StringArray shapes { "Sine", "Odd", "Even", "Glass", "Reed", "Memory A", "Memory B", "Memory C" };

    // A positive `centre` means the float range is skewed so that value sits at the normalised
    // midpoint; zero means the range must be linear (skew 1).
    struct Row { const char* suffix; const char* name; K kind; float min, max, def, centre; juce::StringArray items; };
    const Row rows[] {
        { "coarse",    "Frequency",              K::Float,  27.5f, 7040.0f, 261.6256f, 261.6256f, {} },
        { "fine",      "Fine",                   K::Float,  -1.0f, 1.0f,    0.0f,      0.0f,      {} },
        { "transpose", "Transpose",              K::Int,    -36,   36,      0.0f,      0.0f,      {} },
        { "level",     "Level",                  K::Float,  0.0f,  10.0f,   7.0f,      0.0f,      {} },
        { "warp",      "Warp",                   K::Float,  0.0f,  10.0f,   1.0f,      0.0f,      {} },
        { "morph",     "Morph",                  K::Float,  0.0f,  10.0f,   3.0f,      0.0f,      {} },
        { "tableA",    "Table A",                K::Choice, 0,     7,       0.0f,      0.0f,      shapes },
        { "tableB",    "Table B",                K::Choice, 0,     7,       1.0f,      0.0f,      shapes },
        { "modfreq",   "Mod Frequency",          K::Float,  27.0f, 7040.0f, 440.0f,    440.0f,    {} },
        { "modwave",   "Mod Wave",               K::Choice, 0,     2,       0.0f,      0.0f,      { "Sine", "Triangle", "Square" } },
        { "range",     "Mod Range",              K::Choice, 0,     1,       0.0f,      0.0f,      { "Audio", "Low" } },
        { "track",     "Pitch Track",            K::Choice, 0,     1,       1.0f,      0.0f,      { "Free", "Track" } },
        { "sync",      "Sync",                   K::Choice, 0,     2,       0.0f,      0.0f,      { "Off", "Hard", "Soft" } },
        { "index",     "Mod Index",              K::Float,  0.0f,  10.0f,   0.0f,      0.0f,      {} },
        { "pitchMod",  "pitchMod",               K::Choice, 0,     1,       0.0f,      0.0f,      { "Off", "On" } },
        { "warpMod",   "warpMod",                K::Choice, 0,     1,       0.0f,      0.0f,      { "Off", "On" } },
        { "morphMod",  "morphMod",               K::Choice, 0,     1,       0.0f,      0.0f,      { "Off", "On" } },
        { "fm",        "FM / Memory Scan A",     K::Float,  -1.0f, 1.0f,    0.0f,      0.0f,      {} },
        { "modfm",     "Mod FM / Memory Scan B", K::Float,  -1.0f, 1.0f,    0.0f,      0.0f,      {} },
    };

    const auto& all = host.getParameters();
    // Assumes every registered parameter carries an id, since the cast result is used without a
    // null check.
    auto idAt = [&all] (int i) { return dynamic_cast<juce::AudioProcessorParameterWithID*> (all[i])->paramID; };
    // Locates the first parameter of this module, so the test does not depend on how many
    // parameters other modules registered before it.
    int first = -1;
    for (int i = 0; i < all.size() && first < 0; ++i)
        if (idAt (i) == "pdxA.coarse")
            first = i;
    // ASSERT stops the test here, because every later position is counted from `first`.
    ASSERT_GE (first, 0);

    for (const auto& instance : { std::make_pair ("pdxA", "A"), std::make_pair ("pdxL", "L") })
    {
        // The "pdxL" block is expected 11 * 19 = 209 positions after "pdxA.coarse"; the 19 matches
        // the rows below, one per parameter.
        int position = first + (juce::String (instance.first) == "pdxL" ? 11 * 19 : 0);
        for (const auto& r : rows)
        {
            const auto id = juce::String (instance.first) + "." + r.suffix;
            SCOPED_TRACE (id);
            // Incrementing `position` per row checks that the 19 parameters are registered
            // contiguously and in exactly this row order.
            EXPECT_EQ (idAt (position++), id) << "registration order";

            auto* p = host.state.getParameter (id);
            ASSERT_NE (p, nullptr);
            // Display names join the module name, the instance letter and the row name, for
            // example "Zavaded A Frequency".
            EXPECT_EQ (p->getName (100), juce::String ("Zavaded ") + instance.second + " " + r.name);
            // Converts the normalised default back to the real range so it compares against the
            // row's plain value, such as 261.6256 for coarse or 7 for level.
            EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), r.def);

            switch (r.kind)
            {
                case K::Float:
                {
                    auto* f = dynamic_cast<juce::AudioParameterFloat*> (p);
                    ASSERT_NE (f, nullptr);
                    EXPECT_FLOAT_EQ (f->range.start, r.min);
                    EXPECT_FLOAT_EQ (f->range.end, r.max);
                    // For coarse, 261.6256 within 27.5 to 7040 must map to 0.5; for modfreq, 440
                    // within 27 to 7040 must.
                    if (r.centre > 0.0f)
                        EXPECT_NEAR (f->convertTo0to1 (r.centre), 0.5f, 1e-4f);
                    else
                        EXPECT_FLOAT_EQ (f->range.skew, 1.0f);
                    break;
                }
                case K::Int:
                {
                    auto* n = dynamic_cast<juce::AudioParameterInt*> (p);
                    ASSERT_NE (n, nullptr);
                    EXPECT_EQ (n->getRange().getStart(), (int) r.min);
                    EXPECT_EQ (n->getRange().getEnd(), (int) r.max);
                    break;
                }
                case K::Choice:
                {
                    auto* c = dynamic_cast<juce::AudioParameterChoice*> (p);
                    ASSERT_NE (c, nullptr);
                    EXPECT_EQ (c->choices, r.items);
                    break;
                }
                // No row uses Bool, so reaching this case means the row table itself is wrong.
                case K::Bool:
                    FAIL() << "no toggles here";
            }
        }
    }
}

//==============================================================================
TEST (Zavaded, WaveshapeTablesHoldTheirShapes)
{
    // Each entry names a table, an index into it, the expected sample and a note explaining the
    // value.
    struct Entry { int table, index; float value; const char* why; };
    const Entry entries[] {
        { 0, 0,    0.0f,        "sine starts at -pi" },
        { 0, 256,  -1.0f,       "sine trough" },
        { 0, 512,  0.0f,        "sine centre" },
        { 0, 768,  1.0f,        "sine crest" },
        { 1, 768,  0.6307692f,  "odd: (1 - 0.36 + 0.18) / 1.3" },
        { 1, 256,  -0.6307692f, "odd is odd" },
        { 2, 768,  0.6666667f,  "even harmonics vanish at the crest: 1 / 1.5" },
        { 2, 900,  0.0790928f,  "even, past the crest" },
        { 3, 768,  0.1817617f,  "glass: 0.8 sin(1.5 pi + 1.8)" },
        { 3, 900,  0.6904858f,  "glass, past the crest" },
        { 4, 768,  0.8879529f,  "reed: 0.9 tanh 2.5" },
        { 4, 900,  0.8444926f,  "reed, past the crest" },
        { 5, 0,    0.0116980f,  "memory A, first step" },
        { 5, 7,    0.0116980f,  "memory A holds a step for 8 entries" },
        { 5, 8,    -0.7941920f, "memory A, second step" },
        { 5, 100,  0.0f,        "memory A, a silent step" },
        { 5, 512,  -0.3038440f, "memory A, middle" },
        { 5, 1023, -0.7712760f, "memory A, last entry" },
        { 6, 0,    0.1360570f,  "memory B, first step" },
        { 6, 7,    -0.0500690f, "memory B, third step" },
        { 6, 8,    -0.0500690f, "memory B holds a step for 3 entries" },
        { 6, 100,  -0.1373470f, "memory B" },
        { 6, 511,  -0.4588240f, "memory B" },
        { 6, 1023, 0.1645250f,  "memory B, last entry" },
        { 7, 0,    0.5324730f,  "memory C, first entry" },
        { 7, 7,    0.2580050f,  "memory C changes every entry" },
        { 7, 8,    0.0f,        "memory C, a silent entry" },
        { 7, 100,  -0.4923020f, "memory C" },
        { 7, 512,  -0.7391890f, "memory C" },
        { 7, 1023, -0.4349080f, "memory C, last entry" },
    };
    // The tolerance of 2e-6 allows float rounding in the stored tables, not a different shape.
    for (const auto& e : entries)
        EXPECT_NEAR (Zavaded::tableValue (e.table, e.index), e.value, 2e-6f) << e.why;

    // The memory tables: steps of 8, 3 and 1 entries, roughly a quarter of
    // them silent, the rest within +-0.8 and no two neighbouring steps alike.
    struct Memory { int table, hold; };
    // `hold` is the number of consecutive entries that repeat one step value: 8 for memory A, 3
    // for B, 1 for C.
    for (const auto& m : { Memory { 5, 8 }, Memory { 6, 3 }, Memory { 7, 1 } })
    {
        SCOPED_TRACE (m.table);
        // Only step starts, where j is a multiple of `hold`, count towards these totals; entries
        // inside a step are checked for equality and skipped.
        int silent = 0, steps = 0, repeats = 0;
        // NaN never equals anything, so the first step can never count as a repeat.
        float previousStep = std::numeric_limits<float>::quiet_NaN();
        for (int j = 0; j < Zavaded::tableSize; ++j)
        {
            const float v = Zavaded::tableValue (m.table, j);
            EXPECT_LE (std::abs (v), 0.8f);
            // Inside a step every entry must equal the one before it, so with hold 8, entries 1 to
            // 7 copy entry 0.
            if (j % m.hold != 0)
            {
                EXPECT_EQ (v, Zavaded::tableValue (m.table, j - 1)) << "entry " << j;
                continue;
            }
            ++steps;
            silent += v == 0.0f ? 1 : 0;
            // Two silent steps in a row are allowed; only equal non-zero neighbours count as
            // repeats.
            repeats += (v == previousStep && v != 0.0f) ? 1 : 0;
            previousStep = v;
        }
        // With 0.25 ± 0.08, between 17% and 33% of the steps must be exactly zero.
        EXPECT_NEAR ((double) silent / steps, 0.25, 0.08);
        EXPECT_EQ (repeats, 0);
    }
}

//==============================================================================
TEST (Zavaded, DefaultsPlayMiddleCWithATrackingModulator)
{
    // 4096 + 16384 samples, the sum of the two counts passed to dominantFrequency below, whose
    // search is limited to 200–330 Hz.
    const auto out = renderWith ([] (ZavRig&) {}, 4096 + 16384);

    // The shaped tone has its fundamental (and nothing else) near middle C.
    EXPECT_NEAR (dominantFrequency (out[Zavaded::Final], rate, 4096, 16384, 200.0, 330.0), middleC, 0.1);
    // Sine and modulator outputs are measured by zero crossings, which must land within 0.01 Hz of
    // middle C because the modulator tracks at ratio 1 by default.
    EXPECT_NEAR (crossingFrequency (out[Zavaded::Sine], rate), middleC, 0.01);
    EXPECT_NEAR (crossingFrequency (out[Zavaded::Modulator], rate), middleC, 0.01);
    // Both raw oscillator outputs swing to 5 V peak.
    EXPECT_NEAR (peak (out[Zavaded::Sine]), 5.0f, 1e-3f);
    EXPECT_NEAR (peak (out[Zavaded::Modulator]), 5.0f, 1e-3f);
    // Peak is taken with 4096 passed as its second argument, and the final output must exceed 1 V
    // there.
    EXPECT_GT (peak (out[Zavaded::Final], 4096), 1.0f);
}

// At 1.2 V per octave: -6 V is 5 octaves down (÷32), -2.4 V is ÷4 and 3.6 V is ×8; a transpose of
// -36 semitones is ÷8 and fine 1 is one semitone up. Coarse 7040 with -1.2 V gives 3520.
TEST (Zavaded, PrincipalTracksOnePointTwoVoltsPerOctave)
{
    struct Case { float volts; const char* knob; float value; double hz; };
    // 12 V would be 10 octaves, about 268 kHz, yet the expectation is 0.4 × rate = 19200 Hz, so
    // pitch is held at that ceiling.
    const Case cases[] {
        { -6.0f, nullptr,     0.0f,    middleC / 32.0 },
        { -2.4f, nullptr,     0.0f,    middleC / 4.0 },
        { 3.6f,  nullptr,     0.0f,    middleC * 8.0 },
        { 6.0f,  nullptr,     0.0f,    middleC * 32.0 },
        { 0.0f,  "transpose", -36.0f,  middleC / 8.0 },
        { 0.0f,  "fine",      1.0f,    middleC * 1.0594631 },
        { -1.2f, "coarse",    7040.0f, 3520.0 },
        { 12.0f, nullptr,     0.0f,    0.4 * rate },
    };
    for (const auto& c : cases)
    {
        // Renders for at least 24000 samples or three cycles, whichever is longer; at middleC / 32
        // ≈ 8.2 Hz three cycles are about 17600 samples, so 24000 still applies.
        const auto out = renderWith ([&] (ZavRig& r)
        {
            if (c.knob != nullptr)
                r.knob (c.knob, c.value);
        }, (int) std::max (24000.0, 3.0 * rate / c.hz), { { Zavaded::Pitch, c.volts } });
        EXPECT_NEAR (crossingFrequency (out[Zavaded::Sine], rate) / c.hz, 1.0, 2e-4) << c.volts << " V";
    }
}

// Each modwave choice must keep a 5 V peak and middle-C tracking, differing only in peak over RMS.
TEST (Zavaded, ModulatorWaveformsHaveTheirShapes)
{
    // Told apart by crest factor (peak over RMS): sine sqrt 2, triangle
    // sqrt 3, and the saturated-sine square close to 1.
    struct Case { float wave; double crest; };
    for (const auto& c : { Case { 0.0f, 1.4142 }, Case { 1.0f, 1.7321 }, Case { 2.0f, 1.0426 } })
    {
        // modwave values 0, 1 and 2 select Sine, Triangle and Square, in the order of the
        // parameter's choices.
        const auto mod = renderWith ([&] (ZavRig& r) { r.knob ("modwave", c.wave); }, 48000)[Zavaded::Modulator];
        EXPECT_NEAR (peak (mod), 5.0f, 1e-3f) << c.wave;
        // Crest factor to within 2e-3: about 1.414 for sine, 1.732 for triangle and 1.043 for the
        // square.
        EXPECT_NEAR (peak (mod) / rms (mod), c.crest, 2e-3) << c.wave;
        EXPECT_NEAR (crossingFrequency (mod, rate), middleC, 0.01) << c.wave;
    }
}

// With track on, the modulator runs at the principal's pitch times modfreq / 440; with it off, it
// runs at modfreq alone. Low range divides by 108, and ModPitch adds 1.2 V per octave.
TEST (Zavaded, ModulatorFrequencyFollowsRangeTrackAndItsOwnPitch)
{
    // At low range a sub-sample moves the phase by a few millionths, which a
    // float phase near 1 rounds by up to about a percent of itself: the slow
    // modulator is only good to a few tenths of a percent.
    struct Case { float range, track, modfreq, pitch, modPitch; double hz, tolerance; const char* why; };
    // Examples: 880 / 440 = 2 with the principal an octave up gives 4 × middle C; 1000 Hz free
    // with +1.2 V gives 2000; 27 / 108 = 0.25 Hz.
    const Case cases[] {
        { 0, 1, 440.0f,  0.0f, 0.0f,  middleC,         1e-4, "tracking at ratio 1" },
        { 0, 1, 880.0f,  1.2f, 0.0f,  4 * middleC,     1e-4, "ratio 2, principal an octave up" },
        { 0, 0, 440.0f,  1.2f, 0.0f,  440.0,           1e-4, "free ignores the principal's pitch" },
        { 0, 0, 1000.0f, 0.0f, 1.2f,  2000.0,          1e-4, "its own pitch input, 1.2 V per octave" },
        { 0, 0, 440.0f,  0.0f, -2.4f, 110.0,           1e-4, "two octaves down" },
        { 1, 0, 27.0f,   0.0f, 0.0f,  0.25,            5e-3, "low range, free: 27 / 108" },
        { 1, 1, 440.0f,  0.0f, 0.0f,  middleC / 108.0, 5e-3, "low range, tracking" },
    };
    for (const auto& c : cases)
    {
        // Two whole cycles and a bit, however slow.
        const int samples = (int) std::max (24000.0, 2.2 * rate / c.hz);
        const auto out = renderWith ([&] (ZavRig& r)
        {
            r.knob ("range", c.range);
            r.knob ("track", c.track);
            r.knob ("modfreq", c.modfreq);
        }, samples, { { Zavaded::Pitch, c.pitch }, { Zavaded::ModPitch, c.modPitch } });
        // Compared as a ratio so one relative tolerance serves 0.25 Hz and 1 kHz alike.
        EXPECT_NEAR (crossingFrequency (out[Zavaded::Modulator], rate) / c.hz, 1.0, c.tolerance) << c.why;
    }
}

// With plain tables, FM depth times input volts shifts the frequency linearly at 200 Hz per volt
// at full depth: 0.5 × 1 V gives +100 Hz.
TEST (Zavaded, AudioInputsAreLinearFmUnlessAMemoryTableIsChosen)
{
    struct Case { float tableA, tableB, fm, modfm, voltsA, voltsB; double principal, modulator; const char* why; };
    // In the fourth case, 1.0 × -2 V is -400 Hz, which would take middle C below zero, so the
    // principal is expected to stall near 0 Hz. In the last two cases a memory table on either
    // side turns both inputs into scan controls, leaving both pitches untouched.
    const Case cases[] {
        { 0, 1, 0.5f,  0.0f, 1.0f,  0.0f, middleC + 100, middleC,       "100 Hz per volt at half depth; tracking ignores FM" },
        { 0, 1, -1.0f, 0.0f, 1.0f,  0.0f, middleC - 200, middleC,       "negative depth lowers" },
        { 0, 1, 0.0f,  0.5f, 0.0f,  2.0f, middleC,       middleC + 200, "modulator FM" },
        { 0, 1, 1.0f,  0.0f, -2.0f, 0.0f, 0.0,           middleC,       "pushed below zero: stalls at 0.01 Hz" },
        { 5, 1, 0.5f,  0.5f, 1.0f,  2.0f, middleC,       middleC,       "memory A: both inputs scan instead" },
        { 0, 7, 0.5f,  0.5f, 1.0f,  2.0f, middleC,       middleC,       "memory C on the other side does the same" },
    };
    // Both oscillators are checked in every case, so principal FM must not leak into the tracking
    // modulator and modulator FM must not move the principal.
    for (const auto& c : cases)
    {
        const auto out = renderWith ([&] (ZavRig& r)
        {
            r.knob ("tableA", c.tableA);
            r.knob ("tableB", c.tableB);
            r.knob ("fm", c.fm);
            r.knob ("modfm", c.modfm);
        }, 24000, { { Zavaded::FmScanA, c.voltsA }, { Zavaded::FmScanB, c.voltsB } });

        // Crossing frequency within 0.02 Hz, tight enough to tell 361.6 Hz apart from middle C.
        EXPECT_NEAR (crossingFrequency (out[Zavaded::Sine], rate), c.principal, 0.02) << c.why;
        EXPECT_NEAR (crossingFrequency (out[Zavaded::Modulator], rate), c.modulator, 0.02) << c.why;
    }
}

// Table A is memory A and table B is the sine; morph 0 hears only A and morph 10 only B.
TEST (Zavaded, ScanInputsMoveOnlyMemoryTables)
{
    // Table A a memory table, table B a plain shape: morph picks which one
    // is heard. Only the memory side reacts to its input; its knob is an
    // offset added to that input.
    auto setup = [] (float morph, float fm, float modfm)
    {
        // Copies the three values into the returned setup, so each call yields an independent
        // configuration.
        return [=] (ZavRig& r)
        {
            r.knob ("tableA", 5.0f);
            r.knob ("tableB", 0.0f);
            r.knob ("morph", morph);
            r.knob ("fm", fm);
            r.knob ("modfm", modfm);
        };
    };
    const int n = 4096;
    const auto memoryPlain = renderWith (setup (0.0f, 0.0f, 0.0f), n)[Zavaded::Final];
    // A knob of 0.5 plus 0.5 V on the scan input; the next render sets the knob to 1.0 with no
    // input, and the two must be bit-identical.
    const auto memoryScanned = renderWith (setup (0.0f, 0.5f, 0.0f), n, { { Zavaded::FmScanA, 0.5f } })[Zavaded::Final];
    const auto memoryByKnob = renderWith (setup (0.0f, 1.0f, 0.0f), n)[Zavaded::Final];
    EXPECT_GT (rmsDifference (memoryPlain, memoryScanned), 0.2);
    // Exact equality shows the input and the knob are simply summed before the scan is applied.
    EXPECT_EQ (memoryScanned, memoryByKnob);

    const auto shapePlain = renderWith (setup (10.0f, 0.0f, 0.0f), n);
    // Modulator FM depth 0.7 with 3 V, aimed at table B's side, which holds a plain sine while
    // table A is a memory table.
    const auto shapeFed = renderWith (setup (10.0f, 0.0f, 0.7f), n, { { Zavaded::FmScanB, 3.0f } });
    // Neither the heard output nor the modulator may change, so that input neither scans the plain
    // table nor acts as FM on the modulator.
    EXPECT_EQ (shapePlain[Zavaded::Final], shapeFed[Zavaded::Final]);
    EXPECT_EQ (shapePlain[Zavaded::Modulator], shapeFed[Zavaded::Modulator]);
}

// Changes one table at a time and checks whether the output moves: changing A matters only if A is
// heard, and changing B only if B is.
TEST (Zavaded, MorphCrossfadesFromTableAToTableB)
{
    struct Case { float morph, morphCv; bool hearsA, hearsB; const char* why; };
    // Morph knob and Morph input add: 0 + 10 reaches B alone, and 4 - 8 = -4 is held at A alone.
    const Case cases[] {
        { 0.0f,  0.0f,  true,  false, "morph 0 is table A alone" },
        { 10.0f, 0.0f,  false, true,  "morph 10 is table B alone" },
        { 5.0f,  0.0f,  true,  true,  "half way hears both" },
        { 0.0f,  10.0f, false, true,  "the input adds to the knob" },
        { 4.0f,  -8.0f, true,  false, "a negative sum stops at A" },
    };
    const int n = 4096;
    for (const auto& c : cases)
    {
        // Renders with the case's morph and the given pair of table choices.
        auto with = [&] (float a, float b)
        {
            return renderWith ([&] (ZavRig& r)
            {
                r.knob ("morph", c.morph);
                r.knob ("tableA", a);
                r.knob ("tableB", b);
            }, n, { { Zavaded::Morph, c.morphCv } })[Zavaded::Final];
        };
        // Baseline uses tables 1 (Odd) and 3 (Glass); the checks below swap A to 4 (Reed), then B
        // to 2 (Even).
        const auto base = with (1.0f, 3.0f);
        // An RMS difference above 0.05 counts as audible.
        EXPECT_EQ (rmsDifference (base, with (4.0f, 3.0f)) > 0.05, c.hearsA) << c.why;
        EXPECT_EQ (rmsDifference (base, with (1.0f, 2.0f)) > 0.05, c.hearsB) << c.why;
    }
}

// Fits each mixed render onto the line between the pure-A and pure-B renders, then checks that the
// fitted position equals the morph sum divided by 10.
TEST (Zavaded, MorphMixesInProportion)
{
    // Everything after the crossfade is linear, so an output between the two
    // tables is a blend of the two pure outputs; the blend is the morph sum
    // over 10.
    auto render = [] (float knob, float cv)
    {
        return renderWith ([&] (ZavRig& r) { r.knob ("morph", knob); }, 4096, { { Zavaded::Morph, cv } })[Zavaded::Final];
    };
    // Pure table A at morph 0 and pure table B at morph 10, the two ends of the blend.
    const auto a = render (0.0f, 0.0f), b = render (10.0f, 0.0f);

    struct Case { float knob, cv; double blend; };
    for (const auto& c : { Case { 3.0f, 0.0f, 0.3 }, Case { 7.5f, 0.0f, 0.75 }, Case { 2.0f, 4.0f, 0.6 } })
    {
        const auto mixed = render (c.knob, c.cv);
        double along = 0.0, span = 0.0, off = 0.0;
        // Least-squares projection: blend = <mixed - a, b - a> / |b - a|², so a render exactly 30%
        // of the way across gives 0.3.
        for (size_t i = 0; i < a.size(); ++i)
        {
            along += ((double) mixed[i] - a[i]) * ((double) b[i] - a[i]);
            span += ((double) b[i] - a[i]) * ((double) b[i] - a[i]);
        }
        const double blend = along / span;
        // Largest distance from the fitted straight blend; anything nonlinear after the crossfade
        // would leave a residue here.
        for (size_t i = 0; i < a.size(); ++i)
            off = std::max (off, std::abs ((double) mixed[i] - (a[i] + blend * (b[i] - a[i]))));
        EXPECT_NEAR (blend, c.blend, 1e-4) << c.knob << " + " << c.cv;
        // Knob 2 plus 4 V gives 6, so blend 0.6, which confirms the Morph input adds to the knob
        // on the same 0–10 scale.
        EXPECT_LT (off, 1e-4) << "a straight blend";
    }
}

// Morph 0 keeps table A, the sine, and coarse 250 sets the fundamental, so 2600 Hz and up is
// everything above the tenth harmonic.
TEST (Zavaded, WarpDrivesThePositionAroundTheTable)
{
    // Through the sine table a higher warp gain wraps the read position more
    // often per cycle: energy moves to high harmonics.
    auto render = [] (float knob, float cv)
    {
        return renderWith ([&] (ZavRig& r)
        {
            r.knob ("warp", knob);
            r.knob ("morph", 0.0f);
            r.knob ("coarse", 250.0f);
        }, 4096 + 16384, { { Zavaded::Warp, cv } })[Zavaded::Final];
    };
    // Share in decibels of the energy from 2600 Hz to 24 kHz out of the energy from 100 Hz to 24
    // kHz, over a 16384-sample spectrum.
    auto highShareDb = [] (const std::vector<float>& x)
    {
        const auto s = magnitudeSpectrum (x, 4096, 16384);
        // -60 dB means under a millionth of the energy sits in the high band.
        return 10.0 * std::log10 (bandEnergy (s, rate, 16384, 2600.0, 24000.0) / bandEnergy (s, rate, 16384, 100.0, 24000.0));
    };

    const auto gentle = render (0.0f, 0.0f);
    const auto wrapped = render (10.0f, 0.0f);
    EXPECT_LT (highShareDb (gentle), -60.0) << "gain 1: no wrap, smooth";
    EXPECT_GT (highShareDb (wrapped), -15.0) << "gain 7.5: wraps several times";
    // Warp knob 0 plus -5 V must render exactly like 0 plus 0, so the sum is held at 0.
    EXPECT_EQ (render (0.0f, -5.0f), gentle) << "a negative warp sum is gain 1";
    // 10 + 20 V must equal 10 + 0 V exactly, so the sum is held at 10.
    EXPECT_EQ (render (10.0f, 20.0f), wrapped) << "a warp sum above 10 is held at 10";
}

// Low range, free, modfreq 216 gives a 216 / 108 = 2 Hz modulator; the 24000 samples are half a
// second, one full modulator cycle.
TEST (Zavaded, IndexAndSwitchesRouteTheModulator)
{
    // A 2 Hz free modulator swings the principal up to two octaves each way.
    struct Case { float index, indexCv; bool pitchMod; double octaves; };
    // Index 10 gives ±2 octaves and 5 gives ±1; the index input adds to the knob, so 0 + 5 is also
    // one octave, while 8 + 5 = 13 is held at two. With pitchMod off the span is zero.
    const Case cases[] {
        { 10.0f, 0.0f, true,  2.0 },
        { 5.0f,  0.0f, true,  1.0 },
        { 0.0f,  5.0f, true,  1.0 },
        { 8.0f,  5.0f, true,  2.0 },
        { 10.0f, 0.0f, false, 0.0 },
    };
    for (const auto& c : cases)
    {
        // Only the Index input carries a voltage; all others stay at 0 V.
        const auto out = renderWith ([&] (ZavRig& r)
        {
            r.knob ("range", 1.0f);
            r.knob ("track", 0.0f);
            r.knob ("modfreq", 216.0f);
            r.knob ("index", c.index);
            r.knob ("pitchMod", c.pitchMod ? 1.0f : 0.0f);
        }, 24000, { { Zavaded::Index, c.indexCv } });
        // Lowest and highest cycle-by-cycle frequency of the principal across the sweep.
        const auto [lo, hi] = frequencySpan (out[Zavaded::Sine]);
        // 2 raised to the octaves, so 2 octaves gives 4: the span must run from middleC / 4 to
        // middleC × 4, each within 2%.
        const double swing = std::pow (2.0, c.octaves);
        EXPECT_NEAR (lo / (middleC / swing), 1.0, 0.02) << c.index << " + " << c.indexCv;
        EXPECT_NEAR (hi / (middleC * swing), 1.0, 0.02) << c.index << " + " << c.indexCv;
    }

    // Warp and morph follow the modulator only when switched to it.
    const auto still = renderWith ([] (ZavRig& r) { r.knob ("index", 10.0f); }, 4096)[Zavaded::Final];
    // Index 10 with no route switched on must leave the final output bit-identical to the
    // defaults.
    const auto unmodulated = renderWith ([] (ZavRig&) {}, 4096)[Zavaded::Final];
    EXPECT_EQ (still, unmodulated);
    // Each of the two routes alone must audibly change the final output while the principal's
    // pitch stays within 0.05 Hz of middle C.
    for (const char* route : { "warpMod", "morphMod" })
    {
        const auto moved = renderWith ([&] (ZavRig& r) { r.knob ("index", 10.0f); r.knob (route, 1.0f); }, 4096)[Zavaded::Final];
        EXPECT_GT (rmsDifference (moved, still), 0.2) << route;
        EXPECT_NEAR (crossingFrequency (renderWith ([&] (ZavRig& r) { r.knob ("index", 10.0f); r.knob (route, 1.0f); }, 4096)[Zavaded::Sine], rate),
                     middleC, 0.05) << route << " leaves the pitch alone";
    }
}

//==============================================================================
TEST (Zavaded, SyncInputRestartsBothOscillatorsOnRisingEdges)
{
    // A free 1 kHz modulator, so restarting it shows apart from the principal.
    auto setup = [] (ZavRig& r)
    {
        // Free 1 kHz modulator, so it is out of step with the middle-C principal and its own
        // restart shows separately.
        r.knob ("track", 0.0f);
        r.knob ("modfreq", 1000.0f);
    };
    // Reference free-running render, used sample for sample as the shape that follows each
    // restart.
    const int n = 3000;
    const auto free = renderWith (setup, n);

    // Non-finite sync values, captured by value in the lambdas below.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each case gives the sync voltage per sample and the sample indices where both oscillators
    // are expected to restart.
    struct Case { const char* why; std::function<float (int)> sync; std::vector<int> restarts; };
    // A restart needs a rising edge above 1 V: exactly 1 V does nothing, 1.01 V does, a held high
    // restarts only once, and NaN or infinity count as low.
    const Case cases[] {
        { "held high restarts once", [] (int i) { return i >= 1000 ? 5.0f : 0.0f; }, { 1000 } },
        { "1 V is not high",         [] (int i) { return i >= 1000 ? 1.0f : 0.0f; }, {} },
        { "just above 1 V is",       [] (int i) { return i >= 1000 ? 1.01f : 0.0f; }, { 1000 } },
        { "two pulses, two restarts", [] (int i) { return (i >= 700 && i < 710) || i >= 2100 ? 10.0f : 0.0f; }, { 700, 2100 } },
        { "NaN counts as low",       [=] (int i) { return i >= 1000 ? nan : 0.0f; }, {} },
        { "infinity counts as low",  [=] (int i) { return i >= 1000 ? inf : 0.0f; }, {} },
    };
    // The rig is built and set up per case, so each case starts from the same state as `free`.
    for (const auto& c : cases)
    {
        ZavRig rig;
        setup (rig);
        // Only the Sync port is driven; every other input is 0 V.
        const auto out = rig.render (n, [&] (int port, int i) { return port == Zavaded::Sync ? c.sync (i) : 0.0f; });

        // For each sample, `since` counts samples from the latest restart at or before it, or from
        // the start if none has happened; restarts are listed in ascending order, so the last
        // match wins.
        for (int i = 0; i < n; ++i)
        {
            // For example, with restarts at 700 and 2100, sample 2150 is compared to free sample
            // 50, and sample 1000 to free sample 300.
            int since = i;
            for (int r : c.restarts)
                if (i >= r)
                    since = i - r;
            // ASSERT stops at the first mismatch, so one failure does not flood the log with
            // thousands of messages.
            ASSERT_EQ (out[Zavaded::Sine][(size_t) i], free[Zavaded::Sine][(size_t) since]) << c.why << ", sample " << i;
            ASSERT_EQ (out[Zavaded::Modulator][(size_t) i], free[Zavaded::Modulator][(size_t) since]) << c.why << ", sample " << i;
        }
    }

    // prepare() restarts them too.
    ZavRig rig;
    // Runs 777 samples to move both oscillators away from their start, then calls prepare() again.
    setup (rig);
    rig.hold (777);
    // Same rate and 512 as in the rig's constructor.
    rig.module->prepare (rate, 512);
    const auto again = rig.hold (n);
    // After prepare(), both outputs must match a fresh free run exactly, phase and all.
    EXPECT_EQ (again[Zavaded::Sine], free[Zavaded::Sine]);
    EXPECT_EQ (again[Zavaded::Modulator], free[Zavaded::Modulator]);
}

// Coarse 240 with a 48000 rate gives a principal cycle of exactly 200 samples.
TEST (Zavaded, HardSyncRestartsTheModulatorEachCycleAndSoftSyncPullsItIn)
{
    // Principal at 240 Hz: a cycle of exactly 200 samples. A hard-synced
    // modulator repeats with every cycle of the principal; a free one drifts.
    auto modulator = [] (float sync, float modfreq, int samples)
    {
        // Track is off, so the modulator runs at modfreq; sync 1 is Hard, 2 is Soft and 0 is Off,
        // per the choice list.
        return renderWith ([&] (ZavRig& r)
        {
            r.knob ("coarse", 240.0f);
            r.knob ("track", 0.0f);
            r.knob ("modfreq", modfreq);
            r.knob ("sync", sync);
        }, samples)[Zavaded::Modulator];
    };
    // Compares the signal with itself shifted by one principal cycle, relative to its RMS; a
    // modulator restarted every 200 samples gives nearly zero.
    auto cycleToCycle = [] (const std::vector<float>& x)
    {
        // Both slices hold size - 200 samples, so rmsDifference pairs sample i with sample i +
        // 200.
        std::vector<float> later (x.begin() + 200, x.end()), earlier (x.begin(), x.end() - 200);
        return rmsDifference (earlier, later) / rms (x);
    };
    // Hard-synced 1000 Hz repeats every principal cycle, so the residue stays under 5%.
    EXPECT_LT (cycleToCycle (modulator (1.0f, 1000.0f, 9600)), 0.05);
    // Unsynced, 1000 Hz does not fit a 200-sample cycle: 200 / 48 ≈ 4.17 modulator cycles.
    EXPECT_GT (cycleToCycle (modulator (0.0f, 1000.0f, 9600)), 0.5);

    // Soft sync: a modulator a little off the principal drifts into lock.
    const auto soft = modulator (2.0f, 243.0f, 48000);
    // The unsynced reference at 243 Hz shows the knob alone would not land on 240.
    const auto off = modulator (0.0f, 243.0f, 48000);
    // 24000 is passed to crossingFrequency for both signals; the soft-synced modulator must read
    // within 0.01 Hz of the principal's 240 Hz, while the free one stays at 243.
    EXPECT_NEAR (crossingFrequency (soft, rate, 24000), 240.0, 0.01);
    EXPECT_NEAR (crossingFrequency (off, rate, 24000), 243.0, 0.01);
}

//==============================================================================
TEST (Zavaded, LevelScalesFinalAndNothingPassesFiveVolts)
{
    // Through the plain sine table a full-scale shape: Level 10 meets the 5 V
    // ceiling, lower levels scale down from it.
    struct Case { float level; float peakVolts, tolerance; };
    // Level scales linearly from the 5 V ceiling: 10 gives 5 V, 7 gives 3.5, 3 gives 1.5 and 0
    // gives exactly 0.
    const Case cases[] { { 10.0f, 5.0f, 1e-6f }, { 7.0f, 3.5f, 0.05f }, { 3.0f, 1.5f, 0.03f }, { 0.0f, 0.0f, 0.0f } };
    for (const auto& c : cases)
    {
        // Warp 0 and morph 0 give the plain sine table, whose shape reaches full scale.
        const auto out = renderWith ([&] (ZavRig& r)
        {
            r.knob ("level", c.level);
            r.knob ("warp", 0.0f);
            r.knob ("morph", 0.0f);
        }, 8192)[Zavaded::Final];
        // Peak is checked with 4096 passed as its second argument; the next check covers the whole
        // buffer.
        EXPECT_NEAR (peak (out, 4096), c.peakVolts, c.tolerance) << c.level;
        // The 5 V limit must hold from the first sample, not only after settling.
        EXPECT_LE (peak (out), 5.0f);
    }
}

// Memory B at 240 Hz, so each 200-sample block is one whole cycle and its mean isolates the DC
// offset left after the blocker.
TEST (Zavaded, DcBlockerClearsTableOffsetsWithAFourHertzCorner)
{
    // The memory table's steps leave the shaped wave off centre. Averaged over
    // whole cycles (240 Hz, 200 samples) only that offset remains, and the
    // blocker lets it die away at its corner frequency.
    const auto out = renderWith ([] (ZavRig& r)
    {
        r.knob ("coarse", 240.0f);
        r.knob ("tableA", 6.0f);
        r.knob ("morph", 0.0f);
    }, 48000)[Zavaded::Final];

    // Mean of the final output over one 200-sample cycle, starting at cycle × 200.
    auto cycleMean = [&out] (int cycle)
    {
        double s = 0.0;
        for (int i = 0; i < 200; ++i)
            s += out[(size_t) (cycle * 200 + i)];
        return s / 200.0;
    };
    // Cycles 1 and 20 are 19 cycles apart, that is 19 × 200 = 3800 samples, or about 0.079 s.
    const double early = cycleMean (1), later = cycleMean (20);
    // Without a measurable offset the ratio below would be meaningless, so the test stops if there
    // is none.
    ASSERT_GT (std::abs (early), 0.05) << "the table does leave an offset";
    // For a first-order decay e^(-2π fc t), fc = ln(early / later) / (2π t); a 4 Hz corner over
    // 0.079 s means early / later ≈ e^1.99 ≈ 7.3.
    const double corner = std::log (early / later) / (2.0 * juce::MathConstants<double>::pi * 19.0 * 200.0 / rate);
    // Corner frequency must come out at 4 Hz ± 0.2.
    EXPECT_NEAR (corner, 4.0, 0.2);
    // Cycle 200 starts at sample 40000, about 0.83 s in, by which time the remaining offset must
    // be under 5 mV.
    EXPECT_LT (std::abs (cycleMean (200)), 0.005);
}

//==============================================================================
TEST (Zavaded, BrokenOrWildInputsCountAsSilenceOrHundredVolts)
{
    // Non-finite inputs must render exactly like an unpatched port, so they are treated as 0 V.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // Everything that can react is switched on, so each input shows.
    auto setup = [] (ZavRig& r)
    {
        r.knob ("tableA", 5.0f);
        r.knob ("index", 3.0f);
        r.knob ("pitchMod", 1.0f);
        r.knob ("warpMod", 1.0f);
        r.knob ("morphMod", 1.0f);
    };
    // Memory A, index 3 and all three routes are on, so every input feeds something audible.
    const int n = 1024;
    // Reference with every port at 0 V.
    const auto unpatched = renderWith (setup, n);

    // Ports 0 to 7 are each tested alone while the rest stay at 0 V.
    for (int port = 0; port < 8; ++port)
    {
        SCOPED_TRACE (port);
        for (float broken : { nan, inf, -inf })
            EXPECT_EQ (renderWith (setup, n, { { port, broken } }), unpatched);

        // 1000 V must render exactly like 100 V, so inputs are held at +100 V.
        EXPECT_EQ (renderWith (setup, n, { { port, 1000.0f } }), renderWith (setup, n, { { port, 100.0f } }));
        // -1e30 V must render like -100 V, so the lower limit is -100 V.
        EXPECT_EQ (renderWith (setup, n, { { port, -1e30f } }), renderWith (setup, n, { { port, -100.0f } }));
    }
}

// Every output must stay finite and within 5 V for each combination of extreme knobs and hostile
// inputs.
TEST (Zavaded, StaysFiniteAndWithinFiveVoltsForAnyKnobsAndInputs)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Input { const char* name; std::function<float (int, int)> value; };
    // Inputs are callbacks of port and sample index; the last one pulses Sync every 8 samples
    // while each other port swings ±100 V at a phase offset by its port number.
    const Input inputs[] {
        { "+100 V", [] (int, int) { return 100.0f; } },
        { "-100 V", [] (int, int) { return -100.0f; } },
        { "NaN", [=] (int, int) { return nan; } },
        { "+inf", [=] (int, int) { return inf; } },
        { "-inf", [=] (int, int) { return -inf; } },
        { "+-100 V every sample", [] (int, int i) { return (i & 1) ? 100.0f : -100.0f; } },
        { "sync pulses and swinging voltages", [] (int port, int i) { return port == Zavaded::Sync ? ((i & 8) ? 5.0f : 0.0f) : 100.0f * std::sin (0.37f * (float) (i + port)); } },
    };

    // Settings come from the module's own parameter table, so this covers every parameter it
    // declares.
    const auto& table = Zavaded::parameterTable();
    std::vector<std::vector<float>> settings;
    // Baseline of every default, used when moving one parameter at a time to an end.
    const auto defaults = [&] { std::vector<float> v; for (auto& s : table) v.push_back (s.def); return v; }();
    // All at their minimum, then all at their maximum.
    settings.push_back ([&] { std::vector<float> v; for (auto& s : table) v.push_back (s.min); return v; }());
    settings.push_back ([&] { std::vector<float> v; for (auto& s : table) v.push_back (s.max); return v; }());
    // Two settings per parameter: that one at its min or max, the others at their defaults.
    for (size_t k = 0; k < table.size(); ++k)
        for (float end : { table[k].min, table[k].max })
        {
            auto v = defaults;
            v[k] = end;
            settings.push_back (v);
        }
    // Fixed seed 7, so the 40 random min/max mixes are the same on every run.
    std::mt19937 random (7);
    // Each parameter goes to min or max by one random bit, adding 40 corner combinations.
    for (int r = 0; r < 40; ++r)
    {
        std::vector<float> v;
        for (auto& s : table)
            v.push_back (random() & 1 ? s.max : s.min);
        settings.push_back (v);
    }

    // Each setting gets its own rig; within it the inputs run one after another, so the state left
    // by one input is the starting point for the next.
    for (size_t set = 0; set < settings.size(); ++set)
    {
        ZavRig rig;
        for (size_t k = 0; k < table.size(); ++k)
            rig.knob (table[k].suffix, settings[set][k]);

        for (const auto& in : inputs)
        {
            // 96 samples per input, on the same rig.
            const auto out = rig.render (96, in.value);
            for (const auto& o : out)
            {
                ASSERT_TRUE (allFinite (o)) << in.name << ", setting " << set;
                ASSERT_LE (peak (o), 5.0f) << in.name << ", setting " << set;
            }
        }
        // 256 samples at 0 V after the hostile inputs, so any NaN left in the filter or phase
        // state would show in Final.
        const auto after = rig.hold (256);
        ASSERT_TRUE (allFinite (after[Zavaded::Final])) << set;
    }
}
