#include "editor/ConnectionControls.h"
#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

// The connections dialog runs on the message thread: what opening it costs,
// and what its once-a-second tick costs with the machine's own MIDI devices
// (a full device listing each time).
static void BM_OpenConnectionDialog (benchmark::State& state)
{
    ZorlinProcessor processor;
    for (auto _ : state)
    {
        zorlin::ConnectionControls dialog (processor);
        benchmark::DoNotOptimize (dialog.status.getText().length());
    }
}
BENCHMARK (BM_OpenConnectionDialog)->Unit (benchmark::kMillisecond);

static void BM_ConnectionDialogTick (benchmark::State& state)
{
    ZorlinProcessor processor;
    zorlin::ConnectionControls dialog (processor);
    for (auto _ : state)
        dialog.timerCallback();
}
BENCHMARK (BM_ConnectionDialogTick)->Unit (benchmark::kMillisecond);
