// Module preset names: what the editor's label refresh pays twice a second
// for a full screen of panels, with every type holding user presets that
// all have to be read because none matches.

#include "engine/ModuleTypes.h"
#include "engine/PluginProcessor.h"
#include "library/ModulePresetStore.h"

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

void BM_PresetLabelsOfAFullScreen (benchmark::State& state)
{
    // Never the real user's folders.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tidewell-bench-home", "");
    home.createDirectory();
    const juce::String oldHome (std::getenv ("HOME"));
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    {
        ZorlinProcessor p;
        fillStore (p, state.range (0) != 0);
        for (auto _ : state)
            for (auto* key : visibleModules)
            {
                const auto type = zorlin::findInstance (key).type->key;
                benchmark::DoNotOptimize (qorv::currentPresetName (p, key, type));
            }
    }

    ::setenv ("HOME", oldHome.toRawUTF8(), 1);
    home.deleteRecursively();
}
// 0: the presets differ from the modules in their first line; 1: in their last.
BENCHMARK (BM_PresetLabelsOfAFullScreen)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace
