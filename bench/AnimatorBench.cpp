#include "engine/PluginProcessor.h"
#include "generator/Animator.h"

#include <benchmark/benchmark.h>

#include <vector>

// One 20 Hz animator tick on a full case, every lane swinging: the whole
// budget of a tick is the message thread's, so it must stay far below the
// 50 ms between ticks (the aim is 2 ms).

namespace
{
// 24 slots. The sequencer, the first oscillator and the keyboard own the
// knobs of their unplaced siblings too (seq2..seq12, osc10..osc19,
// kbd2..kbd12), so this case animates far more knobs than it shows.
constexpr const char* fullCase = "seq,rotA,kbd,osc1,osc2,atlA,pdxA,casA,envA,envB,lpgA,lpgB,fltA,dlyA,revA,souA,penA,mixA,mmA,twsA";
} // namespace

static void BM_AnimatorTickFullCase (benchmark::State& state)
{
    ZorlinProcessor p;
    auto cabinet = p.apvts.state.getOrCreateChildWithName ("CABINET", nullptr);
    cabinet.setProperty ("size", 24, nullptr);
    cabinet.setProperty ("modules", fullCase, nullptr);
    p.apvts.state.setProperty ("animAmount", 1.0, nullptr);
    p.apvts.state.setProperty ("animSpeed", 1.0, nullptr);

    // Every knob mid-travel, so no lane rests against a limit and every tick
    // writes every lane.
    for (auto* q : p.getParameters())
        if (dynamic_cast<juce::AudioParameterFloat*> (q) != nullptr)
            q->setValueNotifyingHost (0.5f);

    p.setAnimating (true);
    auto& animator = *p.animator;
    animator.stopTimer(); // ticks only from the loop below
    for (int i = 0; i < 3; ++i)
        animator.timerCallback();

    for (auto _ : state)
        animator.timerCallback();

    // How many lanes one tick actually wrote.
    std::vector<float> before;
    for (const auto& lane : animator.lanes)
        before.push_back (lane.param->getValue());
    animator.timerCallback();
    int written = 0;
    for (size_t i = 0; i < before.size(); ++i)
        written += animator.lanes[i].param->getValue() != before[i] ? 1 : 0;

    state.counters["lanes"] = (double) animator.lanes.size();
    state.counters["written"] = (double) written;
}
BENCHMARK (BM_AnimatorTickFullCase)->Unit (benchmark::kMicrosecond);

// Rebuilding the lanes of the same case: what a knob-selection change or a
// settings change costs at once.
static void BM_AnimatorRebuildFullCase (benchmark::State& state)
{
    ZorlinProcessor p;
    auto cabinet = p.apvts.state.getOrCreateChildWithName ("CABINET", nullptr);
    cabinet.setProperty ("size", 24, nullptr);
    cabinet.setProperty ("modules", fullCase, nullptr);
    p.setAnimating (true);
    p.animator->stopTimer();

    for (auto _ : state)
        p.syncAnimationSelection();
    state.counters["lanes"] = (double) p.animator->lanes.size();
}
BENCHMARK (BM_AnimatorRebuildFullCase)->Unit (benchmark::kMillisecond);
