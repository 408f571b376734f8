#include "modules/WarpCore.h"
#include "modules/Zavaded.h"
#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Cost per sample of the two table/phase-distortion oscillators, rendered in
// 512-sample blocks at 48 kHz with a moving pitch voltage (so the pitch
// exponential is redone every sample, the worst case) or a held one.

namespace
{
constexpr int block = 512;

// One module bound to a full processor's parameter tree, prepared for 48 kHz.
template <typename T>
struct Bench
{
    ZorlinProcessor processor;
    juce::String key;
    std::unique_ptr<T> module;

    explicit Bench (const char* k) : key (k), module (std::make_unique<T> (processor.apvts, key))
    {
        module->prepare (48000.0, block);
    }

    void set (const char* suffix, float value)
    {
        auto* p = processor.apvts.getParameter (key + "." + suffix);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
};

template <typename T>
void fillPitch (T& module, int port, bool moving, int& clock)
{
    auto& buffer = module.inputs[(size_t) port].buffer;
    for (int i = 0; i < block; ++i, ++clock)
        buffer[(size_t) i] = moving ? 0.5f * std::sin (0.001f * (float) clock) : 0.3f;
}

template <typename T>
void run (benchmark::State& state, Bench<T>& rig, int pitchPort, bool moving)
{
    int clock = 0;
    fillPitch (*rig.module, pitchPort, moving, clock);
    for (auto _ : state)
    {
        if (moving)
            fillPitch (*rig.module, pitchPort, moving, clock);
        rig.module->process (block);
        benchmark::DoNotOptimize (rig.module->outputs[0].buffer.data());
    }
    state.SetItemsProcessed (state.iterations() * block);
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * block,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// Default twist 3 with the modulator on pitch and a crush that moves with it:
// every optional term of the per-sample path is active.
static void BM_WarpCoreBusy (benchmark::State& state)
{
    Bench<zorlin::WarpCore> rig ("twsA");
    rig.set ("crush", 4.0f);
    rig.set ("moddest", 1.0f);
    rig.set ("modindex", 3.0f);
    run (state, rig, zorlin::WarpCore::Pitch, state.range (0) != 0);
}
BENCHMARK (BM_WarpCoreBusy)->Arg (0)->Arg (1)->ArgName ("movingPitch");

static void BM_WarpCoreDefault (benchmark::State& state)
{
    Bench<zorlin::WarpCore> rig ("twsA");
    run (state, rig, zorlin::WarpCore::Pitch, state.range (0) != 0);
}
BENCHMARK (BM_WarpCoreDefault)->Arg (0)->Arg (1)->ArgName ("movingPitch");

static void BM_ZavadedDefault (benchmark::State& state)
{
    Bench<zorlin::Zavaded> rig ("pdxA");
    run (state, rig, zorlin::Zavaded::Pitch, state.range (0) != 0);
}
BENCHMARK (BM_ZavadedDefault)->Arg (0)->Arg (1)->ArgName ("movingPitch");

// Square modulator (tanh of a sine) on pitch, warp and morph, soft sync.
static void BM_ZavadedBusy (benchmark::State& state)
{
    Bench<zorlin::Zavaded> rig ("pdxA");
    rig.set ("modwave", 2.0f);
    rig.set ("index", 4.0f);
    rig.set ("pitchMod", 1.0f);
    rig.set ("warpMod", 1.0f);
    rig.set ("morphMod", 1.0f);
    rig.set ("sync", 2.0f);
    rig.set ("tableB", 6.0f);
    run (state, rig, zorlin::Zavaded::Pitch, state.range (0) != 0);
}
BENCHMARK (BM_ZavadedBusy)->Arg (0)->Arg (1)->ArgName ("movingPitch");

// Every modulator wave against every sync mode, with the modulator on the
// principal's pitch (the longest chain from one sub-sample to the next) or
// off it, all three routes and index 4, a still pitch.
static void BM_ZavadedModes (benchmark::State& state)
{
    Bench<zorlin::Zavaded> rig ("pdxA");
    rig.set ("modwave", (float) state.range (0));
    rig.set ("sync", (float) state.range (1));
    rig.set ("pitchMod", (float) state.range (2));
    rig.set ("index", 4.0f);
    rig.set ("warpMod", 1.0f);
    rig.set ("morphMod", 1.0f);
    run (state, rig, zorlin::Zavaded::Pitch, false);
}
BENCHMARK (BM_ZavadedModes)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2 }, { 0, 1 } })->ArgNames ({ "wave", "sync", "pitchMod" });

