#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

// Rendering blocks of an offline processor with the default patch.
static void BM_DefaultPatchBlock (benchmark::State& state)
{
    ZorlinProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["rt_fraction"] = benchmark::Counter (512.0 / 48000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_DefaultPatchBlock)->Unit (benchmark::kMicrosecond);

static void BM_ConstructProcessor (benchmark::State& state)
{
    for (auto _ : state)
    {
        ZorlinProcessor processor;
        benchmark::DoNotOptimize (&processor);
    }
}
BENCHMARK (BM_ConstructProcessor)->Unit (benchmark::kMillisecond)->Iterations (5);
