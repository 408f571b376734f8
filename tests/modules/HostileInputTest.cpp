// Every module type with knobs, fed signals no well-behaved cable carries:
// rail voltages, NaN, infinities, loud noise, a DC offset and a full-swing
// square at the Nyquist rate, under extreme and random knob settings. Outputs
// must stay finite and inside the module's own ranges, and once the hostile
// signal is gone the module must play normally again: no state may stay
// poisoned.

#include "modules/dsp/InstructionSet.h"
#include "tests/support/Harness.h"
#include "tests/support/ModuleFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <tuple>

using testing_support::ParameterHost;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int hostileSamples = (int) (0.15 * sampleRate);

//==============================================================================
// The hostile signals, each fed to every input at once.

float noiseAt (int input, int sample)
{
    // A hash, not a stateful generator: every input gets its own reproducible
    // noise whatever order the render asks for samples in.
    auto h = (uint32_t) sample * 0x9E3779B1u ^ (uint32_t) (input + 1) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return ((float) (h >> 8) / 16777215.0f * 2.0f - 1.0f) * 10.0f;
}

struct Hostile
{
    const char* name;
    float (*value) (int input, int sample);
    float finitePeak; // largest finite magnitude it feeds, for pass-through bounds
};

const Hostile hostiles[] {
    { "+100 V",        [] (int, int) { return 100.0f; },                                      100.0f },
    { "-100 V",        [] (int, int) { return -100.0f; },                                     100.0f },
    { "NaN",           [] (int, int) { return std::numeric_limits<float>::quiet_NaN(); },    0.0f },
    { "+inf",          [] (int, int) { return std::numeric_limits<float>::infinity(); },     0.0f },
    { "-inf",          [] (int, int) { return -std::numeric_limits<float>::infinity(); },    0.0f },
    { "noise +-10 V",  &noiseAt,                                                              10.0f },
    { "DC +7 V",       [] (int, int) { return 7.0f; },                                        7.0f },
    { "+-100 V square", [] (int, int s) { return (s & 1) == 0 ? 100.0f : -100.0f; },          100.0f },
};

//==============================================================================
// The table: one row per module type.

// Bounds of the outputs whose names start with `outputs` ("" matches all):
// within lo - passGain * p .. hi + passGain * p, p the largest finite input
// magnitude. passGain is non-zero only where a dry or linear path carries the
// input to the output unclamped.
struct Range
{
    const char* outputs;
    float lo, hi;
    float passGain = 0.0f;
};

// What a control input carries while the module plays normally.
enum class CvNormal
{
    Zero, // held at 0 V: the knobs alone
    Gate  // the same gate pattern as the pulse inputs (opens a gate's cells)
};

struct Row
{
    const char* type;
    std::vector<Range> ranges;
    const char* why;             // where the bounds come from
    const char* sounds;          // outputs that must be live again after the attack
    const char* holds = "";      // outputs that may rightly hold still: a value kept from the
                                 // attack, or a random voltage that drew the same value twice
    CvNormal cv = CvNormal::Zero;
    double settleSeconds = 0.25; // normal playing after the attack before judging it
    bool passesNonFiniteAudio = false;
};

