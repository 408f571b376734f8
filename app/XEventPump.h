#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zorlin
{

// Hands on window-system events that arrived but were never delivered.
//
// On X11, JUCE's run loop reads the X connection only when its socket turns
// readable. Xlib, though, takes every event already waiting on that socket
// off it whenever it reads for any other reason - the tooltip timer asking
// where the pointer is, the paint timer looking for finished shared-memory
// paints - and keeps them in a queue of its own. Such an event then waits
// for the next one to arrive on the socket: the release at the end of a
// drag waits for the next pointer move, so the drop ghost or the cable
// stays drawn, nothing is placed, and the drop lands together with the
// next drag. The pump looks at that queue once per display frame of the
// window it is given and hands its events to the windows as the socket's
// own callback would.
//
// It rides on the frame callback the window's peer runs anyway (the same
// one that looks for finished paints), so it adds no wake-up of its own:
// an idle app is not woken a hundred extra times a second to find an empty
// queue. A drop held back waits at most one frame.
//
// Elsewhere (no X display, other systems, no window) it does nothing.
class XEventPump
{
public:
    // `window` must outlive the pump; null makes a pump that does nothing.
    explicit XEventPump (juce::Component* window);

    // Delivers the events Xlib holds, if any; true when there were some.
    static bool deliverQueued();

private:
    juce::VBlankAttachment frames;

    JUCE_DECLARE_NON_COPYABLE (XEventPump)
};

} // namespace zorlin
