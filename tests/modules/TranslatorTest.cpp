/*
 * Tests the Translator in both directions. In one direction, MIDI messages and values in
 * ConnectionSignals become voltages on its outputs; in the other, voltages on its inputs become
 * MIDI events in a host buffer and entries in the connection queues. A Rig owns one
 * ConnectionSignals and a Translator bound to it, prepared at 48 kHz. Input tests call receive and
 * then process through block_; output tests write the input buffers and call outputMidi through
 * emit. Held notes, the controller reading and the output channel carry over from one call to the
 * next on the same Rig, so the order of steps inside a test matters. The last test runs the whole
 * processor with the translator patched into itself.
 */
#include "modules/Translator.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <limits>
#include <memory>

using zorlin::ConnectionSignals;
using zorlin::Translator;

namespace
{
using M = juce::MidiMessage;

// Heap bytes in use, to catch allocation on an audio path. Only growth large
// enough to bypass the allocator's per-thread cache shows up, which is the
// growth that matters here.
size_t heapInUse()
{
    // glibc's mallinfo2 reports uordblks as bytes allocated in the arenas and hblkhd as bytes in
    // mmapped blocks, so their sum covers both kinds of allocation.
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A translator on its own, with the input state reset the way the processor
// does it at the start of the first block.
struct Rig
{
    // signals is declared before t, so it is built first and destroyed last; the Translator holds
    // a reference to it that must not outlive it.
    std::unique_ptr<ConnectionSignals> signals = std::make_unique<ConnectionSignals>();
    std::unique_ptr<Translator> t = std::make_unique<Translator> (*signals);
    int block;

    explicit Rig (int blockSize = 512) : block (blockSize)
    {
        t->prepare (48000.0, blockSize);
        t->resetInput();
        // The exchange also clears the flag, so later checks such as the queue-overflow test see
        // only resets raised after construction.
        EXPECT_TRUE (signals->resetRequested.exchange (false)) << "prepare starts from a reset";
    }

    // Receives the messages (all at offset 0) and renders one block.
    void block_ (std::initializer_list<M> messages, int n = -1)
    {
        // Every message goes in at sample offset 0, so timing inside a block is not tested through
        // this helper.
        for (auto& m : messages)
            t->receive (m, 0);
        t->process (n < 0 ? block : n);
    }

    std::vector<float> out (int port) const
    {
        // The output buffer is copied, so a returned vector keeps its values after the next
        // process call.
        const auto& b = t->outputs[(size_t) port].buffer;
        return { b.begin(), b.end() };
    }

    // Sets an input over the whole block.
    void hold (int port, float v) { std::fill (t->inputs[(size_t) port].buffer.begin(), t->inputs[(size_t) port].buffer.end(), v); }
    zorlin::PortBuffer& in (int port) { return t->inputs[(size_t) port].buffer; }

    struct Event
    {
        int pos;
        std::vector<uint8_t> bytes;
    };

    std::vector<Event> emit (int n = -1)
    {
        juce::MidiBuffer midi;
        // n defaults to the rig's block length; the events are flattened into sample position and
        // raw bytes so they can be compared with bytes().
        t->outputMidi (midi, n < 0 ? block : n);
        std::vector<Event> events;
        for (const auto m : midi)
            events.push_back ({ m.samplePosition, std::vector<uint8_t> (m.data, m.data + m.numBytes) });
        return events;
    }
};

// First index at which v differs from its first value (v.size() when never).
size_t firstChange (const std::vector<float>& v, size_t from = 0)
{
    for (size_t i = from + 1; i < v.size(); ++i)
        if (v[i] != v[from])
            return i;
    return v.size();
}

// Narrows each int to uint8_t, so expected MIDI bytes can be written as plain literals and
// compared with captured messages.
std::vector<uint8_t> bytes (std::initializer_list<int> b)
{
    std::vector<uint8_t> v;
    for (auto x : b)
        v.push_back ((uint8_t) x);
    return v;
}
} // namespace

//==============================================================================
// MIDI in, voltages out.

TEST (TranslatorInput, HeldNotesGivePitchGateAndVelocity)
{
    Rig r;

    // Note 60 is the 0 V reference for pitch.
    r.block_ ({ M::noteOn (1, 60, (uint8_t) 100) });
    EXPECT_FLOAT_EQ (r.out (Translator::OutPitch)[0], 0.0f);
    EXPECT_NEAR (r.out (Translator::OutVel)[0], 8.2992f, 1e-4f);

    r.block_ ({ M::noteOn (1, 64, (uint8_t) 100) });
    // 0.1 V per semitone: 64 − 60 = 4 semitones gives 0.4 V.
    EXPECT_FLOAT_EQ (r.out (Translator::OutPitch)[0], 0.4f);
    // The second note retriggers while the first is held: a fresh low gap.
    EXPECT_EQ (r.out (Translator::OutPulse)[0], 0.0f);
    // In a 512-sample block the gap is 32 samples, after which the pulse is high.
    EXPECT_EQ (firstChange (r.out (Translator::OutPulse)), 32u);

    // Releasing it falls back to the held note without a gap.
    r.block_ ({ M::noteOff (1, 64) });
    EXPECT_FLOAT_EQ (r.out (Translator::OutPitch)[0], 0.0f);
    EXPECT_EQ (testing_support::peak (r.out (Translator::OutPulse)), 10.0f);
    // firstChange returning the size means the pulse holds one value for the whole block.
    EXPECT_EQ (firstChange (r.out (Translator::OutPulse)), r.out (Translator::OutPulse).size());
    EXPECT_NEAR (r.out (Translator::OutVel)[0], 8.2992f, 1e-4f);

    // A note-on of velocity 0 is a release.
    r.block_ ({ M::noteOn (1, 60, (uint8_t) 0) });
    EXPECT_EQ (testing_support::peak (r.out (Translator::OutPulse)), 0.0f);
    // With no note held, activity reads exactly zero.
    EXPECT_EQ (r.t->activity.load(), 0.0f);
}

TEST (TranslatorInput, RetriggerGapFollowsBlockLength)
{
    struct Case { int block; size_t gap; };
    // The expected gaps fit a quarter of the block capped at 32 samples: 512 and 128 give 32, 100
    // gives 25, 8 gives 2 and 3 gives 0.
    for (auto c : { Case { 512, 32 }, Case { 128, 32 }, Case { 100, 25 }, Case { 64, 16 }, Case { 8, 2 }, Case { 3, 0 } })
    {
        Rig r (c.block);
        r.block_ ({ M::noteOn (1, 72, (uint8_t) 127) });
        const auto& pulse = r.out (Translator::OutPulse);
        for (size_t i = 0; i < pulse.size(); ++i)
            ASSERT_EQ (pulse[i], i < c.gap ? 0.0f : 10.0f) << "block " << c.block << " sample " << i;

        // The next block carries the held gate without a gap.
        r.block_ ({});
        EXPECT_EQ (r.out (Translator::OutPulse)[0], 10.0f) << c.block;
    }
}

TEST (TranslatorInput, NoteShorterThanABlockPlaysOverTheFirstHalf)
{
    Rig r (100);
    // On and off arrive in the same 100-sample block, so the gate is high for samples 0 to 49 and
    // low from 50; the pitch still moves to note 62, 0.2 V.
    r.block_ ({ M::noteOn (1, 62, (uint8_t) 90), M::noteOff (1, 62) });
    const auto& pulse = r.out (Translator::OutPulse);
    EXPECT_EQ (pulse[0], 10.0f);
    EXPECT_EQ (firstChange (pulse), 50u);
    EXPECT_EQ (pulse[99], 0.0f);
    EXPECT_FLOAT_EQ (r.out (Translator::OutPitch)[0], 0.2f);

    r.block_ ({});
    EXPECT_EQ (testing_support::peak (r.out (Translator::OutPulse)), 0.0f);
}

TEST (TranslatorInput, ControllerAndItsReservedNumbers)
{
    Rig r;
    // Only this controller number drives OutCc.
    r.signals->ccNumber = 74;

    r.block_ ({ M::controllerEvent (1, 74, 64) });
    // Value 64 scales as 64 / 127 × 10 V = 5.0394 V.
    EXPECT_NEAR (r.out (Translator::OutCc)[0], 5.0394f, 1e-4f);

    r.block_ ({ M::controllerEvent (1, 75, 127) });
    EXPECT_NEAR (r.out (Translator::OutCc)[0], 5.0394f, 1e-4f) << "another number must not move it";

    // 120 and 123 are All Sound Off and All Notes Off, even when chosen as
    // the controller: they release notes and never reach the cc output.
    for (int reserved : { 120, 123 })
    {
        Rig q;
        q.signals->ccNumber = reserved;
        q.block_ ({ M::noteOn (1, 60, (uint8_t) 100) });
        q.block_ ({ M::controllerEvent (1, reserved, 100) });
        // A reserved number never reaches OutCc, even when it is the chosen controller, and the
        // held note's pulse drops.
        EXPECT_EQ (q.out (Translator::OutCc)[0], 0.0f) << reserved;
        EXPECT_EQ (testing_support::peak (q.out (Translator::OutPulse)), 0.0f) << reserved;
    }
}

TEST (TranslatorInput, ChannelFilterAndTransport)
{
    Rig r;
    // With inChannel at 2, the channel 1 note below is ignored and the pulse stays low.
    r.signals->inChannel = 2;
    r.block_ ({ M::noteOn (1, 60, (uint8_t) 100) });
    EXPECT_EQ (testing_support::peak (r.out (Translator::OutPulse)), 0.0f);
    r.block_ ({ M::noteOn (2, 67, (uint8_t) 100) });
    // Note 67 is 7 semitones above 60, so 0.7 V.
    EXPECT_FLOAT_EQ (r.out (Translator::OutPitch)[0], 0.7f);

    // Start raises run even with a channel filter; Stop also drops held notes.
    r.block_ ({ M::midiStart() });
    EXPECT_EQ (r.out (Translator::OutRun)[0], 10.0f);
    r.block_ ({ M::midiStop() });
    EXPECT_EQ (r.out (Translator::OutRun)[0], 0.0f);
    EXPECT_EQ (testing_support::peak (r.out (Translator::OutPulse)), 0.0f);

    // With transportFollow off, Continue leaves run low.
    r.signals->transportFollow = false;
    r.block_ ({ M::midiContinue() });
    EXPECT_EQ (r.out (Translator::OutRun)[0], 0.0f);
}

TEST (TranslatorInput, ClockTicksAreOneSampleAndApart)
{
    Rig r;
    // Raw receive calls place clock ticks at chosen offsets; the 600 lies past the 512-sample
    // block and the -4 lies before it.
    for (int offset : { 10, 10, 11, 600, -4 })
        r.t->receive (M::midiClock(), offset);
    r.t->process (512);

    std::vector<int> high;
    const auto& clock = r.out (Translator::OutClock);
    for (int i = 0; i < 512; ++i)
        if (clock[(size_t) i] > 0.0f)
            high.push_back (i);

    // 10, a duplicate pushed to 12, 11 pushed to 14, 600 lost beyond the
    // block, and the early one pushed to 16.
    EXPECT_EQ (high, (std::vector<int> { 10, 12, 14, 16 }));

    // A block with no new receives has no ticks, so pending ticks do not carry into the next
    // block.
    r.t->process (512);
    EXPECT_EQ (testing_support::peak (r.out (Translator::OutClock)), 0.0f) << "ticks belong to one block";

    // With clockFollow off, received clocks are ignored.
    r.signals->clockFollow = false;
    r.t->receive (M::midiClock(), 5);
    r.t->process (512);
    EXPECT_EQ (testing_support::peak (r.out (Translator::OutClock)), 0.0f);
}

TEST (TranslatorInput, OscValuesAndTriggers)
{
    Rig r (64);
    // oscValue goes straight to its output, so OutOsc2 is −3.5 V at every sample.
    r.signals->oscValue[1] = -3.5f;
    // oscTrigger is a counter: raising it by one asks for one pulse, which here is high for the
    // first 32 of 64 samples.
    r.signals->oscTrigger[0] += 1;
    r.block_ ({});
    EXPECT_EQ (r.out (Translator::OutOsc2)[10], -3.5f);
    EXPECT_EQ (r.out (Translator::OutOsc1)[0], 10.0f);
    EXPECT_EQ (firstChange (r.out (Translator::OutOsc1)), 32u);

    // The same gate value again still retriggers.
    r.signals->oscValue[0] = 10.0f;
    r.signals->oscTrigger[0] += 1;
    r.block_ ({});
    r.signals->oscValue[0] = 0.0f;
    r.signals->oscTrigger[0] += 1;
    r.block_ ({});
    // In the block where the value drops to 0, the new trigger still drives a pulse high up to
    // sample 31, and it falls at 32.
    EXPECT_EQ (r.out (Translator::OutOsc1)[31], 10.0f);
    EXPECT_EQ (r.out (Translator::OutOsc1)[32], 0.0f);

    // A trigger counted before a reset never fires.
    r.signals->oscTrigger[2] += 1;
    // resetInput drops trigger counts raised before it, so OutOsc3 stays silent.
    r.t->resetInput();
    r.block_ ({});
    EXPECT_EQ (testing_support::peak (r.out (Translator::OutOsc3)), 0.0f);
}

//==============================================================================
// Voltages in, MIDI out.

TEST (TranslatorOutput, PitchAndVelocityBecomeNoteOn)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float pitch, velocity; int note, vel; const char* why; };
    // Velocity scales as 127 / 10 V: 5 V is 63.5, rounded to 64; 3 V is 38.1, giving 38; 7 V is
    // 88.9, giving 89.
    const Case cases[] {
        { 0.0f,   0.0f, 60, 100, "0 V is middle C; an unpatched velocity sends 100" },
        { 0.4f,   10.0f, 64, 127, "0.1 V per semitone; 10 V is full velocity" },
        { -1.2f,  5.0f, 48, 64, "an octave down; 63.5 rounds to even" },
        { 6.7f,   0.01f, 127, 1, "6.7 V is the top note; a tiny velocity still sounds" },
        { 9.0f,   -2.0f, 127, 100, "above the top; a negative velocity counts as unpatched" },
        { -6.0f,  3.0f, 0, 38, "-6 V is note 0" },
        { -7.5f,  nan, 0, 100, "below -6 V is note 0; a non-finite velocity is unpatched" },
        { nan,    7.0f, 60, 89, "a non-finite pitch reads as 0 V" },
    };

    for (const auto& c : cases)
    {
        Rig r (64);
        r.hold (Translator::InPitch, c.pitch);
        r.hold (Translator::InVelocity, c.velocity);
        // The gate rises at sample 10, so the note-on is placed at position 10.
        std::fill (r.in (Translator::InGate).begin() + 10, r.in (Translator::InGate).end(), 10.0f);

        const auto events = r.emit();
        // The gate stays high to the end of the block, so no note-off comes with the note-on.
        ASSERT_EQ (events.size(), 1u) << c.why;
        EXPECT_EQ (events[0].pos, 10) << c.why;
        EXPECT_EQ (events[0].bytes, bytes ({ 0x90, c.note, c.vel })) << c.why;
    }
}

