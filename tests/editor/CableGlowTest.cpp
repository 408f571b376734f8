// A cable's glow, and its trace in the detailed mode, kept as strips of
// image: what the overlay shows from them must be the glow and trace stroked
// directly, after every change of what they hold, and they never hold more
// than their budget.

#include "tests/editor/CableRig.h"
#include "tests/support/ShownDifference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using editor_testing::CableRig;
using zorlin::CableOverlay;

// The overlay at a pixel scale, its glows and traces kept or not, where a
// repaint of those areas (all of it when none) would paint.
juce::Image render (CableOverlay& overlay, float scale, bool kept, const juce::RectangleList<int>& repainted = {})
{
    overlay.cacheGlows = kept;
    overlay.cacheTraces = kept;
    const auto area = overlay.getLocalBounds();
    juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) area.getWidth() * scale),
                       (int) std::ceil ((float) area.getHeight() * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    if (! repainted.isEmpty())
        g.reduceClipRegion (repainted);
    overlay.paint (g);
    return image;
}

void expectSameAsStroked (CableOverlay& overlay, float scale, const std::string& what,
                          const juce::RectangleList<int>& repainted = {})
{
    const auto stroked = render (overlay, scale, false, repainted);
    for (const auto pass : { "made", "reused" })
    {
        const auto [most, pixels] = testing_support::shownDifference (stroked, render (overlay, scale, true, repainted));
        // Copying a strip rounds once more than stroking onto the layer below.
        EXPECT_LE (most, 3) << what << ", strips " << pass;
        EXPECT_EQ (pixels, 0) << what << ", strips " << pass;
    }
    EXPECT_GT (overlay.glowCachePixels(), 0.0) << what << ": the strips were made";
}

// The flow decorations without their chevrons' travel: every cable at a
// glow level of its own, from none to full, and a trace of its own swinging
// up to the full 11 px, audio on every other cable.
void glowing (CableOverlay& overlay)
{
    overlay.flowMode = 1;
    for (size_t k = 0; k < overlay.cables.size(); ++k)
    {
        auto& c = overlay.cables[k];
        c.glow = (float) (k % 9) / 8.0f;
        c.audio = k % 2 == 0;
        for (size_t i = 0; i < c.trace.size(); ++i)
            c.trace[i] = 6.0f * std::sin (0.4f * (float) (i * (k + 1)));
    }
}
} // namespace

TEST (CableGlow, StripsShowTheStrokedGlowAtEveryZoom)
{
    CableRig rack;
    ASSERT_GE (editor_testing::patchAcross (rack, 14), 10);
    auto& overlay = rack.editor.overlay;
    glowing (overlay);
    // Both plugs on one point: the cable hangs in a loop, the glow line
    // turns sharply at its bottom.
    overlay.cables[5].inPos = overlay.cables[5].outPos;

    for (const auto scale : { 1.0f, 0.5f, 1.25f, 2.0f })
        expectSameAsStroked (overlay, scale, "scale " + std::to_string (scale));

    // A repaint of a few small areas, as chevrons moving along cables ask
    // for: each is filled from the part of a strip under it.
    juce::RectangleList<int> chevrons;
    for (size_t k = 0; k < overlay.cables.size(); k += 2)
    {
        const auto curve = overlay.pathBetween (overlay.cables[k].outPos, overlay.cables[k].inPos);
        for (const auto t : { 0.3f, 0.55f })
            chevrons.add (CableOverlay::chevronArea (curve, t).getSmallestIntegerContainer());
    }
    for (const auto scale : { 1.0f, 1.25f })
        expectSameAsStroked (overlay, scale, "chevron areas, scale " + std::to_string (scale), chevrons);

    overlay.flowMode = 2;
    for (const auto scale : { 1.0f, 1.25f })
    {
        expectSameAsStroked (overlay, scale, "detailed, scale " + std::to_string (scale));
        expectSameAsStroked (overlay, scale, "detailed, chevron areas, scale " + std::to_string (scale), chevrons);
    }
    EXPECT_GT (overlay.traceCachePixels(), 0.0) << "the traces' strips were made";
    overlay.selected = overlay.cables[2].cable;
    expectSameAsStroked (overlay, 1.0f, "detailed, one cable selected");
}