const std::vector<Row>& rows()
{
    static const std::vector<Row> table {
        { "osc", { { "final", -12.35f, 12.35f }, { "", -5.0f, 5.0f } },
          "final: 5 x a folded unit sine through the half-band decimator, whose two paths' impulse responses sum "
          "to 2.46 in magnitude, so no sub-sample stream reaches past 12.3 V (8.2 V measured with the pitch "
          "pinned near Nyquist); sine and modosc 5 x a unit wave",
          "final sine modosc" },
        { "env", { { "", 0.0f, 10.0f } },
          "envelope level 0..1 x 10 V",
          "env", "", CvNormal::Zero },
        { "lpg", { { "", -6.0f, 6.0f } },
          "6 x tanh output stage",
          "out", "", CvNormal::Gate },
        { "dly", { { "", -5.0f, 5.0f, 1.0f } },
          "wet 5 x w x tanh-bounded line, dry (1 - w) x input passes unclamped",
          "outA outB", "", CvNormal::Zero, 0.9 },
        { "rev", { { "", -5.0f, 5.0f, 4.0f } },
          "inputs enter unclamped and the network is linear: dry (1 - w) x input plus a wet tail proportional to "
          "the input (4 x allowed; every mix measured here stays below the input's own level)",
          "outL outR", "", CvNormal::Zero, 0.3 },
        { "sou", { { "white", -5.0f, 5.0f }, { "pink", -5.0f, 5.0f }, { "red", -5.0f, 5.0f },
                   { "", 0.0f, 10.0f } },
          "noises clamped to +-5 V; fluctuations and held voltages 0..10 V",
          "white pink red", "qrv srv" },
        { "seq", { { "cv", -1.2f, 10.0f }, { "pulse", 0.0f, 10.0f } },
          "quantised pitch -1.2..3.4 V (root B tops it), unquantised stages 0..10 V; pulses 0 or 10 V",
          "pulseA pulseB" },
        { "kbd", { { "pitch", -2.4f, 3.8f }, { "", 0.0f, 10.0f } },
          "pad 0..14 plus transpose -24..24 at 0.1 V; gate 0/10 V; pressure 0..10 V (no inputs: knobs only)",
          "" },
        { "mix", { { "env", 0.0f, 10.0f }, { "", 0.0f, 0.0f, 15.0f } },
          "no limiter: channel 1 up to 10 x its input through the preamp, five more channels at unity, master 1; "
          "env clamped 0..10 V",
          "outL outR env" },
        { "rtr", { { "", 0.0f, 0.0f, 4.0f } },
          "four sources at level 1, each corner gain at most 1 after the power normalisation",
          "frontL frontR rearL rearR" },
        { "loop", { { "pitch", -100.0f, 100.0f }, { "", 0.0f, 10.0f } },
          "pitch passes or replays the recorded input as it came (recordings survive a prepare, so any input fed "
          "so far, at most 100 V here); gate and bar 0 or 10 V",
          "bar", "pitch" },
        { "tws", { { "final", -13.45f, 13.45f }, { "", -5.0f, 5.0f } },
          "final: the crush rounds a unit sub-sample up to 1.09, times 5, through the same decimator (2.46 at "
          "most: 13.4 V; 7.9 V measured); modosc a 5 V sine",
          "final modosc" },
        { "shf", { { "", 0.0f, 0.0f, 2.0f } },
          "linear, no clamp: dry (1 - m) x input plus 5 m x the quadrature pair of 0.2 x input; the allpass "
          "chains are unity in steady state but ring on broadband steps (1.8 x measured on loud noise)",
          "up down ring" },
        { "flt", { { "", -5.0f, 5.0f } },
          "5 x tanh output stage",
          "out" },
        { "pen", { { "", 0.0f, 10.0f } },
          "pulses 0 or 10 V",
          "tick tock ratchet" },
        { "mm", { { "", -10.0f, 10.0f, 1.5f } },
          "attenuator passes up to 1 x input plus a +-5 V offset, VCA up to 1.5 x input; AR and LFO 0..10 V",
          "out3 out4" },
        { "prg", { { "", 0.0f, 10.0f } },
          "pulse 0 or 10 V",
          "chg" },
        { "rot", { { "cv", -1.2f, 10.0f }, { "pulse", 0.0f, 10.0f } },
          "as one Flight Path row: pitch -1.2..3.4 V quantised, 0..10 V unquantised; pulses 0 or 10 V",
          "pulse" },
        { "spc", { { "", -5.0f, 5.0f } },
          "5 x tanh output stages",
          "odd even all" },
        { "out", { { "", -1.0f, 1.0f } },
          "tanh master stage; a non-finite audio sample passes on by design and lights the meters",
          "left right", "", CvNormal::Zero, 0.25, true },
        { "atl", { { "", -5.0f, 5.0f } },
          "output clamped to +-5 V",
          "out" },
        { "pdx", { { "", -5.0f, 5.0f } },
          "final clamped to +-5 V; sine and modulator 5 x a unit wave",
          "final sine modulator" },
        { "cas", { { "", -5.0f, 5.0f } },
          "5 x tanh output stage",
          "outA outB" },
    };
    return table;
}

// Names a row in the test list and in failures.
void PrintTo (const Row& row, std::ostream* os) { *os << row.type; }

bool named (const juce::String& output, const char* list)
{
    for (auto& word : juce::StringArray::fromTokens (list, " ", ""))
        if (output.startsWith (word))
            return true;
    return false;
}

const Range& rangeFor (const Row& row, const juce::String& output)
{
    for (auto& r : row.ranges)
        if (output.startsWith (r.outputs))
            return r;
    return row.ranges.back();
}

