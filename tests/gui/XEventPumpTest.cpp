// Pointer events that Xlib has already read off the X connection reach their
// window: the end of a drag must not wait for the next pointer move.

// Before the X headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

// The X types are needed to build the events; only this file sees them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/XEventPump.h"
#include "tests/support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

using testing_support::flushMessages;
using testing_support::pumpUntil;

namespace
{
struct PressTarget : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void mouseUp (const juce::MouseEvent&) override { ++releases; }

    int presses = 0;
    int releases = 0;
};

// Sends a left press and its release at `at` to the window through the X
// server, then makes a round trip, as a pointer query or the paint timer's
// look for finished paints does: the round trip reads both events off the
// socket into Xlib's own queue, so the socket is empty again and the run
// loop sees nothing arrive.
bool clickHeldByXlib (juce::Component& window, juce::Point<int> at)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* peer = window.getPeer();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || peer == nullptr)
        return false;

    auto* display = windowSystem->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto screen = window.localPointToGlobal (at);

    juce::XWindowSystemUtilities::ScopedXLock lock;
    for (const auto type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        auto& button = event.xbutton;
        button.type = type;
        button.display = display;
        button.window = handle;
        button.root = x.xRootWindow (display, x.xDefaultScreen (display));
        button.time = CurrentTime;
        button.x = at.x;
        button.y = at.y;
        button.x_root = screen.x;
        button.y_root = screen.y;
        button.state = type == ButtonRelease ? Button1Mask : 0;
        button.button = Button1;
        button.same_screen = True;
        if (x.xSendEvent (display, handle, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event) == 0)
            return false;
    }
    x.xSync (display, False);
    return x.xEventsQueued (display, QueuedAlready) >= 2;
}
} // namespace

TEST (XEventPump, DeliversAClickXlibReadOffTheSocketOnce)
{
    PressTarget target;
    target.setBounds (120, 120, 240, 160);
    target.addToDesktop (0);
    target.setVisible (true);
    ASSERT_TRUE (flushMessages());

    zorlin::XEventPump pump (&target);
    ASSERT_TRUE (clickHeldByXlib (target, { 40, 30 })) << "no X display, or the click did not end up in Xlib's queue";

    // Nothing more arrives on the socket: only the pump can hand them on.
    EXPECT_TRUE (pumpUntil ([&] { return target.releases > 0; }, "the release Xlib held to reach the window"));
    EXPECT_EQ (target.presses, 1);

    // Handed on once: several frames later it has not come again.
    int frames = 0;
    const juce::VBlankAttachment counter (&target, [&] { ++frames; });
    ASSERT_TRUE (pumpUntil ([&] { return frames >= 5; }, "five display frames of the window"));
    EXPECT_EQ (target.presses, 1);
    EXPECT_EQ (target.releases, 1);

    target.removeFromDesktop();
}
