#pragma once

#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace bench
{
// Renders block after block of a prepared processor at 48 kHz and reports
// "rt%": processing time as a percentage of the audio time rendered (100 is
// exactly real time on one core) and "xRealTime", its inverse.
inline void renderLoop (benchmark::State& state, ZorlinProcessor& p, int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    const double audio = (double) state.iterations() * blockSize / 48000.0;
    state.counters["rt%"] = 100.0 * spent.count() / audio;
    state.counters["xRealTime"] = audio / spent.count();
}
} // namespace bench
