// The window's renderer takes its own way to copy images under a clip of
// many rectangles. Whatever way it takes, the pixels must be JUCE's own:
// every case is drawn by both renderers onto the same background and the two
// pictures compared byte for byte.

#include "editor/WindowRenderer.h"
#include "tests/editor/EditorRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

namespace
{
// A background no copy can match by chance: every pixel differs.
juce::Image noise (int w, int h, juce::Image::PixelFormat format, int seed)
{
    juce::Image image (format, w, h, false, juce::SoftwareImageType());
    juce::Random random (seed);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            data.setPixelColour (x, y, juce::Colour ((juce::uint32) random.nextInt()));
    return image;
}

// Noise with bands that are fully clear and fully opaque, as a layer of
// cables or a panel's face has them, and bands of every alpha between.
juce::Image patchy (int w, int h, int seed)
{
    auto image = noise (w, h, juce::Image::ARGB, seed);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const auto band = (x / 7 + y / 5) % 3;
            if (band == 0)
                data.setPixelColour (x, y, juce::Colours::transparentBlack);
            else if (band == 1)
                data.setPixelColour (x, y, data.getPixelColour (x, y).withAlpha ((juce::uint8) 255));
        }
    }
    return image;
}

// Rectangles of different heights side by side, and one below them: along
// a row the clip runs on from one into the next, as a tick's joined
// repaint areas do.
juce::RectangleList<int> touching()
{
    juce::RectangleList<int> list;
    for (const auto& r : { juce::Rectangle<int> (0, 10, 37, 50), { 37, 30, 41, 90 }, { 78, 0, 9, 140 }, { 87, 45, 60, 12 },
                           { 20, 120, 58, 30 } })
        list.add (r);
    return list;
}

juce::RectangleList<int> scatter (int count, juce::Rectangle<int> within, int seed)
{
    juce::RectangleList<int> list;
    juce::Random random (seed);
    for (int i = 0; i < count; ++i)
    {
        const auto w = 1 + random.nextInt (40), h = 1 + random.nextInt (30);
        list.add ({ within.getX() + random.nextInt (within.getWidth()), within.getY() + random.nextInt (within.getHeight()), w, h });
    }
    return list;
}

bool sameBytes (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    if (pa.width != pb.width || pa.height != pb.height || pa.pixelStride != pb.pixelStride)
        return false;
    for (int y = 0; y < pa.height; ++y)
        if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), (size_t) (pa.width * pa.pixelStride)) != 0)
            return false;
    return true;
}

// Both renderers draw the same thing on copies of one background, starting
// from the same origin and clip, as the window's paint starts.
std::pair<juce::Image, juce::Image> drawnByBoth (const juce::Image& background, juce::Point<int> origin,
                                                 const juce::RectangleList<int>& clip,
                                                 const std::function<void (juce::Graphics&)>& draw)
{
    auto juces = background.createCopy();
    auto ours = background.createCopy();
    {
        juce::LowLevelGraphicsSoftwareRenderer context (juces, origin, clip);
        juce::Graphics g (context);
        draw (g);
    }
    {
        zorlin::WindowRenderer context (ours, origin, clip);
        juce::Graphics g (context);
        EXPECT_TRUE (zorlin::copiesImagesByClipRectangle (g));
        draw (g);
    }
    return { juces, ours };
}

// The window painted by the window's renderer into an image of that size
// under that clip, over noise, as the window's paint starts.
juce::Image paintedByWindow (juce::Component& window, juce::Rectangle<int> size, const juce::RectangleList<int>& clip)
{
    auto image = noise (size.getWidth(), size.getHeight(), juce::Image::ARGB, 8);
    zorlin::WindowRenderer context (image, {}, clip);
    juce::Graphics g (context);
    window.paintEntireComponent (g, true);
    return image;
}
} // namespace

