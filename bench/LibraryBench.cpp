// The library on the message thread: one ">" (catalogue rebuild, file load,
// undo step, look refresh) with 100 saved patches and 20 favourites, and the
// catalogue rebuild alone. A step must stay well inside 100 ms.

#include "bench/BenchLibrary.h"
#include "editor/PluginEditor.h"
#include "library/PatchArchive.h"
#include "library/PatchCatalogue.h"
#include "library/PatchLibrary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

namespace
{
// 60 favourites of 15.9 MB each: the bulk in the idea text on the root
// (range 0) or in thousands of parameter children (range 1). Every iteration
// stamps the files anew first, so each rebuild is a first opening.
void BM_CatalogueLargeFavourites (benchmark::State& state)
{
    BenchLibrary library (1, 0);
    const zorlin::PatchArchive archive (qorv::PatchLibrary::archiveFolder());
    constexpr size_t fileBytes = 15900000;

    ZorlinProcessor author;
    auto xml = author.createPatchXml();
    const auto inIdea = state.range (0) == 0;
    state.SetLabel (inIdea ? "idea text" : "parameters");
    const auto plain = xml->toString().getNumBytesAsUTF8();
    if (inIdea)
    {
        xml->setAttribute ("patchIdea", juce::String::repeatedString ("a drifting pad over a slow pulse ", (int) ((fileBytes - plain) / 33)));
    }
    else
    {
        // Put in front: appending walks the whole list each time.
        for (size_t i = 0, bytes = plain; bytes < fileBytes; ++i, bytes += 40)
        {
            auto* extra = new juce::XmlElement ("PARAM");
            extra->setAttribute ("id", "extra" + juce::String ((int) i));
            extra->setAttribute ("value", 0.5);
            xml->prependChildElement (extra);
        }
    }
    const auto first = archive.star (*xml, "Large", "bench");
    for (int i = 1; i < 60; ++i)
        first.copyFileTo (archive.favoritesFolder().getChildFile ("copy" + juce::String (i) + ".zrack"));

    auto stamp = juce::Time::getCurrentTime();
    size_t listed = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        stamp = stamp + juce::RelativeTime::seconds (1.0);
        for (const auto& f : archive.favoritesFolder().findChildFiles (juce::File::findFiles, false, "*.zrack"))
            f.setLastModificationTime (stamp);
        state.ResumeTiming();
        const auto rows = qorv::patchCatalogue (qorv::PatchLibrary::root());
        listed = (size_t) std::count_if (rows.begin(), rows.end(), [] (const auto& r) { return r.favorite; });
    }
    state.counters["favourites"] = (double) listed;
    state.counters["MB each"] = (double) first.getSize() / 1.0e6;
}
BENCHMARK (BM_CatalogueLargeFavourites)->DenseRange (0, 1)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
