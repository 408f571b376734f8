// The cables' still layer kept as an image. The software renderer strokes a
// cable's three body lines and its shadow through edge tables as tall as the
// cable; with sixty cables that is most of a frame. The still layer changes
// only with the cables, the selection, the finish or the zoom, so it is drawn
// once into an image and each paint only copies the part it needs.

#include "editor/CableOverlay.h"

#include "editor/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace zorlin
{

namespace
{
    // Without a display (headless renders): a 4K screen.
    constexpr double headlessScreenPixels = 3840.0 * 2160.0;

    struct Digest
    {
        juce::uint64 h = 1469598103934665603ull;

        void add (juce::uint32 v) noexcept
        {
            for (int i = 0; i < 4; ++i)
            {
                h ^= (v >> (8 * i)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
        void add (float f) noexcept
        {
            juce::uint32 bits;
            std::memcpy (&bits, &f, sizeof bits);
            add (bits);
        }
        void add (int v) noexcept { add ((juce::uint32) v); }
        void add (juce::Point<float> p) noexcept
        {
            add (p.x);
            add (p.y);
        }
    };

    double devicePixels (juce::Rectangle<int> r, float scale) noexcept
    {
        return std::ceil ((double) r.getWidth() * scale) * std::ceil ((double) r.getHeight() * scale);
    }

    // The tiles of the image with any pixel that is not fully clear, in image
    // pixels, runs of them along a row joined and runs of the same columns in
    // the rows below too. Composing only those skips the empty rack between
    // cables, which is most of it.
    constexpr int tile = 16;

    juce::RectangleList<int> inkedTiles (const juce::Image& image)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        const auto columns = (data.width + tile - 1) / tile;
        std::vector<char> inked ((size_t) columns);
        // Runs still growing downwards, as image tile columns [first, end) and
        // tile rows [top, bottom); a run of the same columns in the next row
        // makes one of them a tile taller.
        struct Run
        {
            int first, end, top, bottom;
        };
        std::vector<Run> runs, open, next;

        for (int row = 0; row * tile < data.height; ++row)
        {
            std::fill (inked.begin(), inked.end(), 0);
            const auto y1 = juce::jmin ((row + 1) * tile, data.height);
            for (int y = row * tile; y < y1; ++y)
            {
                const auto* line = data.getLinePointer (y);
                for (int x = 0; x < data.width; ++x)
                    if (line[x * data.pixelStride + juce::PixelARGB::indexA] != 0)
                        inked[(size_t) (x / tile)] = 1;
            }

            next.clear();
            for (int c = 0; c < columns;)
            {
                if (inked[(size_t) c] == 0)
                {
                    ++c;
                    continue;
                }
                auto end = c;
                while (end < columns && inked[(size_t) end] != 0)
                    ++end;
                const auto above = std::find_if (open.begin(), open.end(), [&] (const Run& r) { return r.first == c && r.end == end; });
                if (above != open.end())
                {
                    next.push_back ({ c, end, above->top, row + 1 });
                    open.erase (above);
                }
                else
                {
                    next.push_back ({ c, end, row, row + 1 });
                }
                c = end;
            }
            runs.insert (runs.end(), open.begin(), open.end());
            std::swap (open, next);
        }
        runs.insert (runs.end(), open.begin(), open.end());

        juce::RectangleList<int> list;
        for (const auto& run : runs)
            list.addWithoutMerging ({ run.first * tile, run.top * tile,
                                      juce::jmin (run.end * tile, data.width) - run.first * tile,
                                      juce::jmin (run.bottom * tile, data.height) - run.top * tile });
        return list;
    }
} // namespace

juce::uint64 CableOverlay::stillKey (float scale) const noexcept
{
    Digest d;
    d.add (scale);
    d.add (getHeight());   // the cables hang by the overlay's height
    d.add (colours::accent.getARGB());
    d.add (selected.srcModule);
    d.add (selected.srcPort);
    d.add (selected.dstModule);
    d.add (selected.dstPort);
    d.add ((int) cables.size());
    for (const auto& c : cables)
    {
        d.add (c.outPos);
        d.add (c.inPos);
        d.add (c.colour.getARGB());
        d.add (c.cable.srcModule);
        d.add (c.cable.srcPort);
        d.add (c.cable.dstModule);
        d.add (c.cable.dstPort);
    }
    return d.h;
}

double CableOverlay::stillBudget() const
{
    if (stillLayerBudget > 0.0)
        return stillLayerBudget;
    auto most = 0.0;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        most = juce::jmax (most, devicePixels (display.totalArea, (float) display.scale));
    return most > 0.0 ? most : headlessScreenPixels;
}

bool CableOverlay::makeStillLayer (juce::Rectangle<int> clip, float scale, juce::uint64 key)
{
    still = {};
    if (! std::isfinite (scale) || scale <= 0.0f)
        return false;

    // The whole overlay when a screen could hold it (a scroll then costs
    // nothing); else what is seen, or at least what this paint covers.
    const auto budget = stillBudget();
    auto area = getLocalBounds();
    if (devicePixels (area, scale) > budget)
        area = visibleBounds().getUnion (clip);
    if (devicePixels (area, scale) > budget)
        area = clip;
    if (area.isEmpty() || devicePixels (area, scale) > budget)
        return false;

    const auto w = (int) std::ceil ((double) area.getWidth() * scale);
    const auto h = (int) std::ceil ((double) area.getHeight() * scale);
    juce::Image image;
    try
    {
        image = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    if (! image.isValid())
        return false;

    {
        juce::Graphics layer (image);
        layer.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
        drawStillLayer (layer);
    }
    still = { image, area, inkedTiles (image), scale, key };
    return true;
}

bool CableOverlay::composeStillLayer (juce::Graphics& g)
{
    if (! cacheStillLayer)
        return false;
    const auto clip = g.getClipBounds().getIntersection (getLocalBounds());
    if (clip.isEmpty() || cables.empty())
        return true;

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto key = stillKey (scale);
    const auto fresh = still.image.isValid() && still.key == key && still.area.contains (clip);
    if (! fresh && ! makeStillLayer (clip, scale, key))
        return false;

    // One copy per inked rectangle, each of just that part of the image: the
    // renderer builds the edge table of the whole image it is given, and
    // clips to many rectangles at a cost that grows with each one. The
    // parts do not overlap and lie on the image's pixel grid, so each lands
    // on whole device pixels, at any zoom, with no clip of its own.
    const auto toOverlay = juce::AffineTransform::scale (1.0f / still.scale)
                               .translated ((float) still.area.getX(), (float) still.area.getY());
    // At another zoom the image holds the device pixels already: mapped
    // back one to one, nearest neighbour copies them as they are.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    for (const auto& r : still.inked)
    {
        const auto shown = r.toFloat().transformedBy (toOverlay).getSmallestIntegerContainer();
        if (! g.clipRegionIntersects (shown))
            continue;
        // Of that part only what lies under the repaint, within its own box:
        // the renderer walks every row of the image it copies and intersects
        // it with every area of the clip.
        const juce::Graphics::ScopedSaveState within (g);
        g.reduceClipRegion (shown);
        const auto under = g.getClipBounds().toFloat().transformedBy (toOverlay.inverted()).getSmallestIntegerContainer()
                               .getIntersection (r);
        if (under.isEmpty())
            continue;
        const auto part = still.image.getClippedImage (under);
        if (still.scale == 1.0f)
        {
            g.drawImageAt (part, still.area.getX() + under.getX(), still.area.getY() + under.getY());
            continue;
        }
        g.drawImageTransformed (part, juce::AffineTransform::translation ((float) under.getX(), (float) under.getY())
                                          .followedBy (toOverlay));
    }
    return true;
}

} // namespace zorlin
