/*
 * A dialog panel for editing MIDI and OSC connection settings. The constructor builds the
 * controls, fills them from the settings stored in the processor's state tree and lists the MIDI
 * devices. A one-second timer then rebuilds the device menus only when the device signature
 * changes, and refreshes the status line on every tick. The edited settings reach the processor
 * only when applySettings reads every control into a ConnectionSettings and applies it. In each
 * device menu, id 1 means no device and id i + 2 means entry i of the matching kept array, so a
 * menu and its array must always be refilled together.
 */
#include "editor/ConnectionControls.h"

#include "editor/Fonts.h"
#include "engine/ConnectionSettings.h"
#include "engine/PluginProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace zorlin
{

namespace
{
// A fixed dark ground, whatever the rack's finish: the dialog floats over it.
const juce::Colour background (0xff171e27);

// Always item id 1 in both device menus; selecting it makes idFor return an empty identifier.
const juce::String noDevice ("None / host MIDI");

// Read through CharPointer_UTF8 so that its escaped byte sequences are taken as UTF-8, not as
// separate characters.
const juce::String helpText (juce::CharPointer_UTF8 (
    "Rack Translator to patch MIDI and OSC. OUT jacks bring signals IN from devices. IN jacks SEND to devices.\n"
    "MIDI: pitch 0 V = C4, 0.1 V/semitone; gate > 2.5 V; velocity/CC 0\xe2\x80\x93" "10 V. Clock OUT is 24 pulses/beat.\n"
    "OSC: /qvx/cv/1\xe2\x80\x93" "4 (\xe2\x88\x92" "10\xe2\x80\xa6" "10) or /qvx/gate/1\xe2\x80\x93" "4 (0/1). Sends CV at 50 Hz. OSC is control data, not audio.\n"
    "Choose devices here, or use the host's MIDI routing. Settings take effect when you tap Apply."));

// Who plugged in what: the signature changes when any device comes, goes or
// is renamed, so an unchanged list costs no menu rebuild.
juce::String signatureOf (const juce::Array<juce::MidiDeviceInfo>& ins, const juce::Array<juce::MidiDeviceInfo>& outs)
{
    // Each device adds its direction letter, identifier and name, so one input with identifier "1"
    // named "A" gives "I1A".
    juce::String s;
    for (const auto& d : ins)
        s << "I" << d.identifier << d.name;
    for (const auto& d : outs)
        s << "O" << d.identifier << d.name;
    return s;
}
} // namespace

// The order matters: stored values go into the controls first, the device menus are built from the
// stored device ids next, and the first timer tick fills the status line at once.
ConnectionControls::ConnectionControls (ZorlinProcessor& p) : processor (p)
{
    setName ("MIDI and OSC connections");

    for (auto* label : { &title, &inputLabel, &outputLabel, &channelLabel, &portLabel, &hostLabel, &help, &status })
        addAndMakeVisible (*label);

    inputDevice.setName ("MIDI input device");
    outputDevice.setName ("MIDI output device");
    receiveChannel.setName ("MIDI receive channel");
    sendChannel.setName ("MIDI send channel");
    ccNumber.setName ("MIDI CC number");
    for (auto* combo : { &inputDevice, &outputDevice, &receiveChannel, &sendChannel, &ccNumber })
        addAndMakeVisible (*combo);

    // Receive ids are shifted by one so that id 1 can mean all channels and stored channel 0 maps
    // to it. Send ids equal the channel number, with no all option. CC ids are also shifted by
    // one, because a combo item id cannot be 0.
    receiveChannel.addItem ("All channels", 1);
    for (int ch = 1; ch <= 16; ++ch)
    {
        receiveChannel.addItem ("Ch " + juce::String (ch), ch + 1);
        sendChannel.addItem ("Ch " + juce::String (ch), ch);
    }
    for (int cc = 0; cc <= 127; ++cc)
        ccNumber.addItem ("CC " + juce::String (cc), cc + 1);

    clock.setButtonText ("Receive MIDI clock");
    transport.setButtonText ("Receive transport");
    osc.setButtonText ("Enable OSC on local network");
    for (auto* toggle : { &clock, &transport, &osc })
    {
        // Each toggle is named after its own button text.
        toggle->setName (toggle->getButtonText());
        addAndMakeVisible (*toggle);
    }

    receivePort.setName ("ioReceivePort");
    sendPort.setName ("ioSendPort");
    host.setName ("ioHost");
    // Ports accept at most five characters, and only digits.
    receivePort.setInputRestrictions (5, "0123456789");
    sendPort.setInputRestrictions (5, "0123456789");
    // The longest name DNS allows.
    host.setInputRestrictions (253);
    for (auto* editor : { &receivePort, &sendPort, &host })
        addAndMakeVisible (*editor);

    // Sets channels, CC, toggles and text fields without notifications. The device menus are not
    // filled yet; refreshDevices (true) selects their stored devices below.
    showStoredSettings();

    title.setText ("MIDI + OSC / external connections", juce::dontSendNotification);
    inputLabel.setText ("MIDI input", juce::dontSendNotification);
    outputLabel.setText ("MIDI output", juce::dontSendNotification);
    channelLabel.setText ("Receive channel / Send channel / CC", juce::dontSendNotification);
    portLabel.setText ("OSC receive port / Send port", juce::dontSendNotification);
    hostLabel.setText ("OSC destination (IP address or host)", juce::dontSendNotification);
    help.setText (helpText, juce::dontSendNotification);
    for (auto* small : { &help, &status })
    {
        small->setFont (fonts::make (12.0f));
        small->setJustificationType (juce::Justification::topLeft);
        // Wrap long lines rather than squeeze them.
        small->setMinimumHorizontalScale (1.0f);
    }

    apply.setButtonText ("Apply connections");
    apply.setName ("Apply connections");
    panicButton.setButtonText ("Panic / notes off");
    pair.setButtonText ("Pair Bluetooth MIDI");
    apply.onClick = [this] { applySettings(); };
    panicButton.onClick = [this] { panic(); };
    // Devices paired here show up in the menus with the next device refresh.
    pair.onClick = [] { juce::BluetoothMidiDevicePairingDialogue::open(); };
    pair.setEnabled (juce::BluetoothMidiDevicePairingDialogue::isAvailable());
    for (auto* button : { &apply, &panicButton, &pair })
        addAndMakeVisible (*button);

    // Forced, so the menus are built and the stored devices are selected whatever the saved
    // signature holds.
    refreshDevices (true);

    setSize (width, height);
    startTimer (1000);
    // By now the signature matches the one just built, so this first call only sets the status
    // text.
    timerCallback();
}

ConnectionControls::~ConnectionControls()
{
    // Stops the callbacks that touch the labels and menus before those members are destroyed.
    stopTimer();
}

void ConnectionControls::showStoredSettings()
{
    const auto stored = ConnectionSettings::fromState (processor.apvts.state);
    // Uses the same id mapping as the constructor: stored channel 0 to 16 becomes ids 1 to 17, the
    // send channel is its own id, and CC 0 to 127 becomes ids 1 to 128.
    receiveChannel.setSelectedId (stored.inputChannel + 1, juce::dontSendNotification);
    sendChannel.setSelectedId (stored.outputChannel, juce::dontSendNotification);
    ccNumber.setSelectedId (stored.ccNumber + 1, juce::dontSendNotification);
    clock.setToggleState (stored.clockFollow, juce::dontSendNotification);
    transport.setToggleState (stored.transportFollow, juce::dontSendNotification);
    osc.setToggleState (stored.osc, juce::dontSendNotification);
    receivePort.setText (stored.receivePort, false);
    sendPort.setText (stored.sendPort, false);
    host.setText (stored.host, false);
}

//==============================================================================
void ConnectionControls::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void ConnectionControls::resized()
{
    // The fixed rows below take 562 px after the 12 px margin on each side, and the help label
    // gets whatever height remains.
    auto area = getLocalBounds().reduced (12);

    // Two or three controls side by side, each inset by 2.
    const auto halves = [] (juce::Rectangle<int> row, juce::Component& left, juce::Component& right, int inset)
    {
        left.setBounds (row.removeFromLeft (row.getWidth() / 2).reduced (inset));
        right.setBounds (row.reduced (inset));
    };

    title.setBounds (area.removeFromTop (30));
    inputLabel.setBounds (area.removeFromTop (22));
    inputDevice.setBounds (area.removeFromTop (40));
    outputLabel.setBounds (area.removeFromTop (22));
    outputDevice.setBounds (area.removeFromTop (40));
    channelLabel.setBounds (area.removeFromTop (24));

    auto channels = area.removeFromTop (40);
    // Any remainder left by the division goes to the CC menu. A width of 301 gives 100, 100 and
    // 101.
    const auto third = channels.getWidth() / 3;
    receiveChannel.setBounds (channels.removeFromLeft (third).reduced (2));
    sendChannel.setBounds (channels.removeFromLeft (third).reduced (2));
    ccNumber.setBounds (channels.reduced (2));

    halves (area.removeFromTop (36), clock, transport, 0);
    pair.setBounds (area.removeFromTop (40));
    area.removeFromTop (6);
    osc.setBounds (area.removeFromTop (40));
    portLabel.setBounds (area.removeFromTop (22));
    halves (area.removeFromTop (40), receivePort, sendPort, 2);
    hostLabel.setBounds (area.removeFromTop (22));
    host.setBounds (area.removeFromTop (40));
    area.removeFromTop (8);
    halves (area.removeFromTop (44), apply, panicButton, 2);
    status.setBounds (area.removeFromTop (46));
    help.setBounds (area);
}

//==============================================================================
void ConnectionControls::timerCallback()
{
    refreshDevices (false);
    // Rebuilt every tick, so a failure recorded by an apply shows up here within a second or at
    // once.
    status.setText (connectionStatusText (processor.connections, processor.signals), juce::dontSendNotification);
}

void ConnectionControls::refreshDevices (bool force)
{
    auto& devices = processor.connections.midiDevices();
    const auto listedInputs = devices.inputs();
    const auto listedOutputs = devices.outputs();
    const auto signature = signatureOf (listedInputs, listedOutputs);

    // With an unchanged device list the menus and the user's selection stay untouched.
    if (! force && signature == deviceSignature)
        return;

    deviceSignature = signature;

    // On opening the stored devices are selected; later the user's choice,
    // applied or not, survives devices coming and going.
    juce::String wantedInput, wantedOutput;
    if (force)
    {
        const auto stored = ConnectionSettings::fromState (processor.apvts.state);
        wantedInput = stored.inputDevice;
        wantedOutput = stored.outputDevice;
    }
    else
    {
        // Read from the old kept arrays before refill replaces them, so the choice is found by
        // identifier rather than by position.
        wantedInput = idFor (inputDevice, inputs);
        wantedOutput = idFor (outputDevice, outputs);
    }

    refill (inputDevice, inputs, listedInputs, wantedInput);
    refill (outputDevice, outputs, listedOutputs, wantedOutput);
}

void ConnectionControls::refill (juce::ComboBox& combo, juce::Array<juce::MidiDeviceInfo>& kept,
                                 const juce::Array<juce::MidiDeviceInfo>& listed, const juce::String& select)
{
    // The kept array is replaced with the new list so that menu ids index it again.
    kept = listed;
    combo.clear (juce::dontSendNotification);
    combo.addItem (noDevice, 1);

    int selected = 1;
    for (int i = 0; i < kept.size(); ++i)
    {
        combo.addItem (kept.getReference (i).name, i + 2);
        // The first device with a matching identifier wins. An empty or missing identifier leaves
        // the selection on the no-device item.
        if (selected == 1 && select.isNotEmpty() && kept.getReference (i).identifier == select)
            selected = i + 2;
    }
    combo.setSelectedId (selected, juce::dontSendNotification);
}

juce::String ConnectionControls::idFor (const juce::ComboBox& combo, const juce::Array<juce::MidiDeviceInfo>& devices)
{
    // Id 1 (no device) gives index -1, and id 0 (nothing selected) gives -2; both fall outside the
    // array and return an empty string.
    const auto index = combo.getSelectedId() - 2;
    return juce::isPositiveAndBelow (index, devices.size()) ? devices.getReference (index).identifier : juce::String();
}

//==============================================================================
void ConnectionControls::applySettings()
{
    ConnectionSettings settings;
    settings.inputDevice = idFor (inputDevice, inputs);
    settings.outputDevice = idFor (outputDevice, outputs);
    // The inverse of showStoredSettings: the all-channels item, id 1, becomes channel 0.
    settings.inputChannel = receiveChannel.getSelectedId() - 1;
    settings.outputChannel = sendChannel.getSelectedId();
    settings.ccNumber = ccNumber.getSelectedId() - 1;
    settings.clockFollow = clock.getToggleState();
    settings.transportFollow = transport.getToggleState();
    settings.osc = osc.getToggleState();
    settings.receivePort = receivePort.getText();
    settings.sendPort = sendPort.getText();
    settings.host = host.getText();

    // The failure text also stays with the connections, where the status
    // line reads it.
    settings.apply (processor.apvts.state, processor.signals, processor.connections);
    // Refreshes the status line now instead of at the next tick.
    timerCallback();
}

void ConnectionControls::panic()
{
    // Only sets the two request flags on the shared signals; this panel sends no messages itself.
    processor.signals.resetRequested.store (true);
    processor.signals.panicRequested.store (true);
}

} // namespace zorlin
