// Whole-engine costs. Audio figures are reported as "rt%" = processing time
// as a percentage of the audio time rendered (100 = exactly real time on one
// core).

#include "bench/Heap.h"
#include "bench/Render.h"
#include "engine/ModuleTypes.h"
#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace
{
constexpr double sampleRate = 48000.0;

using bench::renderLoop;

void holdNote (ZorlinProcessor& p, int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    p.processBlock (buffer, midi);
}

// Every instance of one type placed in a huge case, so all of them run.
void placeAll (ZorlinProcessor& p, const std::vector<int>& indices)
{
    p.graph.setPlacedHints (indices);
}

// The graph indices of every instance of a type, in pool order.
std::vector<int> indicesOf (ZorlinProcessor& p, const juce::String& typeKey)
{
    std::vector<int> out;
    if (const auto* type = zorlin::findModuleType (typeKey))
        for (int i = 0; i < type->instances; ++i)
            if (type->graphIndex (i) < p.graph.getNumModules())
                out.push_back (type->graphIndex (i));
    return out;
}
} // namespace

static void BM_DefaultPatchHeldNote (benchmark::State& state)
{
    const int block = (int) state.range (0);
    ZorlinProcessor p;
    p.prepareToPlay (sampleRate, block);
    holdNote (p, block);
    renderLoop (state, p, block);
}
BENCHMARK (BM_DefaultPatchHeldNote)->Arg (512)->Arg (64)->Unit (benchmark::kMicrosecond);

// The densest rack a patch can make: 24 instances of one single-width type,
// each sounding into the output, plus the always-on modules.
static void BM_FullRackOfOneType (benchmark::State& state, const char* typeKey)
{
    const int block = (int) state.range (0);
    ZorlinProcessor p;
    auto indices = indicesOf (p, typeKey);
    if (indices.size() > 24)
        indices.resize (24);

    std::vector<zorlin::Cable> cables;
    for (auto i : indices)
    {
        auto* m = p.graph.getModule (i);
        // A source into every input that takes one, and every output into the output module.
        for (int in = 0; in < (int) m->inputs.size(); ++in)
        {
            zorlin::Cable c { p.indexForKey ("osc1"), 0, i, in, 0 };
            if (p.graph.isValidCable (c)) { cables.push_back (c); break; }
        }
        zorlin::Cable out { i, 0, p.outIndex, 0, 0 };
        if (! m->outputs.empty() && p.graph.isValidCable (out))
            cables.push_back (out);
    }
    p.graph.commit (cables);
    placeAll (p, indices);
    p.prepareToPlay (sampleRate, block);
    renderLoop (state, p, block);
}
BENCHMARK_CAPTURE (BM_FullRackOfOneType, atl, "atl")->Arg (512)->Arg (64)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_FullRackOfOneType, rev, "rev")->Arg (512)->Arg (64)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_FullRackOfOneType, osc, "osc")->Arg (512)->Arg (64)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_FullRackOfOneType, cas, "cas")->Arg (512)->Arg (64)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_FullRackOfOneType, tws, "tws")->Arg (512)->Arg (64)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_FullRackOfOneType, dly, "dly")->Arg (512)->Arg (64)->Unit (benchmark::kMicrosecond);

// A stress case no patch reaches: all 446 modules processed every block.
static void BM_EveryModuleActive (benchmark::State& state)
{
    ZorlinProcessor p;
    std::vector<int> all;
    for (int i = 0; i < p.graph.getNumModules(); ++i)
        all.push_back (i);
    placeAll (p, all);
    p.prepareToPlay (sampleRate, 512);
    renderLoop (state, p, 512);
}
BENCHMARK (BM_EveryModuleActive)->Unit (benchmark::kMicrosecond);

// Renders `used` modules with `cables` committed and reports, as counters,
// how many modules ran, how many cables there were and how many of them
// carried signal at both ends in the last block.
static void renderMetered (benchmark::State& state, ZorlinProcessor& p, const std::vector<zorlin::Cable>& cables,
                           const std::vector<int>& used, int block)
{
    p.graph.commit (cables);
    placeAll (p, used);
    p.prepareToPlay (sampleRate, block);
    renderLoop (state, p, block);

    const auto view = p.graph.view();
    const auto count = view.cables().size();
    int live = 0;
    for (int i = 0; i < (int) count; ++i)
        if (const auto m = view.meter (i); m && m->srcPeak > 0.0f && m->dstPeak > 0.0f)
            ++live;
    int active = 0;
    for (int i = 0; i < p.graph.getNumModules(); ++i)
        active += view.flags (i).active ? 1 : 0;
    state.counters["cables"] = (double) count;
    state.counters["live"] = live;
    state.counters["active"] = active;
}

