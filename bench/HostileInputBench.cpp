// How long the program takes over huge or hostile input from outside: patch
// texts and host states it must refuse, huge but valid patches, a recorder's
// event text, a cabinet list, a knob opt-out list, module preset files and a
// pasted clipboard. What each does to the patch is tested in tests/; a
// refusal or a load should stay well under a second (the message thread
// waits for it).

#include "bench/Heap.h"
#include "engine/PatchXml.h"
#include "engine/PluginProcessor.h"
#include "generator/KnobLocks.h"
#include "library/ModulePresetStore.h"
#include "modules/MemoryCore.h"
#include "tests/support/Harness.h"
#include "tests/support/HostileInputs.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace hi = hostile_inputs;

bool loadText (ZorlinProcessor& p, const std::string& text)
{
    auto xml = zorlin::patchXml::parse (text.data(), text.size());
    return xml != nullptr && p.loadStateFromXml (*xml);
}

const std::vector<hi::Input>& floods()
{
    static const auto cases = hi::refusedFloods();
    return cases;
}
} // namespace

// Each refused patch text, read as a patch file is.
static void BM_RefuseHostilePatchText (benchmark::State& state)
{
    const auto& c = floods()[(size_t) state.range (0)];
    state.SetLabel (c.why);
    ZorlinProcessor p;
    for (auto _ : state)
        benchmark::DoNotOptimize (loadText (p, c.text));
}
BENCHMARK (BM_RefuseHostilePatchText)->DenseRange (0, 10)->Unit (benchmark::kMillisecond)->Iterations (3);

// The same texts handed over as the host's binary state.
static void BM_RefuseHostileHostState (benchmark::State& state)
{
    const auto& c = floods()[(size_t) state.range (0)];
    state.SetLabel (c.why);
    const auto bytes = hi::hostState (c.text);
    ZorlinProcessor p;
    for (auto _ : state)
        benchmark::DoNotOptimize (p.restoreState (bytes.data(), (int) bytes.size()));
}
BENCHMARK (BM_RefuseHostileHostState)->DenseRange (0, 10)->Unit (benchmark::kMillisecond)->Iterations (3);

// Huge but valid patches: the load, then the save of what was loaded.
static void BM_LoadHugeValidPatch (benchmark::State& state)
{
    ZorlinProcessor p;
    const std::pair<const char*, std::string> cases[] {
        { "a cabinet list of 200,000 entries", hi::hugeCabinet() },
        { "100,000 distinct valid cables and 10,000 duplicates", hi::cablesWithDuplicates (p) },
        { "100,000 children the loader does not know", hi::unknownChildren() },
        { "100,000 PARAMs for the same knob", hi::sameKnobOverAndOver() },
        { "a loop of a million events", hi::millionEventLoop() },
        { "100,000 loops naming the same recorder", hi::loopsNamingOneRecorder() },
    };
    const auto& [what, children] = cases[state.range (0)];
    state.SetLabel (what);
    const auto text = "<PARAMS>" + children + "</PARAMS>";
    const bool save = state.range (1) != 0;
    if (save && ! loadText (p, text))
        state.SkipWithError ("the patch did not load");
    for (auto _ : state)
    {
        if (save)
        {
            juce::MemoryBlock block;
            p.getStateInformation (block);
            benchmark::DoNotOptimize (block.getData());
        }
        else
        {
            benchmark::DoNotOptimize (loadText (p, text));
        }
    }
}
BENCHMARK (BM_LoadHugeValidPatch)->ArgsProduct ({ benchmark::CreateDenseRange (0, 5, 1), { 0, 1 } })
    ->ArgNames ({ "case", "save" })->Unit (benchmark::kMillisecond)->Iterations (3);

// The cable list rebuilt from a state holding 100,000 cables.
static void BM_RebuildHundredThousandCables (benchmark::State& state)
{
    ZorlinProcessor p;
    if (! loadText (p, "<PARAMS>" + hi::cablesWithDuplicates (p) + "</PARAMS>"))
        state.SkipWithError ("the patch did not load");
    for (auto _ : state)
        p.rebuildCablesFromState();
}
BENCHMARK (BM_RebuildHundredThousandCables)->Unit (benchmark::kMillisecond)->Iterations (5);

