// Saving and loading a busy patch (every knob moved, a cabinet, recorded
// loops), and the XML reader on its own. The default patch's figures are in
// EngineBench.cpp.

#include "engine/PatchXml.h"
#include "engine/PluginProcessor.h"
#include "modules/MemoryCore.h"

#include <benchmark/benchmark.h>

namespace
{
// A busy patch's saved state; `seed` picks where the knobs stand, so two
// seeds give two patches that differ in every knob.
juce::MemoryBlock busyState (int seed)
{
    ZorlinProcessor p;
    int k = 0;
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost ((float) ((k++ * seed) % 101) / 100.0f);
    p.setCaseSize (18);
    p.loopModules[0]->decode ("0:0.1000:1,22050:0.2500:0,44100:0.7500:1,66150:0.5000:0,");
    p.apvts.state.setProperty ("patchName", "Busy <bench> & co", nullptr);

    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

static void BM_SaveBusyState (benchmark::State& state)
{
    ZorlinProcessor p;
    const auto busy = busyState (37);
    p.setStateInformation (busy.getData(), (int) busy.getSize());
    for (auto _ : state)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
}
BENCHMARK (BM_SaveBusyState)->Unit (benchmark::kMillisecond)->Iterations (20);

// Each load changes every knob: the two states take turns.
static void BM_LoadBusyState (benchmark::State& state)
{
    ZorlinProcessor p;
    const juce::MemoryBlock states[] { busyState (37), busyState (53) };
    int turn = 0;
    for (auto _ : state)
    {
        const auto& block = states[turn ^= 1];
        p.setStateInformation (block.getData(), (int) block.getSize());
    }
}
BENCHMARK (BM_LoadBusyState)->Unit (benchmark::kMillisecond)->Iterations (20);

// A patch file's text: read into elements, then loaded.
static void BM_LoadBusyPatchText (benchmark::State& state)
{
    ZorlinProcessor p;
    std::vector<juce::String> texts;
    for (const auto& block : { busyState (37), busyState (53) })
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
        texts.push_back (p.createPatchXml()->toString());
    }
    int turn = 0;
    for (auto _ : state)
    {
        const auto& text = texts[(size_t) (turn ^= 1)];
        auto xml = zorlin::patchXml::parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
        p.loadStateFromXml (*xml);
    }
}
BENCHMARK (BM_LoadBusyPatchText)->Unit (benchmark::kMillisecond)->Iterations (20);

// The reader alone: a busy state's bytes into a tree, no processor.
static void BM_ReadBusyStateXml (benchmark::State& state)
{
    const auto block = busyState (37);
    for (auto _ : state)
    {
        auto tree = zorlin::patchXml::treeFromBinary (block.getData(), (int) block.getSize());
        benchmark::DoNotOptimize (tree.getNumChildren());
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
}
BENCHMARK (BM_ReadBusyStateXml)->Unit (benchmark::kMillisecond);
