// The rack that is timed side by side with the Pure Data peer
// (scripts/peer-rack.sh): 24 voices of oscillator -> filter -> gate with
// cyclic envelopes, at 48 kHz in 64-sample blocks. "xRealTime" is audio time
// over processing time, the figure Pd's batch render is compared by.

#include "bench/peer/PeerRack.h"

#include <benchmark/benchmark.h>

#include <chrono>

static void BM_PeerRack (benchmark::State& state, bench::PeerFilter filter)
{
    constexpr int block = 64;
    ZorlinProcessor p;
    bench::buildPeerRack (p, filter);
    // One second to settle the envelopes into their cycles.
    benchmark::DoNotOptimize (bench::renderPeerRack (p, 48000));

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    const double audio = (double) state.iterations() * block / 48000.0;
    state.counters["rt%"] = 100.0 * spent.count() / audio;
    state.counters["xRealTime"] = audio / spent.count();
    state.counters["peak"] = buffer.getMagnitude (0, block);
}
BENCHMARK_CAPTURE (BM_PeerRack, prism, bench::PeerFilter::Prism)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_PeerRack, rozezir, bench::PeerFilter::Rozezir)->Unit (benchmark::kMicrosecond);
