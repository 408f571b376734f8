#include "engine/PluginProcessor.h"
#include "modules/Riraz.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// One processor supplies the parameter tree for every run; its own rack is
// never rendered here.
ZorlinProcessor& sharedProcessor()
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

// One Riraz at 48 kHz in blocks of 256, a given model, middle C with the
// default Timbre and Colour and a slow sine on the timbre input, so models
// that recompute coefficients per render block pay for it as in use.
static void BM_RirazModel (benchmark::State& state)
{
    auto& apvts = sharedProcessor().apvts;
    const int model = (int) state.range (0);
    setKnob (apvts, "atlA.model", (float) model);
    setKnob (apvts, "atlA.coarse", 261.6256f);
    setKnob (apvts, "atlA.timbre", 4.0f);
    setKnob (apvts, "atlA.colour", 5.0f);

    constexpr int block = 256;
    zorlin::Riraz riraz (apvts, "atlA");
    riraz.prepare (48000.0, block);

    int64_t t = 0;
    for (auto _ : state)
    {
        auto& timbre = riraz.inputs[zorlin::Riraz::Timbre].buffer;
        for (int i = 0; i < block; ++i)
            timbre[(size_t) i] = 2.0f * std::sin (0.0013f * (float) (t + i));
        t += block;
        riraz.process (block);
        benchmark::DoNotOptimize (riraz.outputs[0].buffer.data());
    }
    state.SetItemsProcessed (state.iterations() * block);
    state.SetLabel (zorlin::Riraz::modelNames()[model].toStdString());
}
BENCHMARK (BM_RirazModel)->DenseRange (0, 46)->Unit (benchmark::kMicrosecond);

// The struck and plucked models cost the most while they ring and when a
// strike lands (a string is damped, modes are reloaded). One Riraz at 48 kHz
// in blocks of 256 at middle C, the default Timbre and Colour, a slow sine
// on the timbre input, and a trigger every 100 ms, so every measured block
// has a fresh or ringing excitation.
static void BM_RirazStruckModel (benchmark::State& state)
{
    auto& apvts = sharedProcessor().apvts;
    const int model = (int) state.range (0);
    setKnob (apvts, "atlB.model", (float) model);
    setKnob (apvts, "atlB.coarse", 261.6256f);
    setKnob (apvts, "atlB.timbre", 4.0f);
    setKnob (apvts, "atlB.colour", 5.0f);

    constexpr int block = 256;
    constexpr int strikeEvery = 4800;
    zorlin::Riraz riraz (apvts, "atlB");
    riraz.prepare (48000.0, block);

    int64_t t = 0;
    for (auto _ : state)
    {
        auto& timbre = riraz.inputs[zorlin::Riraz::Timbre].buffer;
        auto& trigger = riraz.inputs[zorlin::Riraz::Trigger].buffer;
        for (int i = 0; i < block; ++i)
        {
            timbre[(size_t) i] = 2.0f * std::sin (0.0013f * (float) (t + i));
            trigger[(size_t) i] = (t + i) % strikeEvery < 48 ? 5.0f : 0.0f;
        }
        t += block;
        riraz.process (block);
        benchmark::DoNotOptimize (riraz.outputs[0].buffer.data());
    }
    state.SetItemsProcessed (state.iterations() * block);
    state.SetLabel (zorlin::Riraz::modelNames()[model].toStdString());
}
BENCHMARK (BM_RirazStruckModel)->DenseRange (24, 35)->Unit (benchmark::kMicrosecond);
