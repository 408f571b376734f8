#include "engine/PluginProcessor.h"
#include "modules/FlightComputer.h"
#include "modules/ThrusterArray.h"

#include <benchmark/benchmark.h>

// What the modules that sit waiting cost: the 24 Flight Computers run every
// block whether placed or not, and a held note leaves envelopes sustaining.
// Figures are nanoseconds per output sample for the whole group.

namespace
{
constexpr int block = 512;

void nsPerSample (benchmark::State& state)
{
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * block,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// All 24 Flight Computers stopped, nothing patched: the always-on cost.
static void BM_FlightComputersIdle (benchmark::State& state)
{
    ZorlinProcessor p;
    p.prepareToPlay (48000.0, block);
    for (auto _ : state)
    {
        for (auto* prg : p.prgModules)
            prg->process (block);
        benchmark::DoNotOptimize (p.prgModules[0]->outputs[0].buffer.data());
    }
    nsPerSample (state);
}
BENCHMARK (BM_FlightComputersIdle);

// Four sustained envelopes under a held gate.
static void BM_ThrusterArrayHeld (benchmark::State& state)
{
    ZorlinProcessor p;
    p.prepareToPlay (48000.0, block);
    auto* env = dynamic_cast<zorlin::ThrusterArray*> (p.graph.getModule (p.indexForKey ("envA")));
    if (env == nullptr)
    {
        state.SkipWithError ("no envA");
        return;
    }
    for (int n = 0; n < 4; ++n)
    {
        auto& gate = env->inputs[(size_t) (zorlin::ThrusterArray::Trig1 + n)].buffer;
        std::fill (gate.begin(), gate.end(), 10.0f);
    }
    for (int settle = 0; settle < 40; ++settle)
        env->process (block);
    for (auto _ : state)
    {
        env->process (block);
        benchmark::DoNotOptimize (env->outputs[0].buffer.data());
    }
    nsPerSample (state);
}
BENCHMARK (BM_ThrusterArrayHeld);
