// The MIDI + OSC connections dialog on a processor whose connections open the
// fake MIDI devices: what it shows on opening, how its menus follow devices,
// what Apply stores and opens, and a real OSC exchange through Apply.

#include "editor/ConnectionControls.h"
#include "engine/PluginProcessor.h"
#include "tests/editor/EditorRig.h"
#include "tests/engine/FakeMidiDevices.h"
#include "tests/engine/OscPeers.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using testing_support::flushMessages;
using testing_support::pumpUntil;
using testing_support::wideDeadlineMs;
using zorlin::ConnectionControls;

namespace
{
// Expected first status line whenever Apply turns down OSC settings, trailing space included.
// Tests compare it with the status's first line, or with its start when the traffic line still
// follows.
const juce::String badOsc (juce::CharPointer_UTF8 ("OSC needs ports 1024\xe2\x80\x93" "65535 and a destination host. "));

// Collects the item texts in menu order, so a whole menu can be checked in one comparison; an
// empty combo gives an empty array.
juce::StringArray itemTexts (const juce::ComboBox& combo)
{
    juce::StringArray texts;
    for (int i = 0; i < combo.getNumItems(); ++i)
        texts.add (combo.getItemText (i));
    return texts;
}

// Chooses an item by its text, as a click in the open menu would.
void choose (juce::ComboBox& combo, const juce::String& text)
{
    // Texts must match exactly, including the "Fake " prefix the fake devices carry; the first
    // match wins.
    for (int i = 0; i < combo.getNumItems(); ++i)
        if (combo.getItemText (i) == text)
        {
            combo.setSelectedItemIndex (i);
            return;
        }
    // FAIL returns from this helper only, so the calling test goes on after marking itself failed.
    FAIL() << "no item " << text;
}

// Replaces an editor's text as typing would, through its input limits.
void type (juce::TextEditor& editor, const juce::String& text)
{
    // Selecting everything first makes the insert replace the whole text; inserting at the caret,
    // unlike setting the text, passes through the editor's input filter, which is what the editor
    // test relies on.
    editor.selectAll();
    editor.insertTextAtCaret (text);
}

// The status holds a state line and then a traffic line; this keeps the state line, or the whole
// text when there is no newline.
juce::String firstLine (const juce::Label& label) { return label.getText().upToFirstOccurrenceOf ("\n", false, false); }

// Each test gets fresh fake devices and a fresh processor, so stored keys and open connections
// never carry over between tests.
struct ConnectionDialog : ::testing::Test
{
    // Declared first, so it outlives the processor's connections.
    fake::FakeMidiDevices devices;
    // Built over the fake devices, so every device the dialog lists or opens comes from this
    // object.
    ZorlinProcessor processor { devices };

    // A ValueTree copy refers to the same shared data, so properties set on the returned tree land
    // in the processor's stored state.
    juce::ValueTree state() { return processor.apvts.state; }

    // The dialog reads the stored keys when it is built, so tests store keys before calling this,
    // and a new dialog is needed to see new keys.
    std::unique_ptr<ConnectionControls> open() { return std::make_unique<ConnectionControls> (processor); }
};
} // namespace