TEST (TranslatorOutput, GateShapesNotes)
{
    Rig r (64);
    auto& gate = r.in (Translator::InGate);
    auto& pitch = r.in (Translator::InPitch);

    // Rise at 4, pitch change under the gate at 20 (legato becomes off + on),
    // fall at 40.
    for (int i = 0; i < 64; ++i)
    {
        gate[(size_t) i] = (i >= 4 && i < 40) ? 10.0f : 0.0f;
        pitch[(size_t) i] = i < 20 ? 0.0f : 0.5f;
    }
    auto events = r.emit();
    ASSERT_EQ (events.size(), 4u);
    EXPECT_EQ (events[0].pos, 4);   EXPECT_EQ (events[0].bytes, bytes ({ 0x90, 60, 100 }));
    // A pitch change under a high gate becomes a note-off for note 60 and a note-on for note 65
    // (0.5 V) at the same position.
    EXPECT_EQ (events[1].pos, 20);  EXPECT_EQ (events[1].bytes, bytes ({ 0x80, 60, 0 }));
    EXPECT_EQ (events[2].pos, 20);  EXPECT_EQ (events[2].bytes, bytes ({ 0x90, 65, 100 }));
    EXPECT_EQ (events[3].pos, 40);  EXPECT_EQ (events[3].bytes, bytes ({ 0x80, 65, 0 }));

    // A non-finite gate is low.
    std::fill (gate.begin(), gate.end(), std::numeric_limits<float>::infinity());
    // The gate ended the last block low, so an all-infinite gate must give no rise and no events.
    EXPECT_TRUE (r.emit().empty());
}

