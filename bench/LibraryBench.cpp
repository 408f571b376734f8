// The library on the message thread: one ">" (catalogue rebuild, file load,
// undo step, look refresh) with 100 saved patches and 20 favourites, and the
// catalogue rebuild alone. A step must stay well inside 100 ms.

#include "bench/BenchLibrary.h"
#include "editor/PluginEditor.h"
#include "library/PatchArchive.h"
#include "library/PatchCatalogue.h"
#include "library/PatchLibrary.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using bench_support::BenchLibrary;

void BM_LibraryStep (benchmark::State& state)
{
    BenchLibrary library (100, 20);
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
    BenchLibrary library (100, 20);
    for (auto _ : state)
    {
        auto rows = qorv::patchCatalogue (qorv::PatchLibrary::root());
        benchmark::DoNotOptimize (rows.data());
    }
}
BENCHMARK (BM_Catalogue)->Unit (benchmark::kMillisecond);
} // namespace
