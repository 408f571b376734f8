#include "editor/ScreenFit.h"

namespace zorlin::screenFit
{

juce::Point<int> placedTopLeft (juce::Rectangle<int> bounds, juce::BorderSize<int> frame,
                                juce::Rectangle<int> userArea, Placement how)
{
    auto outer = frame.addedTo (bounds);
    if (how == Placement::centred)
        outer.setCentre (userArea.getCentre());

    // Right and bottom first, then left and top, so that a window too large
    // for the area hangs off its right and bottom only.
    outer.setX (juce::jmin (outer.getX(), userArea.getRight() - outer.getWidth()));
    outer.setY (juce::jmin (outer.getY(), userArea.getBottom() - outer.getHeight()));
    outer.setX (juce::jmax (outer.getX(), userArea.getX()));
    outer.setY (juce::jmax (outer.getY(), userArea.getY()));
    return frame.subtractedFrom (outer).getPosition();
}

void placeOnScreen (juce::Component& window, Placement how)
{
    if (! window.isOnDesktop())
        return;

    // Without a window manager there is no frame outside the window; JUCE's
    // own title bar and border lie inside its bounds.
    juce::BorderSize<int> frame;
    if (auto* peer = window.getPeer())
        if (const auto reported = peer->getFrameSizeIfPresent())
            frame = *reported;

    const auto bounds = window.getScreenBounds();
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = how == Placement::centred ? displays.getPrimaryDisplay()
                                                    : displays.getDisplayForRect (frame.addedTo (bounds));
    if (display == nullptr)
        return;

    const auto at = placedTopLeft (bounds, frame, display->userArea, how);
    if (at != bounds.getPosition())
        window.setTopLeftPosition (at);
}

} // namespace zorlin::screenFit
