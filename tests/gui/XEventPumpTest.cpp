// Pointer events that Xlib or XCB has already read off the X connection
// reach their window: the end of a drag must not wait for the next pointer
// move. Requests the app made reach the server without waiting for input.

// Before the X headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

// The X types are needed to build the events; only this file sees them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/XEventPump.h"
#include "tests/support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if __has_include(<juce_events/native/juce_EventLoopInternal_linux.h>)
 #include <juce_events/native/juce_EventLoopInternal_linux.h>
#else
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include <dlfcn.h>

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
// server; false when there is no X display or window. The caller holds the
// X lock and decides when the events are read.
bool sendClick (juce::Component& window, juce::Point<int> at)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* peer = window.getPeer();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || peer == nullptr)
        return false;

    auto* display = windowSystem->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto screen = window.localPointToGlobal (at);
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
    return true;
}

// A click as above, then a round trip, as a pointer query or the paint
// timer's look for finished paints makes: the round trip reads both events
// off the socket into Xlib's own queue, so the socket is empty again and
// the run loop sees nothing arrive.
bool clickHeldByXlib (juce::Component& window, juce::Point<int> at)
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (! sendClick (window, at))
        return false;
    auto* display = juce::XWindowSystem::getInstanceWithoutCreating()->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    x.xSync (display, False);
    return x.xEventsQueued (display, QueuedAlready) >= 2;
}

// What a window's showing left in Xlib's queue goes first, as the socket's
// own callback hands it on: a pump that finds the queue holding something
// empties it anyway, and whatever a test left for it with the rest.
void handOnWhatXlibHolds()
{
    auto* display = juce::XWindowSystem::getInstanceWithoutCreating()->getDisplay();
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
}

// A click sent to the window as above, after which XCB - not Xlib - makes
// a round trip of its own: it reads both events off the socket into its own
// queue while it looks for its reply, so the socket is empty and Xlib's
// queue holds nothing either. XCB does the same inside Xlib whenever a
// write has to wait for a busy server. XCB is reached as the X library's
// own, which JUCE loads at run time.
bool clickHeldByXcb (juce::Component& window, juce::Point<int> at)
{
    struct Cookie
    {
        unsigned int sequence;
    };
    using Connection = void* (*) (::Display*);
    using Ask = Cookie (*) (void*);
    using Answer = void* (*) (void*, Cookie, void**);

    static void* const xlibXcb = dlopen ("libX11-xcb.so.1", RTLD_NOW | RTLD_GLOBAL);
    static void* const xcb = dlopen ("libxcb.so.1", RTLD_NOW | RTLD_GLOBAL);
    if (xlibXcb == nullptr || xcb == nullptr)
        return false;
    const auto connectionOf = (Connection) dlsym (xlibXcb, "XGetXCBConnection");
    const auto askFocus = (Ask) dlsym (xcb, "xcb_get_input_focus");
    const auto focusAnswer = (Answer) dlsym (xcb, "xcb_get_input_focus_reply");
    if (connectionOf == nullptr || askFocus == nullptr || focusAnswer == nullptr)
        return false;

    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return false;
    auto* display = windowSystem->getDisplay();
    handOnWhatXlibHolds();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (! sendClick (window, at))
        return false;
    auto* connection = connectionOf (display);
    void* answer = focusAnswer (connection, askFocus (connection), nullptr);
    if (answer == nullptr)
        return false;
    std::free (answer);
    return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) == 0;
}

// Whether the server has the window mapped, asked over a connection of its own.
bool mappedOnTheServer (::Window handle)
{
    auto& x = *juce::X11Symbols::getInstance();
    auto* other = x.xOpenDisplay (nullptr);
    if (other == nullptr)
        return false;
    XWindowAttributes attributes {};
    const auto known = x.xGetWindowAttributes (other, handle, &attributes) != 0;
    x.xCloseDisplay (other);
    return known && attributes.map_state != IsUnmapped;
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

TEST (XEventPump, DeliversAClickXcbReadOffTheSocket)
{
    PressTarget target;
    target.setBounds (120, 120, 240, 160);
    target.addToDesktop (0);
    target.setVisible (true);
    ASSERT_TRUE (flushMessages());

    ASSERT_TRUE (clickHeldByXcb (target, { 40, 30 })) << "no X display, no XCB, or the click did not end up in XCB's queue alone";

    // One look of the pump, as on a display frame, with no run loop around
    // it that might read the connection for another reason.
    EXPECT_TRUE (zorlin::XEventPump::deliverQueued());
    EXPECT_EQ (target.presses, 1);
    EXPECT_EQ (target.releases, 1);

    target.removeFromDesktop();
}

TEST (XEventPump, SendsARequestNothingElseFlushes)
{
    juce::Component target;
    target.setBounds (120, 120, 240, 160);
    target.addToDesktop (0);
    target.setVisible (true);
    ASSERT_TRUE (flushMessages());
    auto* peer = target.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    ASSERT_TRUE (pumpUntil ([&] { return mappedOnTheServer (handle); }, "the window to be mapped"));
    handOnWhatXlibHolds();
    {
        // Left in the output buffer, as a request is when no input follows
        // to flush it and an unchanged window paints nothing that would.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* display = juce::XWindowSystem::getInstanceWithoutCreating()->getDisplay();
        juce::X11Symbols::getInstance()->xUnmapWindow (display, handle);
    }
    // One look of the pump, as on a display frame; then no run loop, which
    // might flush for another reason, only the server is watched.
    zorlin::XEventPump::deliverQueued();
    const auto end = juce::Time::getMillisecondCounterHiRes() + testing_support::wideDeadlineMs;
    while (mappedOnTheServer (handle) && juce::Time::getMillisecondCounterHiRes() < end)
        juce::Thread::sleep (5);
    EXPECT_FALSE (mappedOnTheServer (handle)) << "the unmap never reached the server";

    target.removeFromDesktop();
}