TEST (TranslatorOutput, OutputChannelChangeReleasesAndAsksForPanic)
{
    Rig r (64);
    r.hold (Translator::InGate, 10.0f);
    r.hold (Translator::InPitch, 0.2f);
    auto events = r.emit();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].bytes, bytes ({ 0x90, 62, 100 }));
    EXPECT_FALSE (r.signals->panicRequested.load());

    // Moving the output channel while a note sounds releases it on the old channel at position 0
    // and raises panicRequested. The new channel waits for a fresh gate rise.
    r.signals->outChannel = 5;
    events = r.emit();
    ASSERT_EQ (events.size(), 1u) << "the note-off only: no new note until the gate rises again";
    EXPECT_EQ (events[0].pos, 0);
    EXPECT_EQ (events[0].bytes, bytes ({ 0x80, 62, 0 }));
    EXPECT_TRUE (r.signals->panicRequested.load());

    r.hold (Translator::InGate, 0.0f);
    EXPECT_TRUE (r.emit().empty());
    r.hold (Translator::InGate, 10.0f);
    events = r.emit();
    ASSERT_EQ (events.size(), 1u);
    // The low nibble of the status byte is channel − 1, so 0x94 is a note-on on channel 5.
    EXPECT_EQ (events[0].bytes, bytes ({ 0x94, 62, 100 })) << "channel 5";

    // Out of range channels are limited to 1..16.
    r.signals->outChannel = 40;
    events = r.emit();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].bytes, bytes ({ 0x84, 62, 0 }));
    r.hold (Translator::InGate, 0.0f);
    r.emit();
    r.hold (Translator::InGate, 10.0f);
    EXPECT_EQ (r.emit()[0].bytes, bytes ({ 0x9f, 62, 100 }));
}

