// Where the cable overlay's boxes go and what they say: the inspector and
// its swatches, the suggestion panel's corner, the chooser's pages and size,
// and the texts of every box.

#include "editor/CableOverlay.h"
#include "editor/Palette.h"

#include <gtest/gtest.h>

#include <limits>

using zorlin::CableOverlay;
using Point = juce::Point<float>;
using Box = juce::Rectangle<int>;

namespace
{
// The full rack at zoom 1 with the module drawer open and the computer
// drawer closed: 1824 x 936 less the toolbar and both drawers.
const Box rackArea { 186, 40, 1824 - 186 - 26, 936 - 40 };

// Each test gets a fresh overlay sized to the full window and showing rackArea; the tests change
// what is visible only through setVisible.
struct Panels : ::testing::Test
{
    void SetUp() override
    {
        // The overlay's local bounds, 1824 x 936, are what the boxes must stay inside; rackArea
        // lies within them.
        overlay.setSize (1824, 936);
        setVisible (rackArea);
    }
    // visibleArea is a callable that the overlay asks for its open area; the lambda copies the
    // rectangle, and each call replaces the one before.
    void setVisible (Box area) { overlay.visibleArea = [area] { return area; }; }

    // Replaces the drawn cables with a single cable whose ends are drawn at out and in, and
    // selects that same cable, so detailBounds has a drawn selected cable to anchor on.
    void selectAt (Point out, Point in)
    {
        CableOverlay::DrawnCable c;
        c.cable = { 1, 0, 2, 0, -1 };
        c.outPos = out;
        c.inPos = in;
        overlay.cables = { c };
        // The selection must equal the drawn cable's fields; with no drawn match the inspector has
        // nothing to place.
        overlay.selected = c.cable;
    }

    CableOverlay overlay;
};
} // namespace

TEST_F (Panels, TheInspectorSitsBesideItsEndInsideTheVisibleArea)
{
    struct Row { Point anchor; Box box; const char* what; };
    // The box starts 16 px past the anchor on each axis: 500 + 16 = 516. At x 1500 the right edge
    // would be 1886, past the area's right edge at 1798, so it goes left: 1500 - 16 - 370 = 1114.
    // At y 900 the bottom would be 1068, past 936, so it is moved up to 936 - 8 - 152 = 776.
    const Row rows[] = {
        { { 500, 300 }, { 516, 316, 370, 152 }, "right of and below the anchor" },
        { { 1500, 300 }, { 1114, 316, 370, 152 }, "to the left where the right side does not fit" },
        { { 500, 900 }, { 516, 936 - 8 - 152, 370, 152 }, "pushed up to end 8 px above the bottom" },
        { { 500.9f, 300.9f }, { 516, 316, 370, 152 }, "the anchor truncated" },
    };
    // inspectedEnd is still 0 here, so each row anchors on the out end; the in end at (1200, 600)
    // stays fixed.
    for (const auto& row : rows)
    {
        selectAt (row.anchor, { 1200, 600 });
        EXPECT_EQ (overlay.detailBounds(), row.box) << row.what;
    }

    // The full box's swatches: 26 x 20, 30 px apart, 24 px above its bottom.
    selectAt ({ 500, 300 }, { 1200, 600 });
    // Six swatches: the first at 516 + 66 = 582, the last at 582 + 150 = 732, all at y 316 + 152 -
    // 24 = 444.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (overlay.colourSwatchBounds (i), Box (516 + 66 + 30 * i, 316 + 152 - 24, 26, 20));

    // The in end when it is the one inspected.
    overlay.inspectedEnd = 1;
    // With the in end at (1200, 600) the box fits right of and below it: 1216, 616.
    EXPECT_EQ (overlay.detailBounds().getPosition(), juce::Point<int> (1216, 616));

    // Narrow areas shrink the box and its swatch step, never below 12 px.
    struct Narrow { int width; int boxWidth; int step; };
    // In each row the box is 16 px narrower than the area; the swatch step stays 30 at a 284 px
    // box, drops to 18 at 184, and stops at 12 at 84.
    const Narrow narrow[] = { { 300, 284, 30 }, { 200, 184, 18 }, { 100, 84, 12 } };
    overlay.inspectedEnd = 0;
    for (const auto& n : narrow)
    {
        // Each area starts at the overlay's origin and is 600 px high, so only the width limits
        // the box.
        setVisible ({ 0, 0, n.width, 600 });
        selectAt ({ 20, 20 }, { 40, 40 });
        const auto box = overlay.detailBounds();
        EXPECT_EQ (box.getWidth(), n.boxWidth) << n.width;
        EXPECT_EQ (overlay.colourSwatchBounds (1).getX() - overlay.colourSwatchBounds (0).getX(), n.step) << n.width;
        // However narrow the area, the box must not leave the overlay.
        EXPECT_TRUE (overlay.getLocalBounds().contains (box));
    }

    // Nothing visible: zero-size boxes inside the overlay, whatever the anchor.
    for (const auto anchor : { Point (5000, -300), Point (std::numeric_limits<float>::quiet_NaN(), 10) })
    {
        // An empty area with an anchor far outside or a NaN coordinate must still give an empty
        // box whose position lies inside the overlay.
        setVisible ({});
        selectAt (anchor, { 40, 40 });
        const auto box = overlay.detailBounds();
        EXPECT_TRUE (box.isEmpty());
        EXPECT_TRUE (overlay.getLocalBounds().contains (box.getPosition()));
        // The suggestion panel is checked with the same empty area.
        EXPECT_TRUE (overlay.suggestionBounds().isEmpty());
    }

    // No selected cable drawn: no box.
    setVisible (rackArea);
    // The selection is left set while the drawn list is emptied, so the selected cable can't be
    // found among the drawn ones.
    overlay.cables.clear();
    EXPECT_TRUE (overlay.detailBounds().isEmpty());
}

