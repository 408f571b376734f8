#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zorlin
{

// Whether g's clip takes every one of sixteen points spread evenly over a
// box: a full repaint does, a scatter of small areas hardly ever. Each point
// is tested by clipping a saved state, which is exact under a zoom, where
// the renderer's quick test compares only the clip's bounds.
inline bool clipTakesSamples (juce::Graphics& g, juce::Rectangle<int> box)
{
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            const juce::Rectangle<int> point (box.getX() + box.getWidth() * (2 * i + 1) / 8,
                                              box.getY() + box.getHeight() * (2 * j + 1) / 8, 1, 1);
            if (! g.clipRegionIntersects (point))
                return false;
            const juce::Graphics::ScopedSaveState probe (g);
            if (! g.reduceClipRegion (point))
                return false;
        }
    }
    return true;
}

} // namespace zorlin
