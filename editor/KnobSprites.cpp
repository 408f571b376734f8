// A knob's body copied from a small image made once per look.

#include "editor/KnobSprites.h"

#include "editor/WindowRenderer.h"

#include <cmath>

namespace zorlin
{

namespace
{
    bool finite (juce::Point<float> p) noexcept { return std::isfinite (p.x) && std::isfinite (p.y); }
} // namespace

size_t KnobSpriteKeyHash::operator() (const KnobSpriteKey& k) const noexcept
{
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    for (const auto v : k.bits)
        h = (h ^ v) * 0xff51afd7ed558ccdull + (h >> 29);
    return (size_t) (h ^ (h >> 32));
}

float KnobSprites::reach (const Body& body) noexcept
{
    // The scale's ticks end at the radius, half a heavy tick's width beyond
    // it; the widest soft shadow lies 4.4 px wider than the cap and reaches
    // 1.4 + 2 x 4.4 px below it.
    const auto r = body.radius;
    return std::max (r + 0.7f, 0.8f * r + 10.2f);
}

void KnobSprites::drawDirect (juce::Graphics& g, const Body& body)
{
    const auto c = body.centre;
    const auto r = body.radius;
    const auto range = body.endAngle - body.startAngle;
    const auto at = [c] (float angle, float radius)
    {
        return juce::Point<float> (c.x + radius * std::sin (angle), c.y - radius * std::cos (angle));
    };
    const auto disc = [c] (float radius) { return juce::Rectangle<float> (c.x - radius, c.y - radius, 2 * radius, 2 * radius); };

    // Scale: eleven ticks, the ends and the middle heavier.
    g.setColour (body.scale);
    for (int k = 0; k <= 10; ++k)
    {
        const auto a = body.startAngle + (float) k * range / 10.0f;
        g.drawLine ({ at (a, 0.93f * r), at (a, r) }, (k == 0 || k == 5 || k == 10) ? 1.4f : 1.0f);
    }

    const auto cap = body.cap;
    const auto R = 0.8f * r;

    // A soft shadow that spreads sideways and down (the tops stay level, as
    // under a light from above), then the tight contact shadow.
    for (const auto d : { 4.4f, 3.3f, 2.2f, 1.1f })
    {
        g.setColour (juce::Colours::black.withAlpha (0.07f));
        g.fillEllipse (c.x - R - d, c.y - R + 1.4f, 2 * (R + d), 2 * (R + d));
    }
    g.setColour (juce::Colours::black.withAlpha (0.42f));
    g.fillEllipse (c.x - R, c.y - R + 1.6f, 2 * R, 2 * R);

    g.setGradientFill (juce::ColourGradient (cap.brighter (0.25f), c.x - 0.5f * R, c.y - 0.6f * R,
                                             cap.darker (0.2f), c.x + 0.6f * R, c.y + 0.8f * R, true));
    g.fillEllipse (disc (R));
    g.setColour (cap.darker (0.6f));
    g.drawEllipse (disc (R), 1.0f);

    if (body.gloss > 0.01f)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.62f * body.gloss), c.x, c.y - 0.8f * R,
                                                 juce::Colours::white.withAlpha (0.0f), c.x, c.y + 0.1f * R, false));
        g.fillEllipse (c.x - 0.74f * R, c.y - 0.86f * R, 1.48f * R, 0.78f * R);
        g.setColour (juce::Colours::white.withAlpha (0.3f * body.gloss));
        g.drawEllipse (c.x - R + 0.8f, c.y - R + 0.8f, 2 * R - 1.6f, 2 * R - 1.6f, 0.9f);
    }

    // The dish in the middle of the cap.
    const auto r2 = 0.46f * r;
    g.setGradientFill (juce::ColourGradient (cap.darker (0.35f), c.x - 0.5f * r2, c.y - 0.7f * r2,
                                             cap.darker (0.55f), c.x + 0.4f * r2, c.y + 0.8f * r2, false));
    g.fillEllipse (disc (r2));
    g.setColour (cap.darker (0.7f));
    g.drawEllipse (disc (r2), 1.0f);
}

const KnobSprites::Sprite* KnobSprites::find (const Body& body, const juce::AffineTransform& toDevice, juce::Point<float> pixel)
{
    const auto within = body.centre.transformedBy (toDevice) - pixel;
    KnobSpriteKey key;
    key.bits = { body.cap.getARGB(), body.scale.getARGB(), bitsOf (body.gloss > 0.01f ? body.gloss : 0.0f),
                 bitsOf (body.radius), bitsOf (body.startAngle), bitsOf (body.endAngle),
                 bitsOf (toDevice.mat00), bitsOf (toDevice.mat11), bitsOf (within.x), bitsOf (within.y) };

    if (const auto* found = kept (key))
        return found;

    // Half the image's side, in device pixels, with a pixel for the edge
    // smoothing and one for rounding. Drawn from the same coordinates under
    // the same transform, moved by whole pixels, so that every edge falls
    // where it falls in place.
    const auto halfSide = std::ceil (reach (body) * std::max (toDevice.mat00, toDevice.mat11)) + 2.0f;
    if (! (halfSide < 4096.0f))
        return nullptr;
    const auto half = (int) halfSide;
    return make (key, half, toDevice.translated ((float) half - pixel.x, (float) half - pixel.y),
                 [&] (juce::Graphics& g) { drawDirect (g, body); });
}

void KnobSprites::draw (juce::Graphics& g, const Body& body)
{
    auto* window = enabled ? dynamic_cast<WindowRenderer*> (&g.getInternalContext()) : nullptr;
    if (window == nullptr)
    {
        drawDirect (g, body);
        return;
    }

    // Kept images need a knob that stays round and upright on the pixel
    // grid, at a place and size that are numbers.
    const auto toDevice = window->deviceTransform();
    const auto device = body.centre.transformedBy (toDevice);
    if (toDevice.mat01 != 0.0f || toDevice.mat10 != 0.0f || ! (toDevice.mat00 > 0.0f) || ! (toDevice.mat11 > 0.0f)
        || ! finite (device) || std::abs (device.x) > 1.0e7f || std::abs (device.y) > 1.0e7f
        || ! std::isfinite (body.radius) || body.radius < 0.0f)
    {
        drawDirect (g, body);
        return;
    }

    const juce::Point<float> pixel (std::floor (device.x), std::floor (device.y));
    const auto* sprite = find (body, toDevice, pixel);
    if (sprite == nullptr)
    {
        drawDirect (g, body);
        return;
    }
    if (! sprite->image.isValid())
        return;

    // Mapped back through the transform, the image lands one to one on
    // whole device pixels, where the renderer copies it without resampling.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (1.0f);
    g.drawImageTransformed (sprite->image, juce::AffineTransform::translation (pixel.x + (float) sprite->offset.x,
                                                                              pixel.y + (float) sprite->offset.y)
                                               .followedBy (toDevice.inverted()));
}

} // namespace zorlin
