// The jacks' badges and ring meters copied from kept images: what the overlay
// shows must be what drawing each jack in place shows, at every zoom and
// reading, and the kept images never pass their budget.

#include "editor/Palette.h"
#include "tests/editor/CableRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
using editor_testing::CableRig;
using zorlin::CableOverlay;
using zorlin::JackSprites;
using Look = JackSprites::Look;
using Point = juce::Point<float>;

// What a rack looks like under the overlay: the pictures are compared as
// they would be seen.
const juce::Colour rack { 0xff20262e };

// How far a copy may differ from the drawing in place, on any channel. The
// rings (base and value arcs) were measured within 2 of 255 levels: the
// rounding of a picture kept premultiplied and then laid on the rack. The
// renderer's edges of a rounded corner depend a little on where in the
// picture it lies, so the "OUT" badge's white corners differ by up to 18
// levels at zoom 2 (5 at zoom 1), however exactly the copy is placed.
constexpr int ringDifference = 2;
constexpr int badgeDifference = 20;

struct Difference
{
    int most = 0;     // the largest difference of one channel
    int inked = 0;    // pixels of the first picture that are not the rack
    juce::Point<int> where;
    juce::Colour drawn, copied;   // the two pictures there

    std::string toString() const
    {
        return "largest difference " + std::to_string (most) + " at (" + std::to_string (where.x) + ", "
               + std::to_string (where.y) + "): " + drawn.toDisplayString (false).toStdString() + " against "
               + copied.toDisplayString (false).toStdString();
    }
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < pa.height; ++y)
    {
        for (int x = 0; x < pa.width; ++x)
        {
            const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);
            const auto most = juce::jmax (std::abs (ca.getRed() - cb.getRed()), std::abs (ca.getGreen() - cb.getGreen()),
                                          std::abs (ca.getBlue() - cb.getBlue()));
            if (most > d.most)
            {
                d.most = most;
                d.where = { x, y };
                d.drawn = ca;
                d.copied = cb;
            }
            d.inked += ca != rack ? 1 : 0;
        }
    }
    return d;
}

juce::Image canvas (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), rack);
    return image;
}

// One jack in a 48 x 48 overlay px picture at a pixel scale, from kept
// images (or, without a cache, drawn in place).
juce::Image jackPicture (JackSprites* sprites, float scale, const Look& look)
{
    auto image = canvas ((int) std::ceil (48.0f * scale), (int) std::ceil (48.0f * scale));
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    if (sprites != nullptr)
        sprites->draw (g, look);
    else
        JackSprites::drawDirect (g, look);
    return image;
}

Look lookOf (bool output, bool bright, bool hints, bool ring, bool audio, juce::Colour colour, float level)
{
    Look look;
    look.output = output;
    look.bright = bright;
    look.hints = hints;
    look.ring = ring;
    look.audio = audio;
    look.colour = colour;
    look.level = level;
    return look;
}

std::string describe (float scale, const Look& look)
{
    return "scale " + std::to_string (scale) + ", " + (look.output ? "output" : "input") + (look.bright ? "" : " dimmed")
           + (look.hints ? ", badge" : "") + (look.ring ? ", ring" : "") + (look.audio ? " audio" : " voltage") + " at "
           + std::to_string (look.level * (float) JackSprites::levelSteps) + " steps, at ("
           + std::to_string (look.point.x) + ", " + std::to_string (look.point.y) + ")";
}

const juce::Colour orange { 0xffe08a3c };
const juce::Colour teal { 0xff3cb4a8 };
constexpr float step = 1.0f / (float) JackSprites::levelSteps;
} // namespace

