#include "engine/Connections.h"

#include <cmath>
#include <cstring>

namespace zorlin
{

namespace
{
constexpr int devicePassInterval = 200;   // passes of 5 ms: about once a second
constexpr int cvPassInterval = 4;         // cv values about 50 times a second
constexpr int passWaitMs = 5;
constexpr int maxMidiPerPass = 1024;
constexpr int maxGatesPerPass = 256;

bool isUserPort (int port) noexcept { return port >= 1024 && port <= 65535; }

const juce::String& oscSettingsText()
{
    // The range is written with an en dash.
    static const juce::String text (juce::CharPointer_UTF8 ("OSC needs ports 1024\xe2\x80\x93" "65535 and a destination host. "));
    return text;
}
} // namespace

Connections::Connections (ConnectionSignals& s) : Connections (s, MidiDevices::system()) {}

Connections::Connections (ConnectionSignals& s, MidiDevices& d)
    : juce::Thread ("Tidewell connections"), signals (s), devices (d)
{
}

Connections::~Connections()
{
    close();
}

//==============================================================================
juce::String Connections::configure (const juce::String& newInputId, const juce::String& newOutputId, bool osc,
                                     int receivePort, const juce::String& host, int sendPort)
{
    close();
    signals.generation.fetch_add (1);

    status = {};
    inputLost.store (false);
    outputLost.store (false);
    inputId = newInputId;
    outputId = newOutputId;

    if (inputId.isNotEmpty())
    {
        midiInput = devices.openInput (inputId, *this);
        if (midiInput != nullptr)
            midiInput->start();
        else
            status << "MIDI input unavailable. ";
    }

    if (outputId.isNotEmpty())
    {
        midiOutput = devices.openOutput (outputId);
        if (midiOutput == nullptr)
            status << "MIDI output unavailable. ";
    }

    oscEnabled = osc;
    if (osc)
    {
        const auto destination = host.trim();
        if (! isUserPort (receivePort) || ! isUserPort (sendPort) || destination.isEmpty())
        {
            status << oscSettingsText();
            oscEnabled = false;
        }
        else
        {
            oscReceiving = oscInput.open (receivePort, [this] (const uint8_t* data, size_t size) { handlePacket (data, size); });
            oscSending = oscSender.connect (destination, sendPort);

            if (! oscReceiving)
                status << "OSC receive port unavailable. ";
            if (! oscSending)
                status << "OSC destination unavailable. ";
        }
    }

    signals.resetRequested.store (true);

    // A receiver alone needs no worker: its own thread delivers the messages.
    if (midiInput != nullptr || midiOutput != nullptr || oscSending)
    {
        signals.running.store (true);
        startThread();
    }

    return status;
}

void Connections::close()
{
    signals.running.store (false);
    signals.generation.fetch_add (1);

    // JUCE's timed stop would kill a worker that is slow to finish; this one
    // always finishes its pass, so wait for it without a limit.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);

    if (midiInput != nullptr)
    {
        midiInput->stop();
        midiInput.reset();
    }

    oscInput.close();
    oscReceiving = false;

    if (midiOutput != nullptr)
    {
        sendPanic();
        midiOutput.reset();
    }

    oscSender.disconnect();
    oscSending = false;
    oscEnabled = false;

    signals.resetRequested.store (true);
    for (auto& v : signals.oscValue)
        v.store (0.0f);
}

//==============================================================================
// MIDI input thread.
void Connections::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (inputLost.load() || message.isSysEx() || message.isActiveSense())
        return;

    if (signals.midiIn.push (message.getRawData(), message.getRawDataSize(), signals.generation.load(), message.getTimeStamp()))
        signals.midiInCount.fetch_add (1);
    else
        // The message is lost: start the translator from a clean state rather
        // than leave a note hanging whose note-off may have been this one.
        signals.resetRequested.store (true);
}

//==============================================================================
// OSC receive thread.
void Connections::handlePacket (const uint8_t* data, size_t size)
{
    if (! osc::readPacket (data, size, packet))
        return;

    for (int i = 0; i < packet.count; ++i)
        accept (packet.messages[(size_t) i]);
}

