#pragma once

#include "engine/ConnectionSignals.h"
#include "engine/Connections.h"

#include <juce_data_structures/juce_data_structures.h>

namespace zorlin
{

// What the connections dialog edits, as stored in the patch's state tree under
// the io* keys. The dialog shows these when it opens; they act only when
// applied.
struct ConnectionSettings
{
    juce::String inputDevice;      // device identifier; empty for none
    juce::String outputDevice;
    int inputChannel = 0;          // 0 = all channels, 1..16
    int outputChannel = 1;         // 1..16
    int ccNumber = 1;              // 0..127
    bool clockFollow = true;
    bool transportFollow = true;
    bool osc = false;
    juce::String receivePort { "9000" };   // port texts as typed
    juce::String sendPort { "9001" };
    juce::String host { "127.0.0.1" };

    // The stored settings, with the default of every key that is missing.
    static ConnectionSettings fromState (const juce::ValueTree& state);

    // The dialog's Apply (message thread): stores every key in the state tree
    // without an undo step, hands the MIDI options to the signals block and
    // reopens the connections. Returns the connections' failure text.
    juce::String apply (juce::ValueTree state, ConnectionSignals& signals, Connections& connections) const;

    // A port field as a number: digits only (blanks around them allowed),
    // anything else counts as 0; too many digits saturate, and so fail the
    // port range check instead of wrapping into it.
    static int portNumber (const juce::String& text);
};

// The first line of the dialog's status display, by the first rule that
// holds: a lost device, the failure text of the last configure, something
// open, or nothing.
juce::String connectionStatusLine (bool inputLost, bool outputLost, const juce::String& failures,
                                   bool midiOpen, bool oscEnabled);

// The second line: the traffic counters of the signals block.
juce::String connectionTrafficLine (uint32_t midiIn, uint32_t midiOut, uint32_t oscIn, uint32_t oscOut);

// Both lines for the live objects, as the dialog's timer shows them.
juce::String connectionStatusText (const Connections& connections, const ConnectionSignals& signals);

} // namespace zorlin
