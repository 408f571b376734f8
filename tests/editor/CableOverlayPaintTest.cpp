// The cable overlay painted into images: plugs, badges, ring meters, the
// selection, the lens, the signal flow and the drag layer, checked by solid
// pixels and by comparing renders.

#include "editor/CableOverlay.h"
#include "editor/Palette.h"

#include <gtest/gtest.h>

#include <cmath>

using zorlin::CableOverlay;
using Point = juce::Point<float>;

namespace
{
const juce::Colour red { 0xffd04040 };
const juce::Colour blue { 0xff3070d0 };
const juce::Colour hole { 0xff141416 };
const juce::Colour badgeDark { 0xff11151c };

struct OverlayPaint : ::testing::Test
{
    void SetUp() override
    {
        zorlin::applyCableWay (0);
        zorlin::applyTheme (0);
        overlay.setSize (600, 400);
        overlay.cables.reserve (8);   // add() hands out references
        overlay.flowMode = 0;
        overlay.showHints = false;
    }

    CableOverlay::DrawnCable& add (zorlin::Cable cable, Point out, Point in, juce::Colour colour)
    {
        CableOverlay::DrawnCable c;
        c.cable = cable;
        c.outPos = out;
        c.inPos = in;
        c.colour = colour;
        c.audio = true;
        c.index = (int) overlay.cables.size();
        overlay.cables.push_back (c);
        return overlay.cables.back();
    }

    juce::Image render (juce::Colour background = juce::Colours::transparentBlack)
    {
        juce::Image image (juce::Image::ARGB, overlay.getWidth(), overlay.getHeight(), true);
        image.clear (image.getBounds(), background);
        juce::Graphics g (image);
        overlay.paint (g);
        return image;
    }

    // The middle of a cable, where it hangs lowest and runs level.
    Point middleOf (const CableOverlay::DrawnCable& c) const { return overlay.pathBetween (c.outPos, c.inPos).at (0.5f); }

