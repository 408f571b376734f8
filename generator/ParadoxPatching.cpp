#include "generator/ParadoxPatching.h"

#include "engine/DraftKnobs.h"
#include "engine/PatchView.h"
#include "engine/PluginProcessor.h"
#include "generator/GuardedKnobs.h"
#include "modules/Zavaded.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace zorlin::paradoxPatching
{

namespace
{
    // One way of patching the modulator internally. The first two run it as
    // a slow LFO on the wave shape; the tracked audio-rate ones give FM and
    // sync timbres that follow the keyboard; the last, free-running FM on
    // pitch, is clangorous and left out of melodic runs.
    struct SetUp
    {
        int range, track, sync, pitchMod, warpMod, morphMod;
    };

    constexpr std::array<SetUp, 6> setUps {{
        { 1, 0, 0, 0, 1, 1 },
        { 1, 0, 0, 0, 0, 1 },
        { 0, 1, 0, 1, 0, 1 },
        { 0, 1, 1, 0, 1, 0 },
        { 0, 1, 2, 0, 1, 1 },
        { 0, 0, 0, 1, 1, 0 },
    }};
    constexpr int melodicSetUps = 5;

    constexpr const char* setUpSuffixes[] { ".range", ".track", ".sync", ".pitchMod", ".warpMod", ".morphMod" };

    // Audio-rate modulator at simple ratios of the carrier: harmonic spectra.
    constexpr std::array<float, 5> modRatios { 0.5f, 1.0f, 1.5f, 2.0f, 3.0f };

    constexpr int numTables = Zavaded::numTables;
    // The memory tables are read by the two scan knobs and can hold anything;
    // melodic runs keep to the fixed shapes below them.
    constexpr int melodicTables = Zavaded::firstMemoryTable;
    constexpr int numModWaves = 3;

    SetUp currentSetUp (DraftKnobs& p, const juce::String& key)
    {
        auto at = [&] (const char* suffix, int hi) { return guardedKnobs::readIndex (p, key + suffix, 0, hi, 0); };
        return { at (".range", 1), at (".track", 1), at (".sync", 2), at (".pitchMod", 1), at (".warpMod", 1), at (".morphMod", 1) };
    }

    bool same (const SetUp& a, const SetUp& b)
    {
        return a.range == b.range && a.track == b.track && a.sync == b.sync
            && a.pitchMod == b.pitchMod && a.warpMod == b.warpMod && a.morphMod == b.morphMod;
    }

    // A draw from 0..count-1 without the excluded numbers, in ascending order.
    int drawExcept (juce::Random& random, int count, std::initializer_list<int> excluded)
    {
        std::vector<int> list;
        for (int n = 0; n < count; ++n)
            if (std::find (excluded.begin(), excluded.end(), n) == excluded.end())
                list.push_back (n);
        return list[(size_t) random.nextInt ((int) list.size())];
    }

    void repatchOne (DraftKnobs& p, const juce::String& key, juce::Random& random, bool melodic,
                     const KnobLocks& locks)
    {
        auto write = [&] (const char* suffix, float value) { guardedKnobs::write (p, key + suffix, value, locks); };

        // Set-up: always a different one. A module on none of the rows (a
        // hand-made set-up) may land on any of them.
        const auto current = currentSetUp (p, key);
        std::vector<int> rows;
        for (int r = 0; r < (melodic ? melodicSetUps : (int) setUps.size()); ++r)
            if (! same (setUps[(size_t) r], current))
                rows.push_back (r);
        const auto& row = setUps[(size_t) rows[(size_t) random.nextInt ((int) rows.size())]];
        const int values[] { row.range, row.track, row.sync, row.pitchMod, row.warpMod, row.morphMod };
        for (size_t i = 0; i < std::size (values); ++i)
            write (setUpSuffixes[i], (float) values[i]);

        // Tables: both change, and never to the same table.
        const int tables = melodic ? melodicTables : numTables;
        const int tableA = drawExcept (random, tables, { guardedKnobs::readIndex (p, key + ".tableA", 0, numTables - 1, 0) });
        const int tableB = drawExcept (random, tables, { guardedKnobs::readIndex (p, key + ".tableB", 0, numTables - 1, 0), tableA });
        write (".tableA", (float) tableA);
        write (".tableB", (float) tableB);

        const int wave = guardedKnobs::readIndex (p, key + ".modwave", 0, numModWaves - 1, 0);
        write (".modwave", (float) ((wave + 1 + random.nextInt (2)) % numModWaves));

        const bool audioRange = row.range == 0;
        if (audioRange)
        {
            const double base = row.track == 1 ? 440.0 : guardedKnobs::oscillatorPitch (p, key);
            write (".modfreq", (float) (base * modRatios[(size_t) random.nextInt ((int) modRatios.size())]));
        }
        else
        {
            write (".modfreq", 27.0f + 133.0f * random.nextFloat());
        }

        if (! audioRange)
            write (".index", 0.6f + 1.6f * random.nextFloat());
        else if (melodic)
            write (".index", 0.15f + 0.49999997f * random.nextFloat());
        else
            write (".index", 0.3f + 1.5f * random.nextFloat());

        write (".warp", 0.1f + random.nextFloat() * (melodic ? 1.1f : 2.4f));
        write (".morph", 2.0f + 6.0f * random.nextFloat());

        // The scan knobs only mean something on a memory table.
        auto scan = [&] (int table) { return table >= Zavaded::firstMemoryTable ? -0.6f + 1.2f * random.nextFloat() : 0.0f; };
        write (".fm", scan (tableA));
        write (".modfm", scan (tableB));
    }
} // namespace

void repatch (ZorlinProcessor& processor, juce::Random& random, bool melodic, const KnobLocks& locks)
{
    PatchDraft draft;
    DraftKnobs knobs (processor, draft);
    repatch (processor, knobs, random, melodic, locks);
    processor.apply (draft);
}

void repatch (ZorlinProcessor& processor, DraftKnobs& knobs, juce::Random& random, bool melodic, const KnobLocks& locks)
{
    const PatchView patch (processor, &knobs.draft());
    for (const auto& [key, slot] : patch.placements())
    {
        juce::ignoreUnused (slot);
        if (key.startsWith ("pdx"))
            repatchOne (knobs, key, random, melodic, locks);
    }
}

} // namespace zorlin::paradoxPatching