// Every jack patched and moving (pitch sweeps, audio-rate FM, a sync pulse
// every 300 samples), FM depths up, with each table pair: plain shapes
// (inputs are FM) or a memory table (inputs scan). Square modulator on
// pitch, warp and morph with soft sync, the longest feedback path.
static void BM_ZavadedAllJacks (benchmark::State& state)
{
    Bench<zorlin::Zavaded> rig ("pdxA");
    rig.set ("modwave", 2.0f);
    rig.set ("sync", 2.0f);
    rig.set ("pitchMod", 1.0f);
    rig.set ("warpMod", 1.0f);
    rig.set ("morphMod", 1.0f);
    rig.set ("index", 3.0f);
    rig.set ("fm", 0.4f);
    rig.set ("modfm", -0.3f);
    rig.set ("tableA", (float) state.range (0));
    rig.set ("tableB", (float) state.range (1));

    // The inputs are worked out once (the sines would cost more than the
    // module) and replayed block by block.
    constexpr int blocks = 64;
    std::vector<std::vector<float>> feed (8, std::vector<float> ((size_t) (blocks * block)));
    for (int clock = 0; clock < blocks * block; ++clock)
    {
        const float t = (float) clock;
        for (int port = 0; port < 7; ++port)
            feed[(size_t) port][(size_t) clock] = 0.8f * std::sin (t * (0.0007f + 0.031f * (float) port));
        feed[zorlin::Zavaded::Sync][(size_t) clock] = (clock % 300) < 5 ? 5.0f : 0.0f;
    }

    auto& module = *rig.module;
    int next = 0;
    for (auto _ : state)
    {
        for (size_t port = 0; port < 8; ++port)
            std::copy_n (feed[port].begin() + next * block, block, module.inputs[port].buffer.begin());
        next = (next + 1) % blocks;
        module.process (block);
        benchmark::DoNotOptimize (module.outputs[0].buffer.data());
    }
    state.SetItemsProcessed (state.iterations() * block);
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * block,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_ZavadedAllJacks)->Args ({ 0, 1 })->Args ({ 3, 4 })->Args ({ 5, 7 })->ArgNames ({ "tableA", "tableB" });

// Near the top of the range the phases wrap every few sub-samples in no
// pattern a branch predictor can learn: the principal at 7040 Hz pushed up
// by 2.4 V on its pitch jack (28 kHz, held at 0.4 of the rate), the
// modulator tracking it at ratio 0.7, hard or soft sync.
static void BM_ZavadedTopOfRange (benchmark::State& state)
{
    Bench<zorlin::Zavaded> rig ("pdxA");
    rig.set ("coarse", 7040.0f);
    rig.set ("modfreq", 308.0f);
    rig.set ("modwave", 2.0f);
    rig.set ("sync", (float) state.range (0));
    rig.set ("pitchMod", 1.0f);
    rig.set ("index", 2.0f);
    auto& pitch = rig.module->inputs[zorlin::Zavaded::Pitch].buffer;
    std::fill (pitch.begin(), pitch.end(), 2.4f);
    run (state, rig, zorlin::Zavaded::ModPitch, false);
}
BENCHMARK (BM_ZavadedTopOfRange)->Arg (1)->Arg (2)->ArgName ("sync");
