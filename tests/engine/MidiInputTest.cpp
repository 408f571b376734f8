/*
 * Tests that render a prepared processor one block at a time and check what MIDI input does to the
 * shared signals and modules. MIDI comes either from the wrapper's buffer or from the queue that
 * the connections' input fills. The tests cover MIDI clock (locking on the thirteenth tick,
 * forgetting after a gap or a silence, and its tempo reaching delays) and time stamps and
 * generations of queued entries. They also cover reset requests and program changes that pick a
 * slot of the first preset computer. Rack holds the processor and buffers, ClockSource spreads
 * ticks over blocks, and FixedTempoHead reports a host tempo.
 */
#include "modules/FlightComputer.h"
#include "modules/MemoryCore.h"
#include "modules/TimeRift.h"
#include "modules/Translator.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

using zorlin::Translator;

namespace
{
using M = juce::MidiMessage;

// A prepared processor rendered one block at a time, with MIDI from the
// wrapper's buffer at chosen sample positions.
struct Rack
{
    ZorlinProcessor p;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    // The block length in samples; the audio buffer has this size, and ClockSource uses it to turn
    // absolute sample positions into positions inside a block.
    int block;

    explicit Rack (int blockSize = 512, double rate = 48000.0) : audio (2, blockSize), block (blockSize)
    {
        // The processor is prepared once, before any run, at the rate and block size the buffer
        // was made with.
        p.prepareToPlay (rate, blockSize);
    }

    void run (std::vector<std::pair<int, M>> events = {})
    {
        // Cleared first, so that the previous block's events are not delivered again.
        midi.clear();
        for (auto& [pos, m] : events)
            midi.addEvent (m, pos);
        p.processBlock (audio, midi);
    }

    std::vector<float> midiOut (int port) const
    {
        // The samples are copied, so a later run does not change what a test already holds.
        const auto& b = p.midiModule->outputs[(size_t) port].buffer;
        return { b.begin(), b.end() };
    }

    // Returns the first sample above 2.5 (a gate reading high), or -1 if none is. For example, a
    // pulse of 10 that starts at sample 2048 gives 2048.
    int firstHigh (const std::vector<float>& v) const
    {
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] > 2.5f)
                return (int) i;
        return -1;
    }

    // Queues a message as the connections' MIDI input would.
    bool queue (const M& m, double time, uint32_t generation)
    {
        return p.signals.midiIn.push (m.getRawData(), m.getRawDataSize(), generation, time);
    }
};

// MIDI clock: one tick every `interval` samples, starting at sample `first`,
// spread over blocks. Returns clockBpm at the end of every block.
struct ClockSource
{
    // The absolute sample position of the next tick; it carries on across blocks and calls.
    int64_t next;
    int interval;

    // Emits each tick that falls before the block's end, at its position relative to the block's
    // start, and stops once `count` reaches `maxTicks`. For example, with next 0, interval 1000
    // and blocks of 512, block 0 gets a tick at 0, and block 1 (start 512) gets the tick at 1000
    // as position 488.
    std::vector<std::pair<int, M>> ticksIn (int64_t blockStart, int blockSize, int& count, int maxTicks)
    {
        std::vector<std::pair<int, M>> events;
        while (next < blockStart + blockSize && count < maxTicks)
        {
            events.push_back ({ (int) (next - blockStart), M::midiClock() });
            next += interval;
            ++count;
        }
        return events;
    }
};

// Reports a tempo and nothing else: no position and no playing state.
class FixedTempoHead : public juce::AudioPlayHead
{
public:
    explicit FixedTempoHead (double bpm) : tempo (bpm) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (tempo);
        return info;
    }

    double tempo;
};
} // namespace

