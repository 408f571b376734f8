#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zorlin
{
class Jack;

// What a panel jack tells about its gestures. The editor is the one
// implementation and owns every cable decision; jacks keep no cable state.
class CableHost
{
public:
    virtual ~CableHost() = default;

    // Whether jacks show their IN/OUT direction badges.
    virtual bool showJackHints() const { return true; }
    virtual void jackDragStart (Jack* jack) = 0;
    virtual void jackDragMove (juce::Point<int> screenPosition) = 0;
    virtual void jackDragEnd (juce::Point<int> screenPosition) = 0;
    virtual void jackRightClicked (Jack* jack) = 0;
};

} // namespace zorlin
