// The library on the message thread: one ">" (catalogue rebuild, file load,
// undo step, look refresh) with 100 saved patches and 20 favourites, and the
// catalogue rebuild alone. A step must stay well inside 100 ms.

#include "editor/PluginEditor.h"
#include "library/PatchArchive.h"
#include "library/PatchCatalogue.h"
#include "library/PatchLibrary.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace
{
// A library of real patches under a home folder of its own.
struct BenchLibrary
{
    BenchLibrary()
    {
        char pattern[] = "/tmp/tidewell-bench-XXXXXX";
        folder = juce::File (juce::String (::mkdtemp (pattern)));
        const char* home = std::getenv ("HOME");
        oldHome = home != nullptr ? home : "";
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);

        ZorlinProcessor author;
        const auto myPatches = qorv::PatchLibrary::root().getChildFile ("My Patches");
        myPatches.createDirectory();
        const zorlin::PatchArchive archive (qorv::PatchLibrary::archiveFolder());
        for (int i = 0; i < 100; ++i)
        {
            author.applyPreset (i);
            auto xml = author.createPatchXml();
            qorv::PatchLibrary::writeNew (myPatches, "Patch " + juce::String (i), *xml);
            if (i < 20)
                archive.star (*xml, "Favourite " + juce::String (i), "factory:" + juce::String (i));
        }
    }

    ~BenchLibrary()
    {
        ::setenv ("HOME", oldHome.c_str(), 1);
        folder.deleteRecursively();
    }

    juce::File folder;
    std::string oldHome;
};

void BM_LibraryStep (benchmark::State& state)
{
    BenchLibrary library;
    ZorlinProcessor p;
    p.prepareToPlay (48000.0, 512);
    p.apvts.state.setProperty ("opened", true, nullptr);
    std::unique_ptr<ZorlinEditor> editor (static_cast<ZorlinEditor*> (p.createEditor()));

    const auto rows = qorv::patchCatalogue (qorv::PatchLibrary::root());
    for (const auto& row : rows)
        if (row.collection == "Saved / My Patches")
        {
            editor->loadLibraryEntry (row);
            break;
        }

    double slowest = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        editor->stepLibraryPatch (1);
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        slowest = std::max (slowest, spent.count());
    }
    state.counters["max ms"] = slowest;
    p.editorBeingDeleted (editor.get());
}
BENCHMARK (BM_LibraryStep)->Unit (benchmark::kMillisecond)->Iterations (100);

void BM_Catalogue (benchmark::State& state)
{
    BenchLibrary library;
    for (auto _ : state)
    {
        auto rows = qorv::patchCatalogue (qorv::PatchLibrary::root());
        benchmark::DoNotOptimize (rows.data());
    }
}
BENCHMARK (BM_Catalogue)->Unit (benchmark::kMillisecond);
} // namespace