TEST (TranslatorOutput, ClockRunAndController)
{
    Rig r (480);
    auto& clock = r.in (Translator::InClock);
    // A square wave with a period of 100 samples, high for 50, has rising edges at 0, 100, 200,
    // 300 and 400.
    for (int i = 0; i < 480; ++i)
        clock[(size_t) i] = (i % 100) < 50 ? 10.0f : 0.0f;
    r.hold (Translator::InRun, 10.0f);
    r.hold (Translator::InCc, 5.0f);

    auto events = r.emit();
    int clocks = 0, starts = 0, ccs = 0;
    for (auto& e : events)
    {
        clocks += e.bytes == bytes ({ 0xf8 }) ? 1 : 0;
        starts += e.bytes == bytes ({ 0xfa }) && e.pos == 0 ? 1 : 0;
        // Counts only controller messages on channel 1; the controller number is 1 until ccNumber
        // is changed below.
        if (e.bytes.size() == 3 && e.bytes[0] == 0xb0)
        {
            ++ccs;
            EXPECT_EQ (e.bytes, bytes ({ 0xb0, 1, 64 })) << "5 V is 63.5, rounded to even";
            EXPECT_EQ (e.pos, 0) << "the controller is read at the first sample after prepare";
        }
    }
    EXPECT_EQ (clocks, 5) << "rising edges at 0, 100, 200, 300, 400";
    EXPECT_EQ (starts, 1) << "a run input high from the start sends Start at once";
    EXPECT_EQ (ccs, 1);

    // An unchanged controller sends nothing; the next reading comes 480
    // samples (a hundredth of a second) later.
    std::fill (clock.begin(), clock.end(), 0.0f);
    r.hold (Translator::InRun, 0.0f);
    // 10 V reads as 127. Run falling at sample 0 gives Stop (0xfc) before the controller message.
    r.hold (Translator::InCc, 10.0f);
    events = r.emit();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].bytes, bytes ({ 0xfc }));
    EXPECT_EQ (events[0].pos, 0);
    EXPECT_EQ (events[1].bytes, bytes ({ 0xb0, 1, 127 }));
    EXPECT_EQ (events[1].pos, 0);

    // A new controller number sends the current value once on it.
    r.signals->ccNumber = 7;
    events = r.emit();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].bytes, bytes ({ 0xb0, 7, 127 }));
    EXPECT_TRUE (r.emit().empty());
}

