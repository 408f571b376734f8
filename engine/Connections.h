#pragma once

#include "engine/ConnectionSignals.h"

#include <juce_core/juce_core.h>

namespace zorlin
{

// MIDI devices and OSC ports chosen in the connections dialog. Starts closed:
// constructing one opens nothing and starts no thread.
class Connections
{
public:
    explicit Connections (ConnectionSignals& s) : signals (s) {}
    ~Connections() { close(); }

    Connections (const Connections&) = delete;
    Connections& operator= (const Connections&) = delete;

    juce::String configure (const juce::String& inputId, const juce::String& outputId, bool oscOn,
                            int receivePort, int sendPort, const juce::String& host);
    void close();

    std::atomic<bool> inputLost { false };
    std::atomic<bool> outputLost { false };
    juce::String status;

private:
    ConnectionSignals& signals;
};

} // namespace zorlin