// Copied jacks against jacks drawn in place: the badge of either direction,
// bright and dimmed, alone and with its ring; the ring's readings at their
// extremes (nothing, one step either way, full, full negative) and between;
// on whole and fractional places; at the zooms' limits, the first-run zoom
// and whole zooms.
TEST (JackSprites, CopiesShowTheJackDrawnInPlace)
{
    const Look looks[] = {
        lookOf (true, true, true, true, true, orange, 0.0f),       // badge and base ring only
        lookOf (false, true, true, true, false, teal, step),       // the smallest positive arc
        lookOf (true, true, true, true, true, orange, 1.0f),       // an audio ring closed
        lookOf (false, false, true, true, false, teal, -1.0f),     // dimmed, full negative
        lookOf (true, false, false, true, false, orange, -step),   // the smallest negative arc
        lookOf (false, true, false, true, true, juce::Colours::white, 0.5f),
        lookOf (true, true, true, false, false, teal, 179.0f * step),   // flow off: the badge alone
        lookOf (false, true, true, true, false, orange, 77.0f * step),
    };
    const Point places[] = { { 24.0f, 24.0f }, { 24.37f, 23.81f }, { 23.5f, 24.125f }, { 24.91f, 24.03f } };

    for (const auto scale : { 0.25f, 0.856f, 1.0f, 2.0f, 3.0f })
    {
        for (auto look : looks)
        {
            for (const auto at : places)
            {
                look.point = at;
                const auto what = describe (scale, look);
                const auto direct = jackPicture (nullptr, scale, look);
                JackSprites copied;
                for (const auto pass : { "made", "reused" })
                {
                    const auto d = compare (direct, jackPicture (&copied, scale, look));
                    EXPECT_GT (d.inked, (int) (20.0f * scale * scale)) << what << ": the jack is drawn at all";
                    const auto bound = look.hints && look.output ? badgeDifference : ringDifference;
                    EXPECT_LE (d.most, bound) << what << ", " << pass << ": " << d.toString();
                }
                const auto parts = look.ring && std::abs (look.level) > 0.001f ? 2u : 1u;
                EXPECT_EQ (copied.count(), parts) << what << ": kept and then reused";
                EXPECT_EQ (copied.made(), (juce::uint64) parts) << what;
            }
        }
    }
}

// A reading between the ring's steps, or a place too far out to be a pixel,
// has no image: it is drawn in place.
TEST (JackSprites, WhatHasNoImageIsDrawnInPlace)
{
    auto between = lookOf (true, true, true, true, false, orange, 10.4f * step);
    between.point = { 24.2f, 23.7f };
    JackSprites copied;
    EXPECT_LE (compare (jackPicture (nullptr, 1.5f, between), jackPicture (&copied, 1.5f, between)).most, badgeDifference);
    EXPECT_EQ (copied.made(), 1u) << "only the badge and base ring are kept";

    auto nowhere = between;
    nowhere.level = 0.5f;
    nowhere.point = { 1.0e8f, 24.0f };
    JackSprites none;
    jackPicture (&none, 1.0f, nowhere);
    EXPECT_EQ (none.count(), 0u);
}

// Past their budget the images least recently drawn make room: the cache
// never holds more, what was drawn last is still kept, what was drawn
// first has gone, and every jack still shows what drawing it shows.
TEST (JackSprites, KeepWithinTheirBudgetAndDropTheOldest)
{
    JackSprites copied;
    // Room for 20 untrimmed images at scale 1 (35 x 35 device px each).
    copied.budget = 20.0 * 35.0 * 35.0;

    std::vector<Look> sweep;
    for (const auto colour : { orange, teal, juce::Colours::white })
    {
        for (int k = -JackSprites::levelSteps; k <= JackSprites::levelSteps; k += 9)
        {
            auto look = lookOf (k % 2 == 0, true, true, true, k >= 0 && k % 3 == 0, colour, (float) k * step);
            look.point = { 24.3f, 23.6f };
            sweep.push_back (look);
        }
    }

    for (const auto& look : sweep)
    {
        const auto what = describe (1.0f, look);
        const auto d = compare (jackPicture (nullptr, 1.0f, look), jackPicture (&copied, 1.0f, look));
        EXPECT_LE (d.most, look.output ? badgeDifference : ringDifference) << what << ": " << d.toString();
        EXPECT_LE (copied.pixels(), copied.budget) << "after " << what;
    }
    EXPECT_GT (copied.made(), (juce::uint64) copied.count()) << "the budget was filled and images dropped";
    EXPECT_GE (copied.count(), 20u) << "trimmed to their ink, at least 20 fit";

    const auto madeBefore = copied.made();
    jackPicture (&copied, 1.0f, sweep.back());
    EXPECT_EQ (copied.made(), madeBefore) << "the last jack drawn is still kept";
    jackPicture (&copied, 1.0f, sweep.front());
    EXPECT_GT (copied.made(), madeBefore) << "the first jack drawn had made room";
    EXPECT_LE (copied.pixels(), copied.budget);

    // A budget smaller than one image keeps nothing and draws in place.
    JackSprites tiny;
    tiny.budget = 30.0 * 30.0;
    EXPECT_EQ (compare (jackPicture (nullptr, 1.0f, sweep[5]), jackPicture (&tiny, 1.0f, sweep[5])).most, 0);
    EXPECT_EQ (tiny.count(), 0u);
    EXPECT_EQ (tiny.pixels(), 0.0);
}

