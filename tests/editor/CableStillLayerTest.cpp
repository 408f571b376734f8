// The cables' still layer kept as an image: what the overlay shows from it
// must be what drawing every cable directly shows, after every change of what
// the layer holds, and the image never grows past what a screen needs.

#include "editor/Palette.h"
#include "tests/editor/CableRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using editor_testing::CableRig;
using zorlin::CableOverlay;

constexpr double screenPixels = 2560.0 * 1600.0;

// The overlay over `area` (all of it when empty) at a pixel scale, as the
// window would show it at that zoom: the clip is the area.
juce::Image render (CableOverlay& overlay, float scale, bool cached, juce::Rectangle<int> area = {})
{
    if (area.isEmpty())
        area = overlay.getLocalBounds();
    overlay.cacheStillLayer = cached;
    juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) area.getWidth() * scale),
                       (int) std::ceil ((float) area.getHeight() * scale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (scale));
    overlay.paint (g);
    return image;
}

struct Difference
{
    int most = 0;      // the largest difference of one channel
    int pixels = 0;    // pixels that differ by more than 3 in any channel
    int inked = 0;     // pixels of the first picture that are not clear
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
            const auto ca = pa.getPixelColour (x, y);
            const auto cb = pb.getPixelColour (x, y);
            const auto most = juce::jmax (std::abs (ca.getRed() - cb.getRed()), std::abs (ca.getGreen() - cb.getGreen()),
                                          std::abs (ca.getBlue() - cb.getBlue()), std::abs (ca.getAlpha() - cb.getAlpha()));
            d.most = juce::jmax (d.most, most);
            d.pixels += most > 3 ? 1 : 0;
            d.inked += ca.getAlpha() != 0 ? 1 : 0;
        }
    }
    return d;
}

// The layer composed twice (made, then reused) against the direct drawing.
void expectSameAsDirect (CableOverlay& overlay, float scale, const std::string& what, juce::Rectangle<int> area = {})
{
    const auto direct = render (overlay, scale, false, area);
    for (const auto pass : { "made", "reused" })
    {
        const auto d = compare (direct, render (overlay, scale, true, area));
        EXPECT_GT (d.inked, 2000) << what << ": the cables are drawn at all";
        // Composing a layer rounds once more than drawing straight onto the
        // rack: a few steps of 255 at anti-aliased edges, nothing more.
        EXPECT_LE (d.most, 3) << what << ", layer " << pass;
        EXPECT_LE (d.pixels, 0) << what << ", layer " << pass;
    }
}
} // namespace

TEST (CableStillLayer, ComposesThePictureDrawnDirectly)
{
    CableRig rack;
    ASSERT_GE (editor_testing::patchAcross (rack, 14), 10);
    auto& overlay = rack.editor.overlay;
    overlay.stillLayerBudget = screenPixels;
    const auto first = overlay.cables.front().cable;

    // Zoom, selection and flow: the selection is part of the layer, the flow
    // is drawn over it each paint.
    const struct
    {
        float scale;
        bool selection;
        int flowMode;
    } cases[] = {
        { 1.0f, false, 0 }, { 1.0f, true, 0 }, { 1.0f, false, 2 }, { 0.5f, false, 1 }, { 1.5f, true, 0 }, { 2.0f, false, 0 },
    };
    for (const auto& c : cases)
    {
        overlay.selected = c.selection ? first : zorlin::Cable { -1, -1, -1, -1, -1 };
        overlay.flowMode = c.flowMode;
        expectSameAsDirect (overlay, c.scale, "scale " + std::to_string (c.scale) + (c.selection ? ", selected" : "")
                                                  + ", flow " + std::to_string (c.flowMode));
        EXPECT_TRUE (overlay.stillLayerImage().isValid()) << "the layer was made, scale " << c.scale;
    }
}

TEST (CableStillLayer, FollowsEveryChangeOfWhatItHolds)
{
    CableRig rack;
    ASSERT_GE (editor_testing::patchAcross (rack, 14), 10);
    auto& overlay = rack.editor.overlay;
    overlay.stillLayerBudget = screenPixels;
    expectSameAsDirect (overlay, 1.0f, "at first");

    // Each change made after the layer is held: a stale layer would show
    // the cables as they were.
    overlay.selected = overlay.cables[3].cable;
    expectSameAsDirect (overlay, 1.0f, "a cable selected");
    overlay.selected = { -1, -1, -1, -1, -1 };
    overlay.cables[2].inPos += juce::Point<float> (40.0f, 25.0f);
    expectSameAsDirect (overlay, 1.0f, "a plug moved");
    overlay.cables[4].colour = juce::Colours::hotpink;
    expectSameAsDirect (overlay, 1.0f, "a colour changed");
    overlay.cables.pop_back();
    expectSameAsDirect (overlay, 1.0f, "a cable gone");
    overlay.setSize (overlay.getWidth(), overlay.getHeight() + 200);
    expectSameAsDirect (overlay, 1.0f, "a taller overlay, whose cables hang differently");

    // Another finish changes the selection's outline.
    const auto finish = zorlin::gThemeIndex;
    zorlin::applyTheme ((finish + 1) % zorlin::numThemes);
    overlay.selected = overlay.cables[1].cable;
    expectSameAsDirect (overlay, 1.0f, "another finish");
    zorlin::applyTheme (finish);
    expectSameAsDirect (overlay, 1.0f, "the finish back");
}

// A full case at the zooms' limits, with the most cables the overlay meters:
// the layer holds at most a screen's pixels, and what it shows is still the
// direct drawing. A paint of more than a screen draws directly.
TEST (CableStillLayer, NeverHoldsMoreThanAScreen)
{
    CableRig rack {
        { 24, "midi,osc1,osc2,osc3,osc4,envA,envB,envC,lpgA,lpgB,lpgC,fltA,fltB,dlyA,dlyB,revA,revB,souA,souB,twsA,twsB,shfA,shfB,out" },
        editor_testing::quietView()
    };
    ASSERT_GE (editor_testing::patchAcross (rack, 192), 150);
    auto& overlay = rack.editor.overlay;
    overlay.stillLayerBudget = screenPixels;

    // What a 2560 x 1600 screen shows of the rack at each zoom, from its
    // middle.
    for (const auto scale : { 0.25f, 1.0f, 3.0f })
    {
        const auto seen = juce::Rectangle<int> ((int) (2560.0f / scale), (int) (1600.0f / scale))
                              .withCentre (overlay.getLocalBounds().getCentre())
                              .getIntersection (overlay.getLocalBounds());
        expectSameAsDirect (overlay, scale, "zoom " + std::to_string (scale), seen);
        const auto& image = overlay.stillLayerImage();
        ASSERT_TRUE (image.isValid()) << "zoom " << scale;
        EXPECT_LE ((double) image.getWidth() * image.getHeight(), screenPixels) << "zoom " << scale;
    }

    // Asked for more than the budget allows at once: no image, the cables
    // drawn directly all the same.
    overlay.stillLayerBudget = 1000.0;
    const auto direct = render (overlay, 1.0f, false);
    const auto d = compare (direct, render (overlay, 1.0f, true));
    EXPECT_FALSE (overlay.stillLayerImage().isValid());
    EXPECT_GT (d.inked, 20000);
    EXPECT_EQ (d.most, 0) << "the very same drawing";
}
