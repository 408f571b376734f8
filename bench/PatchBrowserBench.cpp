// The patch browser on the message thread with 1,000 saved patches and 50
// favourites: opening it (catalogue, chooser, first refresh and first frame)
// must stay within 300 ms, the refresh after one keystroke in the search
// field within 20 ms.

#include "bench/BenchLibrary.h"
#include "editor/PluginEditor.h"
#include "library/PatchBrowser.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
using bench_support::BenchLibrary;
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

struct OpenEditor
{
    OpenEditor()
    {
        processor.apvts.state.setProperty ("opened", true, nullptr);
        editor.reset (static_cast<ZorlinEditor*> (processor.createEditor()));
    }
    ~OpenEditor() { processor.editorBeingDeleted (editor.get()); }

    ZorlinProcessor processor;
    std::unique_ptr<ZorlinEditor> editor;
};

void BM_OpenPatchBrowser (benchmark::State& state)
{
    BenchLibrary library (1000, 50);
    OpenEditor open;
    double slowest = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        auto browser = open.editor->createPatchBrowser();
        browser->setSize (600, 480);
        auto frame = browser->createComponentSnapshot (browser->getLocalBounds());
        benchmark::DoNotOptimize (frame);
        slowest = std::max (slowest, millisecondsSince (start));
    }
    state.counters["max ms"] = slowest;
}
BENCHMARK (BM_OpenPatchBrowser)->Unit (benchmark::kMillisecond)->Iterations (20);

void BM_PatchBrowserKeystroke (benchmark::State& state)
{
    BenchLibrary library (1000, 50);
    OpenEditor open;
    auto browser = open.editor->createPatchBrowser();
    browser->collectionBox.setSelectedId (1, juce::sendNotificationSync);
    const juce::String typed ("patch 9");
    double slowest = 0.0;
    int length = 0;
    for (auto _ : state)
    {
        // One more letter of the query, or back to the first.
        length = length % typed.length() + 1;
        browser->searchField.setText (typed.substring (0, length), false);
        const auto start = Clock::now();
        browser->refresh();
        slowest = std::max (slowest, millisecondsSince (start));
    }
    state.counters["max ms"] = slowest;
    state.counters["rows"] = (double) browser->visibleRows.size();
}
BENCHMARK (BM_PatchBrowserKeystroke)->Unit (benchmark::kMillisecond)->Iterations (70);
} // namespace
