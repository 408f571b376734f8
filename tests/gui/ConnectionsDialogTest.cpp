// The connections dialog as the SYSTEM menu shows it: inside a call-out box
// over the rack window, which owns it. Clicked through the window's peer, its
// Apply opens the OSC port; closing the box ends the dialog, not the
// connections.

#include "editor/ConnectionControls.h"
#include "tests/editor/EditorRig.h"
#include "tests/engine/OscPeers.h"
#include "tests/gui/RackWindow.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using editor_testing::EditorRig;
using gui_testing::click;
using testing_support::flushMessages;
using testing_support::pumpUntil;

namespace
{
// A port nobody holds now, from the dynamic range.
int freePort()
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const int port = oscpeers::randomPort();
        if (oscpeers::udpPortFree (port))
            return port;
    }
    return 0;
}
} // namespace

TEST (ConnectionsDialog, InACallOutBoxAppliedByClicks)
{
    EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } });
    gui_testing::ShownEditor shown (*rig.editor);

    const int port = freePort();
    ASSERT_NE (port, 0);
    rig.processor.apvts.state.setProperty ("ioReceivePort", juce::String (port), nullptr);
    rig.processor.apvts.state.setProperty ("ioSendPort", juce::String (freePort()), nullptr);

    auto controls = std::make_unique<zorlin::ConnectionControls> (rig.processor);
    juce::Component::SafePointer<zorlin::ConnectionControls> dialog (controls.get());
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (controls), { 20, 10, 80, 30 }, rig.editor.get());
    ASSERT_TRUE (flushMessages());

    ASSERT_NE (dialog.getComponent(), nullptr);
    ASSERT_TRUE (dialog->isShowing());
    EXPECT_EQ (dialog->getWidth(), 390);
    EXPECT_EQ (dialog->getHeight(), 710);
    EXPECT_EQ (dialog->receivePort.getText(), juce::String (port));

    // Nothing listens until Apply.
    click (dialog->osc, juce::ModifierKeys::leftButtonModifier);
    // The toggle is the sign the click was handled; then nothing may listen.
    EXPECT_TRUE (pumpUntil ([&] { return dialog->osc.getToggleState(); }, "the OSC toggle to turn on"));
    EXPECT_TRUE (flushMessages());
    EXPECT_TRUE (dialog->osc.getToggleState());
    EXPECT_TRUE (oscpeers::udpPortFree (port));
    EXPECT_FALSE (rig.processor.apvts.state.hasProperty ("ioOSC"));

    click (dialog->apply, juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (pumpUntil ([&] { return dialog->status.getText().startsWith ("MIDI / OSC ready\n"); }, "Apply to report the connections ready"));
    EXPECT_TRUE (dialog->status.getText().startsWith ("MIDI / OSC ready\n")) << dialog->status.getText();
    EXPECT_FALSE (oscpeers::udpPortFree (port));
    EXPECT_TRUE ((bool) rig.processor.apvts.state["ioOSC"]);

    // The box owns the dialog: closing it deletes the dialog and its timer,
    // while the connections run on with what was applied.
    box.dismiss();
    EXPECT_TRUE (pumpUntil ([&] { return dialog.getComponent() == nullptr; }, "the call-out to delete the dialog"));
    EXPECT_EQ (dialog.getComponent(), nullptr);
    EXPECT_TRUE (rig.processor.connections.isOscReceiving());
    EXPECT_FALSE (oscpeers::udpPortFree (port));

    rig.processor.connections.close();
    EXPECT_TRUE (oscpeers::udpPortFree (port));
}