// The panel sits in a corner of the area inset by 14 px and is 520 x 204; with the end near the
// middle it takes corner 0, bottom-left: x 186 + 14 = 200, y 922 - 204 = 718.
TEST_F (Panels, TheSuggestionPanelKeepsClearOfTheDraggedCable)
{
    overlay.suggestions = { { { 900, 300 }, "IRIS GATE IN", "why" } };
    overlay.dragFrom = { 1000, 500 };
    overlay.dragTo = { 1000, 480 };
    const auto area = rackArea.reduced (14);
    // The area's bottom is 40 + 896 - 14 = 922.
    EXPECT_EQ (overlay.suggestionBounds(), Box (area.getX(), area.getBottom() - 204, 520, 204));
    EXPECT_EQ (overlay.suggestionCorner, 0);

    // The end in the bottom-left corner: bottom-right is next, and stays.
    overlay.dragTo = { 300, 850 };
    EXPECT_EQ (overlay.suggestionBounds(), Box (area.getRight() - 520, area.getBottom() - 204, 520, 204));
    EXPECT_EQ (overlay.suggestionCorner, 1);
    // The end goes back to the middle, which would fit corner 0 too; the corner is kept as long as
    // the current one fits.
    overlay.dragTo = { 1000, 480 };
    overlay.suggestionBounds();
    EXPECT_EQ (overlay.suggestionCorner, 1) << "it stays while it fits";

    // The cable crossing the bottom-right corner and the end in the
    // bottom-left: top-left.
    overlay.suggestionCorner = 0;
    // From (1700, 700) to (300, 850) the cable is at y 700 + 150 * 436 / 1400, about 747, at x
    // 1264, inside the bottom-right panel's 718..922, and its end covers bottom-left, so it goes
    // to corner 2, top-left at (200, 54).
    overlay.dragFrom = { 1700, 700 };
    overlay.dragTo = { 300, 850 };
    EXPECT_EQ (overlay.suggestionBounds(), Box (area.getX(), area.getY(), 520, 204));
    EXPECT_EQ (overlay.suggestionCorner, 2);

    // Usable area: at least 240 x 120; smaller areas shrink the panel.
    struct Row { Box visible; bool shown; int width, height; };
    // The inset takes 28 px from each dimension: 268 - 28 = 240 is the minimum width, 267 gives
    // 239 and no panel; 148 - 28 = 120 is the minimum height. Otherwise width is capped at 520 and
    // height at 204 (800 - 28 = 772 gives 520, 600 - 28 = 572 gives 204).
    const Row rows[] = {
        { { 0, 0, 267, 600 }, false, 0, 0 },
        { { 0, 0, 268, 600 }, true, 240, 204 },
        { { 0, 0, 800, 147 }, false, 0, 0 },
        { { 0, 0, 800, 148 }, true, 520, 120 },
    };
    for (const auto& row : rows)
    {
        setVisible (row.visible);
        // A drag far off the area touches no corner, and the corner is reset so each row starts
        // from corner 0.
        overlay.dragFrom = overlay.dragTo = { -500, -500 };
        overlay.suggestionCorner = 0;
        const auto panel = overlay.suggestionBounds();
        EXPECT_EQ (! panel.isEmpty(), row.shown) << row.visible.toString();
        if (row.shown)
            EXPECT_EQ (panel.getWidth() * 1000 + panel.getHeight(), row.width * 1000 + row.height) << row.visible.toString();
    }

    // With no suggestions there is no panel even though the full area is visible again.
    overlay.suggestions.clear();
    setVisible (rackArea);
    EXPECT_TRUE (overlay.suggestionBounds().isEmpty());
}

