#include "engine/PluginProcessor.h"
#include "modules/ContactPlate.h"
#include "modules/FlightComputer.h"
#include "modules/MemoryCore.h"
#include "modules/Translator.h"

#include <benchmark/benchmark.h>

// Cost per sample of the MIDI-side modules, driven inside a prepared offline
// processor so they bind to the real parameter tree. Items are samples.

namespace
{
constexpr int block = 512;

struct Rack
{
    ZorlinProcessor p;
    Rack() { p.prepareToPlay (48000.0, block); }
};

void perSample (benchmark::State& state)
{
    state.SetItemsProcessed ((int64_t) state.iterations() * block);
}
} // namespace

// MIDI in and out: a held note, 24 clock ticks per block (a fast clock), and
// a patched gate, clock and controller on the way out.
static void BM_TranslatorBlock (benchmark::State& state)
{
    Rack r;
    auto* t = r.p.midiModule;
    for (size_t i = 0; i < block; ++i)
    {
        t->inputs[zorlin::Translator::InGate].buffer[i] = i < 256 ? 10.0f : 0.0f;
        t->inputs[zorlin::Translator::InClock].buffer[i] = (i % 64) < 32 ? 10.0f : 0.0f;
        t->inputs[zorlin::Translator::InCc].buffer[i] = (float) i / 51.2f;
        t->inputs[zorlin::Translator::InPitch].buffer[i] = 0.3f;
    }
    t->receive (juce::MidiMessage::noteOn (1, 60, (uint8_t) 100), 0);

    juce::MidiBuffer midi;
    const auto tick = juce::MidiMessage::midiClock();
    for (auto _ : state)
    {
        for (int k = 0; k < 24; ++k)
            t->receive (tick, k * 20);
        t->process (block);
        midi.clear();
        t->outputMidi (midi, block);
        benchmark::DoNotOptimize (midi.getNumEvents());
    }
    perSample (state);
}
BENCHMARK (BM_TranslatorBlock);

static void BM_ContactPlateBlock (benchmark::State& state)
{
    Rack r;
    auto* kbd = r.p.kbdModules[0];
    kbd->touchKey = 7;
    kbd->touchGate = true;
    kbd->touchPressure = 0.6f;
    for (auto _ : state)
    {
        kbd->process (block);
        benchmark::DoNotOptimize (kbd->outputs[0].buffer.data());
    }
    perSample (state);
}
BENCHMARK (BM_ContactPlateBlock);

// Playback scans the whole event list at every sample, so the cost grows with
// the number of events: a typical loop and a full one.
static void BM_MemoryCorePlayBlock (benchmark::State& state)
{
    Rack r;
    auto* loop = r.p.loopModules[0];
    r.p.apvts.getRawParameterValue ("loopA.play")->store (1.0f);

    juce::String text;
    const int events = (int) state.range (0);
    for (int e = 0; e < events; ++e)
        text << (e * 90) << ":0.5:" << (e % 2 == 0 ? "1" : "0") << ",";
    loop->decode (text);

    for (auto _ : state)
    {
        loop->process (block);
        benchmark::DoNotOptimize (loop->outputs[0].buffer.data());
    }
    perSample (state);
}
BENCHMARK (BM_MemoryCorePlayBlock)->Arg (64)->Arg (4096);

static void BM_MemoryCoreRecordBlock (benchmark::State& state)
{
    Rack r;
    auto* loop = r.p.loopModules[0];
    r.p.apvts.getRawParameterValue ("loopA.rec")->store (1.0f);
    for (size_t i = 0; i < block; ++i)
        loop->inputs[zorlin::MemoryCore::InGate].buffer[i] = (i % 128) < 64 ? 10.0f : 0.0f;

    int blocks = 0;
    for (auto _ : state)
    {
        // Start over before the list is full so every block really records.
        if (++blocks % 400 == 0)
            loop->clearLoop();
        loop->process (block);
        benchmark::DoNotOptimize (loop->outputs[0].buffer.data());
    }
    perSample (state);
}
BENCHMARK (BM_MemoryCoreRecordBlock);

static void BM_FlightComputerBlock (benchmark::State& state)
{
    Rack r;
    auto* prg = r.p.prgModules[0];
    r.p.apvts.getRawParameterValue ("prgA.run")->store (1.0f);
    r.p.apvts.getRawParameterValue ("prgA.rate")->store (4.0f);
    r.p.apvts.getRawParameterValue ("prgA.order")->store (2.0f);
    for (auto _ : state)
    {
        prg->process (block);
        benchmark::DoNotOptimize (prg->outputs[0].buffer.data());
    }
    perSample (state);
}
BENCHMARK (BM_FlightComputerBlock);

// The MIDI steps at the start of a block, alone: a processor whose graph runs
// only the always-on modules, fed 24 clock ticks and a note per block.
static void BM_MidiInputStage (benchmark::State& state)
{
    Rack r;
    r.p.graph.clearCables();
    juce::AudioBuffer<float> audio (2, block);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        midi.clear();
        for (int k = 0; k < 24; ++k)
            midi.addEvent (juce::MidiMessage::midiClock(), k * 20);
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, (uint8_t) 90), 7);
        r.p.processBlock (audio, midi);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }
    perSample (state);
}
BENCHMARK (BM_MidiInputStage);
