// A cable's glow, and its trace in the detailed mode, kept as strips of
// image. The glow runs the whole length of its cable, and every chevron, dot
// or ring repainted over it made the renderer stroke it again through an edge
// table the size of the cable, clipped to every small area of that repaint.
// It changes only with its level (held in steps by the readouts), its curve,
// its colour and the zoom, so it is drawn once into a few images of a stretch
// of cable each, and a paint copies the ones it needs. A trace changes with
// the signal, a few cables a tick as the readouts let it, while a full paint
// (a scroll, a zoom, a load) shows every cable's: the others are copied.

#include "editor/CableOverlay.h"
#include "editor/WindowRenderer.h"

#include <cmath>
#include <cstring>
#include <new>

namespace zorlin
{

namespace
{
    constexpr int glowSegments = 24;
    // The glow is a band a few pixels wide across boxes around stretches of
    // it: copied in tiles this size, most of a box's clear pixels are left.
    constexpr int stripTile = 8;

    juce::uint64 mix (juce::uint64 h, float f) noexcept
    {
        juce::uint32 bits;
        std::memcpy (&bits, &f, sizeof bits);
        return (h ^ bits) * 1099511628211ull;
    }

    juce::uint64 mix (juce::uint64 h, juce::uint32 v) noexcept { return (h ^ v) * 1099511628211ull; }

    // The glow line: the curve through 25 points at t = i/24.
    juce::Path glowLine (const CablePath& curve)
    {
        juce::Path line;
        line.startNewSubPath (curve.at (0.0f));
        for (int i = 1; i <= glowSegments; ++i)
            line.lineTo (curve.at ((float) i / (float) glowSegments));
        return line;
    }

    float glowWidth (float level) noexcept { return 3.5f + 2.0f * level; }
    float glowAlpha (float level) noexcept { return 0.08f + 0.38f * level; }

    // How far the stroke reaches from its line: half its width, a mitred
    // joint on a sharp bend (JUCE stops a mitre at 1.5 widths) and the edge
    // smoothing.
    float glowReach (float level) noexcept { return 1.5f * glowWidth (level) + 1.5f; }

    double devicePixels (juce::Rectangle<int> r, float scale) noexcept
    {
        const auto p = CableOverlay::onPixels (r, scale);
        return (double) p.getWidth() * (double) p.getHeight();
    }
} // namespace

juce::Rectangle<int> CableOverlay::onPixels (juce::Rectangle<int> r, float scale) noexcept
{
    // A strip made of exactly these is copied back onto whole pixels.
    const auto x0 = (int) std::floor ((float) r.getX() * scale);
    const auto y0 = (int) std::floor ((float) r.getY() * scale);
    return juce::Rectangle<int>::leftTopRightBottom (x0, y0, (int) std::ceil ((float) r.getRight() * scale),
                                                     (int) std::ceil ((float) r.getBottom() * scale));
}

CableOverlay::GlowStrips* CableOverlay::stripsOf (std::vector<GlowStrips>& kept, double& held, const DrawnCable& c,
                                                  float scale)
{
    const auto at = (size_t) (&c - cables.data());
    if (&c < cables.data() || at >= cables.size() || ! std::isfinite (scale) || scale <= 0.0f)
        return nullptr;
    // Kept per cable, in the cables' order: a new list starts them anew.
    if (kept.size() != cables.size())
    {
        kept.clear();
        kept.resize (cables.size());
        held = 0.0;
    }
    return &kept[at];
}

const CableOverlay::GlowStrips* CableOverlay::keptGlow (const DrawnCable& c, const CablePath& curve, float scale)
{
    auto* slot = cacheGlows ? stripsOf (glows, glowPixels, c, scale) : nullptr;
    if (slot == nullptr)
        return nullptr;

    const auto level = glowLevel (c);
    auto key = mix (mix (mix (14695981039346656037ull, scale), level), c.colour.getARGB());
    for (const auto v : { c.outPos.x, c.outPos.y, c.inPos.x, c.inPos.y, (float) getHeight() })
        key = mix (key, v);

    auto& kept = *slot;
    if (kept.key == key && ! kept.strips.empty())
        return &kept;

    glowPixels -= kept.pixels;
    kept = {};

    std::array<juce::Rectangle<int>, maxStrips> areas;
    const auto n = stripAlong (curve, glowReach (level), areas.data());
    auto pixels = 0.0;
    for (int i = 0; i < n; ++i)
        pixels += devicePixels (areas[(size_t) i], scale);
    if (glowPixels + pixels > glowBudget)
        return nullptr;

    // Stroked once (as finely as the renderer would at this scale).
    juce::Path outline;
    juce::PathStrokeType (glowWidth (level)).createStrokedPath (outline, glowLine (curve), {}, scale);
    return fillStrips (kept, glowPixels, key, pixels, areas.data(), n, outline,
                       c.colour.brighter (0.65f).withAlpha (glowAlpha (level)), scale);
}

const CableOverlay::GlowStrips* CableOverlay::keptTrace (const DrawnCable& c, const CablePath& curve, float scale)
{
    auto* slot = cacheTraces ? stripsOf (traces, tracePixels, c, scale) : nullptr;
    if (slot == nullptr)
        return nullptr;

    auto key = mix (mix (14695981039346656037ull, scale), c.colour.getARGB());
    for (const auto v : { c.outPos.x, c.outPos.y, c.inPos.x, c.inPos.y, (float) getHeight(), c.audio ? 1.0f : 0.0f })
        key = mix (key, v);
    for (const auto v : c.trace)
        key = mix (key, v);

    auto& kept = *slot;
    if (kept.key == key && ! kept.strips.empty())
        return &kept;

    std::array<juce::Rectangle<int>, maxStrips> areas;
    const auto n = stripAlong (curve, traceReach, areas.data());
    auto pixels = 0.0;
    for (int i = 0; i < n; ++i)
        pixels += devicePixels (areas[(size_t) i], scale);
    if (tracePixels - kept.pixels + pixels > traceBudget)
    {
        tracePixels -= kept.pixels;
        kept = {};
        return nullptr;
    }

    // The strips keep their images while the cable stays where it is, and
    // only the signal drawn in them changes.
    juce::Path outline;
    traceStroke().createStrokedPath (outline, traceLine (c, curve), {}, scale);
    return fillStrips (kept, tracePixels, key, pixels, areas.data(), n, outline, traceColour (c), scale);
}

const CableOverlay::GlowStrips* CableOverlay::fillStrips (GlowStrips& kept, double& held, juce::uint64 key, double pixels,
                                                         const juce::Rectangle<int>* areas, int n, const juce::Path& outline,
                                                         juce::Colour colour, float scale)
{
    held -= kept.pixels;
    kept.key = 0;
    kept.pixels = 0.0;

    // Strips of the same boxes as before are drawn again in their own
    // images: a trace that follows the signal changes on most ticks.
    auto same = (int) kept.strips.size() == n;
    for (int i = 0; same && i < n; ++i)
        same = kept.strips[(size_t) i].area == areas[i] && kept.strips[(size_t) i].pixels == onPixels (areas[i], scale);
    if (! same)
        kept.strips.clear();

    // Filled into each strip within the screen pixels that no earlier strip
    // holds.
    try
    {
        kept.strips.reserve ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const auto area = areas[i];
            const auto onScreen = onPixels (area, scale);
            juce::RectangleList<int> own (onScreen);
            for (int j = 0; j < i; ++j)
                own.subtract (onPixels (areas[j], scale));
            juce::Image image;
            if (same)
            {
                image = kept.strips[(size_t) i].image;
                image.clear (image.getBounds());
            }
            else
            {
                image = juce::Image (juce::Image::ARGB, juce::jmax (1, onScreen.getWidth()), juce::jmax (1, onScreen.getHeight()),
                                     true, juce::SoftwareImageType());
            }
            if (! own.isEmpty())
            {
                juce::Graphics strip (image);
                strip.setOrigin (-onScreen.getPosition());
                strip.reduceClipRegion (own);
                strip.addTransform (juce::AffineTransform::scale (scale));
                strip.setColour (colour);
                strip.fillPath (outline);
            }
            GlowStrip made { area, onScreen, image, inkedParts (image, stripTile) };
            if (same)
                kept.strips[(size_t) i] = std::move (made);
            else
                kept.strips.push_back (std::move (made));
        }
    }
    catch (const std::bad_alloc&)
    {
        kept = {};
        return nullptr;
    }
    kept.key = key;
    kept.pixels = pixels;
    held += pixels;
    return &kept;
}

