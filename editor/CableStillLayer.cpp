// The cables' still layer kept as an image. The software renderer strokes a
// cable's three body lines and its shadow through edge tables as tall as the
// cable; with sixty cables that is most of a frame. The still layer changes
// only with the cables, the selection, the finish or the zoom, so it is drawn
// once into an image and each paint only copies the part it needs.

#include "editor/CableOverlay.h"

#include "editor/ClipSamples.h"
#include "editor/Palette.h"
#include "editor/WindowRenderer.h"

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

    // The layer's tiles; a glow strip, a narrow band, is cut finer.
    constexpr int layerTile = 16;

    int tileCount (int pixels, int tile) noexcept { return (pixels + tile - 1) / tile; }

    // The image in tiles, a tile marked where any of its pixels is not
    // fully clear: row by row, `columns` to a row.
    std::vector<char> inkedTileMap (const juce::Image& image, int tile)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        const auto columns = tileCount (data.width, tile);
        std::vector<char> map ((size_t) columns * (size_t) tileCount (data.height, tile));
        // ARGB pixels a tile's width at a time: their alphas together.
        const auto wholePixels = data.pixelFormat == juce::Image::ARGB && data.pixelStride == 4;
        // The alpha byte's bits in a pixel read as one word, whatever the
        // byte order.
        juce::uint32 alphaBits = 0;
        {
            juce::uint8 bytes[4] = {};
            bytes[juce::PixelARGB::indexA] = 0xff;
            std::memcpy (&alphaBits, bytes, sizeof alphaBits);
        }
        for (int y = 0; y < data.height; ++y)
        {
            auto* inked = map.data() + (size_t) (y / tile) * (size_t) columns;
            const auto* line = data.getLinePointer (y);
            if (! wholePixels)
            {
                for (int x = 0; x < data.width; ++x)
                    if (line[x * data.pixelStride + juce::PixelARGB::indexA] != 0)
                        inked[x / tile] = 1;
                continue;
            }
            for (int column = 0; column < columns; ++column)
            {
                if (inked[column] != 0)
                    continue;
                const auto from = column * tile, to = std::min (data.width, from + tile);
                juce::uint32 any = 0;
                for (int x = from; x < to; ++x)
                {
                    juce::uint32 pixel;
                    std::memcpy (&pixel, line + 4 * x, sizeof pixel);
                    any |= pixel;
                }
                if ((any & alphaBits) != 0)
                    inked[column] = 1;
            }
        }
        return map;
    }

    // Marks the tiles an area of the image touches; whether any was not
    // marked before.
    bool markTiles (std::vector<char>& map, int width, int height, juce::Rectangle<int> area)
    {
        constexpr auto tile = layerTile;
        area = area.getIntersection ({ width, height });
        if (area.isEmpty())
            return false;
        const auto columns = tileCount (width, tile);
        auto fresh = false;
        for (int row = area.getY() / tile; row <= (area.getBottom() - 1) / tile; ++row)
        {
            for (int column = area.getX() / tile; column <= (area.getRight() - 1) / tile; ++column)
            {
                auto& marked = map[(size_t) row * (size_t) columns + (size_t) column];
                fresh = fresh || marked == 0;
                marked = 1;
            }
        }
        return fresh;
    }

    // The marked tiles as rectangles of image pixels, runs of them along a
    // row joined and runs of the same columns in the rows below too.
    // Composing only those skips the empty rack between cables, which is
    // most of it.
    juce::RectangleList<int> tileRuns (const std::vector<char>& map, int width, int height, int tile)
    {
        const auto columns = tileCount (width, tile);
        // Runs still growing downwards, as image tile columns [first, end) and
        // tile rows [top, bottom); a run of the same columns in the next row
        // makes one of them a tile taller.
        struct Run
        {
            int first, end, top, bottom;
        };
        std::vector<Run> runs, open, next;

        for (int row = 0; row * tile < height; ++row)
        {
            const auto* inked = map.data() + (size_t) row * (size_t) columns;
            next.clear();
            for (int c = 0; c < columns;)
            {
                if (inked[c] == 0)
                {
                    ++c;
                    continue;
                }
                auto end = c;
                while (end < columns && inked[end] != 0)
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
                                      juce::jmin (run.end * tile, width) - run.first * tile,
                                      juce::jmin (run.bottom * tile, height) - run.top * tile });
        return list;
    }

    // Copies the pixels of `from` under the areas into `to`, of the same size.
    void copyPixels (const juce::Image& from, juce::Image& to, const juce::RectangleList<int>& areas)
    {
        const juce::Image::BitmapData source (from, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData target (to, juce::Image::BitmapData::writeOnly);
        for (auto r : areas)
        {
            r = r.getIntersection ({ source.width, source.height });
            for (int y = r.getY(); y < r.getBottom(); ++y)
                std::memcpy (target.getPixelPointer (r.getX(), y), source.getPixelPointer (r.getX(), y),
                             (size_t) (r.getWidth() * source.pixelStride));
        }
    }

    // Blends the source's pixels over the target's within `part` (target
    // pixels), the source's corner lying at `origin`: premultiplied "over",
    // exactly as the renderer copies an ARGB image onto an ARGB one.
    void blendOver (const juce::Image::BitmapData& source, const juce::Image::BitmapData& target,
                    juce::Rectangle<int> part, juce::Point<int> origin)
    {
        part = part.getIntersection ({ target.width, target.height })
                   .getIntersection ({ origin.x, origin.y, source.width, source.height });
        for (int y = part.getY(); y < part.getBottom(); ++y)
            blendPixelsOver (reinterpret_cast<juce::uint32*> (target.getPixelPointer (part.getX(), y)),
                             reinterpret_cast<const juce::uint32*> (source.getPixelPointer (part.getX() - origin.x, y - origin.y)),
                             part.getWidth());
    }
} // namespace