TEST_F (ConnectionDialog, OpensOnTheDefaultsWithoutStoredKeys)
{
    auto d = open();

    EXPECT_EQ (d->getName(), "MIDI and OSC connections");
    // 390 by 710 is the size the layout test's bounds are measured against.
    EXPECT_EQ (d->getBounds(), juce::Rectangle<int> (0, 0, 390, 710));
    // The once-a-second timer is what later tests wait on for device menus and status to catch up.
    EXPECT_TRUE (d->isTimerRunning());
    EXPECT_EQ (d->getTimerInterval(), 1000);

    // The OSC editors are named by the state keys they store into, while the other controls have
    // readable names.
    const std::pair<juce::Component*, const char*> names[] = {
        { &d->inputDevice, "MIDI input device" }, { &d->outputDevice, "MIDI output device" },
        { &d->receiveChannel, "MIDI receive channel" }, { &d->sendChannel, "MIDI send channel" },
        { &d->ccNumber, "MIDI CC number" }, { &d->receivePort, "ioReceivePort" }, { &d->sendPort, "ioSendPort" },
        { &d->host, "ioHost" }, { &d->apply, "Apply connections" }, { &d->clock, "Receive MIDI clock" },
        { &d->transport, "Receive transport" }, { &d->osc, "Enable OSC on local network" },
    };
    for (const auto& [component, name] : names)
        EXPECT_EQ (component->getName(), name);

    const std::pair<juce::Button*, const char*> buttons[] = {
        { &d->clock, "Receive MIDI clock" }, { &d->transport, "Receive transport" }, { &d->osc, "Enable OSC on local network" },
        { &d->apply, "Apply connections" }, { &d->panicButton, "Panic / notes off" }, { &d->pair, "Pair Bluetooth MIDI" },
    };
    for (const auto& [button, text] : buttons)
        EXPECT_EQ (button->getButtonText(), text);

    const std::pair<juce::Label*, const char*> labels[] = {
        { &d->title, "MIDI + OSC / external connections" }, { &d->inputLabel, "MIDI input" },
        { &d->outputLabel, "MIDI output" }, { &d->channelLabel, "Receive channel / Send channel / CC" },
        { &d->portLabel, "OSC receive port / Send port" }, { &d->hostLabel, "OSC destination (IP address or host)" },
    };
    for (const auto& [label, text] : labels)
        EXPECT_EQ (label->getText(), text);

    // Every child is on the dialog and shown.
    EXPECT_EQ (d->getNumChildComponents(), 22);
    for (auto* child : d->getChildren())
        EXPECT_TRUE (child->isVisible()) << child->getName();

    // With no keys stored, every control shows its default.
    EXPECT_EQ (d->inputDevice.getText(), "None / host MIDI");
    EXPECT_EQ (d->outputDevice.getText(), "None / host MIDI");
    EXPECT_EQ (d->receiveChannel.getText(), "All channels");
    EXPECT_EQ (d->sendChannel.getText(), "Ch 1");
    EXPECT_EQ (d->ccNumber.getText(), "CC 1");
    EXPECT_TRUE (d->clock.getToggleState());
    EXPECT_TRUE (d->transport.getToggleState());
    EXPECT_FALSE (d->osc.getToggleState());
    EXPECT_EQ (d->receivePort.getText(), "9000");
    EXPECT_EQ (d->sendPort.getText(), "9001");
    EXPECT_EQ (d->host.getText(), "127.0.0.1");
    // The traffic line counts MIDI and OSC messages in each direction; nothing is open yet, so all
    // four are zero.
    EXPECT_EQ (d->status.getText(), "Connections off / host MIDI available\nMIDI 0 in / 0 out   OSC 0 in / 0 out");

    // Bluetooth pairing is a macOS and iOS service.
    EXPECT_FALSE (d->pair.isEnabled());

    // Opening changes nothing.
    EXPECT_FALSE (state().hasProperty ("ioInputChannel"));
    // Neither a stored key nor a running worker may appear just from opening the dialog.
    EXPECT_FALSE (processor.connections.isWorkerRunning());
}

TEST_F (ConnectionDialog, MenuItemsAndTheirIds)
{
    auto d = open();

    struct Case
    {
        juce::ComboBox& combo;
        int count;
        int firstId;
        const char* firstText;
        int lastId;
        const char* lastText;
    };
    // Receive channel puts "All channels" at id 1, so Ch n has id n + 1; send channel Ch n has id
    // n; CC n has id n + 1, so "CC 74" is id 75.
    const Case cases[] = {
        { d->receiveChannel, 17, 1, "All channels", 17, "Ch 16" },
        { d->sendChannel, 16, 1, "Ch 1", 16, "Ch 16" },
        { d->ccNumber, 128, 1, "CC 0", 128, "CC 127" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.combo.getName().toStdString());
        ASSERT_EQ (c.combo.getNumItems(), c.count);
        EXPECT_EQ (c.combo.getItemId (0), c.firstId);
        EXPECT_EQ (c.combo.getItemText (0), c.firstText);
        EXPECT_EQ (c.combo.getItemId (c.count - 1), c.lastId);
        EXPECT_EQ (c.combo.getItemText (c.count - 1), c.lastText);
    }
    EXPECT_EQ (d->receiveChannel.getItemText (1), "Ch 1");
    EXPECT_EQ (d->receiveChannel.getItemId (1), 2);

    // Devices plugged after opening appear only once the menus are rebuilt, here called directly
    // rather than waiting for the timer.
    devices.plugInput ("in-a");
    devices.plugInput ("in-b");
    d->refreshDevices (true);
    // Input ids run from 1 in list order: "None / host MIDI" is 1, in-a 2, in-b 3.
    ASSERT_EQ (d->inputDevice.getNumItems(), 3);
    EXPECT_EQ (d->inputDevice.getItemId (0), 1);
    EXPECT_EQ (d->inputDevice.getItemText (1), "Fake in-a");
    EXPECT_EQ (d->inputDevice.getItemId (2), 3);
    // No output is plugged, so the output menu holds only its "None" item.
    EXPECT_EQ (d->outputDevice.getNumItems(), 1);
}