// 192 metered cables carrying signal, against the same modules running
// without cables: the difference is summing and metering. Arguments: cables
// (0 or 1), block size. The counters show that both cases run the same
// modules and that every metered cable really carried signal to its input.
static void BM_MeteredCables (benchmark::State& state)
{
    const bool withCables = state.range (0) != 0;
    const int block = (int) state.range (1);
    ZorlinProcessor p;
    std::vector<int> used;
    std::vector<zorlin::Cable> cables;
    for (int o = 0; o < 24; ++o)
    {
        const int src = p.oscIndices[(size_t) o];
        used.push_back (src);
        for (int k = 0; k < 8; ++k)
        {
            const int dst = p.indexForKey (ZorlinProcessor::mixPrefix ((o * 8 + k) % 24));
            used.push_back (dst);
            zorlin::Cable c { src, 0, dst, (o + k) % 6, 0 };
            if (p.graph.isValidCable (c))
                cables.push_back (c);
        }
    }
    renderMetered (state, p, withCables ? cables : std::vector<zorlin::Cable>(), used, block);
}
BENCHMARK (BM_MeteredCables)->ArgsProduct ({ { 0, 1 }, { 512, 64 } })->Unit (benchmark::kMicrosecond);

// The same with no port shared: every cable has a source output and (as far
// as the mixers' inputs go) a destination input of its own, so nothing is
// measured once for several cables. Sources are every output of the
// oscillator types, then mixer outputs into delays.
static void BM_MeteredCablesDistinctPorts (benchmark::State& state)
{
    const bool withCables = state.range (0) != 0;
    const int block = (int) state.range (1);
    ZorlinProcessor p;
    std::vector<int> used, mixers = indicesOf (p, "mix");
    std::vector<zorlin::Cable> cables;
    int next = 0;
    for (auto* type : { "osc", "tws", "pdx", "atl" })
    {
        for (auto src : indicesOf (p, type))
        {
            auto* m = p.graph.getModule (src);
            for (int out = 0; out < (int) m->outputs.size() && cables.size() < 192; ++out)
            {
                const auto slot = next++;
                zorlin::Cable c { src, out, mixers[(size_t) (slot / 6) % mixers.size()], slot % 6, 0 };
                if (p.graph.isValidCable (c))
                {
                    cables.push_back (c);
                    used.push_back (src);
                }
            }
        }
    }
    used.insert (used.end(), mixers.begin(), mixers.end());
    // The oscillators have 180 outputs; the rest are mixer outputs into delays.
    const auto delays = indicesOf (p, "dly");
    for (size_t i = 0; cables.size() < 192 && i < delays.size(); ++i)
    {
        cables.push_back ({ mixers[i], 0, delays[i], 0, 0 });
        used.push_back (delays[i]);
    }
    renderMetered (state, p, withCables ? cables : std::vector<zorlin::Cable>(), used, block);
}
BENCHMARK (BM_MeteredCablesDistinctPorts)->ArgsProduct ({ { 0, 1 }, { 512, 64 } })->Unit (benchmark::kMicrosecond);

//==============================================================================
// Message-thread costs.

static void BM_ConstructProcessor (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto p = std::make_unique<ZorlinProcessor>();
        benchmark::DoNotOptimize (p.get());
    }
}
BENCHMARK (BM_ConstructProcessor)->Unit (benchmark::kMillisecond)->Iterations (10);

static void BM_PrepareToPlay (benchmark::State& state)
{
    ZorlinProcessor p;
    for (auto _ : state)
        p.prepareToPlay (sampleRate, 512);
}
BENCHMARK (BM_PrepareToPlay)->Unit (benchmark::kMillisecond)->Iterations (10);

// A new processor's first preparation, the one a device start or an offline
// render pays: every module's buffers are made then. Target 30 ms. "firstMs"
// is the first round alone, which only means a cold process when this
// benchmark runs by itself (memory freed by earlier rounds or benchmarks is
// reused warm).
static void BM_FirstPrepareToPlay (benchmark::State& state)
{
    double firstMs = -1.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto p = std::make_unique<ZorlinProcessor>();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        p->prepareToPlay (sampleRate, 512);
        if (firstMs < 0.0)
            firstMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
    }
    state.counters["firstMs"] = firstMs;
    state.counters["targetMs"] = 30.0;
}
BENCHMARK (BM_FirstPrepareToPlay)->Unit (benchmark::kMillisecond)->Iterations (10);