TEST (WindowRenderer, CopiesImagesAsJucesRendererDoes)
{
    struct Case
    {
        const char* name;
        juce::Image::PixelFormat target, source;
        juce::AffineTransform context, transform;
        juce::Graphics::ResamplingQuality quality;
        float opacity;
        int clipRects;   // 0: one rectangle over the whole target, -1: touching()
    };
    using T = juce::AffineTransform;
    const auto low = juce::Graphics::lowResamplingQuality;
    const auto medium = juce::Graphics::mediumResamplingQuality;
    const Case cases[] = {
        { "whole pixels, scattered clip", juce::Image::ARGB, juce::Image::ARGB, {}, T::translation (13, 7), medium, 1.0f, 60 },
        { "whole pixels, one clip", juce::Image::ARGB, juce::Image::ARGB, {}, T::translation (13, 7), medium, 1.0f, 0 },
        { "opaque source on an opaque target", juce::Image::RGB, juce::Image::RGB, {}, T::translation (-9, 21), medium, 1.0f, 60 },
        { "opaque source on a translucent target", juce::Image::ARGB, juce::Image::RGB, {}, T::translation (-9, 21), medium, 1.0f, 60 },
        { "translucent source on an opaque target", juce::Image::RGB, juce::Image::ARGB, {}, T::translation (5, 5), medium, 1.0f, 60 },
        { "faded", juce::Image::ARGB, juce::Image::ARGB, {}, T::translation (3, 4), medium, 0.4f, 60 },
        { "faded nearly to nothing", juce::Image::ARGB, juce::Image::ARGB, {}, T::translation (3, 4), low, 0.01f, 60 },
        { "faded a chevron's way, clip areas side by side", juce::Image::ARGB, juce::Image::ARGB, {}, T::translation (-4, 6),
          low, 0.95f, -1 },
        { "faded a hair, clip areas side by side", juce::Image::ARGB, juce::Image::ARGB, {}, T::translation (-4, 6), low,
          0.998f, -1 },
        { "faded, one clip", juce::Image::ARGB, juce::Image::ARGB, {}, T::translation (7, 2), low, 0.45f, 0 },
        { "faded onto an opaque target", juce::Image::RGB, juce::Image::ARGB, {}, T::translation (5, 5), low, 0.7f, -1 },
        { "faded opaque source", juce::Image::ARGB, juce::Image::RGB, {}, T::translation (5, 5), low, 0.6f, 60 },
        { "faded, a zoom undone", juce::Image::ARGB, juce::Image::ARGB, T::scale (1.5f),
          T::scale (1.0f / 1.5f).translated (8.0f, 12.0f), low, 0.8f, 60 },
        { "partly off the target", juce::Image::ARGB, juce::Image::ARGB, {}, T::translation (-60, 150), medium, 1.0f, 60 },
        { "a fraction of a pixel, nearest", juce::Image::ARGB, juce::Image::ARGB, {}, T::translation (10.4f, 3.6f), low, 1.0f, 60 },
        { "a fraction of a pixel, smoothed", juce::Image::ARGB, juce::Image::ARGB, {}, T::translation (10.4f, 3.6f), medium, 1.0f, 60 },
        { "a zoom undone by the image's own scale", juce::Image::ARGB, juce::Image::ARGB, T::scale (1.5f),
          T::scale (1.0f / 1.5f).translated (8.0f, 12.0f), low, 1.0f, 60 },
        { "resampled", juce::Image::ARGB, juce::Image::ARGB, T::scale (1.25f), T::translation (8, 12), medium, 1.0f, 60 },
        { "rotated", juce::Image::ARGB, juce::Image::ARGB, {}, T::rotation (0.3f, 50, 50), medium, 1.0f, 60 },
    };

    constexpr int w = 240, h = 200;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto background = noise (w, h, c.target, 1);
        const auto source = c.source == juce::Image::ARGB ? patchy (150, 90, 2) : noise (150, 90, c.source, 2);
        const auto clip = c.clipRects == 0 ? juce::RectangleList<int> (juce::Rectangle<int> (w, h))
                          : c.clipRects < 0 ? touching()
                                            : scatter (c.clipRects, { w, h }, 3);
        const auto [juces, ours] = drawnByBoth (background, {}, clip, [&] (juce::Graphics& g) {
            g.addTransform (c.context);
            g.setImageResamplingQuality (c.quality);
            g.setOpacity (c.opacity);
            g.drawImageTransformed (source, c.transform);
        });
        EXPECT_FALSE (sameBytes (ours, background));
        EXPECT_TRUE (sameBytes (ours, juces));
    }
}