TEST_F (ConnectionDialog, LayoutAndGround)
{
    auto d = open();

    using R = juce::Rectangle<int>;
    // Rows sit in a 366 px column from a 12 px margin; three-column rows are 118 px wide with 4 px
    // gaps, so 14 + 118 + 4 gives 136 and 136 + 118 + 4 gives 258, and two-column rows start at 14
    // and 14 + 179 + 4 = 197.
    const std::pair<juce::Component*, R> bounds[] = {
        { &d->title, R (12, 12, 366, 30) },           { &d->inputDevice, R (12, 64, 366, 40) },
        { &d->outputLabel, R (12, 104, 366, 22) },    { &d->channelLabel, R (12, 166, 366, 24) },
        { &d->receiveChannel, R (14, 192, 118, 36) }, { &d->sendChannel, R (136, 192, 118, 36) },
        { &d->ccNumber, R (258, 192, 118, 36) },      { &d->clock, R (12, 230, 183, 36) },
        { &d->transport, R (195, 230, 183, 36) },     { &d->pair, R (12, 266, 366, 40) },
        { &d->osc, R (12, 312, 366, 40) },            { &d->receivePort, R (14, 376, 179, 36) },
        { &d->sendPort, R (197, 376, 179, 36) },      { &d->host, R (12, 436, 366, 40) },
        { &d->apply, R (14, 486, 179, 40) },          { &d->panicButton, R (197, 486, 179, 40) },
        { &d->status, R (12, 528, 366, 46) },         { &d->help, R (12, 574, 366, 124) },
    };
    for (const auto& [component, expected] : bounds)
        EXPECT_EQ (component->getBounds(), expected) << component->getName();

    EXPECT_EQ (d->help.getText(),
               juce::String (juce::CharPointer_UTF8 (
                   "Rack Translator to patch MIDI and OSC. OUT jacks bring signals IN from devices. IN jacks SEND to devices.\n"
                   "MIDI: pitch 0 V = C4, 0.1 V/semitone; gate > 2.5 V; velocity/CC 0\u2013" "10 V. Clock OUT is 24 pulses/beat.\n"
                   "OSC: /qvx/cv/1\u2013" "4 (\u2212" "10\u2026" "10) or /qvx/gate/1\u2013" "4 (0/1). Sends CV at 50 Hz. OSC is control data, not audio.\n"
                   "Choose devices here, or use the host's MIDI routing. Settings take effect when you tap Apply.")));
    EXPECT_EQ (d->help.getFont().getHeight(), 12.0f);
    EXPECT_EQ (d->status.getFont().getHeight(), 12.0f);

    // The fixed ground shows at the margin and in the gaps between rows.
    const auto image = d->createComponentSnapshot (d->getLocalBounds(), true, 1.0f);
    // Points checked are inside the margin at two corners, and in the gaps between pair (ending at
    // 306) and osc (at 312), and between host (ending at 476) and apply (at 486).
    for (auto [x, y] : { std::pair { 4, 4 }, { 385, 705 }, { 200, 309 }, { 200, 480 } })
        EXPECT_EQ (image.getPixelAt (x, y).getARGB(), 0xff171e27u) << x << "," << y;

    // A smaller box squeezes the help text first.
    d->setSize (390, 650);
    EXPECT_EQ (d->apply.getBounds(), juce::Rectangle<int> (14, 486, 179, 40));
    EXPECT_EQ (d->help.getHeight(), 64);
}

