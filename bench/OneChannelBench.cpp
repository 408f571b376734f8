// What one instance of each module type costs with one channel patched: its
// first output reaches a cable, that channel's own inputs carry moving
// signals and the other channels stand empty, as in a rack where a module
// serves one voice. Target: 0.5 % of one core per instance, 104 ns per output
// sample at 48 kHz ("ns_per_sample"), in 64-sample blocks.

#include "engine/ConnectionSignals.h"
#include "engine/ModuleTypes.h"
#include "tests/support/Harness.h"
#include "tests/support/ModuleFactory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int block = 64;
constexpr int feedBlocks = 64;

// With range(0) = 1 the module is told that every output is in use, which
// is the whole computation the single channel is compared with.
void runOneChannel (benchmark::State& state, const char* typeKey,
                    const std::vector<std::pair<const char*, float>>& knobs, bool feedInputs = true)
{
    testing_support::ParameterHost host;
    zorlin::ConnectionSignals signals;
    auto module = testing_support::makeModule (host.state, typeKey, 0, &signals);
    if (module == nullptr)
    {
        state.SkipWithError ("no module");
        return;
    }
    const auto key = testing_support::instanceKey (typeKey, 0);
    for (const auto& [suffix, value] : knobs)
        host.set (key + suffix, value);

    module->prepare (48000.0, block);
    module->setOutputsInUse (state.range (0) != 0 ? zorlin::Module::allOutputs : module->outputs.empty() ? 0u : 1u);

    // The patched channel's inputs (every input for a module without
    // channels): audio-rate sines on audio jacks, slow sweeps on control
    // jacks, a pulse every 300 samples on pulse jacks.
    auto fed = testing_support::channelInputsOf (*module, 0);
    if (std::find (fed.begin(), fed.end(), true) == fed.end())
        std::fill (fed.begin(), fed.end(), feedInputs);

    std::vector<std::vector<float>> feed (module->inputs.size(), std::vector<float> ((size_t) (feedBlocks * block), 0.0f));
    for (size_t in = 0; in < feed.size(); ++in)
    {
        if (! fed[in])
            continue;
        const auto kind = module->inputs[in].kind;
        for (int i = 0; i < feedBlocks * block; ++i)
        {
            const float t = (float) i;
            feed[in][(size_t) i] = kind == zorlin::Port::Kind::Audio ? 4.0f * std::sin (t * (0.031f + 0.007f * (float) in))
                                 : kind == zorlin::Port::Kind::Pulse ? ((i % 300) < 20 ? 10.0f : 0.0f)
                                                                     : 3.0f * std::sin (t * (0.0007f + 0.0003f * (float) in));
        }
    }

    int next = 0;
    for (auto _ : state)
    {
        for (size_t in = 0; in < feed.size(); ++in)
            std::copy_n (feed[in].begin() + next * block, block, module->inputs[in].buffer.begin());
        next = (next + 1) % feedBlocks;
        module->process (block);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * block,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["target"] = 104.0;
}
} // namespace

static void BM_OneChannelPatched (benchmark::State& state, const char* typeKey)
{
    runOneChannel (state, typeKey, {});
}

// Every module type on its default knobs.
BENCHMARK_CAPTURE (BM_OneChannelPatched, midi, "midi")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, osc, "osc")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, env, "env")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, lpg, "lpg")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, dly, "dly")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, rev, "rev")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, sou, "sou")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, seq, "seq")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, kbd, "kbd")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, mix, "mix")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, rtr, "rtr")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, loop, "loop")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, tws, "tws")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, shf, "shf")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, flt, "flt")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, pen, "pen")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, mm, "mm")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, prg, "prg")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, rot, "rot")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, spc, "spc")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, out, "out")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, atl, "atl")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, pdx, "pdx")->Arg (0)->Arg (1)->ArgName ("full");
BENCHMARK_CAPTURE (BM_OneChannelPatched, cas, "cas")->Arg (0)->Arg (1)->ArgName ("full");

// The costliest settings named on their own: the Riraz on Vowel FOF, and a
// Zavaded with its modulator on pitch, warp and morph, soft sync, FM depths
// up and every jack moving.
static void BM_OneChannelPatchedRirazVowelFof (benchmark::State& state)
{
    runOneChannel (state, "atl", { { ".model", 23.0f } });
}
BENCHMARK (BM_OneChannelPatchedRirazVowelFof)->Arg (0);

static void BM_OneChannelPatchedZavadedFullyModulated (benchmark::State& state)
{
    runOneChannel (state, "pdx", { { ".modwave", 2.0f }, { ".sync", 2.0f }, { ".pitchMod", 1.0f }, { ".warpMod", 1.0f },
                                   { ".morphMod", 1.0f }, { ".index", 3.0f }, { ".fm", 0.4f }, { ".modfm", -0.3f } });
}
BENCHMARK (BM_OneChannelPatchedZavadedFullyModulated)->Arg (0);

// The oscillator playing from its knobs alone, its CV jacks empty, as a voice
// on a fixed pitch does.
static void BM_OneChannelPatchedOscillatorFromKnobs (benchmark::State& state)
{
    runOneChannel (state, "osc", {}, false);
}
BENCHMARK (BM_OneChannelPatchedOscillatorFromKnobs)->Arg (0)->Arg (1)->ArgName ("full");
