/*
 * Draws one patch socket and hands every mouse gesture on it to the cable host. A left press
 * starts a cable drag, each drag sends the pointer's screen position, and the release ends the
 * drag there. A right or ctrl press asks the host for the jack's menu instead, and its release is
 * ignored, so no drag is ended. Paint draws an audio jack as a metal hex nut and any other kind as
 * a coloured disc or ring. It adds the direction badge when the host asks for hints and writes the
 * label along the bottom.
 */
#include "panels/Jack.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"

namespace zorlin
{

Jack::Jack (CableHost& cableHost, int moduleIndex, int portIndex, Dir direction, Port::Kind portKind,
            const juce::String& text)
    : host (cableHost), module (moduleIndex), port (portIndex), dir (direction), kind (portKind), label (text)
{
    // The fixed 34 x 40 size from the header; socketY and the label strip are placed within it.
    setSize (width, height);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Jack::mouseDown (const juce::MouseEvent& e)
{
    // Tested explicitly: on Linux the popup-menu modifier is the right button only.
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
        host.jackRightClicked (this);
    else
        host.jackDragStart (this);
}

void Jack::mouseDrag (const juce::MouseEvent& e)
{
    // The position goes out in screen coordinates, not the jack's own, so the host gets the same
    // frame from every jack.
    host.jackDragMove (e.getScreenPosition());
}

void Jack::mouseUp (const juce::MouseEvent& e)
{
    // Same test as mouseDown, so the release of a menu press does not end a drag that never began.
    if (! (e.mods.isRightButtonDown() || e.mods.isCtrlDown()))
        host.jackDragEnd (e.getScreenPosition());
}

void Jack::paint (juce::Graphics& g)
{
    const auto cx = (float) getWidth() * 0.5f;
    // The same point socketCentre() returns, so cables plug in where the socket is drawn.
    const juce::Point<float> c (cx, socketY);

    if (kind == Port::Kind::Audio)
    {
        // A hexagonal nut around a dark socket: an audio jack.
        juce::Path nut;
        // Six sides of radius 11 around the socket, turned by a sixth of pi.
        nut.addPolygon (c, 6, 11.0f, 0.5235988f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff9fa1a8), cx - 10.0f, 3.0f,
                                                 juce::Colour (0xff54565c), cx + 10.0f, 23.0f, false));
        g.fillPath (nut);
        g.setColour (juce::Colour (0xff3c3c42));
        g.strokePath (nut, juce::PathStrokeType (1.0f));

        // 14.4 px across, from y 5.8 to 20.2, centred on socketY 13.
        const juce::Rectangle<float> socket (cx - 7.2f, 5.8f, 14.4f, 14.4f);
        g.setColour (juce::Colour (0xff0b0b0d));
        g.fillEllipse (socket);
        if (dir == Output)
        {
            g.setColour (juce::Colour (0xffb9bbc2));
            g.drawEllipse (socket, 1.2f);
        }
        g.setColour (juce::Colours::black);
        // The 6.4 px hole spans 9.8 to 16.2, so it is also centred on y 13.
        g.fillEllipse (cx - 3.2f, 9.8f, 6.4f, 6.4f);
    }
    else
    {
        // Control voltage blue, pulse orange; a shaded disc sends, a ring receives.
        const auto base = kind == Port::Kind::Pulse ? colours::jackOrange : colours::capBlue;
        // 20 px across from y 3, so centred on y 13 like the audio nut.
        const juce::Rectangle<float> disc (cx - 10.0f, 3.0f, 20.0f, 20.0f);
        if (dir == Output)
        {
            g.setGradientFill (juce::ColourGradient (base.brighter (0.35f), cx - 5.0f, 7.0f,
                                                     base.darker (0.3f), cx + 5.0f, 21.0f, true));
            g.fillEllipse (disc);
            g.setColour (base.darker (0.55f));
            g.drawEllipse (disc, 1.4f);
        }
        else
        {
            g.setColour (juce::Colour (0xff2a2a2e));
            g.fillEllipse (disc);
            g.setColour (base);
            g.drawEllipse (disc, 2.6f);
        }
        g.setColour (juce::Colours::black);
        // 8.8 plus half of 8.4 is 13, so the hole sits on the socket centre for both directions.
        g.fillEllipse (cx - 4.2f, 8.8f, 8.4f, 8.4f);
    }

    // Drawn at full alpha over the socket, only while the host reports hints on.
    if (host.showJackHints())
        drawJackDirection (g, c, dir == Output, 1.0f);

    // The label takes the bottom 13 px, or the whole height if the jack is shorter. At 40 px high
    // that is rows 27 to 39.
    const auto labelHeight = juce::jmin (13, getHeight());
    g.setColour (colours::textDim);
    g.setFont (fonts::make (9.0f));
    g.drawText (label, getLocalBounds().removeFromBottom (labelHeight), juce::Justification::centred, true);
}

void drawJackDirection (juce::Graphics& g, juce::Point<float> socket, bool output, float alpha)
{
    // A 20 x 10 box centred on the socket point.
    const juce::Rectangle<float> box (socket.x - 10.0f, socket.y - 5.0f, 20.0f, 10.0f);
    const auto dark = juce::Colour (0xff11151c);
    g.setColour (dark.withMultipliedAlpha (alpha));
    // The corner radius gives the shape: a near-square tag for an output and a pill for an input.
    g.fillRoundedRectangle (box, output ? 2.0f : 5.0f);

    g.setFont (fonts::make (7.5f, true));
    if (output)
    {
        g.setColour (juce::Colours::white.withMultipliedAlpha (alpha));
        // The white tag covers the dark fill with the same shape, so the dark shows only where
        // alpha blends at the edges.
        g.fillRoundedRectangle (box, 2.0f);
        g.setColour (dark.withMultipliedAlpha (alpha));
        g.drawText ("OUT", box, juce::Justification::centred, false);
    }
    else
    {
        g.setColour (juce::Colours::white.withMultipliedAlpha (alpha));
        // Inset by half a pixel and 1 px smaller, so the 1 px stroke stays inside the 20 x 10 box.
        g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, 19.0f, 9.0f, 5.0f, 1.0f);
        g.drawText ("IN", box, juce::Justification::centred, false);
    }
}

} // namespace zorlin
