/*
 * Puts JUCE's MIDI inputs and outputs behind the program's device interface. Each JUCE device is
 * wrapped in a port object that owns it. The shared system() instance lists devices and opens them
 * by identifier. Opening yields an empty pointer when JUCE cannot open the device.
 */
#include "engine/MidiDevices.h"

namespace zorlin
{

namespace
{
// Compares identifiers one by one; an empty list gives false.
bool listed (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier)
{
    for (const auto& d : devices)
        if (d.identifier == identifier)
            return true;
    return false;
}

class JuceInputPort final : public MidiInputPort
{
public:
    explicit JuceInputPort (std::unique_ptr<juce::MidiInput> in) : input (std::move (in)) {}
    // Stops the device in the body, before the member releases it, so callbacks end while the port
    // still exists.
    ~JuceInputPort() override { input->stop(); }

    void start() override { input->start(); }
    void stop() override { input->stop(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

class JuceOutputPort final : public MidiOutputPort
{
public:
    explicit JuceOutputPort (std::unique_ptr<juce::MidiOutput> out) : output (std::move (out)) {}

    void sendNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};

class JuceMidiDevices final : public MidiDevices
{
public:
    juce::Array<juce::MidiDeviceInfo> inputs() override { return juce::MidiInput::getAvailableDevices(); }
    juce::Array<juce::MidiDeviceInfo> outputs() override { return juce::MidiOutput::getAvailableDevices(); }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        // JUCE's open returns null on failure, so the empty return reaches the caller as "cannot
        // be opened".
        if (auto in = juce::MidiInput::openDevice (identifier, &callback))
            return std::make_unique<JuceInputPort> (std::move (in));
        return {};
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        if (auto out = juce::MidiOutput::openDevice (identifier))
            return std::make_unique<JuceOutputPort> (std::move (out));
        return {};
    }
};
} // namespace

// Each call asks for a fresh device list, so a device unplugged since opening reads false.
bool MidiDevices::hasInput (const juce::String& identifier) { return listed (inputs(), identifier); }
bool MidiDevices::hasOutput (const juce::String& identifier) { return listed (outputs(), identifier); }

MidiDevices& MidiDevices::system()
{
    // Stateless, so one shared instance serves every connections object.
    static JuceMidiDevices devices;
    return devices;
}

} // namespace zorlin