TEST (WindowRenderer, LaysDownImagePartsAsEachCutOutAndCopied)
{
    // Parts of an image (a strip of a cable's trace, its inked tiles) laid
    // down at once: JUCE copies each part cut out of the image.
    using T = juce::AffineTransform;
    const struct
    {
        const char* name;
        T context, transform;
        int clipRects;   // 0: one rectangle over the whole target, -1: touching()
        float opacity;
    } cases[] = {
        { "scattered clip", {}, T::translation (13, 7), 60, 1.0f },
        { "one clip", {}, T::translation (-20, 31), 0, 1.0f },
        { "a zoom undone by the image's own scale", T::scale (1.5f), T::translation (12.0f, 18.0f).scaled (1.0f / 1.5f), 60, 1.0f },
        { "faded, scattered clip", {}, T::translation (13, 7), 60, 0.5f },
        { "faded, clip areas side by side", {}, T::translation (-6, 3), -1, 0.9f },
    };
    constexpr int w = 240, h = 200;
    const auto source = patchy (150, 90, 9);
    juce::RectangleList<int> parts;
    for (const auto& r : scatter (12, source.getBounds(), 10))
        parts.add (r.getIntersection (source.getBounds()));
    parts.add ({ 140, 80, 30, 30 });   // reaching past the image

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto background = noise (w, h, juce::Image::ARGB, 11);
        const auto clip = c.clipRects == 0 ? juce::RectangleList<int> (juce::Rectangle<int> (w, h))
                          : c.clipRects < 0 ? touching()
                                            : scatter (c.clipRects, { w, h }, 12);
        const auto [juces, ours] = drawnByBoth (background, {}, clip, [&] (juce::Graphics& g) {
            g.addTransform (c.context);
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.setOpacity (c.opacity);
            if (auto* window = dynamic_cast<zorlin::WindowRenderer*> (&g.getInternalContext()))
            {
                EXPECT_TRUE (window->drawImageParts (source, parts, c.transform));
                return;
            }
            for (const auto& part : parts)
            {
                const auto inside = part.getIntersection (source.getBounds());
                g.drawImageTransformed (source.getClippedImage (inside),
                                        T::translation ((float) inside.getX(), (float) inside.getY()).followedBy (c.transform));
            }
        });
        EXPECT_FALSE (sameBytes (ours, background));
        EXPECT_TRUE (sameBytes (ours, juces));
    }

    // Where the copy would be JUCE's (smoothed between pixels, or of a
    // fully clear colour) nothing is laid down and the caller is told so.
    for (const auto& [name, opacity, at] : { std::tuple<const char*, float, T> { "between pixels", 1.0f, T::translation (3.5f, 4.25f) },
                                             { "clear", 0.0f, T::translation (3, 4) } })
    {
        SCOPED_TRACE (name);
        auto target = noise (w, h, juce::Image::ARGB, 13);
        const auto before = target.createCopy();
        zorlin::WindowRenderer context (target, {}, juce::Rectangle<int> (w, h));
        juce::Graphics g (context);
        g.setOpacity (opacity);
        EXPECT_FALSE (context.drawImageParts (source, parts, at));
        EXPECT_TRUE (sameBytes (target, before));
    }
}

TEST (WindowRenderer, ClippedStatesAndOriginsAreKept)
{
    // What a component's paint meets: an origin, a clip reduced and saved
    // and restored, and images drawn at each step.
    constexpr int w = 220, h = 180;
    const auto background = noise (w, h, juce::Image::ARGB, 4);
    const auto source = noise (70, 50, juce::Image::ARGB, 5);
    const auto [juces, ours] = drawnByBoth (background, { -7, 11 }, scatter (80, { w, h }, 6), [&] (juce::Graphics& g) {
        g.drawImageAt (source, 10, 10);
        {
            const juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion ({ 40, 30, 90, 70 });
            g.drawImageAt (source, 60, 40);
            g.excludeClipRegion ({ 70, 50, 20, 20 });
            g.drawImageAt (source.getClippedImage ({ 10, 5, 40, 30 }), 100, 60);
        }
        g.setOrigin ({ 30, -20 });
        g.drawImageAt (source, 100, 100);
        g.reduceClipRegion ({ 0, 0, 1, 1 });
        g.excludeClipRegion ({ 0, 0, 1, 1 });
        g.drawImageAt (source, 0, 0);   // nothing is left to draw into
    });
    EXPECT_FALSE (sameBytes (ours, background));
    EXPECT_TRUE (sameBytes (ours, juces));
}