// A new zoom forgets the images of the old one and makes them again at its
// own scale: a copy made at the old scale would land at the wrong size.
TEST (JackSprites, AZoomChangeRedrawsAtTheNewScale)
{
    auto look = lookOf (true, true, true, true, false, teal, 0.25f);
    look.point = { 24.0f, 24.0f };
    JackSprites copied;
    const auto atOne = jackPicture (&copied, 1.0f, look);
    EXPECT_LE (compare (jackPicture (nullptr, 1.0f, look), atOne).most, badgeDifference);
    EXPECT_EQ (copied.made(), 2u);

    for (const auto scale : { 2.0f, 0.856f, 1.0f })
    {
        const auto direct = jackPicture (nullptr, scale, look);
        const auto madeBefore = copied.made();
        const auto d = compare (direct, jackPicture (&copied, scale, look));
        EXPECT_LE (d.most, badgeDifference) << "scale " << scale << ": " << d.toString();
        EXPECT_GT (d.inked, (int) (60.0f * scale * scale)) << "scale " << scale;
        EXPECT_EQ (copied.made(), madeBefore + 2) << "scale " << scale << ": both images made again";
        EXPECT_EQ (copied.count(), 2u) << "scale " << scale << ": the old zoom's images are gone";
    }
}

namespace
{
// The overlay over the rack's colour at a pixel scale, its jacks copied or
// drawn in place.
juce::Image overlayPicture (CableOverlay& overlay, float scale, bool kept)
{
    overlay.jackSprites.enabled = kept;
    auto image = canvas ((int) std::ceil ((float) overlay.getWidth() * scale), (int) std::ceil ((float) overlay.getHeight() * scale));
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    overlay.paint (g);
    return image;
}
} // namespace

