// The case behind the panels, kept as one strip at the screen's pixel scale.

#include "editor/CabinetBackdrop.h"
#include "editor/Palette.h"
#include "panels/BlankPanel.h"
#include "tests/panels/PanelRig.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
// A rack content painted either from the kept strip or directly.
struct Case : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        if (kept)
            backdrop.paint (g, *this, rows);
        else
            zorlin::CabinetBackdrop::paintDirect (g, getWidth(), getHeight(), rows);
    }
    zorlin::CabinetBackdrop backdrop;
    bool kept = true;
    int rows = 3;
};

struct CaseRig
{
    CaseRig (int width = 900, int height = 1360)
    {
        window.setSize (1400, 1500);
        window.addAndMakeVisible (content);
        content.setBounds (0, 0, width, height);
        for (int i = 0; i < 3; ++i)
        {
            auto& p = panels.emplace_back (std::make_unique<zorlin::BlankPanel>());
            p->setBounds (14 + i * 214, 40 + i * 444, 200, 432);
            content.addAndMakeVisible (*p);
        }
    }

    juce::Image shown (bool kept, float scale, juce::Rectangle<int> area)
    {
        content.kept = kept;
        return window.createComponentSnapshot (area, true, scale);
    }

    // The window painted under a clip of scattered boxes, as a repaint of a
    // few small boxes hands it over.
    juce::Image shownUnder (bool kept, const juce::RectangleList<int>& boxes)
    {
        content.kept = kept;
        juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
        juce::Graphics g (image);
        g.reduceClipRegion (boxes);
        window.paintEntireComponent (g, true);
        return image;
    }

    juce::Component window;
    Case content;
    std::vector<std::unique_ptr<zorlin::BlankPanel>> panels;
};

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y);
    return n;
}
} // namespace

// Copied from the strip, the case shows exactly what filling its gradient
// shows: the whole rack and a small dirty box, at zooms whose pixels fall
// between the case's units, under panels and around them, on the rails.
TEST (CabinetBackdrop, ShowsWhatFillingTheGradientShows)
{
    panel_testing::FinishZero finish;
    CaseRig rig;
    for (const auto& [zoom, scale, offset] : { std::tuple { 1.0f, 1.0f, juce::Point<int>() },
                                               std::tuple { 0.85f, 1.0f, juce::Point<int> (0, 0) },
                                               std::tuple { 0.6f, 1.5f, juce::Point<int> (13, 7) },
                                               std::tuple { 1.3f, 1.0f, juce::Point<int> (5, 2) } })
    {
        rig.content.setTransform (juce::AffineTransform::scale (zoom));
        rig.content.setTopLeftPosition (offset);
        const auto where = juce::String ("zoom ") + juce::String (zoom) + " x" + juce::String (scale);
        // Boxes on whole screen pixels, as a window repaints them.
        for (const auto& area : { rig.window.getLocalBounds(), juce::Rectangle<int> (200, 470, 40, 30),
                                  juce::Rectangle<int> (10, 36, 32, 500) })
        {
            const auto direct = rig.shown (false, scale, area);
            const auto kept = rig.shown (true, scale, area);
            EXPECT_EQ (differingPixels (direct, kept), 0) << where << " in " << area.toString();
        }

        if (scale != 1.0f)
            continue;
        // A scatter of small boxes over the rack: in gaps, on a rail, across
        // a panel's corner, over the middle of a panel, far apart.
        juce::RectangleList<int> boxes;
        for (const auto& box : { juce::Rectangle<int> (3, 3, 20, 20), juce::Rectangle<int> (300, 470, 90, 14),
                                 juce::Rectangle<int> (205, 30, 25, 25), juce::Rectangle<int> (60, 200, 10, 10),
                                 juce::Rectangle<int> (640, 900, 70, 130), juce::Rectangle<int> (1100, 1400, 1, 1),
                                 juce::Rectangle<int> (420, 1200, 3, 90) })
            boxes.addWithoutMerging (box);
        const auto direct = rig.shownUnder (false, boxes);
        const auto kept = rig.shownUnder (true, boxes);
        EXPECT_EQ (differingPixels (direct, kept), 0) << where << " under scattered boxes";
        int shown = 0;
        for (const auto& box : boxes)
            shown += kept.getPixelAt (box.getX(), box.getY()).getAlpha() != 0;
        EXPECT_GE (shown, 5) << "the boxes over the case show it, " << where;
    }
}

// A new finish draws a new strip; a rack too tall for a strip is painted
// directly and still shows its case.
TEST (CabinetBackdrop, FollowsTheFinishAndFallsBackBeyondItsLimit)
{
    panel_testing::FinishZero finish;
    CaseRig rig;
    const auto spot = juce::Point<int> (5, 300);   // beside the first panel
    const auto first = rig.shown (true, 1.0f, rig.window.getLocalBounds()).getPixelAt (spot.x, spot.y);
    zorlin::applyTheme (3);
    const auto direct = rig.shown (false, 1.0f, rig.window.getLocalBounds());
    const auto kept = rig.shown (true, 1.0f, rig.window.getLocalBounds());
    EXPECT_NE (kept.getPixelAt (spot.x, spot.y), first) << "the case follows the finish";
    EXPECT_EQ (differingPixels (direct, kept), 0);

    CaseRig tall (300, zorlin::CabinetBackdrop::largestStripHeight + 100);
    tall.content.setTransform (juce::AffineTransform::scale (1.0f));
    const juce::Rectangle<int> bottom (0, 1300, 300, 200);
    tall.window.setSize (300, zorlin::CabinetBackdrop::largestStripHeight + 100);
    const auto tallDirect = tall.shown (false, 1.0f, bottom);
    const auto tallKept = tall.shown (true, 1.0f, bottom);
    EXPECT_EQ (differingPixels (tallDirect, tallKept), 0);
    EXPECT_NE (tallKept.getPixelAt (5, 100).getAlpha(), 0) << "the case is painted";
}