//==============================================================================
// Normal playing: a sine on audio inputs, a gate pattern on pulse inputs.

float gatePattern (int sample)
{
    // 10 ms high in every 50 ms: clocks, triggers and gates all see edges.
    return sample % 2400 < 480 ? 10.0f : 0.0f;
}

float normalInput (const zorlin::Port& port, CvNormal cv, int sample)
{
    switch (port.kind)
    {
        case zorlin::Port::Kind::Audio:
            return 5.0f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * sample / sampleRate);
        case zorlin::Port::Kind::Pulse:
            return gatePattern (sample);
        case zorlin::Port::Kind::Cv:
            break;
    }
    return cv == CvNormal::Gate ? gatePattern (sample) : 0.0f;
}

//==============================================================================
// A module built from its type key over the shared parameter tree.

struct Instance
{
    std::unique_ptr<zorlin::Module> module;
    std::vector<testing_support::OutputView> outputs;

    Instance (ParameterHost& host, const char* type)
        : module (testing_support::makeModule (host.state, type))
    {
        module->prepare (sampleRate, blockSize);
        outputs = testing_support::outputsOf (*module);
    }

    template <typename Feed>
    std::vector<std::vector<float>> render (int numSamples, Feed&& feed)
    {
        std::vector<std::vector<float>> out (outputs.size());
        for (auto& o : out)
            o.reserve ((size_t) numSamples);

        for (int done = 0; done < numSamples;)
        {
            const int n = std::min (blockSize, numSamples - done);
            for (size_t i = 0; i < module->inputs.size(); ++i)
                for (int k = 0; k < n; ++k)
                    module->inputs[i].buffer[(size_t) k] = feed ((int) i, done + k);
            module->process (n);
            for (size_t o = 0; o < outputs.size(); ++o)
                out[o].insert (out[o].end(), outputs[o].buffer->begin(), outputs[o].buffer->begin() + n);
            done += n;
        }
        return out;
    }

    std::vector<std::vector<float>> playNormally (int numSamples, CvNormal cv)
    {
        return render (numSamples, [this, cv] (int input, int s)
                       { return normalInput (module->inputs[(size_t) input], cv, s); });
    }
};

//==============================================================================
// Knob settings.

struct Knobs
{
    const char* name;
    std::vector<float> normalised; // empty: every knob at its default
};

void applyKnobs (const std::vector<juce::RangedAudioParameter*>& params, const Knobs& knobs)
{
    for (size_t i = 0; i < params.size(); ++i)
        params[i]->setValueNotifyingHost (knobs.normalised.empty() ? params[i]->getDefaultValue()
                                                                   : knobs.normalised[i]);
}

std::vector<Knobs> knobSettings (size_t count)
{
    std::vector<Knobs> sets { { "every knob at its minimum", std::vector<float> (count, 0.0f) },
                              { "every knob at its maximum", std::vector<float> (count, 1.0f) } };

    std::mt19937 random (20240611u);
    std::uniform_real_distribution<float> uniform (0.0f, 1.0f);
    for (auto* name : { "random mix 1", "random mix 2" })
    {
        Knobs k { name, {} };
        for (size_t i = 0; i < count; ++i)
            k.normalised.push_back (uniform (random));
        sets.push_back (k);
    }
    return sets;
}

//==============================================================================
// Judging a render.

struct Window
{
    double rms;
    float lo, hi;
    bool constant() const { return hi - lo <= 1.0e-4f * std::max (1.0f, std::abs (hi)); }
};

Window windowOf (const std::vector<float>& x, size_t from)
{
    Window w { testing_support::rms (x, from), x[from], x[from] };
    for (size_t i = from; i < x.size(); ++i)
    {
        w.lo = std::min (w.lo, x[i]);
        w.hi = std::max (w.hi, x[i]);
    }
    return w;
}

// The first sample of x that is non-finite (when that is not allowed) or
// outside lo..hi, described; empty when there is none.
juce::String firstFault (const std::vector<float>& x, float lo, float hi, bool nonFiniteAllowed)
{
    constexpr float slack = 1.0e-4f;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const float v = x[i];
        if (! std::isfinite (v))
        {
            if (nonFiniteAllowed)
                continue;
            return juce::String (v) + " at sample " + juce::String ((int) i);
        }
        if (v < lo - slack || v > hi + slack)
            return juce::String (v, 4) + " V at sample " + juce::String ((int) i) + ", outside "
                   + juce::String (lo, 2) + ".." + juce::String (hi, 2) + " V";
    }
    return {};
}