TEST_F (ConnectionDialog, ShowsStoredSettingsAndSurvivesGarbage)
{
    struct Case
    {
        const char* why;
        std::vector<std::pair<const char*, juce::var>> keys;
        const char* receive;
        const char* send;
        const char* cc;
        bool clock, osc;
        juce::String receivePort, hostText;
    };

    // Far past the 253 characters typing allows; the third case shows a stored host is displayed
    // whole, with no cut.
    const juce::String longHost = juce::String::repeatedString ("h", 10000);
    // Garbage falls back per control: unreadable "seven" gives All channels, -3 gives Ch 1, and
    // 999 is clamped to the top item CC 127. The port text is shown as stored, even when not a
    // number.
    const Case cases[] = {
        { "stored values",
          { { "ioInputChannel", 5 }, { "ioOutputChannel", 12 }, { "ioCC", 74 }, { "ioClock", false }, { "ioOSC", true },
            { "ioReceivePort", "8000" }, { "ioHost", "studio.local" } },
          "Ch 5", "Ch 12", "CC 74", false, true, "8000", "studio.local" },
        { "numbers stored as text, as a patch file brings them",
          { { "ioInputChannel", "16" }, { "ioOutputChannel", "3" }, { "ioCC", "0" }, { "ioClock", "0" }, { "ioOSC", "1" } },
          "Ch 16", "Ch 3", "CC 0", false, true, "9000", "127.0.0.1" },
        { "garbage",
          { { "ioInputChannel", "seven" }, { "ioOutputChannel", -3 }, { "ioCC", 999 }, { "ioHost", longHost },
            { "ioReceivePort", "port" } },
          "All channels", "Ch 1", "CC 127", true, false, "port", longHost },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // Keys go in before opening, since the dialog reads them only when built.
        for (const auto& [key, value] : c.keys)
            state().setProperty (key, value, nullptr);

        auto d = open();
        EXPECT_EQ (d->receiveChannel.getText(), c.receive);
        EXPECT_EQ (d->sendChannel.getText(), c.send);
        EXPECT_EQ (d->ccNumber.getText(), c.cc);
        EXPECT_EQ (d->clock.getToggleState(), c.clock);
        EXPECT_EQ (d->osc.getToggleState(), c.osc);
        EXPECT_EQ (d->receivePort.getText(), c.receivePort);
        EXPECT_EQ (d->host.getText(), c.hostText);

        // Removing the keys lets the next case start from defaults, which the garbage case needs
        // for clock on and OSC off.
        for (const auto& [key, value] : c.keys)
            state().removeProperty (key, nullptr);
    }

    // What was stored as garbage is stored as valid values once applied; an
    // unusable port keeps OSC off and says so.
    state().setProperty ("ioInputChannel", "seven", nullptr);
    state().setProperty ("ioCC", 999, nullptr);
    state().setProperty ("ioOSC", true, nullptr);
    state().setProperty ("ioReceivePort", "port", nullptr);
    auto d = open();
    // Apply stores all settings even though the port makes OSC fail: All channels is stored as 0,
    // and the clamped CC 127 reaches both the state and the processor's signals.
    d->applySettings();
    EXPECT_EQ ((int) state()["ioInputChannel"], 0);
    EXPECT_EQ ((int) state()["ioCC"], 127);
    EXPECT_EQ (processor.signals.ccNumber.load(), 127);
    EXPECT_EQ (firstLine (d->status), badOsc);
    EXPECT_FALSE (processor.connections.isOscEnabled());
}

TEST_F (ConnectionDialog, EditorsTakeOnlyWhatTheyMayHold)
{
    auto d = open();

    // The receive port editor keeps digits only and at most five of them: the letter is dropped,
    // and 123456 is cut to 12345.
    type (d->receivePort, "12a3456");
    EXPECT_EQ (d->receivePort.getText(), "12345");
    type (d->sendPort, " 90-01");
    EXPECT_EQ (d->sendPort.getText(), "9001");
    type (d->host, juce::String::repeatedString ("a", 300));
    EXPECT_EQ (d->host.getText().length(), 253);
    // Spaces around a host are kept while typing; Apply trims them when it stores.
    type (d->host, "  my host ");
    EXPECT_EQ (d->host.getText(), "  my host ");
}

