/*
 * Times the clock, sequencer and utility modules one at a time. Each benchmark sets knobs on a
 * ParameterHost, builds one module over its tree and hands it to renderLoop. renderLoop prepares
 * the module, optionally fills its inputs once, then times process() block after block. The
 * argument chooses whether the inputs are patched, except for Bulkhead, where it picks the bay
 * type and the inputs are always fed.
 */
#include "engine/PluginProcessor.h"
#include "modules/Bulkhead.h"
#include "modules/FlightPath.h"
#include "modules/Orbit.h"
#include "modules/Pulsar.h"

#include "tests/support/Harness.h"

#include <benchmark/benchmark.h>

// Cost per sample of the clock, sequencer and utility modules, each rendered
// on its own in 512-sample blocks at 48 kHz with a busy, realistic setting.

namespace
{
constexpr int block = 512;

// A parameter tree with the full layout, without the rest of the rack.
using Host = testing_support::ParameterHost;

// Fills every input with a slow ramp-and-pulse pattern so clocks and CVs move.
void feedInputs (zorlin::Module& m, int offset)
{
    // Even-numbered inputs get a 10 V pulse for the first 100 of every 2400 samples, odd-numbered
    // ones a 2 V sine at 0.001 rad per sample.
    for (size_t i = 0; i < m.inputs.size(); ++i)
        for (int k = 0; k < block; ++k)
        {
            const int t = offset + k;
            m.inputs[i].buffer[(size_t) k] = (i % 2 == 0) ? ((t % 2400) < 100 ? 10.0f : 0.0f)
                                                          : 2.0f * std::sin ((float) t * 0.001f);
        }
}

template <typename M>
void renderLoop (benchmark::State& st, M& module, bool patched)
{
    module.prepare (48000.0, block);
    // offset stays 0 and the inputs are written only once here, so every block sees the same
    // pattern: samples 0 to 99 high on the pulse inputs.
    int offset = 0;
    // Unpatched runs leave the inputs as prepare() left them.
    if (patched)
        feedInputs (module, offset);
    for (auto _ : st)
    {
        module.process (block);
        benchmark::DoNotOptimize (module.outputs[0].buffer.data());
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed (st.iterations() * block);
    // The counter holds the samples rendered; kIsRate divides it by elapsed time and kInvert flips
    // the result, giving time per sample.
    st.counters["ns_per_sample"] = benchmark::Counter ((double) st.iterations() * block,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_FlightPathBothRowsRunning (benchmark::State& st)
{
    Host host;
    for (auto row : { "A", "B" })
    {
        const juce::String p = juce::String ("seq") + row + ".";
        host.set (p + "run", 1.0f);
        host.set (p + "rate", 12.0f);
        host.set (p + "gate", 40.0f);
        host.set (p + "glide", 0.05f);
        // Steps s1 to s16 get 0.6, 1.2 and so on up to 9.6.
        for (int n = 1; n <= 16; ++n)
            host.set (p + "s" + juce::String (n), (float) n * 0.6f);
    }
    zorlin::FlightPath seq (host.state, "seq");
    renderLoop (st, seq, st.range (0) != 0);
}
BENCHMARK (BM_FlightPathBothRowsRunning)->Arg (0)->Arg (1);

static void BM_OrbitWithCvs (benchmark::State& st)
{
    Host host;
    host.set ("rotA.run", 1.0f);
    host.set ("rotA.rate", 8.0f);
    host.set ("rotA.gate", 50.0f);
    zorlin::Orbit rot (host.state, "rotA");
    renderLoop (st, rot, st.range (0) != 0);
}
BENCHMARK (BM_OrbitWithCvs)->Arg (0)->Arg (1);

static void BM_PulsarSwungWithRatchets (benchmark::State& st)
{
    Host host;
    host.set ("penA.run", 1.0f);
    host.set ("penA.rate", 8.0f);
    host.set ("penA.swing", 6.0f);
    host.set ("penA.rule", 3.0f);
    host.set ("penA.limit", 8.0f);
    host.set ("penA.density", 5.0f);
    zorlin::Pulsar pen (host.state, "penA");
    renderLoop (st, pen, st.range (0) != 0);
}
BENCHMARK (BM_PulsarSwungWithRatchets)->Arg (0)->Arg (1);

// Arg: the type every bay runs (0 Atten .. 4 LFO).
static void BM_BulkheadFourBays (benchmark::State& st)
{
    Host host;
    for (int b = 1; b <= 4; ++b)
    {
        const auto p = "mmA" + juce::String (b) + ".";
        host.set (p + "type", (float) st.range (0));
        host.set (p + "k1", 6.0f);
        host.set (p + "k2", 4.0f);
    }
    zorlin::Bulkhead mm (host.state, "mmA");
    renderLoop (st, mm, true);
}
BENCHMARK (BM_BulkheadFourBays)->DenseRange (0, 4);
