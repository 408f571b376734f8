#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace zorlin
{

// Joins the small areas one tick asks to repaint into fewer, larger ones.
// The window paints a repaint as one clip made of every area in it, and
// each layer under the overlay walks that whole list for every thing it
// draws, so a tick of hundreds of scattered areas costs far more than the
// pixels in them. Two areas become their common box whenever that box
// covers at most `boxCost` pixels that neither of them did. What comes out
// covers everything that went in.
void joinRepaintBoxes (std::vector<juce::Rectangle<int>>& boxes, int boxCost);

} // namespace zorlin
