#include "editor/AppIcon.h"

#include "editor/CablePath.h"
#include "editor/KnobSprites.h"
#include "editor/Palette.h"

namespace zorlin
{

namespace
{
    // Everything below is laid out on a 64-unit square and scaled to the
    // size asked for: the shapes keep their proportions from 16 px up.
    constexpr float design = 64.0f;

    // The rotary range of the rack's knobs, and where this one points: a
    // little past the middle, as a knob that was turned.
    constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
    constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;
    constexpr float knobValue = 0.62f;

    const juce::Point<float> knobCentre { 32.0f, 22.0f };
    constexpr float knobRadius = 15.0f;
    const juce::Point<float> outJack { 17.0f, 44.0f };
    const juce::Point<float> inJack { 47.0f, 44.0f };

    // A jack's nut: a shaded disc for the sending end, a ring for the
    // receiving one, as the panels tell the two apart.
    void drawNut (juce::Graphics& g, juce::Point<float> c, juce::Colour base, bool sends)
    {
        const auto disc = juce::Rectangle<float> (14.0f, 14.0f).withCentre (c);
        if (sends)
        {
            g.setGradientFill (juce::ColourGradient (base.brighter (0.35f), c.x - 3.5f, c.y - 5.0f,
                                                     base.darker (0.3f), c.x + 3.5f, c.y + 6.0f, true));
            g.fillEllipse (disc);
        }
        else
        {
            g.setColour (base.darker (0.6f));
            g.fillEllipse (disc);
            g.setColour (base);
            g.drawEllipse (disc.reduced (1.0f), 2.0f);
        }
        g.setColour (base.darker (0.55f));
        g.drawEllipse (disc, 1.0f);
    }

    // A plug seated in a jack: the cable's colour, lit from the top left,
    // with its dark centre hole.
    void drawPlug (juce::Graphics& g, juce::Point<float> c, juce::Colour colour)
    {
        const auto body = juce::Rectangle<float> (10.0f, 10.0f).withCentre (c);
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.fillEllipse (body.translated (0.0f, 1.2f));
        g.setGradientFill (juce::ColourGradient (colour.brighter (0.5f), c.x - 2.5f, c.y - 3.0f,
                                                 colour.darker (0.4f), c.x + 3.0f, c.y + 4.0f, true));
        g.fillEllipse (body);
        g.setColour (colour.darker (0.65f));
        g.drawEllipse (body, 1.0f);
        g.setColour (juce::Colours::black.withAlpha (0.75f));
        g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre (c));
    }
} // namespace

void drawAppIcon (juce::Graphics& g, float size)
{
    const auto& finish = themeDefs()[(size_t) defaultFinish];
    const auto cableColour = juce::Colour (cableWays()[(size_t) defaultCableWay].cables[0]);

    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::scale (size / design));

    // The case the module sits in, then the module's face.
    const juce::Rectangle<float> tile (1.0f, 1.0f, 62.0f, 62.0f);
    g.setColour (juce::Colour (finish.cabinet));
    g.fillRoundedRectangle (tile, 13.0f);

    const juce::Rectangle<float> face (7.0f, 5.0f, 50.0f, 54.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (finish.panelHi), 0.0f, face.getY(),
                                             juce::Colour (finish.panelLo), 0.0f, face.getBottom(), false));
    g.fillRoundedRectangle (face, 6.0f);
    g.setColour (juce::Colour (finish.panelEdge));
    g.drawRoundedRectangle (face.reduced (0.5f), 6.0f, 1.0f);

    KnobSprites::Body knob;
    knob.centre = knobCentre;
    knob.radius = knobRadius;
    knob.startAngle = startAngle;
    knob.endAngle = endAngle;
    knob.cap = juce::Colour (finish.knobBlue);
    knob.scale = juce::Colour (finish.boxLine);
    knob.gloss = finish.gloss;
    KnobSprites::drawDirect (g, knob);

    // The pointer, dark on a light cap and light on a dark one.
    const auto angle = startAngle + knobValue * (endAngle - startAngle);
    const auto along = [angle] (float radius)
    {
        return knobCentre + juce::Point<float> (radius * std::sin (angle), -radius * std::cos (angle));
    };
    g.setColour (knob.cap.getPerceivedBrightness() > 0.75f ? juce::Colour (0xff17171a) : juce::Colours::white);
    g.drawLine ({ along (0.1f * knobRadius), along (0.76f * knobRadius) }, 2.6f);

    drawNut (g, outJack, juce::Colour (finish.jackOrange), true);
    drawNut (g, inJack, juce::Colour (finish.capBlue), false);

    // The cable hangs as the rack hangs its cables: a height that leaves it
    // ten units of sag, well above the face's lower edge.
    const auto hanging = CablePath::between (outJack, inJack, outJack.y + 22.0f).path();
    const juce::PathStrokeType round (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const auto stroke = [&] (juce::Colour colour, float width, juce::AffineTransform shift)
    {
        auto type = round;
        type.setStrokeThickness (width);
        g.setColour (colour);
        g.strokePath (hanging, type, shift);
    };
    stroke (juce::Colours::black.withAlpha (0.3f), 5.0f, juce::AffineTransform::translation (0.0f, 2.0f));
    stroke (cableColour.darker (0.5f), 4.6f, {});
    stroke (cableColour, 3.2f, {});
    stroke (cableColour.brighter (0.6f).withAlpha (0.8f), 1.1f, juce::AffineTransform::translation (-0.4f, -0.9f));

    drawPlug (g, outJack, cableColour);
    drawPlug (g, inJack, cableColour);
}

juce::Image appIcon (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    drawAppIcon (g, (float) size);
    return image;
}

} // namespace zorlin