TEST_F (ConnectionDialog, ApplyStoresWithoutUndoAndOpensWhatItCan)
{
    devices.plugInput ("in-a");
    devices.plugOutput ("out-a");
    // Counts of undo snapshots and the revision are taken before Apply, to show that storing
    // connection settings adds no undo step.
    const auto snapshots = processor.history.snapshots.size();
    const auto revision = processor.history.revision;

    auto d = open();
    choose (d->inputDevice, "Fake in-a");
    choose (d->receiveChannel, "Ch 10");
    choose (d->sendChannel, "Ch 2");
    choose (d->ccNumber, "CC 74");
    // Toggles are set without notifications, so nothing is stored or opened before Apply.
    d->clock.setToggleState (false, juce::dontSendNotification);
    d->osc.setToggleState (true, juce::dontSendNotification);
    // Port 80 is below 1024, so OSC is turned down while MIDI still opens.
    type (d->receivePort, "80");
    type (d->host, "  127.0.0.1  ");

    // Applied by a click, as the user does it.
    d->apply.triggerClick();
    // The click is a posted message.
    ASSERT_TRUE (flushMessages());

    // Compared by start because the traffic line follows the state line.
    EXPECT_TRUE (d->status.getText().startsWith (badOsc)) << d->status.getText();
    EXPECT_TRUE (processor.connections.isInputOpen());
    // out-a is plugged but not chosen, so no output opens.
    EXPECT_FALSE (processor.connections.isOutputOpen());
    EXPECT_FALSE (processor.connections.isOscEnabled());

    // Rejected values are stored as typed (port "80"), untouched settings keep their defaults
    // (send port 9001, transport on), and the host is stored trimmed.
    const struct
    {
        const char* key;
        juce::var value;
    } stored[] = {
        { "ioInputDevice", "in-a" }, { "ioOutputDevice", "" }, { "ioInputChannel", 10 }, { "ioOutputChannel", 2 },
        { "ioCC", 74 }, { "ioClock", false }, { "ioTransport", true }, { "ioOSC", true },
        { "ioReceivePort", "80" }, { "ioSendPort", "9001" }, { "ioHost", "127.0.0.1" },
    };
    for (const auto& s : stored)
        EXPECT_EQ (state()[s.key].toString(), s.value.toString()) << s.key;

    // Apply also pushes channels, CC and follow switches into the processor's signals.
    EXPECT_EQ (processor.signals.inChannel.load(), 10);
    EXPECT_EQ (processor.signals.outChannel.load(), 2);
    EXPECT_EQ (processor.signals.ccNumber.load(), 74);
    EXPECT_FALSE (processor.signals.clockFollow.load());
    EXPECT_TRUE (processor.signals.transportFollow.load());

    EXPECT_EQ (processor.history.snapshots.size(), snapshots);
    EXPECT_EQ (processor.history.revision, revision);

    // The open input counts what it receives; the dialog shows it.
    ASSERT_TRUE (devices.deliver (juce::MidiMessage::noteOn (10, 60, (uint8_t) 100)));
    d->timerCallback();
    EXPECT_TRUE (d->status.getText().endsWith ("\nMIDI 1 in / 0 out   OSC 0 in / 0 out")) << d->status.getText();

    // Ports outside the user range fail the same way, whichever side.
    for (auto [receive, send] : { std::pair { "99999", "9001" }, { "0", "9001" }, { "9000", "1023" }, { "", "9001" } })
    {
        SCOPED_TRACE (juce::String (receive) + " / " + send);
        type (d->receivePort, receive);
        type (d->sendPort, send);
        d->applySettings();
        EXPECT_EQ (firstLine (d->status), badOsc);
        EXPECT_FALSE (processor.connections.isOscEnabled());
        EXPECT_EQ (state()["ioReceivePort"].toString(), receive);
    }

    // Nothing chosen and OSC off: everything closes again.
    choose (d->inputDevice, "None / host MIDI");
    d->osc.setToggleState (false, juce::dontSendNotification);
    d->applySettings();
    // With no device chosen and OSC off, Apply closes the open input and stores an empty device
    // id.
    EXPECT_EQ (firstLine (d->status), "Connections off / host MIDI available");
    EXPECT_FALSE (processor.connections.isInputOpen());
    EXPECT_EQ (state()["ioInputDevice"].toString(), "");
}

