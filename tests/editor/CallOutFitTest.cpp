// Call-outs that must fit the window they are shown in: the layout of the
// view for a room, and the real panels in boxes inside areas from a large
// screen down to the smallest window, every control of them reachable.

#include "editor/CallOutFit.h"
#include "editor/ConnectionControls.h"
#include "engine/PluginProcessor.h"
#include "generator/AnimateOptions.h"
#include "generator/GenerationControls.h"
#include "generator/ReknobOptions.h"
#include "generator/RepatchOptions.h"
#include "tests/editor/CallOutReach.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using editor_testing::expectEveryControlReachable;
using zorlin::CallOutLayout;
using zorlin::FittedCallOut;

namespace
{
// Thickness of a scroll bar in pixels, passed to every layout below; a view that shows a bar is
// this much wider or taller than its content.
constexpr int bar = 8;
} // namespace

// Each case gives the panel's preferred and minimum sizes and the room it may take, and expects
// the content size, the view size and whether bars show across and down.
TEST (CallOutLayout, ShrinksToTheRoomAndScrollsBeyondIt)
{
    const struct
    {
        const char* what;
        juce::Point<int> preferred, minimum, room;
        // Built in the order content, view, across, down, matching the fields checked below.
        CallOutLayout expected;
    } cases[] {
        { "a panel that fits shows as it is",
          { 390, 710 }, { 390, 710 }, { 2512, 1526 }, { { 390, 710 }, { 390, 710 }, false, false } },
        { "a panel too high scrolls down, the bar beside it",
          { 390, 710 }, { 390, 710 }, { 1672, 458 }, { { 390, 710 }, { 398, 458 }, false, true } },
        { "the bar beside it leaves too little width: it scrolls both ways",
          { 390, 710 }, { 390, 710 }, { 395, 458 }, { { 390, 710 }, { 395, 458 }, true, true } },
        { "exactly wide enough with its bar",
          { 390, 710 }, { 390, 710 }, { 398, 458 }, { { 390, 710 }, { 398, 458 }, false, true } },
        { "only too wide: the bar below takes height, which then is short too",
          { 600, 200 }, { 600, 200 }, { 400, 205 }, { { 600, 200 }, { 400, 205 }, true, true } },
        { "only too wide, with height to spare for the bar",
          { 600, 200 }, { 600, 200 }, { 400, 300 }, { { 600, 200 }, { 400, 208 }, true, false } },
        { "a browser shrinks to the room without bars",
          { 600, 466 }, { 360, 360 }, { 560, 458 }, { { 560, 458 }, { 560, 458 }, false, false } },
        { "a browser at its minimum scrolls beyond it",
          { 600, 466 }, { 360, 360 }, { 280, 160 }, { { 360, 360 }, { 280, 160 }, true, true } },
        { "a browser at its minimum height, wide enough for the bar",
          { 600, 466 }, { 360, 360 }, { 700, 300 }, { { 600, 360 }, { 608, 300 }, false, true } },
        { "asked for less than its minimum, it gets its minimum",
          { 268, 168 }, { 360, 360 }, { 1000, 1000 }, { { 360, 360 }, { 360, 360 }, false, false } },
        { "no room at all still leaves a view with its bars",
          { 390, 710 }, { 390, 710 }, { -30, 4 }, { { 390, 710 }, { 25, 25 }, true, true } },
    };

    for (const auto& c : cases)
    {
        // For "only too wide, with height to spare": the room is 400 x 300 and the content 600 x
        // 200, so the view is 400 wide and 200 + 8 = 208 high, with a bar across and none down.
        const auto got = zorlin::layOutCallOut (c.preferred, c.minimum, c.room, bar);
        EXPECT_EQ (got.content, c.expected.content) << c.what;
        EXPECT_EQ (got.view, c.expected.view) << c.what;
        EXPECT_EQ (got.across, c.expected.across) << c.what;
        EXPECT_EQ (got.down, c.expected.down) << c.what;
    }
}

namespace
{
// A named factory, so each area gets a fresh panel built on the shared processor.
struct Panel
{
    const char* what;
    std::function<std::unique_ptr<juce::Component> (ZorlinProcessor&)> make;
};

// Animate options takes three callbacks, passed as lambdas that do nothing.
const Panel panels[] {
    { "connections dialog", [] (ZorlinProcessor& p) { return std::make_unique<zorlin::ConnectionControls> (p); } },
    { "random options", [] (ZorlinProcessor& p) { return std::make_unique<zorlin::RandomOptions> (p.apvts.state); } },
    { "sound direction", [] (ZorlinProcessor& p) { return std::make_unique<zorlin::GenerationControls> (p.apvts.state, true); } },
    { "repatch options", [] (ZorlinProcessor& p) { return std::make_unique<zorlin::RepatchOptions> (p.apvts); } },
    { "reknob options", [] (ZorlinProcessor& p) { return std::make_unique<zorlin::ReknobOptions> (p.apvts); } },
    { "animate options", [] (ZorlinProcessor& p) { return std::make_unique<AnimateOptions> (p.apvts, [] {}, [] {}, [] {}); } },
};

// A box as the editor shows one: inside the window's area, pointing at a
// button of the toolbar.
struct ShownIn
{
    // The view takes ownership of the panel with an empty second argument, where the resizable
    // test passes a minimum size.
    ShownIn (std::unique_ptr<juce::Component> panel, juce::Point<int> size)
        : view (std::move (panel), {})
    {
        area.setSize (size.x, size.y);
        // The box points at a 30 x 22 toolbar button at y 8; its x is 380, or half the area's
        // width when that is less (160 in the 320-wide window).
        box = std::make_unique<juce::CallOutBox> (view, juce::Rectangle<int> (juce::jmin (380, size.x / 2), 8, 30, 22), &area);
        // The view is fitted once, after the box holds it inside the area; later resizes of the
        // area are followed without calling this again.
        view.fit();
    }

