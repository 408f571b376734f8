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

#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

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

namespace
{
    // Lays an edge table's pixels into the strips' images as the renderer
    // fills a solid colour, each pixel into the first strip whose box holds
    // it: one table for the whole outline, where filling each strip on its
    // own built one per strip from every edge of the outline.
    class StripFiller
    {
    public:
        struct Target
        {
            juce::Rectangle<int> box;   // screen pixels
            const juce::Image::BitmapData* data;
        };

        StripFiller (const Target* t, int n, juce::PixelARGB c) noexcept : targets (t), count (n), colour (c) {}

        void setEdgeTableYPos (int newY) noexcept
        {
            y = newY;
            inRow = 0;
            for (int i = 0; i < count; ++i)
                if (y >= targets[i].box.getY() && y < targets[i].box.getBottom())
                    row[(size_t) inRow++] = i;
        }
        void handleEdgeTablePixel (int x, int alpha) const noexcept
        {
            if (auto* p = at (x))
                p->blend (colour, (juce::uint32) alpha);
        }
        void handleEdgeTablePixelFull (int x) const noexcept
        {
            if (auto* p = at (x))
                p->blend (colour);
        }
        void handleEdgeTableLine (int x, int width, int alpha) const noexcept
        {
            auto c = colour;
            c.multiplyAlpha (alpha);
            line (x, x + width, c, 0);
        }
        void handleEdgeTableLineFull (int x, int width) const noexcept { line (x, x + width, colour, 0); }

    private:
        juce::PixelARGB* pixel (const Target& t, int x) const noexcept
        {
            return reinterpret_cast<juce::PixelARGB*> (t.data->getPixelPointer (x - t.box.getX(), y - t.box.getY()));
        }
        juce::PixelARGB* at (int x) const noexcept
        {
            for (int k = 0; k < inRow; ++k)
            {
                const auto& t = targets[row[(size_t) k]];
                if (x >= t.box.getX() && x < t.box.getRight())
                    return pixel (t, x);
            }
            return nullptr;
        }
        // The pixels from x to end: the row's k-th strip takes those in its
        // box, and the strips after it what lies to either side.
        void line (int x, int end, juce::PixelARGB c, int k) const noexcept
        {
            if (x >= end || k >= inRow)
                return;
            const auto& t = targets[row[(size_t) k]];
            const auto from = juce::jmax (x, t.box.getX()), to = juce::jmin (end, t.box.getRight());
            if (from >= to)
            {
                line (x, end, c, k + 1);
                return;
            }
            auto* p = pixel (t, from);
            for (int i = from; i < to; ++i, ++p)
                p->blend (c);
            line (x, from, c, k + 1);
            line (to, end, c, k + 1);
        }

        const Target* targets;
        int count;
        juce::PixelARGB colour;
        int y = 0, inRow = 0;
        std::array<int, CableOverlay::maxStrips> row {};
    };
} // namespace

const CableOverlay::GlowStrips* CableOverlay::fillStrips (GlowStrips& kept, double& held, juce::uint64 key, double pixels,
                                                         const juce::Rectangle<int>* areas, int n, const juce::Path& outline,
                                                         juce::Colour colour, float scale)
{
    held -= kept.pixels;
    kept.key = 0;
    kept.pixels = 0.0;
    n = juce::jlimit (0, maxStrips, n);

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
        std::vector<juce::Image> images ((size_t) n);
        juce::Rectangle<int> all;
        for (int i = 0; i < n; ++i)
        {
            const auto onScreen = onPixels (areas[i], scale);
            all = i == 0 ? onScreen : all.getUnion (onScreen);
            auto& image = images[(size_t) i];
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
        }

        if (! all.isEmpty())
        {
            std::vector<std::optional<juce::Image::BitmapData>> data ((size_t) n);
            std::array<StripFiller::Target, maxStrips> targets;
            for (int i = 0; i < n; ++i)
            {
                data[(size_t) i].emplace (images[(size_t) i], juce::Image::BitmapData::readWrite);
                targets[(size_t) i] = { onPixels (areas[i], scale), &*data[(size_t) i] };
            }
            // Stroked in the screen's pixels, as the renderer fills it.
            const juce::EdgeTable table (all, outline, juce::AffineTransform::scale (scale));
            StripFiller filler (targets.data(), n, colour.getPixelARGB());
            table.iterate (filler);
        }

        for (int i = 0; i < n; ++i)
        {
            GlowStrip made { areas[i], onPixels (areas[i], scale), images[(size_t) i], inkedParts (images[(size_t) i], stripTile) };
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