TEST (WindowRenderer, ATicksRepaintOfARolledRackLooksTheSame)
{
    // The whole editor painted under a tick's scatter of areas, as the window
    // paints it: the cables' layer and the panels' faces take the window
    // renderer's way, and what shows must not change by a byte.
    editor_testing::EditorRig rig;
    rig.processor.apvts.state.setProperty ("randomMidi", false, nullptr);
    rig.processor.randomizePatch (7, false);
    rig.processor.apvts.state.setProperty ("flowMode", 1, nullptr);
    auto& e = *rig.editor;
    const auto bounds = e.getLocalBounds();
    ASSERT_FALSE (bounds.isEmpty());

    for (const auto& [name, clip] : { std::pair<const char*, juce::RectangleList<int>> { "scattered", scatter (150, bounds, 7) },
                                      { "whole", juce::RectangleList<int> (bounds) } })
    {
        SCOPED_TRACE (name);
        const auto background = noise (bounds.getWidth(), bounds.getHeight(), juce::Image::ARGB, 8);
        const auto [juces, ours] = drawnByBoth (background, {}, clip, [&] (juce::Graphics& g) { e.paintEntireComponent (g, true); });
        EXPECT_FALSE (sameBytes (ours, background));
        EXPECT_TRUE (sameBytes (ours, juces));
    }

    // Zoomed, the window's renderer tells apart what lies between the
    // scattered areas, where JUCE's counts the whole window as repainted.
    // Nothing that shows may be left out: within the areas, the scattered
    // repaint shows what a repaint of the whole window shows.
    e.setZoom (0.85);
    const auto scattered = scatter (150, bounds, 7);
    const auto whole = paintedByWindow (e, bounds, juce::RectangleList<int> (bounds));
    const auto part = paintedByWindow (e, bounds, scattered);
    const juce::Image::BitmapData a (whole, juce::Image::BitmapData::readOnly), b (part, juce::Image::BitmapData::readOnly);
    int differing = 0, inside = 0, most = 0;
    for (const auto& r : scattered)
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x, ++inside)
            {
                const auto ca = a.getPixelColour (x, y), cb = b.getPixelColour (x, y);
                const auto d = juce::jmax (std::abs (ca.getRed() - cb.getRed()), std::abs (ca.getGreen() - cb.getGreen()),
                                           std::abs (ca.getBlue() - cb.getBlue()));
                most = juce::jmax (most, d);
                differing += d > 3 ? 1 : 0;
            }
    EXPECT_GT (inside, 10000);
    // Edges drawn under a clip of one area or of many may round a level or
    // two apart; anything left out differs by far more.
    EXPECT_EQ (differing, 0) << "the largest difference is " << most;
}

TEST (WindowRenderer, TheRackContentPaintsWhatJucesOwnPaintOfItShows)
{
    // The rack content paints its case and children without JUCE's search for
    // opaque controls to cut out of the case's clip. Whatever it skips, the
    // window must show what JUCE's own paint of it shows, zoomed or not,
    // under a tick's scatter of areas and under the whole window.
    editor_testing::EditorRig rig;
    rig.processor.apvts.state.setProperty ("randomMidi", false, nullptr);
    rig.processor.randomizePatch (11, false);
    auto& e = *rig.editor;
    const auto bounds = e.getLocalBounds();
    ASSERT_NE (e.content.getCachedComponentImage(), nullptr);

    const std::pair<const char*, juce::RectangleList<int>> clips[] { { "scattered", scatter (150, bounds, 5) },
                                                                    { "whole", juce::RectangleList<int> (bounds) } };
    std::vector<juce::Image> ours;
    for (const auto zoom : { 1.0, 0.85 })
    {
        e.setZoom (zoom);
        for (const auto& clip : clips)
            ours.push_back (paintedByWindow (e, bounds, clip.second));
    }

    e.content.setCachedComponentImage (nullptr);
    size_t i = 0;
    for (const auto zoom : { 1.0, 0.85 })
    {
        e.setZoom (zoom);
        for (const auto& [name, clip] : clips)
        {
            SCOPED_TRACE (juce::String (name) + " at zoom " + juce::String (zoom));
            const auto juces = paintedByWindow (e, bounds, clip);
            EXPECT_TRUE (sameBytes (ours[i++], juces));
        }
    }
}