void CableOverlay::drawGlow (juce::Graphics& g, const DrawnCable& c, const CablePath& curve)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto* kept = keptGlow (c, curve, scale);
    if (kept == nullptr)
    {
        const auto level = glowLevel (c);
        g.setColour (c.colour.brighter (0.65f).withAlpha (glowAlpha (level)));
        g.strokePath (glowLine (curve), juce::PathStrokeType (glowWidth (level)));
        return;
    }

    drawStrips (g, *kept, scale);
}

void CableOverlay::drawStrips (juce::Graphics& g, const GlowStrips& kept, float scale)
{
    // Each strip lies on the overlay's pixel grid and holds the screen's
    // pixels: mapped back one to one, nearest neighbour copies them.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (1.0f);
    auto* window = dynamic_cast<WindowRenderer*> (&g.getInternalContext());
    for (const auto& strip : kept.strips)
    {
        if (! g.clipRegionIntersects (strip.area))
            continue;
        // The window's renderer copies the strip's inked parts as they are,
        // with no image cut out per part and no clip of its own.
        const auto toStrip = juce::AffineTransform::translation ((float) strip.pixels.getX(), (float) strip.pixels.getY());
        if (window != nullptr && window->drawImageParts (strip.image, strip.inked, toStrip.scaled (1.0f / scale)))
            continue;
        // Another renderer intersects every image it copies with every area
        // of a repaint's clip, which may be hundreds: within the strip's own
        // box only the few there are left, and only the part under them is
        // copied, as the renderer walks every row of the image it is given.
        const juce::Graphics::ScopedSaveState within (g);
        g.reduceClipRegion (strip.area);
        const auto part = onPixels (g.getClipBounds(), scale).translated (-strip.pixels.getX(), -strip.pixels.getY())
                              .getIntersection (strip.image.getBounds());
        if (part.isEmpty())
            continue;
        g.drawImageTransformed (strip.image.getClippedImage (part),
                                juce::AffineTransform::translation ((float) part.getX(), (float) part.getY())
                                    .followedBy (toStrip)
                                    .scaled (1.0f / scale));
    }
}

} // namespace zorlin
