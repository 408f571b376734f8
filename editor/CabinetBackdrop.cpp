#include "editor/CabinetBackdrop.h"

#include "editor/Palette.h"
#include "panels/PanelBase.h"

#include <cmath>

namespace zorlin
{

namespace
{
    // Rows start at y 40 and repeat every 444 px with 432-px panels: a rail
    // sits in each 12-px gap below a row.
    constexpr int firstRailY = 478;
    constexpr int rowPitch = 444;
    constexpr int railHeight = 3;
} // namespace

void CabinetBackdrop::paintDirect (juce::Graphics& g, int width, int height, int rows)
{
    g.setGradientFill (juce::ColourGradient (colours::cabinet.brighter (0.08f), 0.0f, 0.0f,
                                             colours::cabinet.darker (0.25f), 0.0f, (float) height, false));
    g.fillAll();

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    for (int i = 1; i < rows; ++i)
        g.fillRect (0, firstRailY + (i - 1) * rowPitch, width, railHeight);
}

bool CabinetBackdrop::ensureStrip (float scale, juce::Point<float> shift, int height, int rows)
{
    const auto pixelsHigh = (int) std::ceil (shift.y + (float) height * scale) + 1;
    if (pixelsHigh <= 0 || pixelsHigh > largestStripHeight)
    {
        strip = {};
        return false;
    }

    if (strip.isValid() && stripScale == scale && stripShift == shift && stripHeight == height && stripRows == rows
        && stripColour == colours::cabinet)
        return true;

    // Opaque throughout: the gradient's colours are, and the rails darken it.
    strip = juce::Image (juce::Image::RGB, stripWidth, pixelsHigh, true, juce::SoftwareImageType());
    stripScale = scale;
    stripShift = shift;
    stripHeight = height;
    stripRows = rows;
    stripColour = colours::cabinet;

    juce::Graphics g (strip);
    g.addTransform (juce::AffineTransform::scale (scale).translated (shift));
    // Wider than the strip, so that no column of it sees the gradient's end.
    paintDirect (g, (int) std::ceil ((float) stripWidth / scale) + 2, height, rows);
    return true;
}

void CabinetBackdrop::paint (juce::Graphics& g, const juce::Component& content, int rows)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = content.getWidth();
    const auto height = content.getHeight();
    if (! std::isfinite (scale) || scale <= 0.0f
        || ! ensureStrip (scale, PanelBase::pixelShiftOf (content, scale), height, rows))
    {
        paintDirect (g, width, height, rows);
        return;
    }

    // Everything below is in the strip's pixels: the content's corner lies
    // at the shift, and each strip pixel lands on one screen pixel.
    const auto toPixels = juce::AffineTransform::scale (scale).translated (stripShift);
    const auto whole = juce::Rectangle<int> (width, height).toFloat().transformedBy (toPixels).getSmallestIntegerContainer();
    juce::RectangleList<int> dirty (g.getClipBounds().toFloat().transformedBy (toPixels).getSmallestIntegerContainer()
                                        .getIntersection (whole)
                                        .getIntersection ({ 0, 0, whole.getRight(), strip.getHeight() }));

    // A panel's plate is opaque inside its rounded corners and hides the
    // case: only whole pixels inside it are left out.
    for (auto* child : content.getChildren())
    {
        const auto* panel = dynamic_cast<const PanelBase*> (child);
        if (panel == nullptr || ! panel->isVisible() || panel->isTransformed() || panel->getAlpha() < 1.0f)
            continue;
        const auto inside = panel->getBounds().toFloat().reduced (PanelBase::cornerRadius).transformedBy (toPixels);
        const auto left = (int) std::ceil (inside.getX()), top = (int) std::ceil (inside.getY());
        const auto right = (int) std::floor (inside.getRight()), bottom = (int) std::floor (inside.getBottom());
        if (right > left && bottom > top)
            dirty.subtract ({ left, top, right - left, bottom - top });
    }

    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // The strip is laid down as a brush repeating side by side, in its own
    // pixels, which land on whole screen pixels: the renderer copies the
    // pixels of each box of the clip in turn, where drawing an image would
    // cut every box of a scattered clip out of every row of the image.
    g.addTransform (toPixels.inverted());
    g.setFillType (juce::FillType (strip, {}));
    g.setOpacity (1.0f);
    for (const auto& box : dirty)
        g.fillRect (box);
}

} // namespace zorlin