// Every row runs on both builds of the modules' per-sample loops: the
// baseline and, where the CPU has it, the vector one.
class HostileInput : public ::testing::TestWithParam<std::tuple<Row, zorlin::isa::Set>>
{
protected:
    static void SetUpTestSuite() { host = std::make_unique<ParameterHost>(); }
    static void TearDownTestSuite() { host.reset(); }

    static std::unique_ptr<ParameterHost> host;
};

std::unique_ptr<ParameterHost> HostileInput::host;

} // namespace

TEST_P (HostileInput, StaysFiniteAndBoundedAndRecovers)
{
    const Row& row = std::get<0> (GetParam());
    const auto set = std::get<1> (GetParam());
    if (set != zorlin::isa::Set::Baseline && ! zorlin::isa::cpuHasAvx2Fma())
        GTEST_SKIP() << "this CPU has no AVX2 + FMA";
    const auto previousSet = zorlin::isa::active();
    ASSERT_EQ (zorlin::isa::use (set), set);
    struct Restore
    {
        zorlin::isa::Set set;
        ~Restore() { zorlin::isa::use (set); }
    } restore { previousSet };

    const auto* type = zorlin::findModuleType (row.type);
    ASSERT_NE (type, nullptr) << row.type;

    if (type->table().empty())
        GTEST_SKIP() << row.type << " (" << type->displayPrefix << ") is still a stub on this branch: "
                     << "its hostile-input row runs once the module is merged";

    const auto key = testing_support::instanceKey (row.type);
    const auto params = testing_support::parametersOf (*host, key);
    ASSERT_FALSE (params.empty()) << key;

    applyKnobs (params, { "defaults", {} });

    // What this module plays, fresh, under the same normal input: the yardstick
    // for "sounds again" and "not stuck".
    const int settle = (int) (row.settleSeconds * sampleRate);
    const size_t judgeFrom = (size_t) (settle - (int) (0.1 * sampleRate));
    Instance reference (*host, row.type);
    const auto fresh = reference.playNormally (settle, row.cv);

    Instance victim (*host, row.type);
    ASSERT_EQ (victim.outputs.size(), fresh.size());

    for (size_t o = 0; o < fresh.size(); ++o)
        if (named (victim.outputs[o].name, row.sounds))
            ASSERT_GT (windowOf (fresh[o], judgeFrom).rms, 0.05)
                << key << " " << victim.outputs[o].name << " is silent when fresh: the normal input does not play it";

    juce::StringArray faults;
    auto fault = [&] (const juce::String& text) { faults.addIfNotAlreadyThere (text); };

    for (const auto& knobs : knobSettings (params.size()))
    {
        for (const auto& hostile : hostiles)
        {
            const juce::String context = juce::String (key) + ", " + knobs.name + ", " + hostile.name;
            const bool nonFinite = hostile.finitePeak == 0.0f;

            // Each attack starts from a freshly prepared module, so a bound
            // depends on this signal alone and a fault names its own cause.
            victim.module->prepare (sampleRate, blockSize);
            applyKnobs (params, knobs);
            const auto attacked = victim.render (hostileSamples, hostile.value);

            for (size_t o = 0; o < attacked.size(); ++o)
            {
                const auto& r = rangeFor (row, victim.outputs[o].name);
                const float extra = r.passGain * hostile.finitePeak;
                const auto problem = firstFault (attacked[o], r.lo - extra, r.hi + extra,
                                                 nonFinite && row.passesNonFiniteAudio);
                if (problem.isNotEmpty())
                    fault (context + ": " + victim.outputs[o].name + " = " + problem);
            }

            applyKnobs (params, { "defaults", {} });
            const auto after = victim.playNormally (settle, row.cv);

            for (size_t o = 0; o < after.size(); ++o)
            {
                const auto& name = victim.outputs[o].name;
                const auto problem = firstFault (after[o], -std::numeric_limits<float>::max(),
                                                 std::numeric_limits<float>::max(), false);
                if (problem.isNotEmpty())
                {
                    fault (context + ", then normal input: " + name + " = " + problem);
                    continue;
                }

                const auto now = windowOf (after[o], judgeFrom);
                const auto was = windowOf (fresh[o], judgeFrom);

                if (named (name, row.sounds) && now.rms < 0.2 * was.rms)
                    fault (context + ", then normal input: " + name + " stays silent (rms "
                           + juce::String (now.rms, 4) + " V, fresh " + juce::String (was.rms, 3) + " V)");

                const bool sameHold = was.constant() && std::abs (was.hi - now.hi) <= 1.0e-3f;
                if (now.constant() && std::abs (now.hi) >= 0.5f && ! sameHold && ! named (name, row.holds))
                    fault (context + ", then normal input: " + name + " stuck at " + juce::String (now.hi, 4) + " V");
            }
        }
    }

    applyKnobs (params, { "defaults", {} });

    for (int i = 0; i < std::min (faults.size(), 16); ++i)
        ADD_FAILURE() << faults[i];
    if (faults.size() > 16)
        ADD_FAILURE() << (faults.size() - 16) << " more faults of " << key;
}

