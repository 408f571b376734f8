// Every factory patch rendered offline: it must sound, stay finite and not
// clip. Rows that play by themselves are rendered as they are; the others
// get one played note. A few racks wait for their clock to be started.

#include "library/Presets.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <set>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double audibleDb = -50.0;
constexpr double clipLevel = 0.99;
constexpr double clipShareLimit = 0.001;

// Racks whose voices only their clock strikes, with the clock's run switch
// left at its default (off): they stay silent until the clock is started.
const std::set<int> waitForTheirClock { 112, 116, 117, 130, 138, 139, 140, 141, 142, 143 };
const char* const waitingReason = "only the clock strikes their voices, and its Run switch starts off";

struct Level
{
    double rmsDb = -999.0;   // the louder channel
    float peak = 0.0f;
    double clipShare = 0.0;
    bool finite = true;
};

Level measure (const testing_support::Render& r, size_t length)
{
    Level level;
    const auto n = std::min (length, r.left.size());
    const double rms = std::max (testing_support::rms (r.left, 0, n), testing_support::rms (r.right, 0, n));
    level.rmsDb = rms > 0.0 ? 20.0 * std::log10 (rms) : -999.0;
    level.peak = std::max (testing_support::peak (r.left, 0, n), testing_support::peak (r.right, 0, n));
    level.finite = testing_support::allFinite (r.left) && testing_support::allFinite (r.right);

    size_t clipped = 0;
    for (size_t i = 0; i < n; ++i)
        clipped += (std::abs (r.left[i]) >= clipLevel ? 1u : 0u) + (std::abs (r.right[i]) >= clipLevel ? 1u : 0u);
    level.clipShare = n > 0 ? (double) clipped / (double) (2 * n) : 0.0;
    return level;
}

// A fresh processor with row `index` applied, made on the calling thread;
// `startClock` then switches its clock on.
testing_support::Render renderRow (int index, int seconds, const juce::MidiBuffer& events, bool startClock = false)
{
    ZorlinProcessor p;
    p.prepareToPlay (sampleRate, blockSize);
    p.applyPreset (index);
    if (startClock)
        p.apvts.getParameter ("penA.run")->setValueNotifyingHost (1.0f);
    return testing_support::renderProcessorWithMidi (p, seconds * (int) sampleRate, events, blockSize);
}

struct RowResult
{
    bool selfPlaying = false;
    Level alone;      // ten seconds with no note
    Level played;     // a note held for one second, measured over two
    Level clocked;    // a waiting rack with its clock started, over four seconds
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
    if (waitForTheirClock.count (index) > 0)
        result.clocked = measure (renderRow (index, 4, {}, true), (size_t) (4 * sampleRate));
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
    std::printf ("%5s  %-22s %-31s %9s %7s %8s %9s\n", "row", "name", "play hint", "RMS dBFS", "peak", "clipped", "alone dB");
    juce::StringArray silentAlone, waiting;
    for (int i = 0; i < rows; ++i)
    {
        const auto& r = results[(size_t) i];
        const auto& row = list[(size_t) i];
        const bool waits = waitForTheirClock.count (i) > 0;

        const auto& shown = waits ? r.clocked : r.selfPlaying ? r.alone : r.played;
        std::printf ("%5d  %-22s %-31s %9.1f %7.3f %7.3f%% %9.1f%s\n", i, row.name.toRawUTF8(),
                     r.selfPlaying ? "Self-playing" : "Play MIDI or the Contact Plate",
                     shown.rmsDb, (double) shown.peak, 100.0 * shown.clipShare, r.alone.rmsDb,
                     waits ? "  (clock started)" : "");
        if (r.alone.rmsDb < audibleDb)
            silentAlone.add (juce::String (i) + " " + row.name);

        EXPECT_TRUE (r.alone.finite) << "row " << i << " " << row.name << ": a non-finite sample";
        EXPECT_TRUE (r.played.finite) << "row " << i << " " << row.name << ": a non-finite sample after a note";
        EXPECT_TRUE (r.clocked.finite) << "row " << i << " " << row.name << ": a non-finite sample on its clock";
        EXPECT_GE (shown.rmsDb, audibleDb) << "row " << i << " " << row.name << " is not audible";
        EXPECT_LE (shown.clipShare, clipShareLimit) << "row " << i << " " << row.name << " clips";
        EXPECT_LE (r.alone.clipShare, clipShareLimit) << "row " << i << " " << row.name << " clips";

        if (waits)
        {
            // Kept honest: a waiting rack that starts to play by itself
            // leaves this list.
            waiting.add (juce::String (i) + " " + row.name);
            EXPECT_LT (r.alone.rmsDb, audibleDb) << "row " << i << " " << row.name << " plays without its clock";
        }
        else if (r.selfPlaying)
        {
            EXPECT_GE (r.alone.rmsDb, audibleDb) << "row " << i << " " << row.name << " is silent by itself";
        }
    }

    std::printf ("Silent without a played note: %s\n", silentAlone.joinIntoString (", ").toRawUTF8());
    std::printf ("Silent until their clock runs (%s): %s\n", waitingReason, waiting.joinIntoString (", ").toRawUTF8());
}