TEST (TranslatorOutput, UnpatchedControllerIsNeverSent)
{
    Rig r (512);
    // With all inputs at 0 V, 100 blocks of 512 samples span many 480-sample controller readings,
    // and still nothing is sent.
    for (int b = 0; b < 100; ++b)
        ASSERT_TRUE (r.emit().empty()) << "block " << b;
}

TEST (TranslatorOutput, QueuesForTheConnectionsOnlyWhileRunning)
{
    Rig r (64);
    r.hold (Translator::InGate, 10.0f);
    r.emit();
    EXPECT_EQ (r.signals->midiOut.size(), 0u);

    // Entries are queued only while running is true; each one is tagged with the current
    // generation.
    r.signals->running = true;
    r.signals->generation = 7;
    r.hold (Translator::InGate, 0.0f);
    // A one-sample high at sample 3 gives a rise and a fall, which become two gate entries.
    r.in (Translator::InOsc1)[3] = 4.0f;    // up and down again: two gate entries
    r.hold (Translator::InOsc3, 2.0f);      // low, no entry
    r.in (Translator::InOsc4)[63] = -20.0f; // last value for the cv
    r.emit();

    ConnectionSignals::Entry e;
    // The gate fell from the previous block, so the first queued MIDI entry is the note-off for
    // note 60, tagged with generation 7.
    ASSERT_TRUE (r.signals->midiOut.pop (e));
    EXPECT_EQ (e.generation, 7u);
    EXPECT_EQ (e.size, 3);
    EXPECT_EQ (e.data[0], 0x80);
    EXPECT_EQ (e.data[1], 60);

    ASSERT_EQ (r.signals->gateOut.size(), 2u);
    r.signals->gateOut.pop (e);
    // Gate entries are controller messages on number 0 for the first osc input: 127 on the rise
    // and 0 on the fall.
    EXPECT_EQ (bytes ({ e.data[0], e.data[1], e.data[2] }), bytes ({ 0xb0, 0, 127 }));
    r.signals->gateOut.pop (e);
    EXPECT_EQ (bytes ({ e.data[0], e.data[1], e.data[2] }), bytes ({ 0xb0, 0, 0 }));

    EXPECT_EQ (r.signals->cvOut[2].load(), 2.0f);
    // The cv takes the block's last sample, clamped to −10 V; the held 2 V on Osc3 passes
    // unchanged.
    EXPECT_EQ (r.signals->cvOut[3].load(), -10.0f);

    // A full queue: the worker is told to drop it and silence the device, and
    // both directions start over.
    const uint8_t clock[1] { 0xf8 };
    // Pushes clock bytes until the queue refuses one, so the note-on below cannot be queued.
    while (r.signals->midiOut.push (clock, 1, 7, 0.0)) {}
    r.hold (Translator::InGate, 10.0f);
    const auto events = r.emit();
    EXPECT_EQ (events.size(), 1u) << "the host buffer still gets the note";
    EXPECT_TRUE (r.signals->panicRequested.load());
    EXPECT_TRUE (r.signals->flushRequested.load());
    // All three requests are raised together, so the worker drops the queue, silences the device
    // and resets the input side.
    EXPECT_TRUE (r.signals->resetRequested.load());
}