// A recorder's event text of millions of tokens.
static void BM_DecodeHugeRecorderText (benchmark::State& state)
{
    struct Case
    {
        const char* unit;
        int count;
        const char* tail;
        const char* why;
    };
    const Case cases[] {
        { "1:0.5:1,", 3000000, "", "more events than a recording can make" },
        { "1:2,", 3000000, "7:0.5:1,", "millions of unusable tokens before one good one" },
        { ",", 5000000, "7:0.5:1,", "millions of empty tokens" },
    };
    const auto& c = cases[state.range (0)];
    state.SetLabel (c.why);
    const juce::String text (hi::recorderText (c.unit, c.count, c.tail));
    testing_support::ModuleRig<zorlin::MemoryCore> recorder (48000.0, 512, juce::String ("loopA"));
    for (auto _ : state)
        recorder.module->decode (text);
}
BENCHMARK (BM_DecodeHugeRecorderText)->DenseRange (0, 2)->Unit (benchmark::kMillisecond)->Iterations (3);

// A cabinet list far longer than any rack, resolved to placements.
static void BM_ResolveHugeCabinet (benchmark::State& state)
{
    ZorlinProcessor p;
    juce::StringArray many;
    for (int i = 0; i < 200000; ++i)
        many.add ("osc1");
    auto cab = p.apvts.state.getChildWithName ("CABINET");
    cab.setProperty ("size", 2147483647, nullptr);
    cab.setProperty ("modules", many.joinIntoString (","), nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize (p.getPlacements());
}
BENCHMARK (BM_ResolveHugeCabinet)->Unit (benchmark::kMillisecond)->Iterations (5);

// A stored knob opt-out list of a megabyte of commas and foreign ids.
static void BM_LoadHugeKnobList (benchmark::State& state)
{
    const juce::String stored (hi::hugeKnobList());
    juce::ValueTree tree ("PARAMS");
    tree.setProperty ("knobHeld", stored, nullptr);
    for (auto _ : state)
    {
        zorlin::knobOptOut::fromStorage (stored);
        benchmark::DoNotOptimize (zorlin::KnobLocks (tree, true).ids.size());
    }
    zorlin::knobOptOut::fromStorage ({});
}
BENCHMARK (BM_LoadHugeKnobList)->Unit (benchmark::kMillisecond)->Iterations (5);

// Module preset files: a megabyte of random bytes, ten megabytes of lines
// (over the size limit) and 5,000 lines (under it), in a home of their own.
static void BM_LoadHostilePresetFiles (benchmark::State& state)
{
    char pattern[] = "/tmp/tidewell-bench-XXXXXX";
    const juce::File home (juce::String (::mkdtemp (pattern)));
    const juce::String oldHome (std::getenv ("HOME"));
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto folder = home.getChildFile (".config/Application Support/ZORLIN/Module Presets/osc");
    folder.createDirectory();

    juce::MemoryBlock binary (1 << 20);
    juce::Random (36).fillBitsRandomly (binary.getData(), binary.getSize());
    folder.getChildFile ("Binary.txt").replaceWithData (binary.getData(), binary.getSize());
    juce::MemoryOutputStream big;
    while (big.getDataSize() < 10u << 20)
        big << ".timbre=1.000000\r\n";
    folder.getChildFile ("Huge.txt").replaceWithData (big.getData(), big.getDataSize());
    juce::MemoryOutputStream many;
    for (int i = 0; i < 5000; ++i)
        many << ".timbre=" << (i % 10) << "\n";
    folder.getChildFile ("Many.txt").replaceWithData (many.getData(), many.getDataSize());

    const char* names[] { "Binary", "Huge", "Many" };
    const auto* name = names[state.range (0)];
    state.SetLabel (name);
    for (auto _ : state)
        benchmark::DoNotOptimize (qorv::ModulePresetStore::load ("osc", name).size());

    ::setenv ("HOME", oldHome.toRawUTF8(), 1);
    home.deleteRecursively();
}
BENCHMARK (BM_LoadHostilePresetFiles)->DenseRange (0, 2)->Unit (benchmark::kMillisecond)->Iterations (5);

// A pasted clipboard of 100,000 lines, most of them for other modules.
static void BM_PasteHugeClipboard (benchmark::State& state)
{
    juce::MemoryOutputStream text;
    text << "qorv-module:osc";
    for (int i = 0; i < 100000; ++i)
        text << "\n" << (i % 3 == 0 ? ".timbre=" : i % 3 == 1 ? "0.coarse=" : "junk") << (i % 10);
    const auto clipboard = text.toString();
    ZorlinProcessor p;
    for (auto _ : state)
        p.applyModule ("osc1", qorv::parsePastedSettings (clipboard, "osc"));
}
BENCHMARK (BM_PasteHugeClipboard)->Unit (benchmark::kMillisecond)->Iterations (5);

// The preset boxes' refresh over 2,000 saved oscillator presets of 250 KB
// or 60 KB each (lines for the oscillator's knobs, over and over), none
// matching: the pass the editor makes twice a second while the rack shows
// an oscillator.
static void BM_PresetLabelsOverLargePresets (benchmark::State& state)
{
    char pattern[] = "/tmp/tidewell-bench-XXXXXX";
    const juce::File home (juce::String (::mkdtemp (pattern)));
    const juce::String oldHome (std::getenv ("HOME"));
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    ZorlinProcessor p;
    if (auto* timbre = p.apvts.getParameter ("osc1.timbre"))
        timbre->setValueNotifyingHost (0.37f);
    juce::MemoryOutputStream text;
    const auto fileBytes = (size_t) state.range (0) * 1000;
    while (text.getDataSize() < fileBytes)
        text << qorv::ModulePresetStore::fileText (p.captureModule ("osc2")) << "\r\n";
    const auto folder = qorv::ModulePresetStore::dirFor ("osc");
    folder.createDirectory();
    // Written long ago, as a folder of presets is.
    const auto past = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    for (int i = 0; i < 2000; ++i)
    {
        const auto file = folder.getChildFile ("Preset " + juce::String (i) + ".txt");
        file.replaceWithData (text.getData(), text.getDataSize());
        file.setLastModificationTime (past);
    }

    // The first pass of the session, then the ones after it.
    juce::String name;
    std::vector<double> passes;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        name = qorv::PresetNamePass().currentPresetName (p, "osc1", "osc");
        passes.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }
    state.SetLabel (name.toStdString());
    state.counters["first ms"] = passes.front();
    state.counters["later ms"] = passes.back();

    ::setenv ("HOME", oldHome.toRawUTF8(), 1);
    home.deleteRecursively();
}
BENCHMARK (BM_PresetLabelsOverLargePresets)->Arg (250)->Arg (60)->Unit (benchmark::kMillisecond)->Iterations (3);

