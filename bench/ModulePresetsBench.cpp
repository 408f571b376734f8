// Module preset names: what the editor's label refresh pays twice a second
// for a full screen of panels, with every type holding user presets that
// all have to be read because none matches.

#include "engine/ModuleTypes.h"
#include "engine/PluginProcessor.h"
#include "library/ModulePresetStore.h"
#include "tests/editor/EditorRig.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// 24 visible panels across the twenty types with presets.
const char* const visibleModules[] {
    "osc1", "osc2", "osc3", "envA", "envB", "lpgA", "lpgB", "fltA", "spcA", "dlyA", "revA", "souA",
    "seq", "kbd", "rotA", "atlA", "pdxA", "casA", "mixA", "rtrA", "twsA", "shfA", "penA", "mmA",
};

// Twenty presets per type, each a full capture of the module with one value
// changed: the first (where matching stops at once, as with presets saved
// from other settings) or the last (where every file is read to its end).
void fillStore (ZorlinProcessor& p, bool differAtTheEnd)
{
    for (const auto& type : zorlin::moduleTypes())
    {
        if (qorv::modulePresetsFor (type.key).empty())
            continue;
        const auto settings = p.captureModule (type.instanceKey (0));
        for (int i = 0; i < 20; ++i)
        {
            auto changed = settings;
            auto& value = (differAtTheEnd ? changed.back() : changed.front()).second;
            value = value > 0.5f ? 0.0f : 1.0f;
            qorv::ModulePresetStore::save (type.key, "User " + juce::String (i + 1), changed);
        }
    }
}

// A home folder of its own for as long as it lives: never the real user's folders.
struct BenchHome
{
    BenchHome()
    {
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }
    ~BenchHome()
    {
        ::setenv ("HOME", oldHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    const juce::File home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tidewell-bench-home", "");
    const juce::String oldHome { std::getenv ("HOME") };
};

void BM_PresetLabelsOfAFullScreen (benchmark::State& state)
{
    BenchHome home;
    ZorlinProcessor p;
    fillStore (p, state.range (0) != 0);
    for (auto _ : state)
        for (auto* key : visibleModules)
        {
            const auto type = zorlin::findInstance (key).type->key;
            benchmark::DoNotOptimize (qorv::currentPresetName (p, key, type));
        }
}
// 0: the presets differ from the modules in their first line; 1: in their last.
BENCHMARK (BM_PresetLabelsOfAFullScreen)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// The editor's refresh itself: a full case of 24 one-slot panels, every one
// with a preset box, walked through the whole module pool. Half of the
// panels change their name on each pass (their knobs alternate between two
// settings), so the repaints of changed boxes are paid as well.
const juce::String fullCase { "osc1,osc2,osc3,osc4,envA,envB,lpgA,lpgB,fltA,fltB,dlyA,dlyB,"
                              "revA,revB,souA,souB,twsA,twsB,shfA,shfB,osc5,envC,lpgC,dlyC" };

void BM_RefreshPresetLabels (benchmark::State& state)
{
    BenchHome home;
    editor_testing::EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } }, { 24, fullCase });
    auto& e = *rig.editor;
    auto& p = rig.processor;
    fillStore (p, state.range (0) != 0);

    juce::StringArray keys;
    keys.addTokens (fullCase, ",", {});
    int withBox = 0;
    for (const auto& key : keys)
        if (auto* panel = dynamic_cast<zorlin::PanelBase*> (e.pool[(size_t) e.poolIndex.at (key)].panel.get()))
            withBox += panel->isVisible() && ! panel->presetBoxBounds().isEmpty() ? 1 : 0;
    if (withBox != keys.size())
    {
        state.SkipWithError ("not every module of the case shows a preset box");
        return;
    }

    bool flip = false;
    for (auto _ : state)
    {
        state.PauseTiming();
        flip = ! flip;
        for (int i = 0; i < keys.size(); i += 2)
            p.resetModule (keys[i]);
        if (flip)
            for (int i = 0; i < keys.size(); i += 2)
            {
                const auto type = zorlin::findInstance (keys[i]).type->key;
                const auto& presets = qorv::modulePresetsFor (type);
                std::vector<std::pair<juce::String, float>> values;
                for (const auto& [suffix, value] : presets.back().values)
                    values.emplace_back (suffix, value);
                p.applyModule (keys[i], values);
            }
        state.ResumeTiming();
        e.refreshPresetLabels();
    }
}
// 0: the presets differ from the modules in their first line; 1: in their last.
BENCHMARK (BM_RefreshPresetLabels)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace
