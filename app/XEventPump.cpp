// The X headers come only into this file: their macros (None, Bool, Status)
// clash with names everywhere else.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/XEventPump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 // The event loop's internal header was renamed after JUCE 7.
 #if __has_include(<juce_events/native/juce_EventLoopInternal_linux.h>)
  #include <juce_events/native/juce_EventLoopInternal_linux.h>
 #else
  #include <juce_events/native/juce_linux_EventLoopInternal.h>
 #endif
#endif

namespace zorlin
{

XEventPump::XEventPump (juce::Component* window)
{
    if (window != nullptr)
        frames = juce::VBlankAttachment (window, [] { deliverQueued(); });
}

bool XEventPump::deliverQueued()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr)
        return false;
    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return false;

    int connection = -1;
    {
        // What XPending asks, without waiting: requests still in the output
        // buffers go out, and events XCB took off the socket (while a write
        // waited for a busy server to read, or while it looked for a reply)
        // move into Xlib's queue, where a look at the queue alone would not
        // see them. Costs one read of an empty socket when there is nothing.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        auto& x = *juce::X11Symbols::getInstance();
        if (x.xPending (display) <= 0)
            return false;
        connection = x.xConnectionNumber (display);
    }

    // The socket's own callback: it takes events until Xlib holds none and
    // hands each one to its window.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return true;
#else
    return false;
#endif
}

} // namespace zorlin
