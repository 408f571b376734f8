#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zorlin
{

// The program's icon: a module face of the default finish with one knob and
// a patch cable hanging between two jacks, drawn with the rack's own knob
// and cable helpers so that it looks like the instrument it opens. The
// window shows it, and the install puts it beside the desktop entry at the
// sizes desktops ask for.
//
// The colours come from the default finish's row, never from the palette in
// force: the icon stays the same whatever finish the user picked.

// Draws the icon into the square (0, 0, size, size) of g.
void drawAppIcon (juce::Graphics& g, float size);

// The icon as an ARGB image of size x size pixels, transparent around the
// tile's rounded corners.
juce::Image appIcon (int size);

} // namespace zorlin