// Under a zoom an area is tested against each rectangle of the clip, not
// against their bounds, and counts wherever it touches a device pixel of
// one of them, however little.
TEST (WindowRenderer, UnderAZoomTellsAreasBetweenTheClipsRectangles)
{
    juce::Image target (juce::Image::ARGB, 200, 200, true, juce::SoftwareImageType());
    juce::RectangleList<int> clip;
    clip.add ({ 10, 10, 20, 20 });
    clip.add ({ 150, 150, 20, 20 });
    zorlin::WindowRenderer ours (target, {}, clip);
    juce::LowLevelGraphicsSoftwareRenderer juces (target, {}, clip);
    for (auto* context : { (juce::LowLevelGraphicsContext*) &ours, (juce::LowLevelGraphicsContext*) &juces })
        context->addTransform (juce::AffineTransform::scale (0.5f));
    // In device pixels at zoom 0.5: each area and where it lands.
    for (const auto& [area, touches, what] : {
             std::tuple { juce::Rectangle<int> (120, 120, 100, 100), false, "between the two, inside their bounds" },
             std::tuple { juce::Rectangle<int> (30, 30, 10, 10), true, "over the first" },
             std::tuple { juce::Rectangle<int> (59, 59, 1, 1), true, "half a pixel onto the first's last pixel" },
             std::tuple { juce::Rectangle<int> (60, 60, 10, 10), false, "just past the first" },
             std::tuple { juce::Rectangle<int> (339, 339, 2, 2), true, "onto the second's last pixel" },
             std::tuple { juce::Rectangle<int> (0, 0, 400, 400), true, "over both" } })
    {
        EXPECT_EQ (ours.clipRegionIntersects (area), touches) << what;
        EXPECT_TRUE (! touches || juces.clipRegionIntersects (area)) << what << ": JUCE's test is looser, never tighter";
    }

    // At zoom 1 it is JUCE's own test, exact already.
    zorlin::WindowRenderer unzoomed (target, {}, clip);
    EXPECT_FALSE (unzoomed.clipRegionIntersects ({ 40, 40, 100, 100 }));
    EXPECT_TRUE (unzoomed.clipRegionIntersects ({ 29, 29, 5, 5 }));
}

// A part of a face copied into its opaque middle: every pixel's three
// colour bytes land where a pixel-by-pixel copy puts them, the rest of the
// target is left alone, and a single translucent pixel anywhere in the part
// (the last one of a row included) is told.
TEST (WindowRenderer, CopiesOpaquePartsAsAPixelByPixelCopyDoes)
{
    const auto opaqueNoise = [] (int w, int h, int seed)
    {
        auto image = noise (w, h, juce::Image::ARGB, seed);
        image.multiplyAllAlphas (0.0f);
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
        juce::Random random (seed);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                data.setPixelColour (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) 255));
        return image;
    };
    const struct
    {
        juce::Rectangle<int> part;
        juce::Point<int> at;
        juce::Point<int> translucent;   // in the part; negative: none
    } cases[] = {
        { { 0, 0, 1, 1 }, { 0, 0 }, { -1, -1 } },
        { { 3, 2, 1, 5 }, { 7, 1 }, { 0, 4 } },
        { { 1, 1, 2, 3 }, { 0, 0 }, { 1, 0 } },
        { { 2, 3, 17, 9 }, { 4, 5 }, { -1, -1 } },
        { { 2, 3, 17, 9 }, { 4, 5 }, { 16, 8 } },
        { { 0, 0, 40, 30 }, { 0, 0 }, { 20, 11 } },
    };
    for (const auto& c : cases)
    {
        auto source = opaqueNoise (40, 30, 3);
        if (c.translucent.x >= 0)
            source.setPixelAt (c.part.getX() + c.translucent.x, c.part.getY() + c.translucent.y, juce::Colour (0x80402010));
        const auto before = noise (48, 40, juce::Image::RGB, 9);
        auto copied = before.createCopy();
        auto expected = before.createCopy();
        {
            const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData to (expected, juce::Image::BitmapData::readWrite);
            for (int y = 0; y < c.part.getHeight(); ++y)
                for (int x = 0; x < c.part.getWidth(); ++x)
                    reinterpret_cast<juce::PixelRGB*> (to.getPixelPointer (c.at.x + x, c.at.y + y))
                        ->set (*reinterpret_cast<const juce::PixelARGB*> (from.getPixelPointer (c.part.getX() + x, c.part.getY() + y)));
        }
        const auto opaque = zorlin::copyOpaquePart (source, c.part, copied, c.at);
        EXPECT_EQ (opaque, c.translucent.x < 0) << c.part.toString();
        const juce::Image::BitmapData a (copied, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (expected, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < a.height; ++y)
            EXPECT_EQ (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) a.width * 3), 0)
                << c.part.toString() << ", row " << y;
    }
}