juce::RectangleList<int> CableOverlay::inkedParts (const juce::Image& image, int tile)
{
    return tileRuns (inkedTileMap (image, tile), image.getWidth(), image.getHeight(), tile);
}

juce::uint64 CableOverlay::stillKey (float scale) const noexcept
{
    Digest d;
    d.add (scale);
    d.add (getHeight());   // the cables hang by the overlay's height
    // The accent colours only the selection's halo (the Aurora finish sweeps it).
    if (selected.srcModule >= 0)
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
    auto tiles = inkedTileMap (image, layerTile);
    auto inked = tileRuns (tiles, w, h, layerTile);
    still = { image, area, std::move (inked), std::move (tiles), scale, key };
    return true;
}

bool CableOverlay::composeStillLayer (juce::Graphics& g)
{
    if (! cacheStillLayer)
        return false;
    const auto clip = g.getClipBounds().getIntersection (getLocalBounds());
    if (clip.isEmpty() || cables.empty())
    {
        glowsInLayer = true;   // nothing to show of them either
        return true;
    }

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto key = stillKey (scale);
    const auto fresh = still.image.isValid() && still.key == key && still.area.contains (clip);
    if (! fresh && ! makeStillLayer (clip, scale, key))
        return false;

    // The glows over the layer when they can all be had as strips: a paint
    // then copies one image where it copied one per cable crossing it.
    glowsInLayer = flowMode != 0 && cacheGlows && updateLitLayer (scale);
    const auto& image = glowsInLayer ? lit.image : still.image;
    const auto& inked = glowsInLayer ? lit.inked : still.inked;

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

    // Under a scatter of small areas (a tick's chevrons, rings and glows)
    // the image is laid down once. The window's renderer copies the pixels
    // under each area of the clip in turn. Any other renderer would walk
    // every area of the clip again for each inked part, or cut them all out
    // of the whole image: there it is one fill of its box with the image as
    // the brush, which the renderer copies area by area.
    const auto byClipRectangle = copiesImagesByClipRectangle (g);
    if (! clipTakesSamples (g, clip))
    {
        if (byClipRectangle)
        {
            g.drawImageTransformed (image, toOverlay);
            return true;
        }
        g.addTransform (toOverlay);
        const auto box = image.getBounds();
        // The renderer rounds the box out to whole screen pixels, and the
        // zoom's rounding could widen it by a row of the repeating brush:
        // it is filled pulled in by a hundredth of a pixel.
        const auto w = (float) box.getWidth(), h = (float) box.getHeight();
        const auto inward = juce::AffineTransform::scale ((w - 0.02f) / w, (h - 0.02f) / h, w * 0.5f, h * 0.5f);
        g.addTransform (inward);
        g.setFillType (juce::FillType (image, inward.inverted()));
        g.fillRect (box);
        return true;
    }

    for (const auto& r : inked)
    {
        const auto shown = r.toFloat().transformedBy (toOverlay).getSmallestIntegerContainer();
        if (! g.clipRegionIntersects (shown))
            continue;
        // The window's renderer copies only what lies under the clip.
        if (byClipRectangle)
        {
            g.drawImageTransformed (image.getClippedImage (r), juce::AffineTransform::translation ((float) r.getX(), (float) r.getY())
                                                                   .followedBy (toOverlay));
            continue;
        }
        // Of that part only what lies under the repaint, within its own box:
        // another renderer walks every row of the image it copies and
        // intersects it with every area of the clip.
        const juce::Graphics::ScopedSaveState within (g);
        g.reduceClipRegion (shown);
        const auto under = g.getClipBounds().toFloat().transformedBy (toOverlay.inverted()).getSmallestIntegerContainer()
                               .getIntersection (r);
        if (under.isEmpty())
            continue;
        const auto part = image.getClippedImage (under);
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

bool CableOverlay::updateLitLayer (float scale)
{
    // The glows' strips lie on the screen's pixels; the layer's image does
    // too only when its corner does.
    const auto origin = still.area.getPosition().toFloat() * scale;
    if (origin.x != std::floor (origin.x) || origin.y != std::floor (origin.y))
        return false;
    const auto shift = origin.toInt();

    // Every glow, and in the detailed mode every trace, as strips first:
    // one that cannot be had (past the budget) leaves them all to be drawn
    // as before.
    const auto* sel = selectedCable();
    const auto someSelected = anySelected();
    std::vector<const GlowStrips*> wanted (cables.size(), nullptr);
    std::vector<const GlowStrips*> traced (cables.size(), nullptr);
    for (size_t i = 0; i < cables.size(); ++i)
    {
        const auto& c = cables[i];
        if (someSelected && &c != sel)
            continue;
        const auto curve = pathBetween (c.outPos, c.inPos);
        wanted[i] = keptGlow (c, curve, scale);
        if (wanted[i] == nullptr)
            return false;
        if (flowMode == 2 && ! c.pulse)
        {
            traced[i] = keptTrace (c, curve, scale);
            if (traced[i] == nullptr)
                return false;
        }
    }

    const auto w = still.image.getWidth();
    const auto h = still.image.getHeight();
    const auto whole = ! lit.image.isValid() || lit.stillKey != still.key || lit.image.getWidth() != w
                       || lit.image.getHeight() != h || lit.keys.size() != cables.size();
    if (whole)
    {
        try
        {
            if (! lit.image.isValid() || lit.image.getWidth() != w || lit.image.getHeight() != h)
                lit.image = juce::Image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
        }
        catch (const std::bad_alloc&)
        {
            lit = {};
            return false;
        }
        lit.keys.assign (cables.size(), 0);
        lit.drawn.assign (cables.size(), {});
        lit.reach.assign (cables.size(), {});
        lit.tiles = still.tiles;
        lit.stillKey = still.key;
    }

    // What changed: the tiles where each changed glow held any colour and
    // where it does now. A glow is a narrow band across its strips' boxes,
    // so most of a box is left as it is.
    auto anyChanged = false;
    // Whether a glow now inks a tile nothing inked before: only then do the
    // layer's inked parts grow.
    auto inkSpread = whole;
    if (! whole)
        changedTiles.assign (lit.tiles.size(), 0);
    for (size_t i = 0; i < cables.size(); ++i)
    {
        auto key = wanted[i] != nullptr ? wanted[i]->key : 0;
        if (traced[i] != nullptr)
            key = (key ^ traced[i]->key) * 1099511628211ull + 1;
        if (! whole && key == lit.keys[i])
            continue;
        anyChanged = true;
        if (! whole)
            for (const auto& r : lit.drawn[i])
                markTiles (changedTiles, w, h, r);
        lit.drawn[i].clear();
        for (const auto* strips : { wanted[i], traced[i] })
            if (strips != nullptr)
                for (const auto& strip : strips->strips)
                    for (const auto& part : strip.inked)
                        lit.drawn[i].push_back ((part + strip.pixels.getPosition()).translated (-shift.x, -shift.y));
        lit.reach[i] = {};
        for (const auto& r : lit.drawn[i])
        {
            if (! whole)
                markTiles (changedTiles, w, h, r);
            if (markTiles (lit.tiles, w, h, r))
                inkSpread = true;
            lit.reach[i] = lit.reach[i].isEmpty() ? r : lit.reach[i].getUnion (r);
        }
        lit.keys[i] = key;
    }
    if (! anyChanged && ! whole)
        return true;
    // Runs of tiles do not overlap, and end at the image's edges: each
    // pixel is made again once.
    const auto changed = whole ? juce::RectangleList<int> (juce::Rectangle<int> (w, h)) : tileRuns (changedTiles, w, h, layerTile);

    // The still layer under those areas again, and every glow that
    // reaches them over it, in the cables' order. Blended here pixel by
    // pixel as the renderer blends an image copied one to one, without its
    // edge table per copy: a busy patch changes glows on most ticks.
    copyPixels (still.image, lit.image, changed);
    {
        const juce::Image::BitmapData target (lit.image, juce::Image::BitmapData::readWrite);
        // The changed areas a strip reaches, gathered once per strip: most
        // strips meet one or two of them.
        std::vector<juce::Rectangle<int>> reached;
        reached.reserve ((size_t) changed.getNumRectangles());
        // Every glow under every trace. A cable whose glow and trace reach
        // none of the changed areas is passed over whole: a change is mostly
        // one cable's glow, and a busy patch has dozens of cables with a
        // score of strips each.
        const auto changedBounds = changed.getBounds();
        const auto reachesChange = [&] (juce::Rectangle<int> reach)
        {
            if (! reach.intersects (changedBounds))
                return false;
            for (const auto& area : changed)
                if (area.intersects (reach))
                    return true;
            return false;
        };
        for (size_t i = 0; i < 2 * cables.size(); ++i)
        {
            const auto* strips = i < cables.size() ? wanted[i] : traced[i - cables.size()];
            if (strips == nullptr || ! reachesChange (lit.reach[i % cables.size()]))
                continue;
            for (const auto& strip : strips->strips)
            {
                const auto at = strip.pixels.translated (-shift.x, -shift.y);
                reached.clear();
                for (const auto& area : changed)
                    if (area.intersects (at))
                        reached.push_back (area.getIntersection (at));
                if (reached.empty())
                    continue;
                const juce::Image::BitmapData source (strip.image, juce::Image::BitmapData::readOnly);
                for (const auto& area : reached)
                    for (const auto& inked : strip.inked)
                        blendOver (source, target, (inked + at.getPosition()).getIntersection (area), at.getPosition());
            }
        }
    }
    if (inkSpread)
        lit.inked = tileRuns (lit.tiles, w, h, layerTile);
    return true;
}

} // namespace zorlin