bool Connections::accept (const osc::MessageView& message)
{
    // Every message counts against the rate, used or not: the limit protects
    // the receive thread, whatever the packets hold.
    if (! rateWindow.admit (juce::Time::getMillisecondCounter()))
        return false;

    float value = 0.0f;
    if (! message.singleNumber (value) || ! std::isfinite (value))
        return false;

    static constexpr char cv[] = "/qvx/cv/0";
    static constexpr char gate[] = "/qvx/gate/0";

    const auto n = message.addressLength;
    const bool isCv = n == sizeof cv - 1 && std::memcmp (message.address, cv, n - 1) == 0;
    const bool isGate = n == sizeof gate - 1 && std::memcmp (message.address, gate, n - 1) == 0;
    if (! isCv && ! isGate)
        return false;

    const int channel = message.address[n - 1] - '1';
    if (channel < 0 || channel > 3)
        return false;

    // A channel's cv and gate addresses share its one value.
    if (isCv)
    {
        signals.oscValue[(size_t) channel].store (juce::jlimit (-10.0f, 10.0f, value));
    }
    else
    {
        const bool high = value > 0.0f;
        signals.oscValue[(size_t) channel].store (high ? 10.0f : 0.0f);
        // Every high gate is a new trigger, also while the gate is already
        // high: a controller that only ever sends 1 still fires each time.
        if (high)
            signals.oscTrigger[(size_t) channel].fetch_add (1);
    }

    signals.oscInCount.fetch_add (1);
    return true;
}

//==============================================================================
// Worker thread.
void Connections::run()
{
    ConnectionSignals::Entry entry;

    for (uint64_t pass = 0; ! threadShouldExit(); ++pass)
    {
        if (pass % devicePassInterval == 0)
            checkDevices();

        if (signals.flushRequested.exchange (false))
            signals.midiOut.dropAll();

        if (signals.panicRequested.exchange (false))
            sendPanic();

        const auto generation = signals.generation.load();

        for (int i = 0; i < maxMidiPerPass && signals.midiOut.pop (entry); ++i)
        {
            if (entry.generation == generation && midiOutput != nullptr && ! outputLost.load())
            {
                midiOutput->sendNow (juce::MidiMessage (entry.data, entry.size));
                signals.midiOutCount.fetch_add (1);
            }
        }

        for (int i = 0; i < maxGatesPerPass && signals.gateOut.pop (entry); ++i)
            if (oscSending && entry.generation == generation)
                sendGate (entry);

        if (pass % cvPassInterval == 0 && oscSending)
            sendCv();

        wait (passWaitMs);
    }

    // Whatever is still queued belongs to a session that is ending.
    signals.midiOut.dropAll();
    signals.gateOut.dropAll();
}

void Connections::sendGate (const ConnectionSignals::Entry& entry)
{
    // The translator queues each gate edge as a controller message on channel
    // 1: controller = OSC channel index, value 127 rising or 0 falling.
    const int controller = entry.data[1];
    const auto address = controller < 4 ? gateAddresses[(size_t) controller]
                                         : juce::OSCAddressPattern ("/qvx/gate/" + juce::String (controller + 1));

    if (oscSender.send (juce::OSCMessage (address, (juce::int32) (entry.data[2] != 0 ? 1 : 0))))
        signals.oscOutCount.fetch_add (1);
}

void Connections::sendCv()
{
    for (size_t n = 0; n < 4; ++n)
        if (oscSender.send (juce::OSCMessage (cvAddresses[n], signals.cvOut[n].load())))
            signals.oscOutCount.fetch_add (1);
}

void Connections::checkDevices()
{
    // An unplugged device stays open until the next configure; this only
    // notices that it is gone from the system's list.
    if (midiInput != nullptr && ! inputLost.load() && ! devices.hasInput (inputId))
    {
        inputLost.store (true);
        signals.resetRequested.store (true);
    }

    if (midiOutput != nullptr && ! outputLost.load() && ! devices.hasOutput (outputId))
    {
        outputLost.store (true);
        signals.resetRequested.store (true);
        signals.panicRequested.store (true);
    }
}

void Connections::sendPanic()
{
    if (midiOutput == nullptr)
        return;

    for (int channel = 1; channel <= 16; ++channel)
    {
        midiOutput->sendNow (juce::MidiMessage::allNotesOff (channel));
        midiOutput->sendNow (juce::MidiMessage::allSoundOff (channel));
    }
}

} // namespace zorlin
