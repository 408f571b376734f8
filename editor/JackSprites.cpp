// A jack's badge and ring meter copied from small images made once per look.

#include "editor/JackSprites.h"

#include "panels/Jack.h"

#include <cmath>

namespace zorlin
{

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    float baseAlpha (bool bright) noexcept { return bright ? 0.16f : 0.04f; }
    float valueAlpha (bool bright) noexcept { return bright ? 0.95f : 0.2375f; }

    // Whether the ring shows any value at all: a reading within a thousandth
    // of nothing draws no arc.
    bool showsValue (const JackSprites::Look& look) noexcept
    {
        return look.audio ? look.level > 0.001f : std::abs (look.level) > 0.001f;
    }

    // The arcs of the ring's value around p: an audio ring's two from the
    // top and the bottom (full level closes the circle), a voltage's one
    // over the top when positive, under it when negative.
    juce::Path valueArcs (juce::Point<float> p, float level, bool audio)
    {
        constexpr auto r = JackSprites::ringRadius;
        juce::Path value;
        if (audio)
        {
            if (level > 0.001f)
            {
                value.addCentredArc (p.x, p.y, r, r, 0.0f, -pi / 2.0f, -pi / 2.0f + level * pi, true);
                value.addCentredArc (p.x, p.y, r, r, 0.0f, pi / 2.0f, pi / 2.0f + level * pi, true);
            }
        }
        else if (level > 0.001f)
        {
            value.addCentredArc (p.x, p.y, r, r, 0.0f, -pi / 2.0f, -pi / 2.0f + level * pi, true);
        }
        else if (level < -0.001f)
        {
            value.addCentredArc (p.x, p.y, r, r, 0.0f, pi / 2.0f, pi / 2.0f - level * pi, true);
        }
        return value;
    }

    const juce::PathStrokeType valueStroke { 2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    const juce::PathStrokeType baseStroke { 1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
} // namespace

size_t JackSpriteKeyHash::operator() (const JackSpriteKey& k) const noexcept
{
    auto h = (std::uint64_t) k.rgb * 0x9e3779b97f4a7c15ull;
    for (const auto v : { k.shape, k.fx, k.fy })
        h = (h ^ v) * 0xff51afd7ed558ccdull + (h >> 29);
    return (size_t) (h ^ (h >> 32));
}

void JackSprites::drawPart (juce::Graphics& g, Part part, const Look& look)
{
    const auto p = look.point;
    if (part == Part::face)
    {
        if (look.hints)
            drawJackDirection (g, p, look.output, look.bright ? 1.0f : 0.3f);
        if (look.ring)
        {
            constexpr auto r = ringRadius;
            juce::Path base;
            base.addCentredArc (p.x, p.y, r, r, 0.0f, -pi / 2.0f, pi / 2.0f, true);
            base.addCentredArc (p.x, p.y, r, r, 0.0f, pi / 2.0f, 3.0f * pi / 2.0f, true);
            g.setColour (look.colour.withAlpha (baseAlpha (look.bright)));
            g.strokePath (base, baseStroke);
        }
        return;
    }

    if (look.ring && showsValue (look))
    {
        g.setColour (look.colour.withAlpha (valueAlpha (look.bright)));
        g.strokePath (valueArcs (p, look.level, look.audio), valueStroke);
    }
}

void JackSprites::drawDirect (juce::Graphics& g, const Look& look)
{
    drawPart (g, Part::face, look);
    drawPart (g, Part::value, look);
}

const JackSprites::Sprite* JackSprites::find (Part part, const Look& look, float s, juce::Point<float> pixel)
{
    const auto within = look.point * s - pixel;
    JackSpriteKey key;
    key.fx = bitsOf (within.x);
    key.fy = bitsOf (within.y);
    const auto rgb = look.colour.getARGB() & 0xffffffu;
    if (part == Part::face)
    {
        // The badge does not depend on the colour; the base ring does.
        key.rgb = look.ring ? rgb : 0u;
        key.shape = 1u | (look.output ? 2u : 0u) | (look.bright ? 4u : 0u) | (look.hints ? 8u : 0u) | (look.ring ? 16u : 0u);
    }
    else
    {
        const auto step = (int) std::lround (look.level * (float) levelSteps) + levelSteps;
        key.rgb = rgb;
        key.shape = 2u | (look.audio ? 4u : 0u) | (look.bright ? 8u : 0u) | ((std::uint32_t) step << 4);
    }

    if (const auto* found = kept (key))
        return found;

    // Half the image's side, in device pixels: everything lies within
    // `reach` overlay px of the point. Drawn as the renderer draws it in
    // place, from the same coordinates, moved by whole pixels, so its letters
    // land on the same pixel rows. (The renderer's edge of a small rounded
    // corner still shifts by a few levels with where in a picture it lies.)
    // The value arcs are drawn with the ring's opacity, as in place: the
    // copy is then a plain one, which the window's renderer blends row by
    // row, where a faded copy takes JUCE's edge table.
    const auto half = (int) std::ceil (reach * s) + 1;
    return make (key, half, juce::AffineTransform::scale (s).translated ((float) half - pixel.x, (float) half - pixel.y),
                 [&] (juce::Graphics& g) { drawPart (g, part, look); });
}

void JackSprites::draw (juce::Graphics& g, const Look& look)
{
    // What is stroked in place is stroked under a clip of the jack's own
    // size: the renderer's edge tables then stay that small. A copy needs
    // none, its image lying within the same reach.
    const auto inPlace = [&] (auto&& paint)
    {
        const juce::Graphics::ScopedSaveState saved (g);
        if (g.reduceClipRegion (juce::Rectangle<float> (look.point, look.point).expanded (reach).getSmallestIntegerContainer()))
            paint();
    };

    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto device = look.point * s;
    // A scale or a place that is no number has no image.
    if (! enabled || ! std::isfinite (s) || s <= 0.0f || ! std::isfinite (device.x) || ! std::isfinite (device.y)
        || std::abs (device.x) > 1.0e7f || std::abs (device.y) > 1.0e7f)
    {
        inPlace ([&] { drawDirect (g, look); });
        return;
    }

    if (s != scale)
    {
        clear();
        scale = s;
    }

    const juce::Point<float> pixel (std::floor (device.x), std::floor (device.y));

    // Mapped back through the scale, an image lands one to one on whole
    // device pixels, where the renderer copies it without resampling.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    const auto copy = [&] (const Sprite& sprite, float opacity)
    {
        if (! sprite.image.isValid())
            return;
        g.setColour (juce::Colours::black.withAlpha (opacity));
        g.drawImageTransformed (sprite.image, juce::AffineTransform::translation (pixel.x + (float) sprite.offset.x,
                                                                                  pixel.y + (float) sprite.offset.y)
                                                  .scaled (1.0f / s));
    };

    if (look.hints || look.ring)
    {
        if (const auto* face = find (Part::face, look, s, pixel))
            copy (*face, 1.0f);
        else
            inPlace ([&] { drawPart (g, Part::face, look); });
    }

    if (look.ring && showsValue (look))
    {
        // A level between the ring's steps has no image of its own.
        const auto steps = look.level * (float) levelSteps;
        const auto onStep = std::abs (steps - std::round (steps)) <= 1.0e-3f;
        if (const auto* value = onStep ? find (Part::value, look, s, pixel) : nullptr)
            copy (*value, 1.0f);
        else
            inPlace ([&] { drawPart (g, Part::value, look); });
    }
}

} // namespace zorlin
