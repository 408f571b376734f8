// The flow's chevrons copied from kept images: what the overlay shows must
// be what stroking each chevron in place shows, at every zoom, and the kept
// images never pass their budget.

#include "tests/editor/CableRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using editor_testing::CableRig;
using zorlin::CableOverlay;
using zorlin::ChevronSprites;
using Point = juce::Point<float>;

// What a rack looks like under the overlay: the pictures are compared as
// they would be seen.
const juce::Colour rack { 0xff20262e };

struct Difference
{
    int most = 0;     // the largest difference of one channel
    int pixels = 0;   // pixels that differ by more than `visible`
    int inked = 0;    // pixels of the first picture that are not the rack
    double ink = 0.0; // the first picture's summed difference from the rack
    double otherInk = 0.0;

    // Measured: the copies differ from the strokes by at most 23 of 255
    // levels, on edge pixels only.
    static constexpr int visible = 28;
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    const auto off = [] (juce::Colour c, juce::Colour from)
    {
        return std::abs (c.getRed() - from.getRed()) + std::abs (c.getGreen() - from.getGreen())
               + std::abs (c.getBlue() - from.getBlue());
    };
    for (int y = 0; y < pa.height; ++y)
    {
        for (int x = 0; x < pa.width; ++x)
        {
            const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);
            const auto most = juce::jmax (std::abs (ca.getRed() - cb.getRed()), std::abs (ca.getGreen() - cb.getGreen()),
                                          std::abs (ca.getBlue() - cb.getBlue()));
            d.most = juce::jmax (d.most, most);
            d.pixels += most > Difference::visible ? 1 : 0;
            d.inked += ca != rack ? 1 : 0;
            d.ink += off (ca, rack);
            d.otherInk += off (cb, rack);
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

// One chevron at p along the heading at that angle (degrees), into a
// 64 x 64 overlay px picture at a pixel scale.
juce::Image chevronPicture (ChevronSprites& sprites, float scale, Point p, float degrees, juce::Colour colour)
{
    auto image = canvas ((int) std::ceil (64.0f * scale), (int) std::ceil (64.0f * scale));
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    const auto radians = juce::degreesToRadians (degrees);
    sprites.draw (g, p, { std::cos (radians), std::sin (radians) }, colour);
    return image;
}
} // namespace

// Copied chevrons against stroked ones: headings on and between the kept
// steps, places on and between whole and eighth pixels, the zooms' limits
// and their middle, two alphas and two colours. Moving a 1.8 px stroke by
// up to 1/16 px and turning it by up to 0.35 degrees changes only edge
// pixels, and those by little; the ink overall stays within 6 %.
TEST (ChevronSprites, CopiesShowTheStrokedChevron)
{
    const struct
    {
        float scale;
        Point at;
        float degrees;
        juce::Colour colour;
    } cases[] = {
        { 1.0f, { 32.0f, 32.0f }, 0.0f, juce::Colour (0xffff9a4a).withAlpha (0.95f) },
        { 1.0f, { 31.37f, 30.81f }, 33.7f, juce::Colour (0xff7ad0ff).withAlpha (0.95f) },
        { 1.0f, { 30.5f, 33.125f }, 91.4f, juce::Colour (0xffff9a4a).withAlpha (0.45f) },
        { 1.0f, { 32.9f, 31.1f }, -135.0f, juce::Colour (0xff7ad0ff).withAlpha (0.7f) },
        { 0.25f, { 30.3f, 33.7f }, 200.0f, juce::Colour (0xffff9a4a).withAlpha (0.95f) },
        { 1.5f, { 31.3f, 32.6f }, 12.3f, juce::Colour (0xff7ad0ff).withAlpha (0.95f) },
        { 2.0f, { 32.21f, 30.77f }, 271.0f, juce::Colour (0xffff9a4a).withAlpha (0.6f) },
        { 3.0f, { 31.55f, 32.45f }, 147.6f, juce::Colour (0xff7ad0ff).withAlpha (0.95f) },
    };
    for (const auto& c : cases)
    {
        const auto what = "scale " + std::to_string (c.scale) + ", " + std::to_string (c.degrees) + " degrees at ("
                          + std::to_string (c.at.x) + ", " + std::to_string (c.at.y) + ")";
        ChevronSprites stroked, copied;
        stroked.enabled = false;
        const auto direct = chevronPicture (stroked, c.scale, c.at, c.degrees, c.colour);
        EXPECT_EQ (stroked.count(), 0u) << what;

        for (const auto pass : { "made", "reused" })
        {
            const auto d = compare (direct, chevronPicture (copied, c.scale, c.at, c.degrees, c.colour));
            EXPECT_GT (d.inked, (int) (10.0f * c.scale * c.scale)) << what << ": the chevron is drawn at all";
            EXPECT_LE (d.pixels, 0) << what << ", " << pass << ": largest difference " << d.most;
            EXPECT_NEAR (d.otherInk, d.ink, 0.06 * d.ink) << what << ", " << pass;
            EXPECT_EQ (copied.count(), 1u) << what << ", " << pass << ": one image made and then reused";
        }
    }
}

// A cable whose plugs meet has a heading of almost nothing: its chevron is
// stroked as it is (a dot), never taken for a kept arrow of some heading.
TEST (ChevronSprites, AHeadingOfNothingIsStrokedAsItIs)
{
    ChevronSprites stroked, copied;
    stroked.enabled = false;
    for (const Point u : { Point (0.0f, 0.0f), Point (0.0004f, -0.0007f), Point (0.6f, 0.0f) })
    {
        auto a = canvas (64, 64), b = canvas (64, 64);
        {
            juce::Graphics g (a);
            stroked.draw (g, { 30.4f, 31.2f }, u, juce::Colours::orange);
        }
        {
            juce::Graphics g (b);
            copied.draw (g, { 30.4f, 31.2f }, u, juce::Colours::orange);
        }
        const auto d = compare (a, b);
        EXPECT_EQ (d.most, 0) << "heading (" << u.x << ", " << u.y << ")";
        if (u.x > 0.1f)
            EXPECT_GT (d.inked, 0) << "heading (" << u.x << ", " << u.y << "): a short arrow is drawn";
    }
    EXPECT_EQ (copied.count(), 0u);
}

// The images never hold more than their budget: past it a chevron is
// stroked directly and still looks the same; another zoom starts afresh.
TEST (ChevronSprites, KeepWithinTheirBudgetAndStrokeTheRest)
{
    ChevronSprites stroked, copied;
    stroked.enabled = false;
    // Room for three untrimmed images at scale 1 (15 x 15 device px each).
    copied.budget = 3.0 * 15.0 * 15.0;

    size_t kept = 0;
    for (int k = 0; k < 16; ++k)
    {
        const auto degrees = 17.0f * (float) k;
        const auto direct = chevronPicture (stroked, 1.0f, { 32.3f, 31.6f }, degrees, juce::Colours::orange);
        const auto d = compare (direct, chevronPicture (copied, 1.0f, { 32.3f, 31.6f }, degrees, juce::Colours::orange));
        EXPECT_LE (d.pixels, 0) << degrees << " degrees";
        EXPECT_LE (copied.pixels(), copied.budget) << "after " << degrees << " degrees";
        EXPECT_GE (copied.count(), kept) << "nothing kept is dropped";
        kept = copied.count();
    }
    EXPECT_GE (kept, 3u) << "trimmed to their ink, at least the three fit";
    EXPECT_LT (kept, 16u) << "the budget was filled and then kept to";

    // At the largest zoom a single image is larger than that budget: none is
    // kept, and a zoom change forgets the images of the old one.
    const auto direct = chevronPicture (stroked, 3.0f, { 32.3f, 31.6f }, 40.0f, juce::Colours::orange);
    EXPECT_LE (compare (direct, chevronPicture (copied, 3.0f, { 32.3f, 31.6f }, 40.0f, juce::Colours::orange)).pixels, 0);
    EXPECT_EQ (copied.count(), 0u);
    EXPECT_EQ (copied.pixels(), 0.0);

    copied.budget = 0.0;
    chevronPicture (copied, 1.0f, { 32.3f, 31.6f }, 40.0f, juce::Colours::orange);
    EXPECT_EQ (copied.count(), 0u) << "no budget, no images";
}

namespace
{
// The overlay over `area` (all of it when empty) at a pixel scale, over the
// rack's colour, with its chevrons copied or stroked in place.
juce::Image overlayPicture (CableOverlay& overlay, float scale, bool kept, const juce::RectangleList<int>& repainted = {})
{
    overlay.chevronSprites.enabled = kept;
    auto image = canvas ((int) std::ceil ((float) overlay.getWidth() * scale), (int) std::ceil ((float) overlay.getHeight() * scale));
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    if (! repainted.isEmpty())
        g.reduceClipRegion (repainted);
    overlay.paint (g);
    return image;
}

// Every cable carrying a signal of its own: travelling chevrons, and in the
// detailed mode a trace; every third a pulse cable with dots.
void flowing (CableOverlay& overlay, int mode)
{
    overlay.flowMode = mode;
    overlay.flowPhase = 0.37f;
    for (size_t k = 0; k < overlay.cables.size(); ++k)
    {
        auto& c = overlay.cables[k];
        c.audio = k % 3 != 2;
        c.pulse = k % 3 == 2;
        c.peak = 1.0f + (float) (k % 4);
        c.glow = (float) (k % 5) / 8.0f;
        for (size_t i = 0; i < c.srcScope.size(); ++i)
            c.srcScope[i] = 4.0f * std::sin ((float) i * (0.2f + 0.07f * (float) k));
        c.pulses = { 0.1f + 0.02f * (float) k, 0.6f };
    }
}
} // namespace

// The whole overlay in both flow modes, at the zooms' limits and between,
// fully and under a repaint of a few small areas: the copied chevrons show
// the picture of every chevron stroked in place. Differences are the
// chevrons' edges (a sixteenth of a pixel and 0.35 degrees): no pixel
// differs visibly and the ink overall stays within 1 %.
TEST (ChevronSprites, TheOverlayShowsWhatStrokingInPlaceShows)
{
    CableRig rig;
    ASSERT_GE (editor_testing::patchAcross (rig, 14), 10);
    auto& overlay = rig.editor.overlay;

    juce::RectangleList<int> someAreas;
    for (const auto& c : overlay.cables)
        someAreas.add (CableOverlay::chevronArea (overlay.pathBetween (c.outPos, c.inPos), 0.4f)
                           .getSmallestIntegerContainer()
                           .expanded (9));

    for (const auto mode : { 1, 2 })
    {
        flowing (overlay, mode);
        for (const auto scale : { 1.0f, 2.0f, 0.25f, 1.5f, 3.0f })
        {
            for (const auto partial : { false, true })
            {
                const auto what = "mode " + std::to_string (mode) + ", scale " + std::to_string (scale)
                                  + (partial ? ", a repaint of small areas" : ", a full paint");
                const auto& areas = partial ? someAreas : juce::RectangleList<int> {};
                const auto direct = overlayPicture (overlay, scale, false, areas);
                for (const auto pass : { "made", "reused" })
                {
                    const auto d = compare (direct, overlayPicture (overlay, scale, true, areas));
                    EXPECT_GT (d.inked, 200) << what << ": the cables are drawn at all";
                    EXPECT_LE (d.pixels, 0) << what << ", " << pass << ": largest difference " << d.most;
                    EXPECT_NEAR (d.otherInk, d.ink, 0.01 * d.ink) << what << ", " << pass;
                }
                EXPECT_GT (overlay.chevronSprites.count(), 0u) << what << ": chevrons were copied";
            }
        }
    }
}
