#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Where a window of the app stands on the screen: wholly on the user area
// of a display (the screen less menu bar, dock and panels), frame included.
namespace zorlin::screenFit
{

// The frame a window manager is taken to draw around a window whose peer
// reports none (yet): what a typical title bar and border take.
inline const juce::BorderSize<int> typicalFrame { 30, 4, 4, 4 };

enum class Placement
{
    centred,  // in the middle of the area
    nearest   // moved as little as it takes
};

// The top-left corner for a window of `bounds` whose frame (drawn outside
// its bounds by a window manager) is `frame`, so that window and frame lie
// on `userArea`. A window larger than the area keeps its top-left edges on
// it: the title bar and the left edge stay reachable.
juce::Point<int> placedTopLeft (juce::Rectangle<int> bounds, juce::BorderSize<int> frame,
                                juce::Rectangle<int> userArea, Placement how);

// Moves a window on the desktop, by the frame its peer reports: centred on
// the primary display, or as little as it takes onto the display it is on.
void placeOnScreen (juce::Component& window, Placement how);

} // namespace zorlin::screenFit