    // The panel as the view now holds it, after ownership moved in.
    juce::Component& panel() { return *view.getViewedComponent(); }

    // Declared before the view and box so it exists when the box is made; the box, declared last,
    // is destroyed first, before the view it shows.
    juce::Component area;
    FittedCallOut view;
    std::unique_ptr<juce::CallOutBox> box;
};
} // namespace

TEST (FittedCallOut, EveryPanelIsReachableFromALargeScreenToTheSmallestWindow)
{
    // One processor serves every panel in every area.
    ZorlinProcessor processor;
    const struct
    {
        const char* what;
        juce::Point<int> size;
    } areas[] {
        { "a large screen", { 2552, 1566 } },
        { "a first run's one-row rack", { 1712, 498 } },
        { "the smallest window", { 320, 200 } },
    };

    for (const auto& panel : panels)
        for (const auto& area : areas)
        {
            const auto what = std::string (panel.what) + " in " + area.what;
            auto made = panel.make (processor);
            // Taken before the panel moves into the view, to check later that it was scrolled and
            // not resized.
            const auto natural = made->getBounds();
            ShownIn shown (std::move (made), area.size);
            expectEveryControlReachable (shown.panel(), shown.area, what);
            // The panel keeps its own size and is scrolled, not squeezed.
            EXPECT_EQ (shown.panel().getBounds().withZeroOrigin(), natural.withZeroOrigin()) << what;
            // The panel counts as fitting only with 40 pixels to spare each way;
            // ConnectionControls, 710 high, does not fit the 498-high one-row window because 750 >
            // 498.
            const auto fits = natural.getWidth() + 40 <= area.size.x && natural.getHeight() + 40 <= area.size.y;
            if (fits)
            {
                EXPECT_EQ (shown.view.getBounds().withZeroOrigin(), natural.withZeroOrigin()) << what << ": shown as it is";
                EXPECT_FALSE (shown.view.getVerticalScrollBar().isVisible()) << what;
                EXPECT_FALSE (shown.view.getHorizontalScrollBar().isVisible()) << what;
            }
            else
            {
                // When it does not fit, at least one bar must show.
                EXPECT_TRUE (shown.view.getVerticalScrollBar().isVisible() || shown.view.getHorizontalScrollBar().isVisible()) << what;
            }
        }
}

TEST (FittedCallOut, FollowsTheWindowShrinkingUnderTheOpenBox)
{
    ZorlinProcessor processor;
    // 1000 pixels of height hold the 710-high panel, so it shows without a bar.
    ShownIn shown (std::make_unique<zorlin::ConnectionControls> (processor), { 1712, 1000 });
    EXPECT_FALSE (shown.view.getVerticalScrollBar().isVisible());
    EXPECT_EQ (shown.view.getHeight(), 710);

    // A patch loaded from an open browser gives the rack one row.
    shown.area.setSize (1712, 498);
    expectEveryControlReachable (shown.panel(), shown.area, "after the window shrank");
    EXPECT_TRUE (shown.view.getVerticalScrollBar().isVisible());
    // Only the box's border on the top and the bottom is taken from the 498 pixels of height.
    EXPECT_EQ (shown.view.getHeight(), 498 - 2 * shown.box->getBorderSize());

    // And grows back once the window does.
    shown.area.setSize (1712, 1000);
    // Growing the area back restores the panel's own height without another fit.
    EXPECT_EQ (shown.view.getHeight(), 710);
    EXPECT_FALSE (shown.view.getVerticalScrollBar().isVisible());
}

// A plain component has no fixed size of its own, so the view resizes it down to the given minimum
// before showing bars.
TEST (FittedCallOut, AResizablePanelShrinksToItsMinimumBeforeItScrolls)
{
    auto panel = std::make_unique<juce::Component>();
    panel->setSize (600, 466);
    auto* content = panel.get();
    juce::Component area;
    area.setSize (640, 498);
    // The minimum is 360 x 360; the preferred size is the 600 x 466 set above.
    FittedCallOut view (std::move (panel), { 360, 360 });
    juce::CallOutBox box (view, { 300, 8, 30, 22 }, &area);
    view.fit();

    // The room allows only 458 of the 466 pixels of height, so the height shrinks while the width
    // stays 600 and no bar shows.
    EXPECT_EQ (content->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 600, 458));
    EXPECT_FALSE (view.getVerticalScrollBar().isVisible());
    EXPECT_TRUE (area.getLocalBounds().contains (box.getBounds()));

    area.setSize (320, 200);
    // At 320 x 200 the content stops at its minimum, larger than the room, and the box still stays
    // inside the area.
    EXPECT_EQ (content->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 360, 360));
    EXPECT_TRUE (area.getLocalBounds().contains (box.getBounds()));

    // A panel that sets a new size of its own is fitted anew from it.
    area.setSize (2000, 2000);
    // A size the panel sets itself becomes its new preferred size, and the view takes it because
    // the 2000 x 2000 area has room for it.
    content->setSize (500, 400);
    EXPECT_EQ (view.getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 500, 400));
    EXPECT_TRUE (area.getLocalBounds().contains (box.getBounds()));
}
