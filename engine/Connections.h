#pragma once

#include "engine/ConnectionSignals.h"
#include "engine/MidiDevices.h"
#include "engine/OscInput.h"
#include "engine/OscPacket.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_osc/juce_osc.h>

#include <array>
#include <atomic>
#include <memory>

namespace zorlin
{

// The MIDI devices and OSC ports chosen in the connections dialog, and the
// traffic between them and the signals block: incoming MIDI into the midiIn
// queue, incoming OSC into the OSC values and trigger counts, and, on the
// worker thread, queued MIDI to the output device and gate and cv values to
// the OSC destination.
//
// Starts closed: constructing one opens nothing and starts no thread, because
// offline processors build one on worker threads and never configure it.
class Connections : public juce::MidiInputCallback,
                    private juce::Thread
{
public:
    explicit Connections (ConnectionSignals& signals);
    Connections (ConnectionSignals& signals, MidiDevices& devices);
    ~Connections() override;

    Connections (const Connections&) = delete;
    Connections& operator= (const Connections&) = delete;

    //==============================================================================
    // Message thread.

    // Closes everything, then opens what is chosen (empty identifiers mean no
    // device). Returns the failure texts, each ending in a blank; empty when
    // everything opened.
    juce::String configure (const juce::String& inputId, const juce::String& outputId, bool osc,
                            int receivePort, const juce::String& host, int sendPort);

    // Stops the worker, then closes every device and port; an open MIDI output
    // gets a panic first, so nothing keeps sounding on the far side.
    void close();

    bool isInputOpen() const noexcept { return midiInput != nullptr; }
    bool isOutputOpen() const noexcept { return midiOutput != nullptr; }
    bool isOscEnabled() const noexcept { return oscEnabled; }
    bool isOscReceiving() const noexcept { return oscReceiving; }
    bool isOscSending() const noexcept { return oscSending; }
    bool isWorkerRunning() const noexcept { return isThreadRunning(); }

    // The devices this object opens; the connections dialog lists the same.
    MidiDevices& midiDevices() const noexcept { return devices; }

    // The failure text of the last configure; kept until the next one.
    juce::String status;

    // A device that vanished while open. Written by the worker (and cleared by
    // configure), read by the MIDI thread, the worker and the dialog.
    std::atomic<bool> inputLost { false };
    std::atomic<bool> outputLost { false };

    //==============================================================================
    // MIDI input thread: the only producer of midiIn. Copies at most three
    // bytes into a fixed slot; never allocates.
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    //==============================================================================
    // OSC receive thread.
    void handlePacket (const uint8_t* data, size_t size);
    bool accept (const osc::MessageView& message);

    //==============================================================================
    // Worker thread (and close, once the worker has stopped).
    void run() override;
    void checkDevices();
    void sendPanic();
    void sendGate (const ConnectionSignals::Entry& entry);
    void sendCv();

    //==============================================================================
    ConnectionSignals& signals;
    MidiDevices& devices;

    std::unique_ptr<MidiInputPort> midiInput;
    std::unique_ptr<MidiOutputPort> midiOutput;
    OscInput oscInput;
    juce::OSCSender oscSender;

    juce::String inputId, outputId;

    bool oscEnabled = false;
    bool oscReceiving = false;
    bool oscSending = false;

    // Receive thread only.
    osc::RateWindow rateWindow;
    osc::PacketContents packet;

    // Worker only; built once so a pass does not re-parse them.
    std::array<juce::OSCAddressPattern, 4> cvAddresses { juce::OSCAddressPattern ("/qvx/cv/1"), juce::OSCAddressPattern ("/qvx/cv/2"),
                                                         juce::OSCAddressPattern ("/qvx/cv/3"), juce::OSCAddressPattern ("/qvx/cv/4") };
    std::array<juce::OSCAddressPattern, 4> gateAddresses { juce::OSCAddressPattern ("/qvx/gate/1"), juce::OSCAddressPattern ("/qvx/gate/2"),
                                                           juce::OSCAddressPattern ("/qvx/gate/3"), juce::OSCAddressPattern ("/qvx/gate/4") };
};

} // namespace zorlin
