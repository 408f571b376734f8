// REPATCH of the table oscillator: every placed one moves to another
// modulation set-up, other tables and another modulator wave, with its
// modulator frequency, index, warp, morph and scan amounts in their ranges.

#include "generator/ParadoxPatching.h"
#include "tests/generator/RevoiceRig.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>

using revoice_rig::Rack;

namespace
{
// range, track, sync, pitchMod, warpMod, morphMod
using SetUp = std::array<int, 6>;
const std::array<SetUp, 6> rows {{
    { 1, 0, 0, 0, 1, 1 },   // slow modulator on warp and morph
    { 1, 0, 0, 0, 0, 1 },   // slow modulator on morph
    { 0, 1, 0, 1, 0, 1 },   // tracked FM
    { 0, 1, 1, 0, 1, 0 },   // tracked hard sync
    { 0, 1, 2, 0, 1, 1 },   // tracked soft sync
    { 0, 0, 0, 1, 1, 0 },   // free FM: never in melodic runs
}};
// On no row: a low-range modulator that tracks.
const SetUp offTheTable { 1, 1, 2, 1, 1, 1 };
const char* const setUpSuffixes[] { ".range", ".track", ".sync", ".pitchMod", ".warpMod", ".morphMod" };

struct Voice
{
    const char* key;
    float coarse;
    int transpose;
    double pitch; // what coarse and transpose make
};
const Voice voices[] { { "pdxA", 110.0f, 12, 220.0 }, { "pdxB", 300.0f, -12, 150.0 } };

SetUp setUpOf (Rack& rack, const juce::String& key)
{
    SetUp s {};
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = (int) rack.get (key + setUpSuffixes[i]);
    return s;
}

int rowOf (const SetUp& s)
{
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r] == s)
            return (int) r;
    return -1;
}

bool near (double value, std::initializer_list<double> allowed)
{
    for (auto a : allowed)
        if (std::abs (value - a) <= 1e-3 * a)
            return true;
    return false;
}

bool within (double value, double lo, double hi) { return value >= lo - 1e-4 && value <= hi + 1e-4; }
} // namespace

