/*
 * Draws the blank plate and turns a plain left click into onClick; the base panel sees every
 * mouse-up first.
 */
#include "panels/BlankPanel.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"

namespace zorlin
{

BlankPanel::BlankPanel() : PanelBase ({}, {}, {})
{
}

void BlankPanel::mouseUp (const juce::MouseEvent& e)
{
    PanelBase::mouseUp (e);
    if (onClick && ! isPopupClick (e) && ! e.mouseWasDraggedSinceMouseDown())
        onClick();
}

void BlankPanel::paintPanel (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (colours::accent.withAlpha (0.85f));
    // Two hexagons of radius 44, centred across the width at 30% and 62% of the height: on a
    // 400-px plate they sit at y = 120 and 248.
    for (const auto y : { h * 0.3f, h * 0.62f })
    {
        juce::Path hexagon;
        hexagon.addPolygon ({ w * 0.5f, y }, 6, 44.0f, 0.0f);
        g.strokePath (hexagon, juce::PathStrokeType (2.2f));
    }

    // Without a handler the plate shows only the hexagons.
    if (onClick)
    {
        g.setColour (colours::text);
        g.setFont (fonts::make (14.0f, true));
        g.drawText ("+ ADD MODULE", juce::Rectangle<int> (12, getHeight() / 2 - 12, getWidth() - 24, 24),
                    juce::Justification::centred, true);
    }
}

} // namespace zorlin