// Page size and height depend on visible height, flowMode, moverMode and stackFromOutput; mover
// rows with room give 38 * 3 + 32 + 28 = 174, the same per-row sum the paint test checks for two
// cables.
TEST_F (Panels, TheChooserFollowsFlowModeAndStackKind)
{
    // page size and height for three cables.
    struct Row { int vh; int flow; bool mover; bool output; int pageSize; int height; };
    const Row rows[] = {
        { 896, 0, false, false, 6, 202 },
        { 896, 1, false, true, 6, 202 },
        { 896, 2, false, false, 6, 370 },
        { 896, 2, false, true, 6, 312 },
        { 896, 2, true, false, 6, 174 },
        { 896, 0, true, true, 6, 174 },
        { 300, 1, false, false, 5, 202 },
        { 300, 2, false, false, 1, 284 },
        { 300, 2, false, true, 2, 264 },
        { 300, 2, true, false, 5, 174 },
        { 100, 0, false, false, 1, 84 },
    };
    for (const auto& row : rows)
    {
        // Only the visible height changes between rows; the top stays at 40.
        setVisible ({ 186, 40, 1612, row.vh });
        overlay.flowMode = row.flow;
        overlay.moverMode = row.mover;
        overlay.stackFromOutput = row.output;
        // Three cables, from modules 1, 2 and 3, all into module 9's port 0.
        overlay.stackList = { { 1, 0, 9, 0, -1 }, { 2, 0, 9, 0, -1 }, { 3, 0, 9, 0, -1 } };
        overlay.stackAnchor = { 300, 60 };
        // Failures name the row's height, flow mode and flags.
        SCOPED_TRACE (juce::String (row.vh) + " flow " + juce::String (row.flow) + (row.mover ? " mover" : "") + (row.output ? " output" : ""));
        EXPECT_EQ (overlay.stackPageSize(), row.pageSize);
        EXPECT_EQ (overlay.stackBounds().getHeight(), row.height);
        // The chooser keeps its 430 px width in every row.
        EXPECT_EQ (overlay.stackBounds().getWidth(), 430);
    }
}