//==============================================================================
TEST (MidiInputClock, LocksOnTheThirteenthTickAndFollowsGenerationTempo)
{
    Rack r;
    // A generation tempo of 100 makes tempoRatio the clock's tempo over 100: 120 / 100 = 1.2.
    r.p.signals.generationTempo = 100.0f;

    ClockSource clock { 0, 1000 };
    int ticks = 0;
    int lockedAfterTicks = -1;

    // 60 blocks of 512 are 30720 samples, so ticks land at 0, 1000, … 30000, which is 31 ticks,
    // well under the limit of 1000.
    for (int b = 0; b < 60; ++b)
    {
        r.run (clock.ticksIn ((int64_t) b * r.block, r.block, ticks, 1000));
        const auto bpm = r.p.signals.clockBpm.load();

        if (ticks < 13)
        {
            ASSERT_EQ (bpm, 0.0f) << "only " << ticks << " ticks";
            ASSERT_EQ (r.p.signals.tempoRatio.load(), 1.0f);
        }
        else
        {
            if (lockedAfterTicks < 0)
                lockedAfterTicks = ticks;
            // 1000 samples per tick at 48 kHz is 48 ticks a second; at 24 ticks a quarter note
            // that is 2 beats a second, or 120 BPM.
            ASSERT_EQ (bpm, 120.0f) << "exactly 120 from 1000-sample ticks at 48 kHz";
            ASSERT_FLOAT_EQ (r.p.signals.tempoRatio.load(), 1.2f);
        }
    }
    EXPECT_EQ (lockedAfterTicks, 13);

    // Delays follow the clock; loop recorders only ever take the host tempo.
    for (auto* d : r.p.dlyModules)
        EXPECT_EQ (d->hostTempo.load(), 120.0);
    for (auto* l : r.p.loopModules)
        EXPECT_EQ (l->hostTempo.load(), 0.0);

    // Without a generation tempo the ratio stays 1.
    r.p.signals.generationTempo = 0.0f;
    // Block 60 carries on the same clock, so the estimate stays at 120 while only the ratio drops
    // back to 1.
    r.run (clock.ticksIn ((int64_t) 60 * r.block, r.block, ticks, 1000));
    EXPECT_EQ (r.p.signals.clockBpm.load(), 120.0f);
    EXPECT_EQ (r.p.signals.tempoRatio.load(), 1.0f);
}

TEST (MidiInputClock, QuarterSecondGapEmptiesTheRing)
{
    Rack r;
    ClockSource clock { 100, 1000 };
    int ticks = 0;
    int b = 0;
    auto block = [&] (int maxTicks) { r.run (clock.ticksIn ((int64_t) b++ * r.block, r.block, ticks, maxTicks)); };

    while (ticks < 20)
        block (20);
    ASSERT_EQ (r.p.signals.clockBpm.load(), 120.0f);

    // The next tick comes a quarter second (12000 samples) after the last.
    clock.next += 12000 - 1000;
    while (ticks < 21)
        block (21);
    EXPECT_EQ (r.p.signals.clockBpm.load(), 0.0f) << "a quarter second is a stop, not a tempo";

    // Counting starts over: twelve new intervals are needed again.
    while (ticks < 32)
    {
        block (32);
        ASSERT_EQ (r.p.signals.clockBpm.load(), 0.0f) << ticks;
    }
    while (ticks < 33)
        block (33);
    EXPECT_EQ (r.p.signals.clockBpm.load(), 120.0f);
}

TEST (MidiInputClock, ForgetsAStoppedClockAndTheSwitch)
{
    Rack r;
    ClockSource clock { 0, 1000 };
    int ticks = 0;
    int b = 0;
    while (ticks < 13)
        r.run (clock.ticksIn ((int64_t) b++ * r.block, r.block, ticks, 13));
    ASSERT_EQ (r.p.signals.clockBpm.load(), 120.0f);

    // Last tick at sample 12000: the estimate holds until the first block
    // that ends more than two seconds (96000 samples) after it.
    for (;; ++b)
    {
        r.run();
        const int64_t end = (int64_t) (b + 1) * r.block;
        // 96000 samples are two seconds at 48 kHz. The loop breaks on the first block ending after
        // sample 108000, which is block 210, ending at 108032.
        if (end - 12000 > 96000)
        {
            EXPECT_EQ (r.p.signals.clockBpm.load(), 0.0f);
            EXPECT_EQ (r.p.signals.tempoRatio.load(), 1.0f);
            break;
        }
        ASSERT_EQ (r.p.signals.clockBpm.load(), 120.0f) << "block ending at " << end;
    }

    // Switching clock following off drops a locked estimate at once.
    Rack s;
    ticks = 0;
    clock = { 0, 1000 };
    for (b = 0; ticks < 13; ++b)
        s.run (clock.ticksIn ((int64_t) b * s.block, s.block, ticks, 13));
    ASSERT_EQ (s.p.signals.clockBpm.load(), 120.0f);
    // With following off, the next block drops the estimate even though it has no ticks.
    s.p.signals.clockFollow = false;
    s.run();
    EXPECT_EQ (s.p.signals.clockBpm.load(), 0.0f);
}

