// What a paint of only the changed areas shows: the overlay keeps the glows
// over the still layer as one image, so a stale part of it, or a repaint
// that leaves out a pixel that changed, shows here as a picture that differs
// from one drawn afresh.

#include "tests/editor/CableRig.h"
#include "tests/support/ShownDifference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

namespace
{
using editor_testing::CableRig;
using zorlin::CableOverlay;

// Paints the overlay at a pixel scale into `image` (made when invalid),
// within the areas when any are given; what lies outside them stays.
void paintInto (juce::Image& image, CableOverlay& overlay, float scale, const juce::RectangleList<int>& areas = {})
{
    if (! image.isValid())
        image = juce::Image (juce::Image::ARGB, (int) std::ceil ((float) overlay.getWidth() * scale),
                             (int) std::ceil ((float) overlay.getHeight() * scale), true, juce::SoftwareImageType());
    // As the window does: the screen pixels the areas touch are cleared
    // and painted again.
    juce::RectangleList<int> pixels;
    for (const auto& r : areas)
        pixels.add (r.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer());
    for (const auto& r : pixels)
        image.clear (r);
    juce::Graphics g (image);
    if (! pixels.isEmpty())
        g.reduceClipRegion (pixels);
    g.addTransform (juce::AffineTransform::scale (scale));
    overlay.paint (g);
}

juce::Image drawnDirectly (CableOverlay& overlay, float scale)
{
    overlay.cacheGlows = false;
    overlay.cacheTraces = false;
    overlay.cacheStillLayer = false;
    juce::Image image;
    paintInto (image, overlay, scale);
    overlay.cacheGlows = overlay.cacheTraces = overlay.cacheStillLayer = true;
    return image;
}

void expectSame (const juce::Image& expected, const juce::Image& shown, const std::string& what)
{
    const auto d = testing_support::shownDifference (expected, shown);
    // Copying a kept image rounds once more than drawing onto the layer
    // below: a few steps of 255 at anti-aliased edges, nothing more.
    EXPECT_LE (d.most, 3) << what;
    EXPECT_EQ (d.pixels, 0) << what;
}

// Every cable with flow: a glow, rings and a trace of its own, audio and
// voltages of both signs.
void sounding (CableOverlay& overlay)
{
    overlay.flowMode = 1;
    for (size_t k = 0; k < overlay.cables.size(); ++k)
    {
        auto& c = overlay.cables[k];
        c.audio = k % 2 == 0;
        c.peak = 0.6f * (float) (k % 9);
        c.dstPeak = 0.4f * (float) (k % 7);
        c.srcLast = (float) (k % 11) - 5.0f;
        c.dstLast = 4.0f - (float) (k % 5);
        c.glow = (float) (k % 9) / 8.0f;
        c.srcRing = c.audio ? c.peak / 5.0f : c.srcLast / 10.0f;
        c.dstRing = c.audio ? c.dstPeak / 5.0f : c.dstLast / 10.0f;
        for (size_t i = 0; i < c.trace.size(); ++i)
            c.trace[i] = 5.0f * std::sin (0.5f * (float) (i * (k + 2)));
    }
}
} // namespace

TEST (CableLitLayer, ShowsWhatDrawingAfreshShows)
{
    CableRig rack;
    ASSERT_GE (editor_testing::patchAcross (rack, 14), 10);
    auto& overlay = rack.editor.overlay;
    sounding (overlay);

    const struct
    {
        float scale;
        int flowMode;
        bool hints;
        bool selection;
    } cases[] = {
        { 1.0f, 1, true, false },  { 1.0f, 0, true, false }, { 1.0f, 1, false, false }, { 1.0f, 2, true, true },
        { 1.25f, 1, true, false }, { 2.0f, 1, true, true },  { 0.5f, 1, true, false }, { 3.0f, 1, false, false },
        { 1.0f, 2, true, false },  { 1.25f, 2, false, false },
    };
    for (const auto& c : cases)
    {
        overlay.flowMode = c.flowMode;
        overlay.showHints = c.hints;
        overlay.selected = c.selection ? overlay.cables[2].cable : zorlin::Cable { -1, -1, -1, -1, -1 };
        const auto what = "scale " + std::to_string (c.scale) + ", flow " + std::to_string (c.flowMode)
                          + (c.hints ? ", hints" : "") + (c.selection ? ", selected" : "");
        const auto expected = drawnDirectly (overlay, c.scale);
        for (const auto pass : { ", made", ", reused" })
        {
            juce::Image kept;
            paintInto (kept, overlay, c.scale);
            expectSame (expected, kept, what + pass);
        }
    }
}

