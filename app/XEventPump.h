#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zorlin
{

// Hands on window-system events that arrived but were never delivered, and
// sends the requests the app made but never sent.
//
// On X11, JUCE's run loop reads the X connection only when its socket turns
// readable. Xlib, though, takes every event already waiting on that socket
// off it whenever it reads for any other reason - the tooltip timer asking
// where the pointer is, the paint timer looking for finished shared-memory
// paints - and keeps them in a queue of its own; XCB, below it, keeps those
// it reads while a write waits for a busy server in a queue of its own, out
// of Xlib's sight. Such an event then waits for the next one to arrive on
// the socket: the release at the end of a drag waits for the next pointer
// move, so the drop ghost or the cable stays drawn, nothing is placed, and
// the drop lands together with the next drag. Requests, likewise, wait in
// the output buffer until something flushes it, which JUCE does when input
// arrives or a paint is answered. The pump flushes and empties both queues
// once per display frame of the window it is given, and hands their events
// to the windows as the socket's own callback would.
//
// It rides on the frame callback the window's peer runs anyway (the same
// one that looks for finished paints), so it adds no wake-up of its own:
// an idle app is not woken a hundred extra times a second to find an empty
// queue. A drop held back, or a request unsent, waits at most one frame.
//
// Elsewhere (no X display, other systems, no window) it does nothing.
class XEventPump
{
public:
    // `window` must outlive the pump; null makes a pump that does nothing.
    explicit XEventPump (juce::Component* window);

    // Sends what waits to be sent and delivers the events Xlib and XCB
    // hold, if any; true when there were some.
    static bool deliverQueued();

private:
    juce::VBlankAttachment frames;

    JUCE_DECLARE_NON_COPYABLE (XEventPump)
};

} // namespace zorlin