TEST (MidiInputClock, HostTempoReachesDelaysAndLoops)
{
    Rack r;
    FixedTempoHead head (90.0);
    r.p.setPlayHead (&head);

    r.run();
    for (auto* d : r.p.dlyModules)
        EXPECT_EQ (d->hostTempo.load(), 90.0) << "no clock: the host's tempo";
    for (auto* l : r.p.loopModules)
        EXPECT_EQ (l->hostTempo.load(), 90.0);

    // Block 0 has already run, so the clock starts at block 1's first sample.
    ClockSource clock { 512, 1000 };
    int ticks = 0;
    for (int b = 1; ticks < 13; ++b)
        r.run (clock.ticksIn ((int64_t) b * r.block, r.block, ticks, 13));
    EXPECT_EQ (r.p.dlyModules[23]->hostTempo.load(), 120.0) << "MIDI clock wins for delays";
    EXPECT_EQ (r.p.loopModules[11]->hostTempo.load(), 90.0) << "never for loops";

    // The processor keeps the pointer, and `head` is local to the test, so it is taken back before
    // `head` goes out of scope.
    r.p.setPlayHead (nullptr);
}

//==============================================================================
TEST (MidiInputQueue, TimeStampsPlaceClockTicks)
{
    // A long block (85 ms), so that a busy machine pausing this thread for a
    // while between stamping and the block still lands inside it.
    Rack r (4096);
    // Entries are pushed with the current generation so that none is dropped as stale.
    const auto gen = r.p.signals.generation.load();
    const double blockLength = 4096.0 / 48000.0;

    // Stamps relative to the moment just before the block; a block covers
    // the time up to its own start, so half a block back is its middle (less
    // the few microseconds between stamping and the block).
    struct Case { bool stamped; double fromNow; int expected; int tolerance; const char* why; };
    const Case cases[] {
        { false, 0.0,                 0,   0,  "no stamp" },
        { true,  -10.0,               0,   0,  "long before the block" },
        { true,  10.0,                4095, 0, "after the block: its last sample" },
        { true,  -blockLength * 0.5,  2048, 1500, "inside the block" },
    };

    for (const auto& c : cases)
    {
        const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
        // A time of 0.0 stands for an entry without a stamp, which lands on sample 0.
        ASSERT_TRUE (r.queue (M::midiClock(), c.stamped ? now + c.fromNow : 0.0, gen));
        r.run();
        const int pos = r.firstHigh (r.midiOut (Translator::OutClock));
        EXPECT_LE (std::abs (pos - c.expected), c.tolerance) << c.why << ": tick at " << pos;
        // Only the stamped case inside the block has a tolerance; there, a landing after the
        // expected sample would mean time ran backwards.
        if (c.tolerance > 0)
            EXPECT_LE (pos, c.expected) << "time only moves forward";
    }
}

TEST (MidiInputQueue, DropsEntriesOfAnOldGeneration)
{
    Rack r;
    // Entry generation 4 is older than the signals' generation 5, so the block must drop it and
    // still take it off the queue.
    r.p.signals.generation = 5;
    ASSERT_TRUE (r.queue (M::noteOn (1, 64, (uint8_t) 100), 0.0, 4));
    r.run();
    EXPECT_EQ (testing_support::peak (r.midiOut (Translator::OutPulse)), 0.0f);
    EXPECT_EQ (r.p.signals.midiIn.size(), 0u) << "a stale entry is taken off the queue";

    ASSERT_TRUE (r.queue (M::noteOn (1, 64, (uint8_t) 100), 0.0, 5));
    r.run();
    // The unstamped note lands on sample 0, and its gate holds to the block's last sample.
    EXPECT_EQ (r.midiOut (Translator::OutPulse)[511], 10.0f);
    EXPECT_FLOAT_EQ (r.midiOut (Translator::OutPitch)[0], 0.4f);
}

