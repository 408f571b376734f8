// Every factory patch rendered offline: it must sound, stay finite and not
// clip. Rows that play by themselves are rendered as they are, straight after
// loading, and must be heard within their first seconds; the others get one
// played note.

#include "library/Presets.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// A played note must reach this; a row that plays by itself must reach the
// louder level over its ten seconds and be heard before `heardBy`.
constexpr double playedDb = -50.0;
constexpr double aloneDb = -45.0;
constexpr double heardBy = 3.0;
constexpr double clipLevel = 0.99;
constexpr double clipShareLimit = 0.001;

struct Level
{
    double rmsDb = -999.0;   // the louder channel
    float peak = 0.0f;
    double clipShare = 0.0;
    bool finite = true;
    // Seconds to the end of the first tenth of a second whose louder channel
    // reaches aloneDb; -1 when none does.
    double heardAfter = -1.0;
};

double decibels (double rms)
{
    return rms > 0.0 ? 20.0 * std::log10 (rms) : -999.0;
}

Level measure (const testing_support::Render& r, size_t length)
{
    Level level;
    const auto n = std::min (length, r.left.size());
    const double rms = std::max (testing_support::rms (r.left, 0, n), testing_support::rms (r.right, 0, n));
    level.rmsDb = decibels (rms);

    const auto window = (size_t) (sampleRate / 10.0);
    for (size_t start = 0; start + window <= n; start += window)
    {
        const double w = std::max (testing_support::rms (r.left, start, start + window),
                                   testing_support::rms (r.right, start, start + window));
        if (decibels (w) >= aloneDb)
        {
            level.heardAfter = (double) (start + window) / sampleRate;
            break;
        }
    }
    level.peak = std::max (testing_support::peak (r.left, 0, n), testing_support::peak (r.right, 0, n));
    level.finite = testing_support::allFinite (r.left) && testing_support::allFinite (r.right);

    size_t clipped = 0;
    for (size_t i = 0; i < n; ++i)
        clipped += (std::abs (r.left[i]) >= clipLevel ? 1u : 0u) + (std::abs (r.right[i]) >= clipLevel ? 1u : 0u);
    level.clipShare = n > 0 ? (double) clipped / (double) (2 * n) : 0.0;
    return level;
}

// A fresh processor with row `index` applied, made on the calling thread.
testing_support::Render renderRow (int index, int seconds, const juce::MidiBuffer& events)
{
    ZorlinProcessor p;
    p.prepareToPlay (sampleRate, blockSize);
    p.applyPreset (index);
    return testing_support::renderProcessorWithMidi (p, seconds * (int) sampleRate, events, blockSize);
}

struct RowResult
{
    bool selfPlaying = false;
    Level alone;      // ten seconds with no note
    Level played;     // a note held for one second, measured over two
};

RowResult check (int index)
{
    RowResult result;
    const auto& row = presets::factory()[(size_t) index];

    result.selfPlaying = presets::playsByItself (row);
    result.alone = measure (renderRow (index, 10, {}), (size_t) (10 * sampleRate));

    if (! result.selfPlaying)
    {
        juce::MidiBuffer note;
        note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        note.addEvent (juce::MidiMessage::noteOff (1, 60), (int) sampleRate);
        result.played = measure (renderRow (index, 2, note), (size_t) (2 * sampleRate));
    }
    return result;
}
} // namespace

TEST (FactoryRender, EveryRowSoundsWithoutClipping)
{
    const auto& list = presets::factory();
    const int rows = (int) list.size();
    std::vector<RowResult> results ((size_t) rows);

    // One processor per row, built on the thread that renders it.
    std::atomic<int> next { 0 };
    const auto threads = std::max (2u, std::min (std::thread::hardware_concurrency(), 4u));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back ([&]
        {
            for (int i; (i = next.fetch_add (1)) < rows;)
                results[(size_t) i] = check (i);
        });
    for (auto& w : workers)
        w.join();

    // For a played row the level, peak and clipping are those of the note;
    // "alone" is every row's level with no note.
    std::printf ("%5s  %-22s %-31s %9s %7s %8s %9s %8s\n", "row", "name", "play hint", "RMS dBFS", "peak", "clipped",
                 "alone dB", "heard s");
    juce::StringArray silentAlone;
    for (int i = 0; i < rows; ++i)
    {
        const auto& r = results[(size_t) i];
        const auto& row = list[(size_t) i];
        const auto& shown = r.selfPlaying ? r.alone : r.played;
        std::printf ("%5d  %-22s %-31s %9.1f %7.3f %7.3f%% %9.1f %8.1f\n", i, row.name.toRawUTF8(),
                     r.selfPlaying ? "Self-playing" : "Play MIDI or the Contact Plate",
                     shown.rmsDb, (double) shown.peak, 100.0 * shown.clipShare, r.alone.rmsDb, r.alone.heardAfter);
        if (r.alone.rmsDb < aloneDb)
            silentAlone.add (juce::String (i) + " " + row.name);

        EXPECT_TRUE (r.alone.finite) << "row " << i << " " << row.name << ": a non-finite sample";
        EXPECT_TRUE (r.played.finite) << "row " << i << " " << row.name << ": a non-finite sample after a note";
        EXPECT_LE (r.alone.clipShare, clipShareLimit) << "row " << i << " " << row.name << " clips";

        if (r.selfPlaying)
        {
            // Straight after loading, with no note and nothing switched on.
            EXPECT_GE (r.alone.rmsDb, aloneDb) << "row " << i << " " << row.name << " is not heard by itself";
            EXPECT_TRUE (r.alone.heardAfter >= 0.0 && r.alone.heardAfter <= heardBy)
                << "row " << i << " " << row.name << " is first heard after " << r.alone.heardAfter << " s";
        }
        else
        {
            EXPECT_GE (r.played.rmsDb, playedDb) << "row " << i << " " << row.name << " is not audible on a note";
            EXPECT_LE (r.played.clipShare, clipShareLimit) << "row " << i << " " << row.name << " clips on a note";
        }
    }

    std::printf ("Not heard without a played note: %s\n", silentAlone.joinIntoString (", ").toRawUTF8());
}
