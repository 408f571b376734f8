#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

class ZorlinProcessor;

namespace zorlin
{

// The MIDI + OSC connections dialog: MIDI devices, channels and CC, clock and
// transport following, and OSC ports and destination. It opens on the settings
// stored in the patch, keeps its device lists current while open and changes
// nothing until "Apply connections", which stores the settings and reopens the
// processor's connections. Made anew for each opening and owned by whatever
// shows it; it reads and writes the processor only on the message thread.
class ConnectionControls : public juce::Component,
                           public juce::Timer
{
public:
    explicit ConnectionControls (ZorlinProcessor& processor);
    ~ConnectionControls() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Every second: follows devices that appear or vanish, then shows the
    // connections' state and traffic.
    void timerCallback() override;

    // Reads the machine's MIDI devices again. Refills the device menus when
    // forced (selecting the stored devices) or when the devices changed
    // (keeping the current, unapplied choices).
    void refreshDevices (bool force);

    // The identifier of the device chosen in `combo`, whose items after the
    // first are `devices` in order; empty for "None / host MIDI".
    static juce::String idFor (const juce::ComboBox& combo, const juce::Array<juce::MidiDeviceInfo>& devices);

    // "Apply connections": stores every setting, hands the MIDI options to the
    // signals block and reopens the devices and ports.
    void applySettings();

    // "Panic / notes off": held notes are released and, while the connections
    // run, every channel of the MIDI output is silenced.
    void panic();

    static constexpr int width = 390;
    static constexpr int height = 710;

    juce::Label title, inputLabel, outputLabel, channelLabel, portLabel, hostLabel, help, status;
    juce::ComboBox inputDevice, outputDevice, receiveChannel, sendChannel, ccNumber;
    juce::ToggleButton clock, transport, osc;
    juce::TextEditor receivePort, sendPort, host;
    juce::TextButton apply, panicButton, pair;

    // The devices as last listed, in menu order.
    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
    juce::String deviceSignature;

private:
    void showStoredSettings();
    void refill (juce::ComboBox& combo, juce::Array<juce::MidiDeviceInfo>& kept,
                 const juce::Array<juce::MidiDeviceInfo>& listed, const juce::String& select);

    ZorlinProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectionControls)
};

} // namespace zorlin
