#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zorlin
{

// The block through which the connections, the audio thread and the message
// thread exchange MIDI, OSC values, options and tempo without calling each
// other. Nothing here takes a lock: every field is a single atomic word and
// the three queues are single-producer single-consumer rings.
struct ConnectionSignals
{
    struct Entry
    {
        uint8_t data[3] {};
        int32_t size = 0;
        uint32_t generation = 0;
        double time = 0.0;
    };

    // Free-running 32-bit indices: the slot is index % Capacity, and only the
    // difference write - read matters, so wrapping past 2^32 is harmless.
    template <uint32_t Capacity>
    struct Fifo
    {
        static constexpr uint32_t capacity = Capacity;

        std::array<Entry, Capacity> entries {};
        std::atomic<uint32_t> readIndex { 0 };
        std::atomic<uint32_t> writeIndex { 0 };

        // Producer side. Refuses messages longer than three bytes and a full ring.
        bool push (const uint8_t* bytes, int numBytes, uint32_t generation, double time) noexcept
        {
            if (numBytes < 1 || numBytes > 3)
                return false;

            const auto w = writeIndex.load (std::memory_order_relaxed);
            const auto r = readIndex.load (std::memory_order_acquire);
            if (w - r >= Capacity)
                return false;

            auto& e = entries[w % Capacity];
            std::memcpy (e.data, bytes, (size_t) numBytes);
            e.size = numBytes;
            e.generation = generation;
            e.time = time;
            writeIndex.store (w + 1, std::memory_order_release);
            return true;
        }

        // Consumer side. The caller drops entries of an old generation.
        bool pop (Entry& out) noexcept
        {
            const auto r = readIndex.load (std::memory_order_relaxed);
            const auto w = writeIndex.load (std::memory_order_acquire);
            if (r == w)
                return false;

            out = entries[r % Capacity];
            readIndex.store (r + 1, std::memory_order_release);
            return true;
        }

        // Consumer side only.
        void dropAll() noexcept
        {
            readIndex.store (writeIndex.load (std::memory_order_acquire), std::memory_order_release);
        }

        uint32_t size() const noexcept
        {
            return writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_acquire);
        }
    };

    // Position inside a block of numSamples starting at blockStart (seconds)
    // for a queued message stamped at time. A stamp of 0 or less (none), or
    // one before the block, lands on the first sample; one after the block on
    // its last.
    static int sampleOffset (double time, double blockStart, double sampleRate, int numSamples) noexcept
    {
        if (time <= 0.0)
            return 0;

        const double x = (time - blockStart) * sampleRate;
        if (! (x >= 0.0))
            return 0;

        return (int) std::nearbyint (std::min (x, (double) (std::max (numSamples, 1) - 1)));
    }

    std::atomic<float> clockBpm { 0.0f };
    std::atomic<float> generationTempo { 0.0f };
    std::atomic<float> tempoRatio { 1.0f };
    std::atomic<uint32_t> generation { 0 };

    Fifo<1024> midiIn;
    Fifo<1024> midiOut;
    Fifo<256> gateOut;

    std::array<std::atomic<uint32_t>, 4> oscTrigger {};
    std::array<std::atomic<float>, 4> oscValue {};
    std::array<std::atomic<float>, 4> cvOut {};

    std::atomic<int32_t> inChannel { 0 };
    std::atomic<int32_t> outChannel { 1 };
    std::atomic<int32_t> ccNumber { 1 };
    std::atomic<bool> clockFollow { true };
    std::atomic<bool> transportFollow { true };
    std::atomic<bool> running { false };

    std::atomic<bool> resetRequested { false };
    std::atomic<bool> panicRequested { false };
    std::atomic<bool> flushRequested { false };

    std::atomic<uint32_t> midiInCount { 0 };
    std::atomic<uint32_t> midiOutCount { 0 };
    std::atomic<uint32_t> oscInCount { 0 };
    std::atomic<uint32_t> oscOutCount { 0 };
};

} // namespace zorlin