TEST (CableGlow, StripsFollowEveryChangeOfWhatTheyHold)
{
    CableRig rack;
    ASSERT_GE (editor_testing::patchAcross (rack, 14), 10);
    auto& overlay = rack.editor.overlay;
    glowing (overlay);
    expectSameAsStroked (overlay, 1.0f, "at first");

    // Each change made while the strips are held: stale strips would show
    // the glow as it was.
    overlay.cables[1].glow = 1.0f;
    overlay.cables[3].glow = 0.0f;
    expectSameAsStroked (overlay, 1.0f, "glow levels changed");
    overlay.cables[2].inPos += juce::Point<float> (60.0f, 35.0f);
    expectSameAsStroked (overlay, 1.0f, "a plug moved");
    overlay.cables[4].colour = juce::Colours::hotpink;
    expectSameAsStroked (overlay, 1.0f, "a colour changed");
    overlay.cables.pop_back();
    expectSameAsStroked (overlay, 1.0f, "a cable gone");
    overlay.setSize (overlay.getWidth(), overlay.getHeight() + 200);
    expectSameAsStroked (overlay, 1.0f, "a taller overlay, whose cables hang differently");

    overlay.flowMode = 2;
    expectSameAsStroked (overlay, 1.0f, "detailed");
    // A trace's strips are drawn again in their own images while the cable
    // stays where it is: each must hold only the signal shown now.
    overlay.cables[1].trace[20] = -11.0f;
    overlay.cables[2].trace.fill (0.0f);
    expectSameAsStroked (overlay, 1.0f, "traces moved");
    overlay.cables[3].audio = ! overlay.cables[3].audio;
    expectSameAsStroked (overlay, 1.0f, "a trace's gain changed with its kind of signal");
    overlay.cables[4].pulse = true;
    expectSameAsStroked (overlay, 1.0f, "a cable turned to pulses, which show dots and no trace");
}

// A full case at zoom 3 with the most cables the overlay meters: the strips
// stay within their budget, a cable whose strips would pass it glows
// stroked, and what shows is the same either way.
TEST (CableGlow, NeverHoldMoreThanTheirBudget)
{
    CableRig rack {
        { 24, "midi,osc1,osc2,osc3,osc4,envA,envB,envC,lpgA,lpgB,lpgC,fltA,fltB,dlyA,dlyB,revA,revB,souA,souB,twsA,twsB,shfA,shfB,out" },
        editor_testing::quietView()
    };
    ASSERT_GE (editor_testing::patchAcross (rack, 192), 150);
    auto& overlay = rack.editor.overlay;
    glowing (overlay);

    // The glows in the simple mode, then the glows and, on a budget of
    // their own, the traces in the detailed mode: each time one cable's
    // strips are made again once the budgets leave no room.
    const struct
    {
        int flowMode;
        double CableOverlay::* budget;
        double (CableOverlay::*held)() const noexcept;
        std::function<void (CableOverlay::DrawnCable&)> change;
    } cases[] = {
        { 1, &CableOverlay::glowBudget, &CableOverlay::glowCachePixels, [] (auto& c) { c.glow = 0.5f; } },
        { 2, &CableOverlay::traceBudget, &CableOverlay::traceCachePixels, [] (auto& c) { c.trace[3] = 9.0f; } },
    };
    juce::Image image (juce::Image::ARGB, 2560, 1600, true, juce::SoftwareImageType());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flowMode);
        overlay.flowMode = c.flowMode;
        overlay.cacheGlows = overlay.cacheTraces = true;
        overlay.glowBudget = overlay.traceBudget = 2.0e6;
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (3.0f));
            overlay.paint (g);
        }
        EXPECT_GT ((overlay.*c.held)(), 0.0);
        EXPECT_LE ((overlay.*c.held)(), overlay.*c.budget);

        overlay.glowBudget = overlay.traceBudget = 100.0;
        c.change (overlay.cables.back());
        const auto stroked = render (overlay, 1.0f, false);
        const auto [most, pixels] = testing_support::shownDifference (stroked, render (overlay, 1.0f, true));
        EXPECT_EQ (most, 0) << "the cables past the budget are stroked as without strips";
        EXPECT_EQ (pixels, 0);
    }
}