TEST (MidiInputQueue, ReadsAtMostOneRingPerBlock)
{
    Rack r;
    const auto gen = r.p.signals.generation.load();
    // All 1024 entries are pushed before the block, and a single block empties the queue.
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE (r.queue (M::midiClock(), 0.0, gen));
    r.run();
    EXPECT_EQ (r.p.signals.midiIn.size(), 0u);

    // The wrapper's events are counted; the queue's are counted by its producer.
    const auto before = r.p.signals.midiInCount.load();
    r.run ({ { 0, M::noteOn (1, 60, (uint8_t) 1) }, { 9, M::noteOff (1, 60) } });
    EXPECT_EQ (r.p.signals.midiInCount.load() - before, 2u);
    EXPECT_TRUE (r.midi.isEmpty()) << "incoming events are consumed, not echoed";
}

TEST (MidiInputReset, ClearsHeldNotesAndTransport)
{
    Rack r;
    // A note-on and a start, both at sample 0; the second block checks that gate and run stay
    // high.
    r.run ({ { 0, M::noteOn (1, 60, (uint8_t) 100) }, { 0, M::midiStart() } });
    r.run();
    ASSERT_EQ (r.midiOut (Translator::OutPulse)[0], 10.0f);
    ASSERT_EQ (r.midiOut (Translator::OutRun)[0], 10.0f);

    // The flag is set directly, as a request from outside the audio thread.
    r.p.signals.resetRequested = true;
    r.run();
    EXPECT_EQ (testing_support::peak (r.midiOut (Translator::OutPulse)), 0.0f);
    EXPECT_EQ (r.midiOut (Translator::OutRun)[0], 0.0f);
    EXPECT_FALSE (r.p.signals.resetRequested.load()) << "the output step takes the request";
    EXPECT_TRUE (r.p.signals.panicRequested.load());
}

//==============================================================================
TEST (MidiInputProgramChange, SelectsTheFirstPresetComputersSlot)
{
    struct Case { float slots; int inChannel; int channel; int program; int slot; const char* why; };
    // A channel input of 0 accepts any channel, and the program is clamped to the last slot:
    // program 5 with four slots selects slot 3.
    const Case cases[] {
        { 4.0f, 0, 1, 5,  3, "limited to the last of four slots" },
        { 4.0f, 0, 1, 2,  2, "in range" },
        { 8.0f, 0, 1, 12, 7, "eight slots" },
        { 2.0f, 0, 9, 3,  1, "two slots, any channel" },
        { 1.4f, 0, 1, 5,  1, "a slot count below 2 counts as 2" },
        { 7.6f, 0, 1, 9,  7, "7.6 rounds to 8" },
        { 8.0f, 2, 2, 4,  4, "on the chosen channel" },
        { 8.0f, 2, 3, 4,  -1, "another channel is ignored" },
    };

    for (const auto& c : cases)
    {
        // A fresh rack for each case, so slot, change count and channel setting start from their
        // defaults.
        Rack r;
        r.p.signals.inChannel = c.inChannel;
        // The raw value the module reads is written directly, without going through the
        // parameter's normalised value.
        r.p.apvts.getRawParameterValue ("prgA.slots")->store (c.slots);
        auto* prgA = r.p.prgModules[0];
        const auto before = prgA->changeCount.load();

        r.run ({ { 100, M::programChange (c.channel, c.program) } });

        const auto& chgPort = prgA->outputs[zorlin::FlightComputer::OutChange].buffer;
        const std::vector<float> chg (chgPort.begin(), chgPort.end());
        if (c.slot < 0)
        {
            EXPECT_EQ (prgA->changeCount.load(), before) << c.why;
            EXPECT_EQ (testing_support::peak (chg), 0.0f) << c.why;
            continue;
        }

        EXPECT_EQ (prgA->currentSlot.load(), c.slot) << c.why;
        EXPECT_EQ (prgA->changeCount.load(), before + 1) << c.why;
        // The change pulse (4 ms) starts with the block that follows the message.
        EXPECT_EQ (chg[0], 10.0f) << c.why;
        EXPECT_EQ (chg[191], 10.0f) << c.why;
        // The 4 ms pulse is 192 samples at 48 kHz: samples 0 to 191 are high and 192 is low.
        EXPECT_EQ (chg[192], 0.0f) << c.why;
        EXPECT_EQ (r.p.prgModules[1]->changeCount.load(), 0) << "only prgA listens";
    }
}
