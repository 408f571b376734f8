/*
 * Moves the connection dialog's settings between the patch state's io* properties, the atomic
 * options in ConnectionSignals and the live Connections, and formats the dialog's two status
 * lines. fromState reads each key with its default and clamps the numbers. apply clamps again,
 * stores the settings, publishes the MIDI options, and reopens the devices and OSC, returning
 * configure's failure text.
 */
#include "engine/ConnectionSettings.h"

#include <limits>

namespace zorlin
{

namespace
{
// Every identifier starts with "io", so isConnectionKey counts each of them as the machine's
// rather than the patch's.
const juce::Identifier inputDeviceKey ("ioInputDevice");
const juce::Identifier outputDeviceKey ("ioOutputDevice");
const juce::Identifier inputChannelKey ("ioInputChannel");
const juce::Identifier outputChannelKey ("ioOutputChannel");
const juce::Identifier ccKey ("ioCC");
const juce::Identifier clockKey ("ioClock");
const juce::Identifier transportKey ("ioTransport");
const juce::Identifier oscKey ("ioOSC");
const juce::Identifier receivePortKey ("ioReceivePort");
const juce::Identifier sendPortKey ("ioSendPort");
const juce::Identifier hostKey ("ioHost");

// The dialog's menus only offer valid values, but a hand-edited patch file can
// hold anything; an input channel of 17 would silently filter out all MIDI.
int limitedInputChannel (int v) { return juce::jlimit (0, 16, v); }
// Output has no all-channels value, so its floor is 1, whereas input's floor is 0.
int limitedOutputChannel (int v) { return juce::jlimit (1, 16, v); }
int limitedCc (int v) { return juce::jlimit (0, 127, v); }
} // namespace

ConnectionSettings ConnectionSettings::fromState (const juce::ValueTree& state)
{
    ConnectionSettings s;
    s.inputDevice = state.getProperty (inputDeviceKey, s.inputDevice).toString();
    s.outputDevice = state.getProperty (outputDeviceKey, s.outputDevice).toString();
    // The values are clamped on reading as well, so the dialog never shows an out-of-range channel
    // or controller taken from a file.
    s.inputChannel = limitedInputChannel ((int) state.getProperty (inputChannelKey, s.inputChannel));
    s.outputChannel = limitedOutputChannel ((int) state.getProperty (outputChannelKey, s.outputChannel));
    s.ccNumber = limitedCc ((int) state.getProperty (ccKey, s.ccNumber));
    s.clockFollow = (bool) state.getProperty (clockKey, s.clockFollow);
    s.transportFollow = (bool) state.getProperty (transportKey, s.transportFollow);
    s.osc = (bool) state.getProperty (oscKey, s.osc);
    s.receivePort = state.getProperty (receivePortKey, s.receivePort).toString();
    s.sendPort = state.getProperty (sendPortKey, s.sendPort).toString();
    s.host = state.getProperty (hostKey, s.host).toString();
    return s;
}

juce::String ConnectionSettings::apply (juce::ValueTree state, ConnectionSignals& signals, Connections& connections) const
{
    // The fields may have been set directly rather than through fromState, so they are clamped
    // again before use.
    const auto inCh = limitedInputChannel (inputChannel);
    const auto outCh = limitedOutputChannel (outputChannel);
    const auto cc = limitedCc (ccNumber);
    // The host is stored trimmed, so the dialog later shows the same text that configure uses.
    const auto trimmedHost = host.trim();

    // Connection settings are not part of the patch's edit history: no undo manager.
    state.setProperty (inputDeviceKey, inputDevice, nullptr);
    state.setProperty (outputDeviceKey, outputDevice, nullptr);
    state.setProperty (inputChannelKey, inCh, nullptr);
    state.setProperty (outputChannelKey, outCh, nullptr);
    state.setProperty (ccKey, cc, nullptr);
    state.setProperty (clockKey, clockFollow, nullptr);
    state.setProperty (transportKey, transportFollow, nullptr);
    state.setProperty (oscKey, osc, nullptr);
    state.setProperty (receivePortKey, receivePort, nullptr);
    state.setProperty (sendPortKey, sendPort, nullptr);
    state.setProperty (hostKey, trimmedHost, nullptr);

    // The audio thread reads these atomics. configure then bumps the generation, so messages
    // queued under the old setup are dropped.
    signals.inChannel.store (inCh);
    signals.outChannel.store (outCh);
    signals.ccNumber.store (cc);
    signals.clockFollow.store (clockFollow);
    signals.transportFollow.store (transportFollow);

    // configure itself checks the 1024 to 65535 range, so a bad port field, parsed as 0, turns OSC
    // off with a status message.
    return connections.configure (inputDevice, outputDevice, osc, portNumber (receivePort), trimmedHost, portNumber (sendPort));
}

int ConnectionSettings::portNumber (const juce::String& text)
{
    const auto t = text.trim();
    // Examples: " 9000 " gives 9000, while "90a0", "-1" and "" give 0.
    if (t.isEmpty() || ! t.containsOnly ("0123456789"))
        return 0;

    int64_t value = 0;
    for (auto c : t)
    {
        // value is at most INT_MAX before each step, so the 64-bit arithmetic cannot overflow, and
        // the function returns INT_MAX as soon as that limit is passed.
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
    }
    return (int) value;
}

//==============================================================================
juce::String connectionStatusLine (bool inputLost, bool outputLost, const juce::String& failures,
                                   bool midiOpen, bool oscEnabled)
{
    // The order sets priority: a lost device hides the failure text, and the failure text hides
    // the ready notes.
    if (inputLost)
        return "MIDI input disconnected. Reconnect and Apply.";
    if (outputLost)
        return "MIDI output disconnected. Reconnect and Apply.";
    if (failures.isNotEmpty())
        return failures;
    if (midiOpen || oscEnabled)
        return "MIDI / OSC ready";
    return "Connections off / host MIDI available";
}

juce::String connectionTrafficLine (uint32_t midiIn, uint32_t midiOut, uint32_t oscIn, uint32_t oscOut)
{
    // For example, counts 3, 0, 0, 2 give "MIDI 3 in / 0 out   OSC 0 in / 2 out".
    return "MIDI " + juce::String (midiIn) + " in / " + juce::String (midiOut) + " out   OSC "
         + juce::String (oscIn) + " in / " + juce::String (oscOut) + " out";
}

juce::String connectionStatusText (const Connections& connections, const ConnectionSignals& signals)
{
    // The flags and counters are read one at a time, so the two lines are not one atomic snapshot.
    return connectionStatusLine (connections.inputLost.load(), connections.outputLost.load(), connections.status,
                                 connections.isInputOpen() || connections.isOutputOpen(), connections.isOscEnabled())
         + "\n"
         + connectionTrafficLine (signals.midiInCount.load(), signals.midiOutCount.load(),
                                  signals.oscInCount.load(), signals.oscOutCount.load());
}

} // namespace zorlin