// The screen holds the last picture; a change repaints only the areas the
// tick asks for. Afterwards it must look as a full paint of the new state.
TEST (CableLitLayer, ARepaintOfTheChangedAreasBringsThePictureUpToDate)
{
    CableRig rack;
    ASSERT_GE (editor_testing::patchAcross (rack, 14), 10);
    auto& overlay = rack.editor.overlay;
    sounding (overlay);

    const auto stripsOf = [&overlay] (const CableOverlay::DrawnCable& c)
    {
        std::array<juce::Rectangle<int>, CableOverlay::maxStrips> strips;
        // As the readouts ask: the detailed mode's trace reaches further.
        const auto margin = overlay.flowMode == 2 ? CableOverlay::traceReach : 10.0f;
        const auto n = CableOverlay::stripAlong (overlay.pathBetween (c.outPos, c.inPos), margin, strips.data());
        juce::RectangleList<int> areas;
        for (int i = 0; i < n; ++i)
            areas.add (strips[(size_t) i]);
        return areas;
    };

    const struct
    {
        const char* what;
        std::function<juce::RectangleList<int> (CableOverlay&)> change;
    } cases[] = {
        { "a glow brightened",
          [&] (CableOverlay& o)
          {
              o.cables[3].glow = 1.0f;
              return stripsOf (o.cables[3]);
          } },
        { "a glow gone dark, its wider stroke taken back to the still layer",
          [&] (CableOverlay& o)
          {
              o.cables[8].glow = 0.0f;
              return stripsOf (o.cables[8]);
          } },
        { "a trace moved, which the detailed mode shows",
          [&] (CableOverlay& o)
          {
              o.cables[6].trace.fill (-9.0f);
              o.cables[6].trace[40] = 9.0f;
              return stripsOf (o.cables[6]);
          } },
        { "an output's ring falling",
          [] (CableOverlay& o)
          {
              o.cables[4].audio = true;
              o.cables[4].peak = 0.3f;
              o.cables[4].srcRing = 0.06f;
              return juce::RectangleList<int> (CableOverlay::ringArea (o.cables[4].outPos));
          } },
        { "an input's voltage turning negative",
          [] (CableOverlay& o)
          {
              o.cables[5].audio = false;
              o.cables[5].dstLast = -7.5f;
              o.cables[5].dstRing = -0.75f;
              return juce::RectangleList<int> (CableOverlay::ringArea (o.cables[5].inPos));
          } },
    };

    for (const auto flowMode : { 1, 2 })
    {
        for (const auto scale : { 1.0f, 1.5f })
        {
            sounding (overlay);
            overlay.flowMode = flowMode;
            juce::Image screen;
            paintInto (screen, overlay, scale);
            for (const auto& c : cases)
            {
                const auto areas = c.change (overlay);
                paintInto (screen, overlay, scale, areas);
                expectSame (drawnDirectly (overlay, scale), screen,
                            std::string (c.what) + ", flow " + std::to_string (flowMode) + ", scale " + std::to_string (scale));
            }
        }
    }
}

// The detailed trace is copied from its strips, or without them filled
// stretch by stretch where a repaint reaches only part of its cable: a
// picture repainted in scattered small areas shows what a full paint shows.
TEST (CableLitLayer, ATraceRepaintedInPiecesShowsWhatAFullPaintShows)
{
    CableRig rack;
    ASSERT_GE (editor_testing::patchAcross (rack, 14), 10);
    auto& overlay = rack.editor.overlay;
    sounding (overlay);
    overlay.flowMode = 2;
    for (size_t k = 0; k < overlay.cables.size(); ++k)
        for (size_t i = 0; i < overlay.cables[k].trace.size(); ++i)
            overlay.cables[k].trace[i] = 11.0f * std::sin (0.3f * (float) (i * (k + 1)));

    for (const auto [scale, kept] : { std::pair { 1.0f, true }, { 1.5f, true }, { 0.856f, true }, { 1.0f, false }, { 1.5f, false }, { 0.856f, false } })
    {
        overlay.cacheGlows = overlay.cacheTraces = overlay.cacheStillLayer = kept;
        juce::Image full;
        paintInto (full, overlay, scale);

        // The same picture built from small boxes: every other one of a
        // grid over the left half, then the rest of the left half, then
        // the right half the same way; a cable across the middle is never
        // reached whole by one of these paints.
        juce::Image pieces;
        paintInto (pieces, overlay, scale, juce::Rectangle<int> (1, 1));
        const auto w = overlay.getWidth(), h = overlay.getHeight();
        for (const auto half : { 0, 1 })
        {
            for (const auto parity : { 0, 1 })
            {
                juce::RectangleList<int> boxes;
                for (int y = 0; y < h; y += 24)
                    for (int x = half * (w / 2); x < (half + 1) * (w / 2) + half * (w % 2); x += 24)
                        if (((x / 24) + (y / 24)) % 2 == parity)
                            boxes.add (juce::Rectangle<int> (x, y, 24, 24).getIntersection ({ w, h }));
                paintInto (pieces, overlay, scale, boxes);
            }
        }
        expectSame (full, pieces, "scale " + std::to_string (scale) + (kept ? ", kept" : ", stroked"));
    }
}
