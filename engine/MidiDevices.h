#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace zorlin
{

// An open MIDI input. Messages reach the callback given at opening, on the
// device's own thread, only between start() and stop().
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// An open MIDI output; messages leave at once, without scheduling.
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    virtual void sendNow (const juce::MidiMessage& message) = 0;
};

// The MIDI devices of the machine. The connections reach hardware only through
// this, so the same code runs against the real devices and against a stand-in
// where there is no hardware. Listing may be called from any thread.
class MidiDevices
{
public:
    virtual ~MidiDevices() = default;

    virtual juce::Array<juce::MidiDeviceInfo> inputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> outputs() = 0;

    // Null when the device cannot be opened.
    virtual std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) = 0;
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;

    // Whether a device with this identifier is still listed; a device that was
    // unplugged disappears from the list while its port object lives on.
    bool hasInput (const juce::String& identifier);
    bool hasOutput (const juce::String& identifier);

    // The machine's devices through JUCE (ALSA on Linux).
    static MidiDevices& system();
};

} // namespace zorlin