TEST_F (ConnectionDialog, DeviceMenusFollowDevicesWithoutLosingTheChoice)
{
    devices.plugInput ("in-a");
    devices.plugInput ("in-c");
    devices.plugOutput ("out-a");
    // in-gone is stored but not plugged, so the menu falls back to "None"; out-a is plugged and is
    // selected.
    state().setProperty ("ioInputDevice", "in-gone", nullptr);
    state().setProperty ("ioOutputDevice", "out-a", nullptr);

    auto d = open();
    EXPECT_EQ (d->inputDevice.getText(), "None / host MIDI") << "a stored device that is not connected";
    EXPECT_EQ (d->outputDevice.getText(), "Fake out-a");

    // An unapplied choice, then a device plugged in before it in the list.
    choose (d->inputDevice, "Fake in-c");
    // in-b sorts before in-c, so in-c moves from id 3 to id 4; the menu keeps the chosen device,
    // not its old id.
    devices.plugInput ("in-b");
    // The dialog looks at the devices once a second.
    EXPECT_TRUE (pumpUntil ([&] { return itemTexts (d->inputDevice).contains ("Fake in-b"); }, "the dialog's device check to list in-b"));

    EXPECT_EQ (itemTexts (d->inputDevice), juce::StringArray ({ "None / host MIDI", "Fake in-a", "Fake in-b", "Fake in-c" }));
    EXPECT_EQ (d->inputDevice.getText(), "Fake in-c");
    EXPECT_EQ (d->inputDevice.getSelectedId(), 4);
    EXPECT_EQ (d->outputDevice.getText(), "Fake out-a");
    // The selection maps back to the device's identifier, not its displayed name.
    EXPECT_EQ (ConnectionControls::idFor (d->inputDevice, d->inputs), "in-c");

    // The chosen device goes away: nothing is chosen.
    devices.unplugInput ("in-c");
    // Once the chosen device is unplugged, the next tick selects "None" and the id becomes empty.
    d->timerCallback();
    EXPECT_EQ (d->inputDevice.getText(), "None / host MIDI");
    EXPECT_EQ (ConnectionControls::idFor (d->inputDevice, d->inputs), "");

    // Reopened, the dialog shows what is stored, not what was chosen.
    devices.plugInput ("in-gone");
    // Rebuilt with true, as on opening, the menu takes the stored device again, since the
    // unapplied choice was never stored.
    d->refreshDevices (true);
    EXPECT_EQ (d->inputDevice.getText(), "Fake in-gone");
    EXPECT_EQ (state()["ioInputDevice"].toString(), "in-gone");
}

TEST_F (ConnectionDialog, IdForReadsOnlyItemsOfTheList)
{
    juce::ComboBox combo;
    combo.addItem ("None / host MIDI", 1);
    combo.addItem ("A", 2);
    combo.addItem ("B", 3);
    combo.addItem ("stale", 4);
    juce::Array<juce::MidiDeviceInfo> list;
    list.add ({ "A", "id-a" });
    list.add ({ "B", "id-b" });

    // Item id n reads list entry n - 2, so id 3 gives "id-b". Id 0 (nothing selected), id 1
    // ("None") and id 4 (no entry behind it) all give an empty id.
    const std::pair<int, const char*> cases[] = { { 0, "" }, { 1, "" }, { 2, "id-a" }, { 3, "id-b" }, { 4, "" } };
    for (const auto& [id, expected] : cases)
    {
        combo.setSelectedId (id, juce::dontSendNotification);
        EXPECT_EQ (ConnectionControls::idFor (combo, list), expected) << "item " << id;
    }
}

TEST_F (ConnectionDialog, StatusReportsALostDeviceUntilApply)
{
    devices.plugInput ("in-a");
    auto d = open();
    choose (d->inputDevice, "Fake in-a");
    d->applySettings();
    // "MIDI / OSC ready" is the state line once what was asked for is open.
    EXPECT_EQ (firstLine (d->status), "MIDI / OSC ready");

    // The connections' own device check notices it within about a second.
    devices.unplugInput ("in-a");
    // The loss is noticed by the connections' own check on its own thread, so it is polled with a
    // wide deadline rather than pumped.
    ASSERT_TRUE (fake::waitFor ([&] { return processor.connections.inputLost.load(); }, wideDeadlineMs))
        << "waited for the connections to notice the input was unplugged";
    // The device returns before the dialog looks, yet the loss still shows: the lost state stays
    // until Apply.
    devices.plugInput ("in-a");
    // The dialog's once-a-second tick shows it.
    EXPECT_TRUE (pumpUntil ([&] { return firstLine (d->status) != "MIDI / OSC ready"; }, "the dialog's tick to show the lost input"));
    EXPECT_EQ (firstLine (d->status), "MIDI input disconnected. Reconnect and Apply.");

    // Apply reopens the returned input and clears the lost state.
    d->applySettings();
    EXPECT_EQ (firstLine (d->status), "MIDI / OSC ready");
}