// A patch whose idea text is 15 MB, then 100 knob moves, each an undo step:
// the time of one edit, the heap the history holds at the end, and what
// quitting then costs (the state saved, the processor gone). The text is
// letters drawn at random, which no compression shrinks much.
static void BM_EditsOfAPatchWithAHugeIdea (benchmark::State& state)
{
    juce::Random random (59);
    std::string letters (15000000, 'a');
    for (auto& c : letters)
        c = (char) ('a' + random.nextInt (26));
    for (auto _ : state)
    {
        const auto heapBefore = bench::heapInUse();
        auto p = std::make_unique<ZorlinProcessor>();
        // The longest idea text a patch may bring, from 15 MB down.
        int megabytes = 15;
        for (; megabytes > 0; --megabytes)
        {
            juce::XmlElement patch ("PARAMS");
            patch.setAttribute ("patchName", "Huge idea");
            patch.setAttribute ("patchIdea", juce::String (letters.substr (0, (size_t) megabytes * 1000000)));
            if (p->loadStateFromXml (patch))
                break;
        }
        state.counters["idea MB"] = megabytes;

        auto* timbre = p->apvts.getParameter ("osc1.timbre");
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i)
            p->performPatchChange ([&] { timbre->setValueNotifyingHost ((float) (i % 10) / 10.0f + 0.05f); });
        const std::chrono::duration<double, std::milli> edits = std::chrono::steady_clock::now() - start;
        state.counters["ms per edit"] = edits.count() / 100.0;
        state.counters["history MiB"] = (bench::heapInUse() - heapBefore) / (1024.0 * 1024.0);
        state.counters["entries"] = (double) p->history.snapshots.size();

        const auto quit = std::chrono::steady_clock::now();
        juce::MemoryBlock saved;
        p->getStateInformation (saved);
        p.reset();
        const std::chrono::duration<double, std::milli> quitting = std::chrono::steady_clock::now() - quit;
        state.counters["quit ms"] = quitting.count();
    }
}
BENCHMARK (BM_EditsOfAPatchWithAHugeIdea)->Unit (benchmark::kMillisecond)->Iterations (1);
