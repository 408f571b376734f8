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

// The busy patch as file text with every knob at its default left out, the
// way a hand-written or older file names only what it changes: the load
// fills in the rest.
juce::String compactPatchText (int seed)
{
    ZorlinProcessor p;
    const auto block = busyState (seed);
    p.setStateInformation (block.getData(), (int) block.getSize());
    auto xml = p.createPatchXml();
    juce::Array<juce::XmlElement*> defaults;
    int kept = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        // A few dozen knobs moved, the rest at their defaults.
        auto* param = p.apvts.getParameter (child->getStringAttribute ("id"));
        if (param != nullptr && (kept++ % 100 != 0 || param->getValue() == param->getDefaultValue()))
            defaults.add (child);
    }
    for (auto* child : defaults)
        xml->removeChildElement (child, true);
    return xml->toString();
}

// A file near the reader's element limit: a saved patch plus as many PARAMs
// of unknown ids as still fit once the load adds what the file lacks.
juce::String nearLimitPatchText()
{
    ZorlinProcessor p;
    const auto block = busyState (37);
    p.setStateInformation (block.getData(), (int) block.getSize());
    auto xml = p.createPatchXml();
    for (int i = 0; i < 120000; ++i)
    {
        auto* child = xml->createNewChildElement ("PARAM");
        child->setAttribute ("id", "unknown" + juce::String (i));
        child->setAttribute ("value", i % 7);
    }
    return xml->toString();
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

// A compact patch file: a few dozen knobs named, the rest filled in. The
// two patches take turns, so each load changes what the other set.
static void BM_LoadCompactPatchText (benchmark::State& state)
{
    ZorlinProcessor p;
    const juce::String texts[] { compactPatchText (37), compactPatchText (53) };
    int turn = 0;
    for (auto _ : state)
    {
        const auto& text = texts[turn ^= 1];
        auto xml = zorlin::patchXml::parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
        if (xml == nullptr || ! p.loadStateFromXml (*xml))
            state.SkipWithError ("the compact patch was refused");
    }
}
BENCHMARK (BM_LoadCompactPatchText)->Unit (benchmark::kMicrosecond);

// The same loads, the file already read into elements: the loader alone.
static void BM_LoadCompactPatchXml (benchmark::State& state)
{
    ZorlinProcessor p;
    std::vector<std::unique_ptr<juce::XmlElement>> xmls;
    for (int seed : { 37, 53 })
    {
        const auto text = compactPatchText (seed);
        xmls.push_back (zorlin::patchXml::parse (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }
    int turn = 0;
    for (auto _ : state)
        if (! p.loadStateFromXml (*xmls[(size_t) (turn ^= 1)]))
            state.SkipWithError ("the compact patch was refused");
}
BENCHMARK (BM_LoadCompactPatchXml)->Unit (benchmark::kMicrosecond);

// A file near the reader's limits, read and loaded, alternating with the
// busy patch so each load replaces a different tree.
static void BM_LoadNearLimitPatchText (benchmark::State& state)
{
    ZorlinProcessor p;
    const auto busy = busyState (53);
    const auto text = nearLimitPatchText();
    for (auto _ : state)
    {
        auto xml = zorlin::patchXml::parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
        if (xml == nullptr || ! p.loadStateFromXml (*xml))
            state.SkipWithError ("the near-limit patch was refused");
        state.PauseTiming();
        p.setStateInformation (busy.getData(), (int) busy.getSize());
        state.ResumeTiming();
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
BENCHMARK (BM_LoadNearLimitPatchText)->Unit (benchmark::kMillisecond)->Iterations (10);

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
