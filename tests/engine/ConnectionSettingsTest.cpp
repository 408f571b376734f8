/*
 * Tests how connection settings travel between a parameter state tree, the shared
 * ConnectionSignals block and a Connections object, and how the status text shown to the user is
 * built. connectionStatusLine picks one line by a fixed priority, and connectionTrafficLine
 * formats the message counters. portNumber turns port text into integers. fromState reads keys
 * with defaults and clamps them. apply trims and stores the settings, copies the channel and
 * follow options into the signals, then calls configure and returns its status. Most tests use a
 * fake device set; one runs on a whole processor to show that apply adds no undo step.
 */
#include "FakeMidiDevices.h"
#include "engine/ConnectionSettings.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

using zorlin::ConnectionSettings;
using zorlin::ConnectionSignals;
using zorlin::Connections;

namespace
{
// The exact text the OSC setting check produces for a bad port or a blank host. Tests compare
// whole strings, so the trailing space and the separator between the two port numbers must match
// the engine's text.
const juce::String badOsc (juce::CharPointer_UTF8 ("OSC needs ports 1024\xe2\x80\x93" "65535 and a destination host. "));
}

// The status line is chosen by priority: a lost input, then a lost output, then any failure text,
// then "ready" if MIDI is open or OSC is enabled, and otherwise the idle line.
TEST (ConnectionStatus, FirstLineFollowsTheFirstRuleThatHolds)
{
    struct Case
    {
        const char* why;
        bool inputLost, outputLost;
        juce::String failures;
        bool midiOpen, oscEnabled;
        juce::String expected;
    };

    // Each row clears the condition that won in the row above it, so every rule is shown to give
    // way to the one before it. The failure text is returned unchanged, trailing space included.
    const Case cases[] = {
        { "input lost wins",         true,  true,  "MIDI output unavailable. ", true,  true,  "MIDI input disconnected. Reconnect and Apply." },
        { "then output lost",        false, true,  "MIDI input unavailable. ",  true,  true,  "MIDI output disconnected. Reconnect and Apply." },
        { "then the failure text",   false, false, badOsc,                      true,  false, badOsc },
        { "MIDI open",               false, false, {},                          true,  false, "MIDI / OSC ready" },
        { "OSC enabled",             false, false, {},                          false, true,  "MIDI / OSC ready" },
        { "nothing",                 false, false, {},                          false, false, "Connections off / host MIDI available" },
    };

    for (const auto& c : cases)
    {
        // Labels any failing expectation with the row's reason.
        SCOPED_TRACE (c.why);
        EXPECT_EQ (zorlin::connectionStatusLine (c.inputLost, c.outputLost, c.failures, c.midiOpen, c.oscEnabled), c.expected);
    }

    // Counters are printed as plain decimals, with no separators and no wrapping. 4294967295 is
    // the largest 32-bit unsigned value and appears in full.
    EXPECT_EQ (zorlin::connectionTrafficLine (12, 0, 4096, 4294967295u), "MIDI 12 in / 0 out   OSC 4096 in / 4294967295 out");
}

