#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zorlin
{

// Whether anything a window draws can be seen: not while it is minimised,
// unmapped or wholly covered by other windows.
//
// On X11 JUCE follows none of this itself: it passes map changes by, asks
// for no visibility changes, and finds out whether a window is minimised
// only by asking the server each time (a round trip, too slow for every
// frame). So the sight keeps a connection of its own to the display, on
// which the server tells it of the window's map, visibility and state
// changes. A look reads only what the server has already sent on it (no
// round trip, no waiting), so it may run on every frame. Whatever arrives
// also ends up at JUCE's own connection, and the server sends both in the
// same breath: by the frame that paints a window shown again, the sight
// knows that it is shown.
//
// Elsewhere the window's peer is asked whether it is minimised, which is
// cheap there; covered windows count as seen.
//
// Without a window (a component drawn only into images, no display) there
// is nothing to hide what is drawn: seen.
class WindowSight
{
public:
    WindowSight();
    ~WindowSight();

    // Whether what `component` draws can be seen now, as far as the window
    // system has said; follows the component's window as it comes and goes.
    // Message thread only.
    bool seen (juce::Component& component);

private:
    struct Watch;
    std::unique_ptr<Watch> watch;

    JUCE_DECLARE_NON_COPYABLE (WindowSight)
};

} // namespace zorlin