INSTANTIATE_TEST_SUITE_P (EveryModuleType, HostileInput,
                          ::testing::Combine (::testing::ValuesIn (rows()),
                                              ::testing::Values (zorlin::isa::Set::Baseline, zorlin::isa::Set::Avx2Fma)),
                          [] (const ::testing::TestParamInfo<std::tuple<Row, zorlin::isa::Set>>& info) {
                              return std::string (std::get<0> (info.param).type)
                                     + (std::get<1> (info.param) == zorlin::isa::Set::Baseline ? "_baseline" : "_vector");
                          });

TEST (HostileInputTable, CoversEveryTypeWithKnobs)
{
    // A new module type must get its own row, with its own bounds.
    for (auto& type : zorlin::moduleTypes())
    {
        const juce::String key (type.key);
        bool found = false;
        for (auto& row : rows())
            found = found || key == row.type;
        EXPECT_EQ (found, key != "midi") << key;
    }
}

//==============================================================================
// The factory the table stands on: a wrong key or a missed parameter would
// quietly weaken every row above.

TEST (ModuleFactory, OwnsExactlyEachInstancesParameters)
{
    struct Case
    {
        const char* key;
        size_t count;
        const char* firstId;
        const char* why;
    };
    const Case cases[] {
        { "osc1",  10, "osc1.coarse",  "ten knobs; osc10..osc19 share the prefix but not the ids" },
        { "osc12", 10, "osc12.coarse", "a two-digit key" },
        { "seq",   80, "seqA.rate",    "two rows of 23 plus a gate length and 16 play flags each; seq2.. excluded" },
        { "seq2",  80, "seq2A.rate",   "the same for the second instance" },
        { "envC",  12, "envC1.attack", "four channels of three" },
        { "out",    9, "out.lev1",     "the output module's ids carry no instance letter" },
        { "kbd",    2, "kbd.transpose", "kbd2..kbd12 excluded" },
    };

    ParameterHost host;
    for (const auto& c : cases)
    {
        const auto owned = testing_support::parametersOf (host, c.key);
        ASSERT_EQ (owned.size(), c.count) << c.key << ": " << c.why;
        EXPECT_EQ (owned.front()->getParameterID(), juce::String (c.firstId)) << c.why;
        for (auto* p : owned)
            EXPECT_TRUE (p->getParameterID().startsWith (c.key)) << p->getParameterID();
    }
}

TEST (ModuleFactory, BuildsEveryTypeByKey)
{
    ParameterHost host;
    zorlin::ConnectionSignals signals;

    for (auto& type : zorlin::moduleTypes())
    {
        const auto last = type.instances - 1;
        auto module = testing_support::makeModule (host.state, type.key, last, &signals);
        ASSERT_NE (module, nullptr) << type.key;

        const juce::String key (type.key);
        const auto expectedName = key == "out" ? juce::String ("bridge")
                                  : key == "midi" ? juce::String ("translator")
                                                  : type.instanceKey (last);
        EXPECT_EQ (module->name, expectedName) << type.key;

        EXPECT_EQ (testing_support::makeModule (host.state, type.key, type.instances), nullptr)
            << type.key << ": an instance past the pool";
    }

    EXPECT_EQ (testing_support::makeModule (host.state, "midi"), nullptr) << "the translator needs a signals block";
    EXPECT_EQ (testing_support::makeModule (host.state, "nope"), nullptr);
}
