#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// One RANDOM or REPATCH on the message thread, over many seeds and every
// direction: the aim is a median of at most 30 ms and a 95th percentile of at
// most 100 ms for a RANDOM. Each iteration is one roll on one processor that
// keeps rolling, as the live app does; the counters give the median and the
// 95th percentile of the rolls timed.

namespace
{
void roll (benchmark::State& state, bool repatch)
{
    ZorlinProcessor p;
    p.apvts.state.setProperty ("randomMidi", false, nullptr);
    p.randomizePatch (1, false);

    std::vector<double> ms;
    int seed = 1;
    for (auto _ : state)
    {
        p.apvts.state.setProperty ("soundDirection", seed % 4, nullptr);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        benchmark::DoNotOptimize (p.randomizePatch ((int) ((juce::uint32) seed * 2654435761u), repatch));
        ms.push_back (juce::Time::getMillisecondCounterHiRes() - start);
        ++seed;
    }

    std::sort (ms.begin(), ms.end());
    if (! ms.empty())
    {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p95_ms"] = ms[std::min (ms.size() - 1, ms.size() * 95 / 100)];
        state.counters["cables"] = (double) p.getCables().size();
    }
}
} // namespace

static void BM_RollRandom (benchmark::State& state) { roll (state, false); }
BENCHMARK (BM_RollRandom)->Unit (benchmark::kMillisecond)->Iterations (400);

static void BM_RollRepatch (benchmark::State& state) { roll (state, true); }
BENCHMARK (BM_RollRepatch)->Unit (benchmark::kMillisecond)->Iterations (400);
