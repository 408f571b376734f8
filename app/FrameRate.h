#pragma once

namespace zorlin
{

// The frame rate the app assumes for a display that reports none.
//
// A window's peer runs its frame callbacks - paints, the editor's tick -
// at its display's refresh rate. Displays reached over VNC or a virtual
// framebuffer often report no rate, and JUCE then runs them at 100 frames
// a second. Each frame wakes the timer thread and the message thread
// whether or not anything is painted, and the app animates at 30 a second:
// frames past 60 show nothing new but still cost. Such a display is taken
// to run at 60 Hz, as most displays do. A display that reports its rate
// keeps it.
inline constexpr double assumedRefreshHz = 60.0;

// Gives every known display without a refresh rate the assumed one; true if
// any had none. Windows opened afterwards run their frames at that rate.
// When the screens change, JUCE reads the list again from the system and a
// window moved after that goes back to JUCE's own rate.
bool assumeRefreshRateWhereUnknown();

} // namespace zorlin