static void BM_SaveState (benchmark::State& state)
{
    ZorlinProcessor p;
    for (auto _ : state)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
}
BENCHMARK (BM_SaveState)->Unit (benchmark::kMillisecond)->Iterations (20);

static void BM_LoadState (benchmark::State& state)
{
    ZorlinProcessor p;
    juce::MemoryBlock block;
    p.getStateInformation (block);
    for (auto _ : state)
        p.setStateInformation (block.getData(), (int) block.getSize());
}
BENCHMARK (BM_LoadState)->Unit (benchmark::kMillisecond)->Iterations (20);

// One undo of a busy patch: every knob of the rack moved away from its default.
static void BM_UndoStep (benchmark::State& state)
{
    ZorlinProcessor p;
    int k = 0;
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost ((float) ((k++ * 37) % 100) / 100.0f);
    for (int i = 0; i < 4; ++i)
        p.performPatchChange ([&] { p.setCaseSize (10 + i); });

    int direction = -1;
    for (auto _ : state)
    {
        if (! p.stepPatchHistory (direction))
        {
            direction = -direction;
            p.stepPatchHistory (direction);
        }
    }
}
BENCHMARK (BM_UndoStep)->Unit (benchmark::kMillisecond)->Iterations (20);

// Memory one prepared processor holds: the heap bytes it has allocated
// (glibc's count of bytes in use, which does not depend on whether freed
// memory of earlier benchmarks is reused) and the growth of the resident set
// (Linux: /proc/self/statm), which is only meaningful when nothing ran before
// in this process. Both in MiB.
static long residentPages()
{
    long size = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return resident;
}

static void BM_ResidentSizeOfAPreparedProcessor (benchmark::State& state)
{
    double mib = 0.0, heapMib = 0.0;
    for (auto _ : state)
    {
        const auto before = residentPages();
        const auto heapBefore = bench::heapInUse();
        auto p = std::make_unique<ZorlinProcessor>();
        p->prepareToPlay (sampleRate, 512);
        const auto after = residentPages();
        heapMib = (bench::heapInUse() - heapBefore) / (1024.0 * 1024.0);
        mib = (double) (after - before) * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
        benchmark::DoNotOptimize (p.get());
    }
    state.counters["MiB"] = mib;
    state.counters["heapMiB"] = heapMib;
    state.counters["targetMiB"] = 24.0;
}
BENCHMARK (BM_ResidentSizeOfAPreparedProcessor)->Unit (benchmark::kMillisecond)->Iterations (1);

// The same with every module of the rack placed, so every buffer is played
// and its pages are written: the most a processor can hold.
static void BM_ResidentSizeWithEveryModulePlaced (benchmark::State& state)
{
    double mib = 0.0;
    for (auto _ : state)
    {
        const auto before = residentPages();
        auto p = std::make_unique<ZorlinProcessor>();
        std::vector<int> all;
        for (int i = 0; i < p->graph.getNumModules(); ++i)
            all.push_back (i);
        placeAll (*p, all);
        p->prepareToPlay (sampleRate, 512);
        mib = (double) (residentPages() - before) * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
        benchmark::DoNotOptimize (p.get());
    }
    state.counters["MiB"] = mib;
}
BENCHMARK (BM_ResidentSizeWithEveryModulePlaced)->Unit (benchmark::kMillisecond)->Iterations (1);

// The longest audio block a device callback sees while the message thread
// clears the system, against the longest one between clears: preparing every
// module again must not stall the audio thread for the length of the
// preparation. In milliseconds, beside the time one clear takes.
static void BM_AudioBlockDuringClearSystem (benchmark::State& state)
{
    ZorlinProcessor p;
    p.prepareToPlay (sampleRate, 256);

    std::atomic<bool> stop { false }, clearing { false };
    double longest[2] {};   // [0] between clears, [1] while clearing; audio thread only
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            const bool during = clearing.load();
            const auto start = std::chrono::steady_clock::now();
            p.processBlock (buffer, midi);
            const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
            auto& slot = longest[during || clearing.load() ? 1 : 0];
            slot = std::max (slot, spent.count());
        }
    });

    double clearMs = 0.0;
    for (auto _ : state)
    {
        clearing = true;
        const auto start = std::chrono::steady_clock::now();
        p.clearSystem();
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        clearing = false;
        clearMs = std::max (clearMs, spent.count());
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    stop = true;
    audio.join();
    state.counters["clearingMs"] = longest[1];
    state.counters["betweenMs"] = longest[0];
    state.counters["clearMs"] = clearMs;
}
BENCHMARK (BM_AudioBlockDuringClearSystem)->Unit (benchmark::kMillisecond)->Iterations (10)->UseRealTime();
