// The flow's chevrons copied from small images made once per look.

#include "editor/ChevronSprites.h"

#include <cmath>
#include <new>

namespace zorlin
{

namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    // floor (a / b) for a positive b.
    int floorDiv (int a, int b) noexcept { return a >= 0 ? a / b : -((-a + b - 1) / b); }
} // namespace

juce::Path ChevronSprites::outline (juce::Point<float> p, juce::Point<float> u)
{
    const juce::Point<float> side (-u.y * 3.0f, u.x * 3.0f);
    const auto base = p - u * 4.0f;
    juce::Path chevron;
    chevron.startNewSubPath (base + side);
    chevron.lineTo (p + u * 2.0f);
    chevron.lineTo (base - side);
    return chevron;
}

void ChevronSprites::stroke (juce::Graphics& g, juce::Point<float> p, juce::Point<float> u, juce::Colour colour)
{
    // The renderer builds a fill's edge table over the whole clip: under one
    // of the chevron's own size it is a few rows.
    const juce::Graphics::ScopedSaveState saved (g);
    if (! g.reduceClipRegion (juce::Rectangle<float> (p, p).expanded (reach + 1.0f).getSmallestIntegerContainer()))
        return;
    g.setColour (colour);
    g.strokePath (outline (p, u), juce::PathStrokeType (strokeWidth));
}

void ChevronSprites::clear()
{
    images.clear();
    recent.clear();
    held = 0.0;
}

void ChevronSprites::draw (juce::Graphics& g, juce::Point<float> p, juce::Point<float> u, juce::Colour colour)
{
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto length = u.getDistanceFromOrigin();
    // A heading that is no unit vector (a cable whose plugs meet) has no
    // image of its shape; nor has a scale or a place that is no number.
    const auto device = p * s;
    if (! enabled || ! std::isfinite (s) || s <= 0.0f || std::abs (length - 1.0f) > 1.0e-3f || ! std::isfinite (device.x)
        || ! std::isfinite (device.y) || std::abs (device.x) > 1.0e7f || std::abs (device.y) > 1.0e7f)
    {
        stroke (g, p, u, colour);
        return;
    }

    if (s != scale)
    {
        clear();
        scale = s;
    }

    // The place in eighths of a pixel and the heading in steps, both nearest.
    const auto qx = (int) std::floor (device.x * (float) eighths + 0.5f);
    const auto qy = (int) std::floor (device.y * (float) eighths + 0.5f);
    const auto px = floorDiv (qx, eighths), py = floorDiv (qy, eighths);
    const auto sx = qx - px * eighths, sy = qy - py * eighths;
    auto step = (int) std::floor (std::atan2 (u.y, u.x) / twoPi * (float) headings + 0.5f) % headings;
    if (step < 0)
        step += headings;

    // Half the image's side, in device pixels: the chevron and its edge
    // smoothing lie within `reach` overlay px of its point.
    const auto half = (int) std::ceil (reach * s) + 1;
    const auto side = 2 * half + 1;
    const auto key = ((juce::uint64) (colour.getARGB() & 0xffffffu) << 24) | ((juce::uint64) step << 8)
                     | ((juce::uint64) sx << 4) | (juce::uint64) sy;

    const auto* found = recent.find (key, (size_t) key);
    if (found == nullptr)
    {
        if (const auto at = images.find (key); at != images.end())
        {
            found = &at->second;
            recent.remember (key, (size_t) key, found);
        }
    }
    if (found == nullptr)
    {
        const auto pixelsNeeded = (double) side * (double) side;
        if (held + pixelsNeeded > budget)
        {
            stroke (g, p, u, colour);
            return;
        }
        try
        {
            juce::Image image (juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
            {
                // Stroked as the renderer would stroke it in place: in
                // overlay units, scaled, its point on the eighth of a pixel.
                juce::Graphics sprite (image);
                const auto angle = (float) step * twoPi / (float) headings;
                const juce::Point<float> heading (std::cos (angle), std::sin (angle));
                sprite.addTransform (juce::AffineTransform::scale (s).translated ((float) half + (float) sx / (float) eighths,
                                                                                 (float) half + (float) sy / (float) eighths));
                sprite.setColour (colour.withAlpha (1.0f));
                sprite.strokePath (outline ({}, heading), juce::PathStrokeType (strokeWidth));
            }
            // Kept trimmed to its ink: the copy blends every pixel it is
            // given, and most of the square is clear.
            const auto inked = inkedBounds (image);
            Sprite sprite { inked.isEmpty() ? juce::Image() : image.getClippedImage (inked).createCopy(),
                            inked.getPosition() - juce::Point<int> (half, half) };
            held += sprite.image.isValid() ? (double) inked.getWidth() * (double) inked.getHeight() : 0.0;
            found = &images.emplace (key, sprite).first->second;
            recent.remember (key, (size_t) key, found);
        }
        catch (const std::bad_alloc&)
        {
            stroke (g, p, u, colour);
            return;
        }
    }

    // Mapped back through the scale, the image lands one to one on whole
    // device pixels, where the renderer copies it without resampling.
    const auto& sprite = *found;
    if (! sprite.image.isValid())
        return;
    g.setOpacity (colour.getFloatAlpha());
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (sprite.image, juce::AffineTransform::translation ((float) (px + sprite.offset.x),
                                                                             (float) (py + sprite.offset.y))
                                              .scaled (1.0f / s));
}

} // namespace zorlin
