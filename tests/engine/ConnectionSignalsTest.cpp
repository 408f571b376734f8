/*
 * Tests the fixed-capacity rings in ConnectionSignals and the mapping from message time stamps to
 * sample offsets within an audio block. Each ring entry holds up to three bytes, a generation and
 * a time. A push fails when the ring is full, and pop and dropAll free space. The read and write
 * indices are 32-bit counters that are allowed to wrap, so order and full detection are checked
 * with counters that start near 2^32.
 */
#include "engine/ConnectionSignals.h"

#include <gtest/gtest.h>

#include <memory>

using zorlin::ConnectionSignals;

namespace
{
const uint8_t noteOn[3] { 0x90, 60, 100 };

// Pushes until refused; returns how many were accepted.
template <typename Fifo>
uint32_t fill (Fifo& f)
{
    uint32_t n = 0;
    // The 100000 cap ends the loop if a ring never refuses, so a wrong capacity fails the count
    // instead of hanging the test.
    while (f.push (noteOn, 3, 0, 0.0) && n < 100000)
        ++n;
    return n;
}

template <typename Fifo>
void checkCapacity (Fifo& f, uint32_t expected)
{
    EXPECT_EQ (fill (f), expected);
    // A one-byte push is also refused, which shows the refusal comes from fullness and not from
    // the length.
    EXPECT_FALSE (f.push (noteOn, 1, 0, 0.0)) << "a full ring refuses";

    ConnectionSignals::Entry e;
    ASSERT_TRUE (f.pop (e));
    EXPECT_TRUE (f.push (noteOn, 3, 0, 0.0)) << "one pop makes room for one push";
    EXPECT_FALSE (f.push (noteOn, 3, 0, 0.0));

    // dropAll leaves the ring empty, so a following pop finds nothing.
    f.dropAll();
    EXPECT_EQ (f.size(), 0u);
    EXPECT_FALSE (f.pop (e));
}
} // namespace

TEST (ConnectionSignalsFifo, CapacityAndRefusal)
{
    auto s = std::make_unique<ConnectionSignals>();
    // Expected capacities: 1024 entries for each MIDI ring and 256 for the gate ring.
    checkCapacity (s->midiIn, 1024);
    checkCapacity (s->midiOut, 1024);
    checkCapacity (s->gateOut, 256);

    const uint8_t sysexStart[4] { 0xf0, 1, 2, 3 };
    // Only lengths from 1 to 3 are accepted. Longer messages such as system exclusive, and empty
    // ones, are refused.
    EXPECT_FALSE (s->midiIn.push (sysexStart, 4, 0, 0.0)) << "longer than three bytes";
    EXPECT_FALSE (s->midiIn.push (sysexStart, 0, 0, 0.0)) << "empty";
}

TEST (ConnectionSignalsFifo, EntriesKeepOrderAndContentAcrossIndexWrap)
{
    // Counters that start just below 2^32 wrap while the ring is in use.
    for (uint32_t start : { 0u, 0xfffffff0u, 0xffffffffu })
    {
        auto s = std::make_unique<ConnectionSignals>();
        auto& f = s->midiIn;
        // The test sets the counters directly. Starting at 0xffffffff, the first push already
        // wraps the write index past zero.
        f.readIndex = start;
        f.writeIndex = start;

        for (int round = 0; round < 3; ++round)
        {
            for (int k = 0; k < 40; ++k)
            {
                const uint8_t b[2] { 0xc0, (uint8_t) k };
                // The round number serves as the generation and 0.5·k as the time, so each popped
                // entry can be matched field by field.
                ASSERT_TRUE (f.push (b, 2, (uint32_t) round, 0.5 * k));
            }
            EXPECT_EQ (f.size(), 40u);

            for (int k = 0; k < 40; ++k)
            {
                ConnectionSignals::Entry e;
                ASSERT_TRUE (f.pop (e));
                EXPECT_EQ (e.size, 2);
                EXPECT_EQ (e.data[1], (uint8_t) k);
                EXPECT_EQ (e.generation, (uint32_t) round);
                EXPECT_EQ (e.time, 0.5 * k);
            }
        }

        // Full detection works across the wrap too.
        EXPECT_EQ (fill (f), 1024u) << std::hex << start;
    }
}

TEST (ConnectionSignalsFifo, TimeStampsMapToSampleOffsets)
{
    // 1024 Hz and a block start of 8 s make every position exact in binary.
    const double rate = 1024.0, start = 8.0;
    struct Case { double time; int numSamples; int offset; const char* why; };
    // Traced with 1024 Hz and an 8 s start: start + 100.5/1024 is 100.5 samples in, which rounds
    // to even, giving 100, while 101.5 gives 102. A time of zero or less, or a time before the
    // start, gives 0. Anything past the block gives numSamples − 1, and an empty block gives 0.
    const Case cases[] {
        { 0.0,                        512, 0,   "no time stamp" },
        { -1.0,                       512, 0,   "a negative stamp counts as none" },
        { start - 0.003,              512, 0,   "before the block" },
        { start,                      512, 0,   "at the block start" },
        { start + 100.0 / rate,       512, 100, "inside" },
        { start + 100.5 / rate,       512, 100, "a half rounds to even" },
        { start + 101.5 / rate,       512, 102, "a half rounds to even" },
        { start + 511.0 / rate,       512, 511, "the last sample" },
        { start + 2.0,                512, 511, "after the block: its last sample" },
        { start + 2.0,                0,   0,   "an empty block" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ConnectionSignals::sampleOffset (c.time, start, rate, c.numSamples), c.offset) << c.why;
}
