/*
 * Times whole blocks of the effect modules through one template: renderBlocks applies optional
 * per-key settings to the shared tree, builds and prepares the module, fills every input once from
 * a signal function of port and sample index, renders until the framework stops, then puts those
 * settings back to their defaults. The signal functions give audio on the low ports and slow CVs
 * or clock pulses on the higher ones.
 */
#include "engine/PluginProcessor.h"
#include "modules/Doppler.h"
#include "modules/TimeRift.h"
#include "modules/UncertaintyDrive.h"
#include "modules/VoidChamber.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr int block = 512;
constexpr double rate = 48000.0;

// One processor supplies the parameter tree; each benchmark builds its own
// module over it, fills the inputs with a realistic signal once and renders
// block after block.
ZorlinProcessor& parameterSource()
{
    static ZorlinProcessor processor;
    return processor;
}

void fillInputs (zorlin::Module& m, float (*signal) (int port, int i))
{
    for (size_t p = 0; p < m.inputs.size(); ++p)
        for (int i = 0; i < block; ++i)
            m.inputs[p].buffer[(size_t) i] = signal ((int) p, i);
}

template <typename T>
void renderBlocks (benchmark::State& state, const char* key, float (*signal) (int, int),
                   std::initializer_list<std::pair<const char*, float>> settings = {})
{
    auto& processor = parameterSource();
    for (auto& [suffix, value] : settings)
        if (auto* p = processor.apvts.getParameter (juce::String (key) + suffix))
            p->setValueNotifyingHost (p->convertTo0to1 (value));

    T module (processor.apvts, key);
    module.prepare (rate, block);
    fillInputs (module, signal);

    for (auto _ : state)
    {
        module.process (block);
        benchmark::DoNotOptimize (module.outputs[0].buffer.data());
        benchmark::ClobberMemory();
    }

    // BM_TimeRift and BM_TimeRiftPingPongSynced share the dlyA key, so without this reset a plain
    // run after the synced one would keep sync, ping-pong and the 0.9 feedback.
    for (auto& [suffix, value] : settings)
        if (auto* p = processor.apvts.getParameter (juce::String (key) + suffix))
            p->setValueNotifyingHost (p->getDefaultValue());

    // With kIsIterationInvariantRate the framework multiplies 512 by the iterations and divides by
    // seconds; kInvert turns that into seconds per sample.
    state.counters["per_sample"] = benchmark::Counter ((double) block, benchmark::Counter::kIsIterationInvariantRate
                                                                           | benchmark::Counter::kInvert);
}

float music (int port, int i)
{
    // A carrier, phase-shifted by port, under a slow envelope: over one 512-sample block
    // sin(0.0007 i) rises only from 0 to about 0.35.
    return (port == 0 ? 3.0f : 2.0f) * std::sin (0.031f * (float) i + (float) port) * std::sin (0.0007f * (float) i);
}

float musicWithCv (int port, int i)
{
    return port >= 2 ? 1.5f * std::sin (0.002f * (float) i) : music (port, i);
}

float clocks (int port, int i)
{
    // Ports from 2 carry 10-unit pulses 8 samples long every 128 samples, shifted 37 samples per
    // port: on port 2 they start at samples 54, 182, 310 and 438.
    return port >= 2 ? ((i + 37 * port) % 128 < 8 ? 10.0f : 0.0f) : 2.0f * std::sin (0.01f * (float) i);
}
} // namespace

static void BM_VoidChamber (benchmark::State& state)
{
    renderBlocks<zorlin::VoidChamber> (state, "revA", music);
}
BENCHMARK (BM_VoidChamber)->Unit (benchmark::kMicrosecond);

static void BM_TimeRift (benchmark::State& state)
{
    renderBlocks<zorlin::TimeRift> (state, "dlyA", musicWithCv);
}
BENCHMARK (BM_TimeRift)->Unit (benchmark::kMicrosecond);

static void BM_TimeRiftPingPongSynced (benchmark::State& state)
{
    renderBlocks<zorlin::TimeRift> (state, "dlyA", musicWithCv, { { ".sync", 1.0f }, { ".pingpong", 1.0f }, { ".fb", 0.9f } });
}
BENCHMARK (BM_TimeRiftPingPongSynced)->Unit (benchmark::kMicrosecond);

static void BM_Doppler (benchmark::State& state)
{
    // A captureless lambda, so it converts to the function pointer renderBlocks takes.
    renderBlocks<zorlin::Doppler> (state, "shfA", [] (int port, int i) {
        return port == 0 ? music (0, i) : 0.5f * std::sin (0.001f * (float) i);
    });
}
BENCHMARK (BM_Doppler)->Unit (benchmark::kMicrosecond);

static void BM_UncertaintyDrive (benchmark::State& state)
{
    renderBlocks<zorlin::UncertaintyDrive> (state, "souA", clocks);
}
BENCHMARK (BM_UncertaintyDrive)->Unit (benchmark::kMicrosecond);
