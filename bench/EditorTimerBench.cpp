#include "tests/editor/CableRig.h"

#include <benchmark/benchmark.h>

namespace
{
// A full 24-slot case, every module's panel shown, flow on (simple) and as
// many cables as the meters cover, with a block of audio behind the meters.
// Without a window nothing is painted: a tick's cost is its own work, the
// readout update included.
struct FullRack
{
    FullRack()
    {
        cables = editor_testing::patchAcross (rack, 192);
        rack.processor.apvts.state.setProperty ("flowMode", 1, nullptr);
        rack.processor.prepareToPlay (48000.0, 512);
        rack.processor.processBlock (buffer, midi);
        rack.editor.timerCallback();
    }
    ~FullRack() { rack.processor.releaseResources(); }

    editor_testing::CableRig rack {
        { 24, "midi,osc1,osc2,osc3,osc4,envA,envB,envC,lpgA,lpgB,lpgC,fltA,fltB,dlyA,dlyB,revA,revB,souA,souB,twsA,twsB,shfA,shfB,out" },
        { { "opened", true }, { "zoom", 1 }, { "shelfOpen", true }, { "sysOpen", true } }
    };
    int cables = 0;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;
};

int shownPanels (ZorlinEditor& e)
{
    int shown = 0;
    for (auto& entry : e.pool)
        shown += entry.panel != nullptr && entry.panel->isVisible() ? 1 : 0;
    return shown;
}
} // namespace

// One tick of the editor timer. Argument 0: an ordinary tick; 1: the 15th,
// which refreshes the module preset labels; 2: the first tick after an edit
// (a knob turned as one undo step, not timed), which asks the worker about
// the favourite star with the patch state; 3: a tick after the star's cache
// was dropped with no edit, which asks the same.
static void BM_EditorTick (benchmark::State& state)
{
    FullRack rack;
    auto& e = rack.rack.editor;
    auto& p = rack.rack.processor;
    auto* knob = p.apvts.getParameter ("osc1.coarse");
    const auto kind = state.range (0);
    auto turn = 0;
    for (auto _ : state)
    {
        e.presetLabelTicks = kind == 1 ? 14 : 0;
        if (kind == 2)
        {
            state.PauseTiming();
            turn = 1 - turn;
            p.performPatchChange ([&] { knob->setValueNotifyingHost (0.25f + 0.5f * (float) turn); });
            state.ResumeTiming();
        }
        if (kind == 3)
            e.starSeenIndex = -2;
        e.timerCallback();
    }
    state.counters["undoSteps"] = (double) p.history.snapshots.size();
    state.counters["cables"] = (double) e.overlay.cables.size();
    state.counters["panels"] = (double) shownPanels (e);
}
BENCHMARK (BM_EditorTick)->Arg (0)->Arg (1)->Arg (2)->Arg (3)->Unit (benchmark::kMicrosecond);

// One tick of the editor on the default patch with nothing moving: no
// audio, flow as the default patch has it, no edit. What an idle app pays
// thirty times a second on its message thread, beside painting.
static void BM_EditorTickIdleDefaultPatch (benchmark::State& state)
{
    editor_testing::EditorRig rig;
    auto& e = *rig.editor;
    e.timerCallback();
    for (auto _ : state)
    {
        e.presetLabelTicks = 0;
        e.timerCallback();
    }
    state.counters["panels"] = (double) shownPanels (e);
}
BENCHMARK (BM_EditorTickIdleDefaultPatch)->Unit (benchmark::kMicrosecond);
