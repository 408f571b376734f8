/*
 * Tests Connections against fake MIDI devices. configure opens the chosen input and output, checks
 * the OSC settings, starts a worker thread only when something opened, and reports failures as one
 * string. The input callback queues incoming messages into signals.midiIn with the current
 * generation. The worker checks the device listing, sends queued midiOut entries of the current
 * generation, and answers panic and flush requests. Each configure and close moves the generation
 * forward, so entries queued earlier are ignored. holdListing blocks the worker at its device
 * check, which lets tests queue entries before it runs and so fix the order of events.
 */
#include "FakeMidiDevices.h"
#include "engine/ConnectionSettings.h"
#include "engine/Connections.h"
#include "tests/support/Deadlines.h"

#include <gtest/gtest.h>

#include <thread>

using zorlin::ConnectionSignals;
using zorlin::Connections;

namespace
{
using Bytes = std::vector<uint8_t>;

// Devices "in-a" and "out-a" plugged in; the connections start closed.
struct MidiConnections : ::testing::Test
{
    ConnectionSignals signals;
    fake::FakeMidiDevices devices;
    // Created after the fake devices are set up, so configure finds both devices present.
    std::unique_ptr<Connections> connections;

    MidiConnections()
    {
        devices.plugInput ("in-a");
        devices.plugOutput ("out-a");
        connections = std::make_unique<Connections> (signals, devices);
    }

    ~MidiConnections() override
    {
        // The listing is released first, so a worker held at its device check can go on and stop
        // while connections is being destroyed.
        devices.releaseListing();
        connections.reset();
    }

    void pushOut (Bytes bytes, uint32_t generation)
    {
        // This ASSERT ends only this helper, not the calling test.
        ASSERT_TRUE (signals.midiOut.push (bytes.data(), (int) bytes.size(), generation, 0.0));
    }

    std::vector<Bytes> sentBytes() const
    {
        std::vector<Bytes> out;
        for (auto& s : devices.sent())
            out.push_back (s.bytes);
        return out;
    }

    // The messages sent other than controller messages, which a close's panic adds.
    std::vector<Bytes> notesSent() const
    {
        std::vector<Bytes> out;
        for (auto& b : sentBytes())
            if ((b[0] & 0xF0) != 0xB0)
                out.push_back (b);
        return out;
    }