TEST (ConnectionSettings, PortTextsBecomeNumbers)
{
    // Surrounding whitespace is trimmed and leading zeros are accepted. 65536 comes back as is,
    // because the port range is checked later by configure. Any sign, inner space or other
    // non-digit gives 0. An overflowing value saturates at the largest int.
    const std::pair<const char*, int> cases[] = {
        { "9000", 9000 }, { " 9001 ", 9001 }, { "0080", 80 }, { "65536", 65536 },
        { "", 0 }, { "abc", 0 }, { "12ab", 0 }, { "-5", 0 }, { "+9000", 0 }, { "9 000", 0 },
        { "99999999999999", std::numeric_limits<int>::max() },
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ (ConnectionSettings::portNumber (text), value) << '"' << text << '"';
}

TEST (ConnectionSettings, MissingKeysReadAsDefaultsAndWildValuesAreLimited)
{
    // An empty tree has none of the keys, so every field reads its default.
    juce::ValueTree state ("PARAMS");
    const auto d = ConnectionSettings::fromState (state);
    EXPECT_EQ (d.inputDevice, "");
    EXPECT_EQ (d.outputDevice, "");
    // The input channel defaults to 0 but the output channel to 1. The clamps below show that the
    // input range goes down to 0, while the output range starts at 1.
    EXPECT_EQ (d.inputChannel, 0);
    EXPECT_EQ (d.outputChannel, 1);
    EXPECT_EQ (d.ccNumber, 1);
    EXPECT_TRUE (d.clockFollow);
    EXPECT_TRUE (d.transportFollow);
    EXPECT_FALSE (d.osc);
    EXPECT_EQ (d.receivePort, "9000");
    EXPECT_EQ (d.sendPort, "9001");
    EXPECT_EQ (d.host, "127.0.0.1");

    // Values from a hand-edited file are brought into range on reading.
    state.setProperty ("ioInputChannel", 40, nullptr);
    // 0 is below the output channel's lower bound of 1, so it reads as 1. For the input channel, 0
    // is a valid value.
    state.setProperty ("ioOutputChannel", 0, nullptr);
    state.setProperty ("ioCC", 300, nullptr);
    // Expected reads: 40 clamps down to 16, 0 rises to 1, and 300 clamps down to 127.
    const auto clamped = ConnectionSettings::fromState (state);
    EXPECT_EQ (clamped.inputChannel, 16);
    EXPECT_EQ (clamped.outputChannel, 1);
    EXPECT_EQ (clamped.ccNumber, 127);
}

// Apply on a whole processor: the keys land in its state tree without an undo
// step, the options in its signals block, and its connections are reopened.
TEST (ConnectionSettings, ApplyStoresWithoutUndoAndReopens)
{
    // A full processor, so the check covers its real state tree, history and connections together.
    ZorlinProcessor processor;
    // Saved so the test can show afterwards that apply left no undo snapshot and no new revision.
    const auto snapshots = processor.history.snapshots.size();
    const auto revision = processor.history.revision;
    // The configure in apply moves the generation forward by exactly two, so the later "+2" shows
    // that configure ran once.
    const auto generation = processor.signals.generation.load();

    ConnectionSettings s;
    s.inputChannel = 5;
    s.outputChannel = 12;
    s.ccNumber = 74;
    s.clockFollow = false;
    s.transportFollow = false;
    s.osc = true;
    // Port 80 is below 1024, so the OSC check fails. The test shows that the settings are still
    // stored and applied despite that failure.
    s.receivePort = "80";
    s.sendPort = "9001";
    // Spaces and a tab around the host are trimmed before storing.
    s.host = "  studio.local \t";

    // The same status text is returned and also kept in connections.status.
    const auto status = s.apply (processor.apvts.state, processor.signals, processor.connections);

    EXPECT_EQ (status, badOsc);
    EXPECT_EQ (processor.connections.status, badOsc);
    EXPECT_EQ (processor.signals.generation.load(), generation + 2) << "configure was called";
    EXPECT_EQ (processor.history.snapshots.size(), snapshots);
    EXPECT_EQ (processor.history.revision, revision);

    const auto& state = processor.apvts.state;
    // The default empty device name is still written as an explicit empty key.
    EXPECT_EQ (state["ioInputDevice"].toString(), "");
    EXPECT_EQ ((int) state["ioInputChannel"], 5);
    EXPECT_EQ ((int) state["ioOutputChannel"], 12);
    EXPECT_EQ ((int) state["ioCC"], 74);
    EXPECT_FALSE ((bool) state["ioClock"]);
    EXPECT_FALSE ((bool) state["ioTransport"]);
    EXPECT_TRUE ((bool) state["ioOSC"]);
    EXPECT_EQ (state["ioReceivePort"].toString(), "80");
    EXPECT_EQ (state["ioSendPort"].toString(), "9001");
    EXPECT_EQ (state["ioHost"].toString(), "studio.local");

    EXPECT_EQ (processor.signals.inChannel.load(), 5);
    EXPECT_EQ (processor.signals.outChannel.load(), 12);
    EXPECT_EQ (processor.signals.ccNumber.load(), 74);
    EXPECT_FALSE (processor.signals.clockFollow.load());
    EXPECT_FALSE (processor.signals.transportFollow.load());

    // Reading the stored tree back gives the applied values, which shows that the write and the
    // read use the same keys.
    const auto back = ConnectionSettings::fromState (state);
    EXPECT_EQ (back.ccNumber, 74);
    EXPECT_EQ (back.host, "studio.local");
    EXPECT_TRUE (back.osc);
}

TEST (ConnectionSettings, ApplyOpensTheChosenDevicesAndShowsTheOutcome)
{
    // A standalone setup without a processor, so only the fake devices decide what opens.
    ConnectionSignals signals;
    fake::FakeMidiDevices devices;
    devices.plugInput ("in-a");
    devices.plugOutput ("out-a");
    Connections connections (signals, devices);
    juce::ValueTree state ("PARAMS");

    ConnectionSettings s;
    s.inputDevice = "in-a";
    s.outputDevice = "out-b";
    // 99 is clamped to 16 before it reaches both the signals and the state tree.
    s.inputChannel = 99;
    // "out-b" was never plugged in, so only the output fails. The input still opens, as the next
    // line checks.
    EXPECT_EQ (s.apply (state, signals, connections), "MIDI output unavailable. ");
    EXPECT_TRUE (connections.isInputOpen());
    EXPECT_EQ (signals.inChannel.load(), 16);
    EXPECT_EQ ((int) state["ioInputChannel"], 16);
    // connectionStatusText joins the status line and the traffic line with a newline.
    EXPECT_EQ (zorlin::connectionStatusText (connections, signals), "MIDI output unavailable. \nMIDI 0 in / 0 out   OSC 0 in / 0 out");

    s.outputDevice = "out-a";
    // Once both devices open, the status is empty, so the status line falls through to "ready".
    EXPECT_EQ (s.apply (state, signals, connections), "");
    // The delivered note is counted as one incoming MIDI message in the traffic line.
    ASSERT_TRUE (devices.deliver (juce::MidiMessage::noteOn (1, 60, (uint8_t) 100)));
    EXPECT_EQ (zorlin::connectionStatusText (connections, signals), "MIDI / OSC ready\nMIDI 1 in / 0 out   OSC 0 in / 0 out");

    // No devices and OSC off, so the idle line is shown.
    s.inputDevice = {};
    s.outputDevice = {};
    s.apply (state, signals, connections);
    EXPECT_EQ (zorlin::connectionStatusText (connections, signals).upToFirstOccurrenceOf ("\n", false, false),
               "Connections off / host MIDI available");
}