TEST_F (ConnectionDialog, PanicRaisesTheResetAndPanicRequests)
{
    auto d = open();
    // Both flags are cleared first, so the checks after the click prove the click raised them.
    processor.signals.resetRequested.store (false);
    processor.signals.panicRequested.store (false);

    d->panicButton.triggerClick();
    // The click is a posted message.
    ASSERT_TRUE (flushMessages());

    EXPECT_TRUE (processor.signals.resetRequested.load());
    EXPECT_TRUE (processor.signals.panicRequested.load());
    EXPECT_FALSE (state().hasProperty ("ioInputDevice")) << "panic stores nothing";
}

// OSC through Apply with real sockets: liblo's oscsend talks to the receive
// port, and the worker's cv messages reach a receiver on the send port.
TEST_F (ConnectionDialog, OscRoundTripThroughApply)
{
    // The test needs oscsend on the PATH and stops at once when it is missing.
    ASSERT_TRUE (oscpeers::onPath ("oscsend")) << "liblo-tools is needed";
    oscpeers::JuceCapture destination;
    // A port of 0 means the capture receiver has no bound port to send to.
    ASSERT_NE (destination.port(), 0);

    auto d = open();
    d->osc.setToggleState (true, juce::dontSendNotification);
    type (d->sendPort, juce::String (destination.port()));

    int receivePort = 0;
    // Random ports may already be taken, so up to 20 are tried; an attempt counts only when Apply
    // reports ready.
    for (int attempt = 0; attempt < 20 && receivePort == 0; ++attempt)
    {
        const auto port = oscpeers::randomPort();
        type (d->receivePort, juce::String (port));
        d->applySettings();
        if (firstLine (d->status) == "MIDI / OSC ready")
            receivePort = port;
    }
    ASSERT_NE (receivePort, 0) << d->status.getText();
    EXPECT_TRUE (processor.connections.isOscReceiving());
    EXPECT_TRUE (processor.connections.isOscSending());

    // The port is ours now.
    EXPECT_FALSE (oscpeers::udpPortFree (receivePort));

    // OSC cv numbers start at 1 and the signal array at 0, so /qvx/cv/2 lands in oscValue[1].
    ASSERT_TRUE (oscpeers::oscsend (receivePort, { "/qvx/cv/2", "f", "3.5" }));
    ASSERT_TRUE (fake::waitFor ([&] { return processor.signals.oscValue[1].load() == 3.5f; }, wideDeadlineMs))
        << "waited for oscsend's value to reach cv 2";

    // The worker sends cv values on its own, so any float on /qvx/cv/1 at the capture proves the
    // send side.
    ASSERT_TRUE (fake::waitFor ([&] {
        for (const auto& r : destination.received())
            if (r.address == "/qvx/cv/1" && r.type == 'f')
                return true;
        return false;
    }, wideDeadlineMs)) << "waited for the worker's /qvx/cv/1 to reach the receiver";

    d->timerCallback();
    // The traffic line must show exactly one OSC message in, from oscsend, and a positive out
    // count from the worker.
    const auto traffic = d->status.getText().fromFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (traffic.startsWith ("MIDI 0 in / 0 out   OSC 1 in / ")) << traffic;
    EXPECT_GT (traffic.fromLastOccurrenceOf ("in / ", false, false).getIntValue(), 0) << traffic;

    // Turned off and applied, the port is free again.
    d->osc.setToggleState (false, juce::dontSendNotification);
    // Applying with OSC off closes the receive socket, so the port can be bound again.
    d->applySettings();
    EXPECT_FALSE (processor.connections.isOscReceiving());
    EXPECT_TRUE (oscpeers::udpPortFree (receivePort));
}