    // The expected panic: for channels 1 to 16 in order, All Notes Off then All Sound Off, which
    // makes 32 messages.
    static std::vector<Bytes> panic()
    {
        std::vector<Bytes> out;
        for (uint8_t ch = 0; ch < 16; ++ch)
        {
            out.push_back ({ (uint8_t) (0xB0 | ch), 123, 0 });   // All Notes Off
            out.push_back ({ (uint8_t) (0xB0 | ch), 120, 0 });   // All Sound Off
        }
        return out;
    }
};

//==============================================================================
TEST_F (MidiConnections, ConstructionOpensNothingAndStartsNoThread)
{
    // Construction touches no device and leaves the generation at zero.
    EXPECT_TRUE (devices.events().empty());
    EXPECT_FALSE (connections->isWorkerRunning());
    EXPECT_FALSE (connections->isInputOpen());
    EXPECT_FALSE (connections->isOutputOpen());
    EXPECT_FALSE (connections->isOscEnabled());
    EXPECT_FALSE (signals.running.load());
    EXPECT_EQ (signals.generation.load(), 0u);

    // The same holds with the machine's own devices, as offline processors use them.
    ConnectionSignals other;
    // Given only signals, Connections uses the machine's own devices.
    Connections system (other);
    EXPECT_FALSE (system.isWorkerRunning());
    EXPECT_FALSE (system.isInputOpen() || system.isOutputOpen());
    EXPECT_FALSE (other.running.load());
}

// The machine's own devices: identifiers that no device has are reported
// like any device that cannot be opened.
TEST (SystemMidiDevices, UnknownDevicesAreReportedUnavailable)
{
    ConnectionSignals signals;
    Connections connections (signals);
    // Both failures are reported, input first. With nothing open, no worker is started.
    EXPECT_EQ (connections.configure ("no such input", "no such output", false, 0, {}, 0),
               "MIDI input unavailable. MIDI output unavailable. ");
    EXPECT_FALSE (connections.isWorkerRunning());
    EXPECT_FALSE (zorlin::MidiDevices::system().hasInput ("no such input"));
}

TEST_F (MidiConnections, NothingChosenStartsNoWorker)
{
    // OSC is off, so the port and host values are ignored.
    const auto status = connections->configure ({}, {}, false, 9000, "127.0.0.1", 9001);

    EXPECT_TRUE (status.isEmpty());
    EXPECT_FALSE (connections->isWorkerRunning());
    EXPECT_FALSE (signals.running.load());
    // configure requests a reset even when it opens nothing.
    EXPECT_TRUE (signals.resetRequested.load());
    EXPECT_TRUE (devices.events().empty());
}

// What configure opens and reports. MIDI failures and the OSC setting check
// are reported together, in order, and never stop the rest from opening.
TEST_F (MidiConnections, ConfigureReportsWhatFailedAndOpensTheRest)
{
    const juce::String badOsc (juce::CharPointer_UTF8 ("OSC needs ports 1024\xe2\x80\x93" "65535 and a destination host. "));

    struct Case
    {
        const char* why;
        const char* in;
        const char* out;
        bool osc;
        int receivePort;
        const char* host;
        int sendPort;
        juce::String status;
        bool inputOpen, outputOpen, worker;
    };

    // The rows run in turn on the same connections, so each configure replaces what the row before
    // it opened. The worker runs only when a device opened. Both ports must lie in 1024–65535, and
    // a host that is blank after trimming fails. Failure texts are joined in the order input,
    // output, OSC.
    const Case cases[] = {
        { "both devices",                 "in-a", "out-a", false, 0, "", 0, "", true, true, true },
        { "input only",                   "in-a", "",      false, 0, "", 0, "", true, false, true },
        { "output only",                  "",     "out-a", false, 0, "", 0, "", false, true, true },
        { "missing input",                "gone", "",      false, 0, "", 0, "MIDI input unavailable. ", false, false, false },
        { "missing output",               "",     "gone",  false, 0, "", 0, "MIDI output unavailable. ", false, false, false },
        { "all three fail, in order",     "gone", "gone",  true, 80, "127.0.0.1", 9001,
          juce::String ("MIDI input unavailable. MIDI output unavailable. ") + badOsc, false, false, false },
        { "bad port, devices still open", "in-a", "out-a", true, 80, "127.0.0.1", 9001, badOsc, true, true, true },
        { "receive port 1023",            "",     "",      true, 1023, "127.0.0.1", 9001, badOsc, false, false, false },
        { "receive port 65536",           "",     "",      true, 65536, "127.0.0.1", 9001, badOsc, false, false, false },
        { "receive port 0",               "",     "",      true, 0, "127.0.0.1", 9001, badOsc, false, false, false },
        { "send port 80",                 "",     "",      true, 9000, "127.0.0.1", 80, badOsc, false, false, false },
        { "send port -1",                 "",     "",      true, 9000, "127.0.0.1", -1, badOsc, false, false, false },
        { "blank host",                   "",     "",      true, 9000, " \t ", 9001, badOsc, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const auto status = connections->configure (c.in, c.out, c.osc, c.receivePort, c.host, c.sendPort);

        EXPECT_EQ (status, c.status);
        EXPECT_EQ (connections->status, c.status);
        EXPECT_EQ (connections->isInputOpen(), c.inputOpen);
        EXPECT_EQ (connections->isOutputOpen(), c.outputOpen);
        // No row enables OSC: it is either off or fails the check.
        EXPECT_FALSE (connections->isOscEnabled());
        EXPECT_FALSE (connections->isOscReceiving());
        EXPECT_FALSE (connections->isOscSending());
        EXPECT_EQ (connections->isWorkerRunning(), c.worker);
        EXPECT_EQ (signals.running.load(), c.worker);
    }
}

TEST_F (MidiConnections, EveryCloseAndConfigureStartsANewGeneration)
{
    // A configure moves the generation forward by two and a close by one.
    const auto g0 = signals.generation.load();
    connections->configure ({}, "out-a", false, 0, {}, 0);
    EXPECT_EQ (signals.generation.load(), g0 + 2);
    connections->close();
    EXPECT_EQ (signals.generation.load(), g0 + 3);
    EXPECT_FALSE (signals.running.load());

    // Hold the worker at its first device check, queue old and new entries,
    // then let it run: only the entry of the current generation is sent.
    devices.holdListing();
    connections->configure ({}, "out-a", false, 0, {}, 0);
    ASSERT_TRUE (devices.waitUntilListingBlocked());
    const auto g = signals.generation.load();
    // g0 + 5 comes from +2 for the first configure, +1 for the close and +2 for this configure.
    EXPECT_EQ (g, g0 + 5);

    // g − 1 and g0 are both older generations, so only the entry tagged g should reach the device.
    pushOut ({ 0x90, 60, 100 }, g - 1);
    pushOut ({ 0x90, 61, 100 }, g0);
    pushOut ({ 0x90, 62, 100 }, g);
    devices.releaseListing();

    // midiOutCount counts only the queued entries that were actually sent.
    ASSERT_TRUE (fake::waitFor ([&] { return signals.midiOutCount.load() == 1; }));
    EXPECT_EQ (notesSent(), (std::vector<Bytes> { { 0x90, 62, 100 } }));

    // An entry still queued when a close begins is never sent, even by the
    // worker's last pass: the close ends its generation before stopping it.
    devices.holdListing();
    connections->configure ({}, "out-a", false, 0, {}, 0);
    ASSERT_TRUE (devices.waitUntilListingBlocked());
    const auto current = signals.generation.load();
    pushOut ({ 0x90, 63, 100 }, current);

    // close runs on another thread because it waits for the worker, which is still held at the
    // listing. Seeing the generation change shows that the close has ended its generation before
    // the worker is allowed to run on.
    std::thread closer ([&] { connections->close(); });
    ASSERT_TRUE (fake::waitFor ([&] { return signals.generation.load() != current; }));
    devices.releaseListing();
    closer.join();

    EXPECT_EQ (notesSent(), (std::vector<Bytes> { { 0x90, 62, 100 } })) << "a note queued before the close was sent";
    // Note 63 was removed from the queue without being sent.
    EXPECT_EQ (signals.midiOut.size(), 0u);
}

TEST_F (MidiConnections, IncomingMidiIsQueuedWithItsGenerationAndTime)
{
    connections->configure ("in-a", {}, false, 0, {}, 0);
    const auto g = signals.generation.load();

    struct Case
    {
        const char* why;
        juce::MidiMessage message;
        bool queued;
    };

    // A system exclusive message of four data bytes, used to show that such messages are not
    // queued.
    const uint8_t sysex[] = { 0x7E, 0x7F, 0x06, 0x01 };
    // Clock (0xF8) is queued, but system exclusive and active sensing are not, even though active
    // sensing is a single byte.
    const Case cases[] = {
        { "note on",         juce::MidiMessage::noteOn (3, 64, (uint8_t) 90), true },
        { "controller",      juce::MidiMessage::controllerEvent (1, 7, 100), true },
        { "program change",  juce::MidiMessage::programChange (16, 5), true },
        { "clock tick",      juce::MidiMessage::midiClock(), true },
        { "system exclusive", juce::MidiMessage::createSysExMessage (sysex, 4), false },
        { "active sensing",  juce::MidiMessage (0xFE), false },
        { "note off",        juce::MidiMessage::noteOff (3, 64), true },
    };

    double stamp = 1.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        auto m = c.message;
        // Each row's stamp is 0.25 later than the last, starting at 1.25, and the queued entry
        // keeps it as its time.
        m.setTimeStamp (stamp += 0.25);
        const auto before = signals.midiInCount.load();
        ASSERT_TRUE (devices.deliver (m));

        ConnectionSignals::Entry e;
        if (! c.queued)
        {
            EXPECT_FALSE (signals.midiIn.pop (e));
            EXPECT_EQ (signals.midiInCount.load(), before);
            continue;
        }

        ASSERT_TRUE (signals.midiIn.pop (e));
        EXPECT_EQ (Bytes (e.data, e.data + e.size), Bytes (m.getRawData(), m.getRawData() + m.getRawDataSize()));
        EXPECT_EQ (e.generation, g);
        EXPECT_DOUBLE_EQ (e.time, stamp);
        EXPECT_EQ (signals.midiInCount.load(), before + 1);
    }

    // After the close the input is stopped and closed, and anything still
    // queued carries a generation the audio thread no longer accepts.
    ASSERT_TRUE (devices.deliver (juce::MidiMessage::noteOn (1, 60, (uint8_t) 100)));
    connections->close();
    // After the close the input is stopped, so the fake no longer delivers.
    EXPECT_FALSE (devices.deliver (juce::MidiMessage::noteOn (1, 61, (uint8_t) 100)));
    ConnectionSignals::Entry e;
    // The note delivered before the close is still queued, but it carries the old generation.
    ASSERT_TRUE (signals.midiIn.pop (e));
    EXPECT_NE (e.generation, signals.generation.load());

    const auto events = devices.events();
    const auto stop = std::find (events.begin(), events.end(), "stop in-a");
    const auto closed = std::find (events.begin(), events.end(), "close in-a");
    // The input must be stopped before it is closed.
    EXPECT_TRUE (stop < closed) << "the input must be stopped before it is deleted";
}

TEST_F (MidiConnections, FullInputQueueLosesTheMessageAndRequestsAReset)
{
    connections->configure ("in-a", {}, false, 0, {}, 0);
    // Clears the reset that configure requested, so only the overflow's request is seen.
    signals.resetRequested.store (false);

    // 1024 messages fill the ring exactly, without loss and without a reset request.
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE (devices.deliver (juce::MidiMessage::noteOn (1, i % 128, (uint8_t) 100)));
    EXPECT_FALSE (signals.resetRequested.load());
    EXPECT_EQ (signals.midiInCount.load(), 1024u);

    // The 1025th message is lost. It requests a reset and is not counted, so the count reflects
    // only queued messages.
    devices.deliver (juce::MidiMessage::noteOff (1, 5));
    EXPECT_TRUE (signals.resetRequested.load());
    EXPECT_EQ (signals.midiInCount.load(), 1024u);
    EXPECT_EQ (signals.midiIn.size(), 1024u);

    ConnectionSignals::Entry e;
    ASSERT_TRUE (signals.midiIn.pop (e));
    // One pop frees a slot, so the next message is queued and counted.
    devices.deliver (juce::MidiMessage::noteOff (1, 6));
    EXPECT_EQ (signals.midiInCount.load(), 1025u);
}

TEST_F (MidiConnections, QueuedMidiIsSentAndCounted)
{
    connections->configure ({}, "out-a", false, 0, {}, 0);
    const auto g = signals.generation.load();

    // The clock tick is one byte long and is sent alongside three-byte messages.
    const std::vector<Bytes> messages = { { 0x91, 60, 100 }, { 0xB1, 1, 64 }, { 0xF8 }, { 0x81, 60, 0 } };
    for (auto& m : messages)
        pushOut (m, g);

    ASSERT_TRUE (fake::waitFor ([&] { return signals.midiOutCount.load() == messages.size(); }));
    // The messages go out in queue order with their bytes unchanged.
    EXPECT_EQ (sentBytes(), messages);
}

TEST_F (MidiConnections, PanicIsNotesOffAndSoundOffOnSixteenChannels)
{
    connections->configure ({}, "out-a", false, 0, {}, 0);
    // The worker picks up the request, sends the 32 panic messages and clears the flag.
    signals.panicRequested.store (true);

    ASSERT_TRUE (fake::waitFor ([&] { return devices.sentCount() == 32; }));
    EXPECT_EQ (sentBytes(), panic());
    EXPECT_FALSE (signals.panicRequested.load());
    EXPECT_EQ (signals.midiOutCount.load(), 0u) << "the panic is not traffic the user sent";
}

TEST_F (MidiConnections, FlushDropsEverythingQueued)
{
    // The flush is requested while the worker is held, so the ten notes are dropped before its
    // first pass could send them.
    devices.holdListing();
    connections->configure ({}, "out-a", false, 0, {}, 0);
    ASSERT_TRUE (devices.waitUntilListingBlocked());
    const auto g = signals.generation.load();
    for (uint8_t n = 0; n < 10; ++n)
        pushOut ({ 0x90, n, 100 }, g);
    signals.flushRequested.store (true);
    devices.releaseListing();
    ASSERT_TRUE (fake::waitFor ([&] { return ! signals.flushRequested.load(); }));

    // The worker is alive and sends what comes after the flush.
    pushOut ({ 0x90, 99, 100 }, g);
    // The note queued after the flush is sent, which shows the worker is still running.
    ASSERT_TRUE (fake::waitFor ([&] { return signals.midiOutCount.load() >= 1; }));
    EXPECT_EQ (sentBytes(), (std::vector<Bytes> { { 0x90, 99, 100 } }));
}

// Closing, reconfiguring and destroying all silence an open output before it
// goes, and stop the input before deleting it.
TEST_F (MidiConnections, EveryWayOfClosingSendsThePanicFirst)
{
    using Ending = std::function<void (std::unique_ptr<Connections>&)>;
    // Three ways of ending: close, a configure with nothing chosen, and destruction.
    const std::pair<const char*, Ending> endings[] = {
        { "close",       [] (auto& c) { c->close(); } },
        { "reconfigure", [] (auto& c) { c->configure ({}, {}, false, 0, {}, 0); } },
        { "destroy",     [] (auto& c) { c.reset(); } },
    };

    for (const auto& [why, end] : endings)
    {
        SCOPED_TRACE (why);
        // Each ending gets its own devices and signals, so their event logs stay separate.
        fake::FakeMidiDevices d;
        d.plugInput ("in-a");
        d.plugOutput ("out-a");
        ConnectionSignals s;
        auto c = std::make_unique<Connections> (s, d);
        c->configure ("in-a", "out-a", false, 0, {}, 0);
        ASSERT_TRUE (c->isWorkerRunning());

        end (c);

        // The destroy ending has already reset the pointer.
        if (c != nullptr)
            EXPECT_FALSE (c->isWorkerRunning());

        std::vector<Bytes> sent;
        for (auto& m : d.sent())
            sent.push_back (m.bytes);
        // Nothing was queued, so the panic is all that was sent.
        EXPECT_EQ (sent, panic());

        const auto events = d.events();
        ASSERT_FALSE (events.empty());
        // Closing the output is the last event, so the panic must come before it.
        EXPECT_EQ (events.back(), "close out out-a") << "the panic must precede closing the output";
        EXPECT_TRUE (std::find (events.begin(), events.end(), "stop in-a") < std::find (events.begin(), events.end(), "close in-a"));
    }
}

//==============================================================================
TEST_F (MidiConnections, VanishedOutputIsMarkedPanickedAndGetsNothingMore)
{
    // The device drops out of the listing once it is opened, so the worker's first check finds it
    // gone.
    devices.vanishWhenOpened ("out-a");
    devices.holdListing();
    connections->configure ({}, "out-a", false, 0, {}, 0);
    ASSERT_TRUE (devices.waitUntilListingBlocked());
    // Clears configure's own reset request, so the one seen below comes from the loss.
    signals.resetRequested.store (false);
    devices.releaseListing();

    // The first pass checks the devices; the panic requested at the loss is
    // still addressed to the lost device.
    ASSERT_TRUE (fake::waitFor ([&] { return connections->outputLost.load() && devices.sentCount() == 32; }));
    // The loss requests a reset.
    EXPECT_TRUE (signals.resetRequested.load());
    EXPECT_EQ (sentBytes(), panic());
    EXPECT_FALSE (connections->inputLost.load());

    // After the loss, queued entries are taken off the queue but not sent. The short sleep leaves
    // time for a late send to show up in the counts.
    pushOut ({ 0x90, 60, 100 }, signals.generation.load());
    ASSERT_TRUE (fake::waitFor ([&] { return signals.midiOut.size() == 0; }));
    juce::Thread::sleep (20);
    EXPECT_EQ (devices.sentCount(), 32u);
    EXPECT_EQ (signals.midiOutCount.load(), 0u);
    // Only the output is lost, so the status line names the output.
    EXPECT_EQ (zorlin::connectionStatusLine (connections->inputLost, connections->outputLost, connections->status,
                                             connections->isInputOpen(), connections->isOscEnabled()),
               "MIDI output disconnected. Reconnect and Apply.");

    // Only the next configure clears the loss.
    devices.plugOutput ("out-a");
    // Plugging the device back in is not enough; the loss is cleared only by the new configure.
    connections->configure ({}, "out-a", false, 0, {}, 0);
    EXPECT_FALSE (connections->outputLost.load());
}

TEST_F (MidiConnections, VanishedInputIsMarkedAndDeliversNothingMore)
{
    devices.vanishWhenOpened ("in-a");
    devices.holdListing();
    connections->configure ("in-a", {}, false, 0, {}, 0);
    ASSERT_TRUE (devices.waitUntilListingBlocked());
    signals.resetRequested.store (false);
    devices.releaseListing();

    ASSERT_TRUE (fake::waitFor ([&] { return connections->inputLost.load(); }));
    // Losing an input requests a reset but no panic.
    EXPECT_TRUE (signals.resetRequested.load());
    EXPECT_FALSE (signals.panicRequested.load());

    // The fake still accepts the message, but nothing is queued or counted once the input is lost.
    ASSERT_TRUE (devices.deliver (juce::MidiMessage::noteOn (1, 60, (uint8_t) 100)));
    EXPECT_EQ (signals.midiIn.size(), 0u);
    EXPECT_EQ (signals.midiInCount.load(), 0u);
}

TEST_F (MidiConnections, UnpluggingAnOpenOutputIsNoticed)
{
    connections->configure ({}, "out-a", false, 0, {}, 0);

    // Let the first device check pass with the device present, then pull it.
    juce::Thread::sleep (30);
    // After 30 ms the first device check has passed with the device still present, so the loss
    // below comes from unplugging it.
    ASSERT_FALSE (connections->outputLost.load());
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    devices.unplugOutput ("out-a");

    // The device check runs about once a second.
    ASSERT_TRUE (fake::waitFor ([&] { return connections->outputLost.load(); }, deadlines::eventMs)) << "waited for the loss to be noticed";
    // Records how long the loss took to be noticed, as a test property.
    RecordProperty ("detectMs", (int) (juce::Time::getMillisecondCounterHiRes() - t0));
    // Noticing the loss also sends the 32-message panic.
    EXPECT_TRUE (fake::waitFor ([&] { return devices.sentCount() == 32; }, deadlines::eventMs)) << "the loss sends a panic";
}

} // namespace
