// Factory patches: building the list of 144 (once per process in the app)
// and applying a row to a prepared processor, which the library does on the
// message thread at every step through the patches.

#include "engine/PluginProcessor.h"
#include "library/Presets.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
void BM_FactoryBuild (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto list = presets::buildFactory();
        benchmark::DoNotOptimize (list.data());
    }
}
BENCHMARK (BM_FactoryBuild)->Unit (benchmark::kMillisecond);

// One iteration applies every row in turn; "max ms" is the slowest single
// application seen over the whole run.
void BM_ApplyEveryRow (benchmark::State& state)
{
    ZorlinProcessor p;
    p.prepareToPlay (48000.0, 512);
    const int rows = (int) presets::factory().size();
    double slowest = 0.0, total = 0.0;

    for (auto _ : state)
    {
        for (int i = 0; i < rows; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            p.applyPreset (i);
            const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
            slowest = std::max (slowest, spent.count());
            total += spent.count();
        }
    }
    state.counters["max ms"] = slowest;
    state.counters["ms/row"] = total / ((double) rows * (double) state.iterations());
}
BENCHMARK (BM_ApplyEveryRow)->Unit (benchmark::kMillisecond);
} // namespace
