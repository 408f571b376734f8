// The undo history on a busy patch (every knob moved, 150 cables, four loops):
// one undo step, the snapshots a patch change takes when it opens and closes,
// and the memory of a full history.

#include "bench/Heap.h"
#include "engine/PluginProcessor.h"
#include "tests/support/BusyPatch.h"

#include <benchmark/benchmark.h>

namespace
{
// Undo and redo in turn; each iteration is one step.
void stepBackAndForth (benchmark::State& state, ZorlinProcessor& p)
{
    int direction = -1;
    for (auto _ : state)
    {
        if (! p.stepPatchHistory (direction))
        {
            direction = -direction;
            p.stepPatchHistory (direction);
        }
    }
}

// A RANDOM roll's worth of change: every knob moved and the cables replaced.
void randomSizedEdit (ZorlinProcessor& p, int seed)
{
    testing_support::moveEveryKnob (p, seed);
    testing_support::replaceCables (p, seed, 150);
}
} // namespace

// Steps between busy states that differ in the case size only.
static void BM_UndoSmallEditOfABusyPatch (benchmark::State& state)
{
    ZorlinProcessor p;
    testing_support::makeBusy (p, 1);
    for (int i = 0; i < 4; ++i)
        p.performPatchChange ([&] { p.setCaseSize (10 + i); });
    stepBackAndForth (state, p);
    state.counters["targetMs"] = 5.0;
}
BENCHMARK (BM_UndoSmallEditOfABusyPatch)->Unit (benchmark::kMillisecond)->Iterations (20);

// Steps between two busy states that differ in every knob and every cable.
static void BM_UndoRandomSizedEditOfABusyPatch (benchmark::State& state)
{
    ZorlinProcessor p;
    testing_support::makeBusy (p, 1);
    p.performPatchChange ([&] { randomSizedEdit (p, 2); });
    stepBackAndForth (state, p);
}
BENCHMARK (BM_UndoRandomSizedEditOfABusyPatch)->Unit (benchmark::kMillisecond)->Iterations (20);

// What a patch change adds around a RANDOM-sized edit: the snapshot when it
// opens and, when it closes, the snapshot, the comparison and the recording.
// The edit itself is not timed.
static void BM_RandomSizedEditBeginAndEnd (benchmark::State& state)
{
    ZorlinProcessor p;
    testing_support::makeBusy (p, 1);
    int seed = 10;
    for (auto _ : state)
    {
        p.beginPatchEdit();
        state.PauseTiming();
        randomSizedEdit (p, seed++);
        state.ResumeTiming();
        p.endPatchEdit();
    }
    state.counters["entries"] = (double) p.history.snapshots.size();
    state.counters["targetMs"] = 10.0;
}
BENCHMARK (BM_RandomSizedEditBeginAndEnd)->Unit (benchmark::kMillisecond)->Iterations (30);

// The heap a full history of busy patches holds: 100 entries, each a
// RANDOM-sized edit away from the one before, in MiB.
static void BM_HistoryMemoryOfBusyPatches (benchmark::State& state)
{
    double mib = 0.0;
    for (auto _ : state)
    {
        ZorlinProcessor p;
        testing_support::makeBusy (p, 1);
        // A patch change that records nothing fills every cache a snapshot uses.
        p.performPatchChange ([] {});

        const auto before = bench::heapInUse();
        for (int seed = 0; seed < 100; ++seed)
            p.performPatchChange ([&] { randomSizedEdit (p, 100 + seed); });
        mib = (bench::heapInUse() - before) / (1024.0 * 1024.0);
        state.counters["entries"] = (double) p.history.snapshots.size();
    }
    state.counters["MiB"] = mib;
    state.counters["targetMiB"] = 16.0;
}
BENCHMARK (BM_HistoryMemoryOfBusyPatches)->Unit (benchmark::kMillisecond)->Iterations (1);