TEST_F (Panels, TheTextsOfTheBoxes)
{
    CableOverlay::DrawnCable c;
    c.audio = true;
    c.peak = 1.234f;
    // The peak of 1.234 is written with two decimals.
    EXPECT_EQ (CableOverlay::readoutText (c), "AUDIO  |  block peak 1.23 V");
    EXPECT_EQ (CableOverlay::detailReadoutText (c), "Audio peak: 1.23 V | block snapshot");
    c.audio = false;
    c.pulse = true;
    c.srcLast = 5.0f;
    // A pulse reads HIGH at 5.0 and LOW at 4.99, so 5.0 itself counts as high.
    EXPECT_EQ (CableOverlay::readoutText (c), "GATE  |  HIGH");
    c.srcLast = 4.99f;
    EXPECT_EQ (CableOverlay::readoutText (c), "GATE  |  LOW");
    c.pulse = false;
    c.srcLast = -0.5f;
    EXPECT_EQ (CableOverlay::readoutText (c), "CV  |  -0.50 V  |  recent trend");
    // Setting srcMoving turns the CV readout's "recent trend" into "block snapshot".
    c.srcMoving = true;
    EXPECT_EQ (CableOverlay::readoutText (c), "CV  |  -0.50 V  |  block snapshot");
    EXPECT_EQ (CableOverlay::detailReadoutText (c), "CV: -0.50 V | block snapshot");
    c.dstLast = 0.42f;
    // The combined input text reads dstLast; the expected string is built from UTF-8 bytes.
    EXPECT_EQ (CableOverlay::combinedInputText (c), juce::String (juce::CharPointer_UTF8 ("Combined input \xc2\xb7 0.42 V")));

    // NaN and both infinities, in every value, with audio on and off: each of the three texts must
    // show 0.00 and never a nan or inf spelling.
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        c.srcLast = c.dstLast = c.peak = bad;
        for (auto audio : { false, true })
        {
            c.audio = audio;
            for (const auto& text : { CableOverlay::readoutText (c), CableOverlay::detailReadoutText (c), CableOverlay::combinedInputText (c) })
            {
                EXPECT_TRUE (text.contains ("0.00")) << text;
                EXPECT_FALSE (text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf")) << text;
            }
        }
    }

    EXPECT_EQ (CableOverlay::linkText (true), juce::String (juce::CharPointer_UTF8 ("OUT \xc2\xb7 sends \xe2\x86\x97 Click to pan")));
    EXPECT_EQ (CableOverlay::linkText (false), juce::String (juce::CharPointer_UTF8 ("IN \xc2\xb7 receives \xe2\x86\x97")));
    EXPECT_EQ (CableOverlay::selectPromptText(), "Select a cable to see its detailed signal");
    EXPECT_EQ (CableOverlay::suggestionHeading(), "Connect OUT (sends) to IN (receives)");
    EXPECT_EQ (CableOverlay::nextPageText(), "Next >");

    // ghostLabel gives ghostText unless ghostRemove is set, which turns it into REMOVE.
    overlay.ghostText = "ORBIT";
    EXPECT_EQ (overlay.ghostLabel(), "ORBIT");
    overlay.ghostRemove = true;
    EXPECT_EQ (overlay.ghostLabel(), "REMOVE");
}

TEST_F (Panels, TheGhostAndTheChooserArePainted)
{
    // A theme is applied before painting, so the colours read below are set.
    zorlin::applyTheme (0);
    overlay.setSize (800, 500);
    setVisible ({ 0, 0, 800, 500 });
    overlay.ghostVisible = true;
    overlay.ghostRemove = true;
    overlay.ghostLabelBounds = { 100, 100, 120, 40 };
    // The image starts transparent and matches the overlay's new 800 x 500 size.
    juce::Image image (juce::Image::ARGB, 800, 500, true);
    {
        // The Graphics object is scoped so it is gone before the pixels are read.
        juce::Graphics g (image);
        overlay.paint (g);
    }
    // The REMOVE label: red at 0.88 over nothing.
    const auto px = image.getPixelAt (108, 106);
    EXPECT_NEAR (px.getFloatAlpha(), 0.88f, 0.02f);
    EXPECT_NEAR (px.getRed(), 0xb4, 3);
    EXPECT_NEAR (px.getGreen(), 0x3a, 3);
    EXPECT_NEAR (px.getBlue(), 0x32, 3);

    // The chooser's box in the panel colour where its anchor puts it.
    overlay.ghostVisible = false;
    // Mover mode with two cables; the ghost is off so only the chooser is painted.
    overlay.moverMode = true;
    overlay.stackList = { { 1, 0, 9, 0, -1 }, { 2, 0, 9, 0, -1 } };
    overlay.stackAnchor = { 50, 50 };
    image.clear (image.getBounds());
    {
        juce::Graphics g (image);
        overlay.paint (g);
    }
    const auto box = overlay.stackBounds();
    // The box starts 16 px past its anchor, like the inspector: (66, 66), and is 38 * 2 + 32 + 28
    // = 136 high.
    EXPECT_EQ (box, Box (66, 66, 430, 38 * 2 + 32 + 28));
    const auto inside = image.getPixelAt (box.getX() + 3, box.getY() + 17);
    EXPECT_EQ (inside.getAlpha(), zorlin::colours::panel.withAlpha (0.98f).getAlpha());
    // 4 px past the box's right edge nothing is painted.
    EXPECT_EQ (image.getPixelAt (box.getRight() + 4, box.getY() + 20).getAlpha(), 0);
}
