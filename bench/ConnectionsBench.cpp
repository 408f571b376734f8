#include "engine/Connections.h"
#include "engine/OscPacket.h"
#include "tests/engine/OscWire.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void put32 (std::vector<uint8_t>& b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back ((uint8_t) (v >> shift));
}

// "/qvx/cv/1" ,f <value>: 20 bytes.
std::vector<uint8_t> cvMessage (float value)
{
    std::vector<uint8_t> b { '/', 'q', 'v', 'x', '/', 'c', 'v', '/', '1', 0, 0, 0, ',', 'f', 0, 0 };
    uint32_t bits;
    std::memcpy (&bits, &value, 4);
    put32 (b, bits);
    return b;
}

std::vector<uint8_t> bundleOf (int messages)
{
    std::vector<uint8_t> b { '#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1 };
    for (int i = 0; i < messages; ++i)
    {
        const auto m = cvMessage ((float) i * 0.01f);
        put32 (b, (uint32_t) m.size());
        b.insert (b.end(), m.begin(), m.end());
    }
    return b;
}
} // namespace

// Reading one full bundle (the element limit) on the OSC receive thread.
static void BM_OscReadFullBundle (benchmark::State& state)
{
    const auto packet = bundleOf (256);
    zorlin::osc::PacketContents contents;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (zorlin::osc::readPacket (packet.data(), packet.size(), contents));
        float v = 0;
        benchmark::DoNotOptimize (contents.messages[255].singleNumber (v));
    }
    state.SetItemsProcessed (state.iterations() * 256);
}
BENCHMARK (BM_OscReadFullBundle);

// One incoming MIDI message through the input callback into the queue, and
// the audio thread's pop.
static void BM_MidiInputCallback (benchmark::State& state)
{
    zorlin::ConnectionSignals signals;
    zorlin::Connections connections (signals);
    const auto note = juce::MidiMessage::noteOn (1, 60, (uint8_t) 100);
    zorlin::ConnectionSignals::Entry entry;
    for (auto _ : state)
    {
        connections.handleIncomingMidiMessage (nullptr, note);
        benchmark::DoNotOptimize (signals.midiIn.pop (entry));
    }
}
BENCHMARK (BM_MidiInputCallback);

// The deepest nesting a datagram can hold, eight levels of it with a message
// each, read on the OSC receive thread.
static void BM_OscReadDeepestNesting (benchmark::State& state)
{
    const auto packet = oscwire::nested (3260, [] (int level) {
        return level < 8 ? std::vector<oscwire::Bytes> { oscwire::message ("/qvx/gate/1", "i", oscwire::i32 (1)) }
                         : std::vector<oscwire::Bytes> {};
    });
    zorlin::osc::PacketContents contents;
    for (auto _ : state)
        benchmark::DoNotOptimize (zorlin::osc::readPacket (packet.data(), packet.size(), contents));
}
BENCHMARK (BM_OscReadDeepestNesting)->Unit (benchmark::kMicrosecond);
