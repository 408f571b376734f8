#include "engine/PluginProcessor.h"
#include "modules/Bridge.h"
#include "modules/IrisGate.h"
#include "modules/ThrusterArray.h"
#include "modules/WaveformReactor.h"

#include "tests/support/Harness.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Cost per sample of the voice modules, each rendered on its own over a
// parameter tree with the full layout, in 512-sample blocks at 48 kHz.
namespace
{
constexpr int blockSize = 512;

// A parameter tree with the full layout, without the rest of the rack.
using LayoutHost = testing_support::ParameterHost;

// Fills an input with a slow sine (a moving CV, so per-sample paths run).
void fillMoving (zorlin::PortBuffer& buffer, float volts, float cyclesPerBlock, float offset = 0.0f)
{
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = offset + volts * std::sin (6.2831853f * cyclesPerBlock * (float) i / (float) buffer.size());
}

void nsPerSample (benchmark::State& state)
{
    state.counters["ns_per_sample"] = benchmark::Counter (blockSize * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

// Arg 0: default knobs, nothing patched. Arg 1: pitch CV moving every sample
// and the modulator bending pitch (an exp2 per sample), Higher fold order.
static void BM_WaveformReactor (benchmark::State& state)
{
    LayoutHost host;
    zorlin::WaveformReactor osc (host.state, "osc1");
    osc.prepare (48000.0, blockSize);
    if (state.range (0) == 1)
    {
        host.set ("osc1.moddest", 1.0f);
        host.set ("osc1.modindex", 3.0f);
        host.set ("osc1.order", 1.0f);
        host.set ("osc1.timbre", 6.0f);
        fillMoving (osc.inputs[zorlin::WaveformReactor::Pitch].buffer, 0.5f, 1.0f);
    }
    for (auto _ : state)
    {
        osc.process (blockSize);
        benchmark::DoNotOptimize (osc.outputs[0].buffer.data());
    }
    nsPerSample (state);
}
BENCHMARK (BM_WaveformReactor)->Arg (0)->Arg (1);

// Arg 0: four cyclic envelopes on their knobs. Arg 1: four Transient
// envelopes clocked every block with moving attack and decay CVs.
static void BM_ThrusterArray (benchmark::State& state)
{
    LayoutHost host;
    zorlin::ThrusterArray env (host.state, "envA");
    env.prepare (48000.0, blockSize);
    const bool patched = state.range (0) == 1;
    for (int n = 1; n <= 4; ++n)
    {
        host.set ("envA" + juce::String (n) + ".mode", patched ? 0.0f : 2.0f);
        host.set ("envA" + juce::String (n) + ".attack", 0.002f);
        host.set ("envA" + juce::String (n) + ".decay", 0.005f);
    }
    if (patched)
        for (int n = 0; n < 4; ++n)
        {
            auto& trig = env.inputs[(size_t) (zorlin::ThrusterArray::Trig1 + n)].buffer;
            std::fill (trig.begin(), trig.end(), 0.0f);
            std::fill (trig.begin(), trig.begin() + 48, 10.0f);
            fillMoving (env.inputs[(size_t) (zorlin::ThrusterArray::Attack1 + n)].buffer, 2.0f, 1.0f);
            fillMoving (env.inputs[(size_t) (zorlin::ThrusterArray::Decay1 + n)].buffer, 2.0f, 0.5f);
        }
    for (auto _ : state)
    {
        env.process (blockSize);
        benchmark::DoNotOptimize (env.outputs[0].buffer.data());
    }
    nsPerSample (state);
}
BENCHMARK (BM_ThrusterArray)->Arg (0)->Arg (1);

// Four channels of audio opened by a moving CV. Arg: mode (0 Gate, 1 Combo,
// 2 Filter).
static void BM_IrisGate (benchmark::State& state)
{
    LayoutHost host;
    zorlin::IrisGate lpg (host.state, "lpgA");
    lpg.prepare (48000.0, blockSize);
    for (int n = 0; n < 4; ++n)
    {
        host.set ("lpgA" + juce::String (n + 1) + ".mode", (float) state.range (0));
        fillMoving (lpg.inputs[(size_t) (zorlin::IrisGate::In1 + n)].buffer, 5.0f, 23.0f);
        fillMoving (lpg.inputs[(size_t) (zorlin::IrisGate::Cv1 + n)].buffer, 5.0f, 1.0f, 5.0f);
    }
    for (auto _ : state)
    {
        lpg.process (blockSize);
        benchmark::DoNotOptimize (lpg.outputs[0].buffer.data());
    }
    nsPerSample (state);
}
BENCHMARK (BM_IrisGate)->DenseRange (0, 2);

// Four audio channels. Arg 0: steady knobs. Arg 1: pan CVs moving every
// sample (a sin/cos pair per channel per sample).
static void BM_Bridge (benchmark::State& state)
{
    LayoutHost host;
    zorlin::Bridge out (host.state);
    out.prepare (48000.0, blockSize);
    for (int n = 0; n < 4; ++n)
    {
        fillMoving (out.inputs[(size_t) (zorlin::Bridge::In1 + n)].buffer, 4.0f, 11.0f + (float) n);
        if (state.range (0) == 1)
            fillMoving (out.inputs[(size_t) (zorlin::Bridge::Pan1 + n)].buffer, 3.0f, 1.0f);
    }
    for (auto _ : state)
    {
        out.process (blockSize);
        benchmark::DoNotOptimize (out.left.data());
    }
    nsPerSample (state);
}
BENCHMARK (BM_Bridge)->Arg (0)->Arg (1);