TEST (ParadoxPatching, EachModuleMovesToAnotherSetUpTablesAndWave)
{
    // (melodic, current row of pdxA); row -1 is a set-up on no row. pdxB
    // sits on another known set-up.
    struct Case { bool melodic; int row; };
    std::vector<Case> cases;
    for (const bool melodic : { false, true })
        for (int row = -1; row < 6; ++row)
            cases.push_back ({ melodic, row });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.melodic ? "melodic" : "free") + ", pdxA on row " + juce::String (c.row));
        Rack rack { "pdxA", "pdxB" };
        const int currentRow[] { c.row, c.row < 0 ? 3 : (c.row + 3) % 6 };
        std::map<juce::String, std::set<int>> rowsSeen;

        for (int i = 0; i < 150; ++i)
        {
            int oldA[2], oldB[2], oldWave[2];
            for (int v = 0; v < 2; ++v)
            {
                const juce::String key = voices[v].key;
                const auto setUp = currentRow[v] < 0 ? offTheTable : rows[(size_t) currentRow[v]];
                for (size_t s = 0; s < setUp.size(); ++s)
                    rack.set (key + setUpSuffixes[s], (float) setUp[s]);
                oldA[v] = (i + 5 * v) % 8;
                oldB[v] = (i / 8 + v) % 8;
                oldWave[v] = (i + v) % 3;
                rack.set (key + ".tableA", (float) oldA[v]);
                rack.set (key + ".tableB", (float) oldB[v]);
                rack.set (key + ".modwave", (float) oldWave[v]);
                rack.set (key + ".coarse", voices[v].coarse);
                rack.set (key + ".transpose", (float) voices[v].transpose);
                rack.set (key + ".fm", 0.5f);
                rack.set (key + ".modfm", -0.5f);
            }

            const auto seed = revoice_rig::spread (i);
            juce::Random rng (seed);
            zorlin::paradoxPatching::repatch (rack.p, rng, c.melodic, {});

            int draws = 0;
            for (int v = 0; v < 2; ++v)
            {
                const juce::String key = voices[v].key;
                const int row = rowOf (setUpOf (rack, key));
                ASSERT_GE (row, 0) << key << " was left on a set-up of no row";
                EXPECT_NE (row, currentRow[v]) << key << " kept its set-up";
                if (c.melodic)
                    EXPECT_LT (row, 5) << key << ": free FM in a melodic run";
                rowsSeen[key].insert (row);

                const int a = (int) rack.get (key + ".tableA"), b = (int) rack.get (key + ".tableB");
                EXPECT_NE (a, oldA[v]) << key;
                EXPECT_NE (b, oldB[v]) << key;
                EXPECT_NE (b, a) << key << ": both tables the same";
                const int wave = (int) rack.get (key + ".modwave");
                EXPECT_NE (wave, oldWave[v]) << key;

                // The scan knobs are moved on memory tables only.
                const float fm = rack.get (key + ".fm"), modfm = rack.get (key + ".modfm");
                if (c.melodic)
                {
                    EXPECT_LE (a, 4) << key;
                    EXPECT_LE (b, 4) << key;
                }
                EXPECT_TRUE (a >= 5 ? within (fm, -0.6, 0.6) : fm == 0.0f) << key << " table " << a << " fm " << fm;
                EXPECT_TRUE (b >= 5 ? within (modfm, -0.6, 0.6) : modfm == 0.0f) << key << " table " << b << " modfm " << modfm;

                const auto& setUp = rows[(size_t) row];
                const double modfreq = rack.get (key + ".modfreq"), index = rack.get (key + ".index");
                if (setUp[0] == 1)
                {
                    EXPECT_TRUE (within (modfreq, 27.0, 160.0)) << key << " low modulator at " << modfreq;
                    EXPECT_TRUE (within (index, 0.6, 2.2)) << key << " index " << index;
                }
                else
                {
                    const double base = setUp[1] == 1 ? 440.0 : voices[v].pitch;
                    EXPECT_TRUE (near (modfreq / base, { 0.5, 1.0, 1.5, 2.0, 3.0 }))
                        << key << " modulator " << modfreq << " Hz on " << base << " Hz";
                    EXPECT_TRUE (c.melodic ? within (index, 0.15, 0.65) : within (index, 0.3, 1.8)) << key << " index " << index;
                }
                EXPECT_TRUE (within (rack.get (key + ".warp"), 0.1, c.melodic ? 1.2 : 2.5)) << key;
                EXPECT_TRUE (within (rack.get (key + ".morph"), 2.0, 8.0)) << key;

                // Eight draws a module, and one more per memory table.
                draws += 8 + (a >= 5 ? 1 : 0) + (b >= 5 ? 1 : 0);
            }
            EXPECT_TRUE (revoice_rig::consumed (rng, seed, draws)) << "seed " << i;
        }

        // Every candidate row is reachable: all rows of the run but the
        // module's own.
        for (int v = 0; v < 2; ++v)
        {
            std::set<int> expected;
            for (int r = 0; r < (c.melodic ? 5 : 6); ++r)
                if (r != currentRow[v])
                    expected.insert (r);
            EXPECT_EQ (rowsSeen[voices[v].key], expected) << voices[v].key;
        }
    }
}

TEST (ParadoxPatching, TrackedAudioModulatorSitsAtSimpleRatiosOfA440)
{
    // Whatever the oscillator is tuned to, a tracking modulator's knob is set
    // against A440, and the tracking moves it with the played pitch.
    Rack rack { "pdxA" };
    std::set<int> seen;
    for (int i = 0; i < 300; ++i)
    {
        rack.set ("pdxA.coarse", 50.0f + (float) i * 10.0f);
        juce::Random rng (revoice_rig::spread (i));
        zorlin::paradoxPatching::repatch (rack.p, rng, i % 2 == 0, {});
        const auto setUp = setUpOf (rack, "pdxA");
        if (setUp[0] == 0 && setUp[1] == 1)
        {
            const float hz = rack.get ("pdxA.modfreq");
            EXPECT_TRUE (near (hz, { 220, 440, 660, 880, 1320 })) << hz;
            seen.insert ((int) std::lround (hz));
        }
    }
    EXPECT_EQ (seen, (std::set<int> { 220, 440, 660, 880, 1320 }));
}