    CableOverlay overlay;
};

juce::Colour pixel (const juce::Image& image, Point p)
{
    return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
}

// Pixels of a 9 x 9 block around p that differ between two renders.
int differingPixels (const juce::Image& a, const juce::Image& b, Point p)
{
    int n = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
            n += a.getPixelAt ((int) p.x + dx, (int) p.y + dy) != b.getPixelAt ((int) p.x + dx, (int) p.y + dy) ? 1 : 0;
    return n;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST_F (OverlayPaint, PlugsShowTheirHoleAndHintsTheDirectionBadges)
{
    add ({ 1, 0, 49, 0, 0 }, { 100, 100 }, { 300, 100 }, red);
    add ({ 2, 0, 49, 1, 3 }, { 400, 150 }, { 520, 80 }, blue);
    const Point outs[] { { 100, 100 }, { 400, 150 } };
    const Point ins[] { { 300, 100 }, { 520, 80 } };

    const auto plain = render();
    for (const auto p : { outs[0], outs[1], ins[0], ins[1] })
        EXPECT_EQ (pixel (plain, p), hole) << "plug at " << p.toString();

    overlay.showHints = true;
    const auto hinted = render();
    for (const auto p : outs)
    {
        // The white tag of an output, above its "OUT".
        EXPECT_EQ (pixel (hinted, p + Point (-7, -5)), juce::Colour (0xffffffff)) << "out end " << p.toString();
        EXPECT_NE (pixel (plain, p + Point (-7, -5)), juce::Colour (0xffffffff)) << "out end " << p.toString();
    }
    for (const auto p : ins)
    {
        // The dark tag of an input, beside its "IN".
        EXPECT_EQ (pixel (hinted, p + Point (-7, -2)), badgeDark) << "in end " << p.toString();
        EXPECT_NE (pixel (plain, p + Point (-7, -2)), badgeDark) << "in end " << p.toString();
    }
}

TEST_F (OverlayPaint, TheRingMeterOfAJackSharedByTwoCablesIsWhite)
{
    // Two cables out of one output at full audio level; the first one's input
    // holds only that cable.
    auto& first = add ({ 1, 0, 49, 0, 0 }, { 100, 200 }, { 300, 200 }, red);
    auto& second = add ({ 1, 0, 49, 1, 0 }, { 100, 197 }, { 300, 300 }, red);
    for (auto* c : { &first, &second })
    {
        c->peak = 5.0f;
        c->dstPeak = 5.0f;
        // As the readouts show a full peak on both rings.
        c->srcRing = c->dstRing = 1.0f;
    }
    overlay.flowMode = 1;
    const auto image = render (juce::Colours::black);

    // The top of each ring, 12.5 px above the jack point.
    const auto shared = pixel (image, { 100, 187 });
    EXPECT_GE (shared.getRed(), 235);
    EXPECT_GE (shared.getGreen(), 235);
    EXPECT_GE (shared.getBlue(), 235);

    const auto single = pixel (image, { 300, 187 });
    EXPECT_GT (single.getRed(), 150) << "the cable's own red";
    EXPECT_LT (single.getGreen(), 100);

    overlay.flowMode = 0;
    EXPECT_EQ (pixel (render (juce::Colours::black), { 100, 187 }), juce::Colour (0xff000000)) << "no meters with flow off";
}

TEST_F (OverlayPaint, ASelectedCableDimsTheOthersAndKeepsItsFlowAlone)
{
    auto& a = add ({ 1, 0, 49, 0, 0 }, { 50, 100 }, { 250, 100 }, red);
    auto& b = add ({ 2, 0, 49, 1, 0 }, { 350, 100 }, { 550, 100 }, blue);
    a.peak = b.peak = 5.0f;
    const auto aMiddle = middleOf (a);
    const auto bMiddle = middleOf (b);
    // Below the body, where only the shadow (3 px lower) lies.
    const auto aShadow = aMiddle + Point (0, 4);

    const auto unselected = render();
    EXPECT_NEAR (pixel (unselected, aShadow).getAlpha(), 0.26f * 255, 2);
    EXPECT_EQ (pixel (unselected, aMiddle).getAlpha(), 255);

    overlay.selected = b.cable;
    overlay.selected.colourSlot = 4;   // the colour is no part of which cable it is
    const auto selected = render();
    EXPECT_NEAR (pixel (selected, aShadow).getAlpha(), 0.05f * 255, 2);
    EXPECT_LT (pixel (selected, aMiddle).getAlpha(), 150) << "the other body at 0.22";
    EXPECT_EQ (pixel (selected, bMiddle).getAlpha(), 255);

    overlay.flowMode = 1;
    const auto flowing = render();
    EXPECT_EQ (differingPixels (flowing, selected, aMiddle), 0) << "no flow on the other cable";
    EXPECT_GT (differingPixels (flowing, selected, bMiddle), 0) << "the selected cable's glow";

    overlay.selected = { -1, -1, -1, -1, -1 };
    const auto allFlowing = render();
    EXPECT_GT (differingPixels (allFlowing, unselected, aMiddle), 0) << "with nothing selected every cable flows";
}

TEST_F (OverlayPaint, TheKnobLensLeavesCablesAtTwelvePercent)
{
    auto& a = add ({ 1, 0, 49, 0, 0 }, { 50, 100 }, { 250, 100 }, red);
    const auto middle = middleOf (a);
    const auto plain = render();

    overlay.lensCentre = middle;
    overlay.lensRadius = 40.0f;
    const auto lensed = render();

    EXPECT_NEAR (pixel (lensed, middle).getAlpha(), 0.12f * pixel (plain, middle).getAlpha(), 3);
    EXPECT_EQ (pixel (lensed, { 50, 100 }), hole) << "outside the lens nothing changes";
    EXPECT_EQ (pixel (lensed, { 250, 100 }), hole);
}

TEST_F (OverlayPaint, ACableWithoutReadoutsGlowsFaintlyAndNothingTravels)
{
    // Position 200: past the metered cables, its readouts stay zero.
    auto& quiet = add ({ 1, 0, 49, 0, 0 }, { 50, 100 }, { 250, 100 }, red);
    quiet.index = 200;
    const auto middle = middleOf (quiet);
    const auto off = render (juce::Colours::black);

    overlay.flowMode = 1;
    overlay.flowPhase = 0.0f;
    const auto early = render (juce::Colours::black);
    overlay.flowPhase = 0.37f;
    const auto later = render (juce::Colours::black);
    EXPECT_TRUE (sameImage (early, later)) << "no chevron travels on a silent cable";

    // The glow lies over the body at alpha 0.08 in the brightened colour.
    const auto body = pixel (off, middle);
    const auto glow = red.brighter (0.65f);
    const auto seen = pixel (early, middle);
    EXPECT_NEAR (seen.getRed(), body.getRed() * 0.92f + glow.getRed() * 0.08f, 2);
    EXPECT_NEAR (seen.getGreen(), body.getGreen() * 0.92f + glow.getGreen() * 0.08f, 2);
    EXPECT_NEAR (seen.getBlue(), body.getBlue() * 0.92f + glow.getBlue() * 0.08f, 2);

    // A loud cable's chevrons do travel.
    quiet.peak = 5.0f;
    overlay.flowPhase = 0.0f;
    const auto loudEarly = render (juce::Colours::black);
    overlay.flowPhase = 0.37f;
    EXPECT_FALSE (sameImage (loudEarly, render (juce::Colours::black)));
}

TEST_F (OverlayPaint, WithoutCablesOnlyTheDragLayerShows)
{
    overlay.flowMode = 2;
    overlay.showHints = true;
    const auto empty = render();
    EXPECT_TRUE (sameImage (empty, juce::Image (juce::Image::ARGB, 600, 400, true)));

    overlay.dragging = true;
    overlay.dragFrom = { 100, 100 };
    overlay.dragTo = { 300, 200 };
    overlay.dragColour = blue;
    overlay.targets = { { { 400, 300 }, true, false }, { { 500, 300 }, false, false }, { { 400, 100 }, true, true } };
    overlay.pulsePhase = 0.25f;   // the valid rings at their widest

    const auto dragging = render();
    // The loose end carries the IN badge; the fixed end OUT.
    EXPECT_EQ (pixel (dragging, Point (300, 200) + Point (-7, -2)), badgeDark);
    EXPECT_EQ (pixel (dragging, Point (100, 100) + Point (-7, -5)), juce::Colour (0xffffffff));
    // A valid target pulses: (0.12 + 0.16) of the drag colour at its centre;
    // an invalid one stays at 0.12 in red; a suggested one starts at 0.24.
    EXPECT_NEAR (pixel (dragging, { 400, 300 }).getAlpha(), 0.28f * 255, 2);
    const auto invalid = pixel (dragging, { 500, 300 });
    EXPECT_NEAR (invalid.getAlpha(), 0.12f * 255, 2);
    EXPECT_GT (invalid.getRed(), 2 * invalid.getBlue());
    EXPECT_NEAR (pixel (dragging, { 400, 100 }).getAlpha(), 0.40f * 255, 2);

    overlay.showHints = false;
    const auto plain = render();
    EXPECT_NEAR (pixel (plain, { 400, 300 }).getAlpha(), 0.12f * 255, 2) << "without hints nothing pulses";
    // The dragged cable itself, with its plug on the loose end.
    const auto loose = pixel (plain, { 300, 200 });
    EXPECT_GT (loose.getAlpha(), 240);
    EXPECT_LT (loose.getRed(), 40) << "the plug's hole";
    EXPECT_GT (pixel (plain, overlay.pathBetween ({ 100, 100 }, { 300, 200 }).at (0.5f)).getAlpha(), 150);
}

namespace
{
// What changed between two renders within `area` (image pixels): how many
// pixels, and how many of them lie on the area's outermost rows and columns.
// A shape cut off by a clip of that area leaves ink right up to its edge.
struct Ink
{
    int inside = 0, onEdge = 0;
};

Ink changedIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<float> area)
{
    const auto r = area.getSmallestIntegerContainer();
    Ink ink;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
            {
                ++ink.inside;
                if (x == r.getX() || x == r.getRight() - 1 || y == r.getY() || y == r.getBottom() - 1)
                    ++ink.onEdge;
            }
    return ink;
}
} // namespace

// Each chevron and each dot is filled under a clip of its own area: the
// area must hold the whole shape whichever way the cable runs, or the
// arrow heads and dots would be cut square.
TEST_F (OverlayPaint, ChevronsAndDotsLieWhollyInsideTheAreasTheyArePaintedIn)
{
    const struct
    {
        const char* way;
        Point out, in;
    } cables[] {
        { "level", { 60, 100 }, { 540, 100 } },
        { "falling steeply", { 100, 40 }, { 160, 330 } },
        { "rising right to left", { 520, 300 }, { 300, 60 } },
        { "short and gently sloping", { 200, 200 }, { 330, 230 } },
    };

    for (const auto& c : cables)
    {
        overlay.cables.clear();
        auto& cable = add ({ 1, 0, 49, 0, 0 }, c.out, c.in, blue);
        const auto curve = overlay.pathBetween (c.out, c.in);

        // Travelling chevrons: the renders at two phases differ only where
        // the chevrons of either phase are.
        cable.peak = 4.0f;
        for (const auto mode : { 1, 2 })
        {
            overlay.flowMode = mode;
            overlay.flowPhase = 0.0f;
            const auto first = render (juce::Colours::black);
            overlay.flowPhase = 0.25f;
            const auto second = render (juce::Colours::black);
            for (const auto phase : { 0.0f, 0.5f, 0.25f, 0.75f })
            {
                const auto ink = changedIn (first, second, CableOverlay::chevronArea (curve, CableOverlay::travellerAt (phase)));
                EXPECT_GT (ink.inside, 6) << c.way << ", mode " << mode << ": a chevron at phase " << phase;
                EXPECT_EQ (ink.onEdge, 0) << c.way << ", mode " << mode << ": the chevron at phase " << phase << " is cut";
            }
        }

        // Dots of a pulse cable, thicker in the detailed mode.
        cable.peak = 0.0f;
        cable.audio = false;
        cable.pulse = true;
        for (const auto mode : { 1, 2 })
        {
            overlay.flowMode = mode;
            cable.pulses.clear();
            const auto none = render (juce::Colours::black);
            for (const auto at : { 0.0f, 0.3f, 0.55f, 1.02f })
            {
                cable.pulses = { at };
                const auto ink = changedIn (none, render (juce::Colours::black), CableOverlay::dotArea (curve, at));
                EXPECT_GT (ink.inside, 6) << c.way << ", mode " << mode << ": a dot at " << at;
                EXPECT_EQ (ink.onEdge, 0) << c.way << ", mode " << mode << ": the dot at " << at << " is cut";
            }
        }
    }
}