TEST (TranslatorOutput, BusyBlockDoesNotGrowTheHostBuffer)
{
    // Gate, clock and run toggling at every sample: the most a block can send.
    Rig r (512);
    // Toggling at every sample gives 256 rises per input and a pitch that changes every sample, so
    // the block sends over a thousand events.
    for (int port : { Translator::InGate, Translator::InClock, Translator::InRun })
        for (size_t i = 0; i < 512; ++i)
            r.in (port)[i] = (i % 2) ? 0.0f : 10.0f;
    for (size_t i = 0; i < 512; ++i)
        r.in (Translator::InPitch)[i] = (float) (i % 7) * 0.1f;

    // The host buffer starts with no storage, so any growth while outputMidi runs would show up
    // between the two readings.
    juce::MidiBuffer host; // the wrapper's buffer: no storage yet
    const auto before = heapInUse();
    r.t->outputMidi (host, 512);
    const auto after = heapInUse();

    EXPECT_GT (host.getNumEvents(), 1000);
    EXPECT_EQ (after, before) << "events must go into storage sized before the block";
}

//==============================================================================
// In the rack.

TEST (TranslatorInRack, PatchedIntoItselfEchoesOneBlockLater)
{
    ZorlinProcessor p;
    p.prepareToPlay (48000.0, 256);
    // Cables from the translator's own pitch and pulse outputs back into its pitch and gate
    // inputs; a cable delivers the previous block's samples.
    ASSERT_TRUE (p.graph.addCable ({ p.midiIndex, Translator::OutPitch, p.midiIndex, Translator::InPitch, 0 }));
    ASSERT_TRUE (p.graph.addCable ({ p.midiIndex, Translator::OutPulse, p.midiIndex, Translator::InGate, 0 }));

    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    auto run = [&] (std::initializer_list<M> in)
    {
        midi.clear();
        for (auto& m : in)
            midi.addEvent (m, 0);
        p.processBlock (audio, midi);
        std::vector<std::pair<int, M>> out;
        for (const auto m : midi)
            out.push_back ({ m.samplePosition, m.getMessage() });
        return out;
    };

    // The note-on sets the outputs in this block, but the inputs see them only in the next one.
    EXPECT_TRUE (run ({ M::noteOn (1, 67, (uint8_t) 100) }).empty()) << "the cable carries the previous block";

    auto echo = run ({});
    ASSERT_EQ (echo.size(), 1u);
    EXPECT_TRUE (echo[0].second.isNoteOn());
    EXPECT_EQ (echo[0].second.getNoteNumber(), 67);
    // In a 256-sample block the pulse starts low for 32 samples, so the echoed gate rises at 32.
    EXPECT_EQ (echo[0].first, 32) << "the note-on waits out the retrigger gap";

    EXPECT_TRUE (run ({ M::noteOff (1, 67) }).empty());
    echo = run ({});
    ASSERT_EQ (echo.size(), 1u);
    EXPECT_TRUE (echo[0].second.isNoteOff());
    // The pulse fell over the whole previous block, so the echoed release lands at position 0.
    EXPECT_EQ (echo[0].first, 0);
}
