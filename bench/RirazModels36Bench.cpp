#include "engine/PluginProcessor.h"
#include "modules/Riraz.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// A processor of its own supplies the parameter tree; its rack is never
// rendered here.
ZorlinProcessor& parameterSource()
{
    static ZorlinProcessor processor;
    return processor;
}

void setKnob (juce::AudioProcessorValueTreeState& state, const juce::String& id, float value)
{
    auto* p = state.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}
} // namespace

namespace
{
// One Riraz at 48 kHz in blocks of 256: middle C, the given knobs, a slow
// sweep of two volts on both the timbre and the colour inputs so that
// per-block work (filter coefficients, band limits, grain and particle
// scheduling) is paid as in use, and a trigger four times a second, which the
// snare needs and the others ignore or follow as a phase restart. Time per
// item is the cost of one output sample.
void runRiraz (benchmark::State& state, int model, float timbreKnob, float colourKnob)
{
    auto& apvts = parameterSource().apvts;
    const juce::String key = "atlB";
    setKnob (apvts, key + ".model", (float) model);
    setKnob (apvts, key + ".coarse", 261.6256f);
    setKnob (apvts, key + ".timbre", timbreKnob);
    setKnob (apvts, key + ".colour", colourKnob);
    setKnob (apvts, key + ".timbreCv", 0.3f);
    setKnob (apvts, key + ".colourCv", 0.3f);

    constexpr int block = 256;
    constexpr int triggerPeriod = 12000;
    zorlin::Riraz riraz (apvts, key);
    riraz.prepare (48000.0, block);

    int64_t t = 0;
    for (auto _ : state)
    {
        auto& timbre = riraz.inputs[zorlin::Riraz::Timbre].buffer;
        auto& colour = riraz.inputs[zorlin::Riraz::Colour].buffer;
        auto& trigger = riraz.inputs[zorlin::Riraz::Trigger].buffer;
        for (int i = 0; i < block; ++i)
        {
            const auto now = t + i;
            timbre[(size_t) i] = 2.0f * std::sin (0.0013f * (float) now);
            colour[(size_t) i] = 2.0f * std::sin (0.0007f * (float) now);
            trigger[(size_t) i] = now % triggerPeriod < 10 ? 5.0f : 0.0f;
        }
        t += block;
        riraz.process (block);
        benchmark::DoNotOptimize (riraz.outputs[0].buffer.data());
    }
    state.SetItemsProcessed (state.iterations() * block);
    state.SetLabel (zorlin::Riraz::modelNames()[model].toStdString());
}
} // namespace

// The models from "Snare" to "Digital Mod" at the default knobs, and "CS Saw",
// the cheapest of the older models, for scale.
static void BM_RirazModels36 (benchmark::State& state) { runRiraz (state, (int) state.range (0), 4.0f, 5.0f); }
BENCHMARK (BM_RirazModels36)->DenseRange (36, 46)->Arg (0)->Unit (benchmark::kMicrosecond);

// The settings that cost the most: the densest cloud (every grain slot in
// use), the densest and longest-ringing particles, the widest chord.
static void BM_RirazModels36Busiest (benchmark::State& state)
{
    runRiraz (state, (int) state.range (0), (float) state.range (1), (float) state.range (2));
}
BENCHMARK (BM_RirazModels36Busiest)->Args ({ 44, 10, 10 })->Args ({ 45, 10, 10 })->Args ({ 40, 10, 10 })->Unit (benchmark::kMicrosecond);
