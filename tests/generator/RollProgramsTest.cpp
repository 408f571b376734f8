// The musical programs of directed rolls, read back from the knobs: the
// rows of a rhythm and of a melody, the pulsars, the output and return
// levels. Each roll runs its phases here, so the test sees the roll's own
// lists (pitch rows, voices) beside the patch. A RANDOM builds its own rack;
// a hand-made rack is rolled by a REPATCH, which keeps it.

#include "generator/Roll.h"
#include "modules/FlightPath.h"
#include "tests/generator/RollRig.h"

#include <cmath>

namespace
{
using namespace roll_rig;
using RollPrograms = RollTest;

// Bundles a processor with the roll made on it; since `roll` is declared after `p`, it is
// destroyed first, so the processor it was built on outlives it.
struct Rolled
{
    std::unique_ptr<ZorlinProcessor> p;
    std::unique_ptr<zorlin::roll::Roll> roll;
};

// Sets the direction, turns "randomMidi" off and places any cabinet in a 36-slot case before
// applying the extra options, so an extra option can override those defaults. It then runs the
// roll's phases in order and returns both objects together, so the test can read the roll's lists
// alongside the patch.
Rolled rollOn (int direction, int seed, const juce::String& cabinet = {},
               std::initializer_list<std::pair<const char*, juce::var>> options = {})
{
    // A non-empty cabinet makes the roll a REPATCH of that rack, and an empty one makes it a
    // RANDOM.
    const bool repatch = cabinet.isNotEmpty();
    Rolled r { freshProcessor(), nullptr };
    setOption (*r.p, "soundDirection", direction);
    setOption (*r.p, "randomMidi", false);
    if (cabinet.isNotEmpty())
        setCabinet (*r.p, 36, cabinet);
    for (const auto& [key, value] : options)
        setOption (*r.p, key, value);
    r.roll = std::make_unique<zorlin::roll::Roll> (*r.p, seed, repatch);
    zorlin::roll::openRoll (*r.roll);
    zorlin::roll::buildRack (*r.roll);
    zorlin::roll::setUpModules (*r.roll);
    zorlin::roll::wireVoices (*r.roll);
    zorlin::roll::finishRoll (*r.roll);
    return r;
}

// The knob prefix of a pitch row: "seqA", "seq2B", "rotC".
juce::String rowOf (ZorlinProcessor& p, const zorlin::roll::Jack& source)
{
    // Port 0 of a sequencer is its A row and any other port its B row. For example, "seq2" on port
    // 1 gives "seq2B", while a "rot" key is returned as it stands whatever the port.
    const auto key = p.keyForIndex (source.module);
    return key.startsWith ("rot") ? key : key + (source.port == 0 ? "A" : "B");
}

// Rows whose prefix starts with "rot" have 12 stages and all others 16, which sets how many ".sN"
// and ".playN" knobs a row has.
int stagesOf (const juce::String& row) { return row.startsWith ("rot") ? 12 : 16; }

// Counts the stages whose play knob reads above 0.5, meaning stages that are switched on.
int playing (ZorlinProcessor& p, const juce::String& row)
{
    int n = 0;
    for (int i = 1; i <= stagesOf (row); ++i)
        n += knob (p, row + ".play" + juce::String (i)) > 0.5f ? 1 : 0;
    return n;
}

// Every placed sequencer row, in the case.
std::vector<juce::String> placedRows (ZorlinProcessor& p)
{
    // Each "seq" placement yields both its A and B rows, and each "rot" placement one row; other
    // keys add nothing. The order follows the order of `getPlacements()`.
    std::vector<juce::String> rows;
    for (const auto& [key, slot] : p.getPlacements())
    {
        if (key.startsWith ("seq"))
            rows.insert (rows.end(), { key + "A", key + "B" });
        else if (key.startsWith ("rot"))
            rows.push_back (key);
    }
    return rows;
}

// Sixteen module keys with no slots, placed by `rollOn` in its 36-slot case.
constexpr const char* richRack = "seq,seq2,rotA,penA,souA,osc1,osc2,osc3,osc4,envA,envB,lpgA,lpgB,dlyA,revA,out";

TEST_F (RollPrograms, ARhythmPlaysFreeStepsOnEuclideanRows)
{
    // Seeds 0 to 2 are RANDOM rolls and seeds 3 to 5 are REPATCH rolls of `richRack`, all in
    // direction 2.
    for (int i = 0; i < 6; ++i)
    {
        const auto seed = spread (i + 5);
        auto r = i < 3 ? rollOn (2, seed) : rollOn (2, seed, richRack);
        auto& p = *r.p;
        const auto context = "seed " + juce::String (seed);

        for (const auto& row : placedRows (p))
        {
            // Every rhythm row must be unquantised, and each step value must lie in 0.1..1.8, with
            // a 1e-4 tolerance on both ends.
            EXPECT_FLOAT_EQ (knob (p, row + ".quant"), 0.0f) << context << " " << row;
            for (int s = 1; s <= stagesOf (row); ++s)
            {
                const auto v = knob (p, row + ".s" + juce::String (s));
                EXPECT_TRUE (v >= 0.1f - 1.0e-4f && v <= 1.8f + 1.0e-4f) << context << " " << row << " " << v;
            }
        }

        // Pitch sources are checked by their position in the roll's list. From index 3 on,
        // sequencer rows must play exactly two stages; rot rows there are not counted. When the
        // roll has an enabled form, the row at index 2 must play every stage.
        const auto& sources = r.roll->pitchSources;
        const bool formRow = r.roll->rhythmForm > 0 && r.roll->formEnabled;
        for (int j = 0; j < (int) sources.size(); ++j)
        {
            const auto row = rowOf (p, sources[(size_t) j]);
            if (j >= 3 && row.startsWith ("seq"))
                EXPECT_EQ (playing (p, row), 2) << context << " " << row << " at " << j;
            if (j == 2 && formRow)
                EXPECT_EQ (playing (p, row), stagesOf (row)) << context << " form row " << row;
        }
    }
}

TEST_F (RollPrograms, AMelodyStaysInTheKeyOnTheDegreeGrid)
{
    // Melodic directions 1 and 3, five seeds each: the first two are RANDOM rolls and the rest are
    // REPATCH rolls of `richRack`.
    for (const int direction : { 1, 3 })
    {
        for (int i = 0; i < 5; ++i)
        {
            const auto seed = spread (i + 40 * direction);
            auto r = i < 2 ? rollOn (direction, seed) : rollOn (direction, seed, richRack);
            auto& p = *r.p;
            const auto context = "direction " + juce::String (direction) + ", seed " + juce::String (seed);

            const int root = (int) p.apvts.state["soundRoot"];
            const int scale = (int) p.apvts.state["soundScale"];
            // `n` is the number of degrees in the stored scale. Every row's quant, root and scale
            // knobs must match the stored key.
            const int n = zorlin::FlightPath::scales()[(size_t) scale].count;
            for (const auto& row : placedRows (p))
            {
                EXPECT_FLOAT_EQ (knob (p, row + ".quant"), 1.0f) << context << " " << row;
                EXPECT_EQ ((int) std::lround (knob (p, row + ".root")), root) << context << " " << row;
                EXPECT_EQ ((int) std::lround (knob (p, row + ".scale")), scale) << context << " " << row;
                if (row.startsWith ("rot"))
                    EXPECT_LE (knob (p, row + ".steps"), 12.0f) << context << " " << row;

                // Each step sits a quarter into the band of one degree.
                for (int s = 1; s <= stagesOf (row); ++s)
                {
                    const auto v = knob (p, row + ".s" + juce::String (s));
                    // Maps a step value onto a grid of 3n degrees spread over 0..10. With n = 7,
                    // degree 0 is v = 0.25*10/21 ≈ 0.119, giving d ≈ 0. Degree 20 is v ≈ 9.643,
                    // giving d ≈ 20. Any d away from a whole number, or outside 0..3n-1, fails.
                    const auto d = v * 3.0f * (float) n / 10.0f - 0.25f;
                    EXPECT_NEAR (d, std::round (d), 1.0e-3f) << context << " " << row << ".s" << s;
                    EXPECT_TRUE (std::round (d) >= 0.0f && std::round (d) <= 3.0f * n - 1.0f) << context << " " << d;
                }
            }
        }
    }
}

TEST_F (RollPrograms, PulsarsClockTheRhythmAndTheNoise)
{
    // Two pulsars: the first on the fast divisions, the second on the slow.
    {
        // A fixed seed and rack, so the four division knobs can be pinned to exact values.
        auto r = rollOn (2, 11, "seq,seq2,penA,penB,osc1,osc2,osc3,envA,lpgA,out");
        // ASSERT ends this block early if the rack does not hold exactly two pulsars, because the
        // lookups below need both.
        ASSERT_EQ (r.roll->placedCount ("pen"), 2);
        const auto first = r.p->keyForIndex (r.roll->instanceIndex ("pen", 0));
        const auto second = r.p->keyForIndex (r.roll->instanceIndex ("pen", 1));
        EXPECT_FLOAT_EQ (knob (*r.p, first + ".divA"), 0.78125f);
        EXPECT_FLOAT_EQ (knob (*r.p, first + ".divB"), 2.03125f);
        EXPECT_FLOAT_EQ (knob (*r.p, second + ".divA"), 1.40625f);
        EXPECT_FLOAT_EQ (knob (*r.p, second + ".divB"), 2.65625f);
    }

    // One pulsar and a noise voice: the noise's envelope hears the tock.
    int checked = 0;
    for (int i = 0; i < 8; ++i)
    {
        auto r = rollOn (2, spread (i + 300), "seq,seq2,penA,souA,osc1,osc2,envA,lpgA,out");
        const auto& roll = *r.roll;
        EXPECT_TRUE (r.p->apvts.state["smartIdea"].toString().endsWith (" / 1 Pulsar + Uncertainty"))
            << r.p->apvts.state["smartIdea"].toString();
        const int noise = roll.instanceIndex ("sou", 0);
        const int last = (int) roll.voices.size() - 1;
        // Skips the roll when there are no voices or when the last voice is not the first "sou"
        // instance.
        if (last < 0 || roll.voices[(size_t) last].module != noise)
            continue;
        for (const auto& e : roll.envChannels)
        {
            if (e.voice != last)
                continue;
            ++checked;
            // Together, these two counts require the single cable into the noise voice's envelope
            // channel to come from output 4 of "penA".
            EXPECT_EQ (countCables (*r.p, {}, -1, r.p->keyForIndex (e.module), e.channel), 1);
            EXPECT_EQ (countCables (*r.p, "penA", 4, r.p->keyForIndex (e.module), e.channel), 1) << "seed " << i;
        }
    }
    EXPECT_GT (checked, 0) << "no roll made the noise a voice";
}

TEST_F (RollPrograms, RhythmicLevelsAndReturns)
{
    for (int i = 0; i < 12; ++i)
    {
        // Even `i` rolls direction 2 and odd `i` direction 3. The first two of every four rolls
        // include the delay and reverb, and a fixed case size keeps each rack as given.
        const int direction = i % 2 == 0 ? 2 : 3;
        const bool sends = i % 4 < 2;
        auto r = rollOn (direction, spread (i + 900),
                         sends ? "seq,seq2,osc1,osc2,osc3,envA,lpgA,dlyA,revA,out" : "seq,seq2,osc1,osc2,osc3,envA,lpgA,out",
                         { { "randCaseSize", false } });
        auto& p = *r.p;
        const auto context = "direction " + juce::String (direction) + ", seed " + juce::String (i);
        EXPECT_FLOAT_EQ (knob (p, "out.lev1"), 6.5f) << context;
        EXPECT_FLOAT_EQ (knob (p, "out.lev2"), 7.0f) << context;

        // The return levels are only set when the roll has a send end and a delay or reverb is
        // placed. Otherwise lev3 and lev4 keep the fixed or ranged values checked below.
        const bool returned = r.roll->hasSendEnd && (r.roll->isPlaced ("dly") || r.roll->isPlaced ("rev"));
        if (! returned)
        {
            EXPECT_FLOAT_EQ (knob (p, "out.lev3"), 2.8f) << context;
            EXPECT_FLOAT_EQ (knob (p, "out.pan3"), 0.3f) << context;
            EXPECT_FLOAT_EQ (knob (p, "out.pan4"), 0.15f) << context;
            EXPECT_TRUE (knob (p, "out.lev4") >= 2.2f && knob (p, "out.lev4") <= 4.2f) << context;
            continue;
        }

        // With a return, the two levels must match and the pans must mirror each other. Direction
        // 2 allows levels in 3.2..4.5, while direction 3 pins them at 3.6.
        EXPECT_FLOAT_EQ (knob (p, "out.lev3"), knob (p, "out.lev4")) << context;
        if (direction == 2)
            EXPECT_TRUE (knob (p, "out.lev3") >= 3.2f - 1.0e-4f && knob (p, "out.lev3") <= 4.5f + 1.0e-4f) << context;
        else
            EXPECT_NEAR (knob (p, "out.lev3"), 3.6f, 1.0e-4f) << context;
        EXPECT_FLOAT_EQ (knob (p, "out.pan3"), -0.7f) << context;
        EXPECT_FLOAT_EQ (knob (p, "out.pan4"), 0.7f) << context;
        // Each placed delay must be fully wet, with feedback in 0.22..0.68.
        for (const int d : r.roll->placedModules ("dly"))
        {
            const auto key = p.keyForIndex (d);
            EXPECT_TRUE (knob (p, key + ".fb") >= 0.22f - 1.0e-4f && knob (p, key + ".fb") <= 0.68f + 1.0e-4f) << context;
            EXPECT_FLOAT_EQ (knob (p, key + ".mix"), 1.0f) << context;
        }
    }

    // Explore with a send, neither router nor mixer: both returns at 5.
    int explored = 0;
    for (int i = 0; i < 6; ++i)
    {
        auto r = rollOn (0, spread (i + 70), "osc1,osc2,envA,lpgA,dlyA,out");
        // Only explore rolls that have a send end and place neither "rtr" nor "mix" are checked;
        // `explored` makes sure at least one of the six seeds qualifies.
        if (! r.roll->hasSendEnd || r.roll->isPlaced ("rtr") || r.roll->isPlaced ("mix"))
            continue;
        ++explored;
        EXPECT_FLOAT_EQ (knob (*r.p, "out.lev3"), 5.0f);
        EXPECT_FLOAT_EQ (knob (*r.p, "out.lev4"), 5.0f);
    }
    EXPECT_GT (explored, 0);
}

} // namespace
