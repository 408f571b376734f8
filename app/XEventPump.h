#pragma once

#include <juce_events/juce_events.h>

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
// next drag. The pump looks at that queue on a short timer and hands its
// events to the windows as the socket's own callback would.
//
// Elsewhere (no X display, other systems) it does nothing.
class XEventPump : private juce::Timer
{
public:
    XEventPump();
    ~XEventPump() override;

    // Delivers the events Xlib holds, if any; true when there were some.
    static bool deliverQueued();

    // A drop held back waits at most this long.
    static constexpr int intervalMs = 10;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (XEventPump)
};

} // namespace zorlin