// The whole overlay with flow on, every ring at its own reading (audio
// peaks, voltages either way), with and without badges, with nothing
// selected and with one cable selected (the others' jacks dimmed): copying
// the jacks shows what drawing them shows.
TEST (JackSprites, TheOverlayShowsWhatDrawingInPlaceShows)
{
    CableRig rig;
    ASSERT_GE (editor_testing::patchAcross (rig, 14), 10);
    auto& overlay = rig.editor.overlay;
    overlay.showHints = true;
    overlay.flowMode = 1;
    for (size_t k = 0; k < overlay.cables.size(); ++k)
    {
        auto& c = overlay.cables[k];
        c.audio = k % 3 == 0;
        c.peak = 0.7f * (float) k;
        c.dstPeak = 0.3f * (float) k;
        c.srcLast = (k % 2 == 0 ? 1.0f : -1.0f) * 1.3f * (float) k;
        c.dstLast = -0.6f * (float) k;
        // What the readouts show on the rings for these.
        c.srcRing = c.audio ? std::max (0.0f, CableOverlay::ringLevel (c.peak, 5.0f)) : CableOverlay::ringLevel (c.srcLast, 10.0f);
        c.dstRing = c.audio ? std::max (0.0f, CableOverlay::ringLevel (c.dstPeak, 5.0f)) : CableOverlay::ringLevel (c.dstLast, 10.0f);
    }

    for (const auto selectOne : { false, true })
    {
        if (selectOne)
            overlay.selected = overlay.cables[3].cable;
        for (const auto hints : { true, false })
        {
        overlay.showHints = hints;
        for (const auto scale : { 1.0f, 0.856f, 2.0f, 0.25f, 3.0f })
        {
            const auto what = std::string ("scale ") + std::to_string (scale) + (selectOne ? ", one selected" : "")
                              + (hints ? ", badges" : "");
            const auto direct = overlayPicture (overlay, scale, false);
            for (const auto pass : { "made", "reused" })
            {
                const auto d = compare (direct, overlayPicture (overlay, scale, true));
                EXPECT_LE (d.most, hints ? badgeDifference : ringDifference) << what << ", " << pass << ": " << d.toString();
            }
            EXPECT_GT (overlay.jackSprites.count(), overlay.cables.size()) << what << ": jacks were copied";
        }
        }
    }
}

// Which cable draws a jack, and whether its ring turns white for being
// shared, follows the cable list as it changes between paints.
TEST (JackSprites, ASharedJackFollowsTheCableList)
{
    zorlin::applyCableWay (0);
    zorlin::applyTheme (0);
    CableOverlay overlay;
    overlay.setSize (400, 300);
    overlay.flowMode = 1;
    overlay.showHints = false;

    const auto cable = [] (zorlin::Cable ends, Point out, Point in)
    {
        CableOverlay::DrawnCable c;
        c.cable = ends;
        c.outPos = out;
        c.inPos = in;
        c.colour = juce::Colour (0xffd04040);
        c.audio = true;
        c.peak = 5.0f;
        c.dstPeak = 5.0f;
        c.srcRing = c.dstRing = 1.0f;
        return c;
    };
    const auto topOfRing = [&overlay] (Point jack)
    {
        auto image = canvas (overlay.getWidth(), overlay.getHeight());
        juce::Graphics g (image);
        overlay.paint (g);
        return image.getPixelAt ((int) jack.x, (int) (jack.y - JackSprites::ringRadius));
    };
    const auto white = [] (juce::Colour c) { return c.getRed() >= 235 && c.getGreen() >= 235 && c.getBlue() >= 235; };

    const Point firstOut { 100, 200 }, secondOut { 100, 100 };
    overlay.cables = { cable ({ 1, 0, 49, 0, 0 }, firstOut, { 300, 200 }), cable ({ 2, 0, 49, 1, 0 }, secondOut, { 300, 100 }) };
    EXPECT_FALSE (white (topOfRing (firstOut))) << "two jacks of their own";

    // The second cable now leaves from the first one's output.
    overlay.cables[1] = cable ({ 1, 0, 49, 1, 0 }, firstOut - Point (0, 3), { 300, 100 });
    EXPECT_TRUE (white (topOfRing (firstOut))) << "a shared output";

    // And goes again.
    overlay.cables.pop_back();
    EXPECT_FALSE (white (topOfRing (firstOut))) << "the output alone again";

    // The first cable goes: the other one, on the same jack, draws it.
    overlay.cables = { cable ({ 1, 0, 49, 0, 0 }, firstOut, { 300, 200 }), cable ({ 1, 0, 49, 1, 0 }, firstOut - Point (0, 3), { 300, 100 }) };
    EXPECT_TRUE (white (topOfRing (firstOut)));
    overlay.cables.erase (overlay.cables.begin());
    const auto alone = topOfRing (firstOut - Point (0, 3));
    EXPECT_FALSE (white (alone));
    EXPECT_GT (alone.getRed(), 150) << "its own red ring is drawn";
}
