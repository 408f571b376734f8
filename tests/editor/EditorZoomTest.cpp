// Zoom and the fixed layers over the visible rack, without a display: the
// window is never limited by a screen here.

#include "editor/Palette.h"
#include "tests/editor/EditorRig.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using editor_testing::EditorRig;

namespace
{
struct Layout
{
    int width, height;           // visible area in content pixels
    int left, right;             // strip widths
    juce::Rectangle<int> modules, moduleDrawer, computer, computerDrawer;
    double headerScale;
};

void expectLayout (ZorlinEditor& e, const Layout& x)
{
    const juce::Rectangle<int> area (0, 0, x.width, x.height);
    EXPECT_EQ (e.rackControls.getBounds(), area);
    EXPECT_EQ (e.toolbarLayer.getBounds(), area);
    EXPECT_EQ (e.rackControls.leftWidth, x.left);
    EXPECT_EQ (e.toolbarLayer.leftWidth, x.left);
    EXPECT_EQ (e.rackControls.rightWidth, x.right);
    EXPECT_EQ (e.toolbarLayer.rightWidth, 0);
    EXPECT_EQ (e.modulesButton.getBounds(), x.modules);
    EXPECT_EQ (e.moduleDrawer.getBounds(), x.moduleDrawer);
    EXPECT_EQ (e.computerButton.getBounds(), x.computer);
    EXPECT_EQ (e.computerDrawer.getBounds(), x.computerDrawer);
    EXPECT_EQ (e.header.getBounds(), juce::Rectangle<int> (0, 0, juce::jmax (x.width, 1712), 40));
    EXPECT_NEAR (e.header.getTransform().mat00, x.headerScale, 1.0e-6);
}

struct EditorZoomTest : ::testing::Test
{
    void TearDown() override
    {
        zorlin::applyCableWay (0);
        zorlin::applyTheme (0);
    }
};
} // namespace

TEST_F (EditorZoomTest, ZoomIsClampedStoredAndSizesTheHolder)
{
    EditorRig rig;
    auto& e = *rig.editor;

    e.setZoom (10.0);
    EXPECT_DOUBLE_EQ ((double) rig.state().getProperty ("zoom"), 3.0);
    e.setZoom (0.1);
    EXPECT_DOUBLE_EQ ((double) rig.state().getProperty ("zoom"), 0.25);

    const struct
    {
        double zoom;
        int width, height;
    } holders[] { { 1.15, 2341, 2105 }, { 1.0 / 1.15, 1770, 1591 }, { 1.0, 2036, 1830 }, { 0.5, 1018, 915 } };
    for (const auto& h : holders)
    {
        e.setZoom (h.zoom);
        EXPECT_EQ (e.zoomHolder.getWidth(), h.width) << h.zoom;
        EXPECT_EQ (e.zoomHolder.getHeight(), h.height) << h.zoom;
        EXPECT_NEAR (e.content.getTransform().mat00, h.zoom, 1.0e-6);
    }

    // "+" then "-" comes back to the same zoom and window; at the limits they stay put.
    e.setZoom (1.0);
    const auto size = e.getBounds();
    e.zoomInButton.triggerClick();
    e.zoomOutButton.triggerClick();
    // The click is a posted message.
    ASSERT_TRUE (testing_support::flushMessages());
    EXPECT_NEAR (e.zoom, 1.0, 1.0e-9);
    EXPECT_EQ (e.getBounds(), size);

    e.setZoom (3.0);
    e.zoomInButton.triggerClick();
    // The click is a posted message.
    ASSERT_TRUE (testing_support::flushMessages());
    EXPECT_DOUBLE_EQ (e.zoom, 3.0);
    e.setZoom (0.25);
    e.zoomOutButton.triggerClick();
    // The click is a posted message.
    ASSERT_TRUE (testing_support::flushMessages());
    EXPECT_DOUBLE_EQ (e.zoom, 0.25);

    // The window may shrink to 320 x 200, or to the rack when that is smaller.
    auto* limits = e.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 320);
    EXPECT_EQ (limits->getMinimumHeight(), 200);
    EXPECT_EQ (limits->getMaximumWidth(), 7680);
    EXPECT_EQ (limits->getMaximumHeight(), 4320);
    e.contentWidth = 1000;
    e.contentHeight = 600;
    e.setZoom (0.25);
    EXPECT_EQ (limits->getMinimumWidth(), 250);
    EXPECT_EQ (limits->getMinimumHeight(), 150);
}

TEST_F (EditorZoomTest, FixedLayersFollowTheVisibleArea)
{
    EditorRig rig ({ { "opened", true }, { "zoom", 1.0 }, { "sysOpen", true } });
    auto& e = *rig.editor;

    // The whole 2328 x 1830 rack (24 slots, both drawers open) at zoom 1.
    e.setSize (2328, 1830);
    expectLayout (e, { 2328, 1830, 186, 318, { 4, 42, 178, 20 }, { 4, 66, 178, 1756 }, { 2014, 42, 310, 20 },
                       { 2014, 66, 310, 1756 }, 1.0 });

    // A narrow window: the scroll bars take 12 px each way, the toolbar is scaled down.
    e.setSize (1012, 948);
    expectLayout (e, { 1000, 936, 186, 318, { 4, 42, 178, 20 }, { 4, 66, 178, 862 }, { 686, 42, 310, 20 },
                       { 686, 66, 310, 862 }, 1000.0 / 1712.0 });

    // Half zoom: the same layout in content pixels.
    e.setZoom (0.5);
    EXPECT_EQ (e.getBounds().getWidth(), 1164);
    EXPECT_EQ (e.getBounds().getHeight(), 915);
    expectLayout (e, { 2328, 1830, 186, 318, { 4, 42, 178, 20 }, { 4, 66, 178, 1756 }, { 2014, 42, 310, 20 },
                       { 2014, 66, 310, 1756 }, 1.0 });

    // Both drawers closed: 26 px strips, 18 px buttons, a rack 1876 px wide.
    e.setZoom (1.0);
    e.modulesButton.triggerClick();
    e.computerButton.triggerClick();
    // The click is a posted message.
    ASSERT_TRUE (testing_support::flushMessages());
    EXPECT_FALSE ((bool) rig.state().getProperty ("shelfOpen"));
    EXPECT_FALSE ((bool) rig.state().getProperty ("sysOpen"));
    EXPECT_EQ (rig.historySize(), 0u) << "drawers are a view setting";
    expectLayout (e, { 1876, 1830, 26, 26, { 4, 42, 18, 20 }, { 4, 66, 18, 1756 }, { 1854, 42, 18, 20 },
                       { 1854, 66, 18, 1756 }, 1.0 });
    EXPECT_FALSE (e.moduleDrawer.isVisible());
    EXPECT_FALSE (e.computerDrawer.isVisible());
    EXPECT_EQ (e.modulesButton.getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xb8")));
    EXPECT_EQ (e.computerButton.getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xe2\x97\x82")));
}

TEST_F (EditorZoomTest, FixedLayersTakeOnlyTheirStripsAndButtons)
{
    EditorRig rig ({ { "opened", true }, { "zoom", 1.0 }, { "sysOpen", true } });
    auto& e = *rig.editor;
    e.setSize (1824, 936);
    const int w = e.rackControls.getWidth();

    const struct
    {
        int x, y;
        bool rackControls, toolbar;
    } open[] {
        { 100, 20, true, true },       // toolbar strip
        { 500, 300, false, false },    // the open rack
        { 100, 300, true, true },      // module drawer strip
        { w - 10, 300, true, false },  // computer drawer strip
        { w - 200, 50, true, true },   // on the COMPUTER button, a child of the toolbar layer
    };
    for (const auto& c : open)
    {
        EXPECT_EQ (e.rackControls.hitTest (c.x, c.y), c.rackControls) << c.x << ", " << c.y;
        EXPECT_EQ (e.toolbarLayer.hitTest (c.x, c.y), c.toolbar) << c.x << ", " << c.y;
    }

    e.modulesButton.triggerClick();
    // The click is a posted message.
    ASSERT_TRUE (testing_support::flushMessages());
    EXPECT_FALSE (e.rackControls.hitTest (100, 300));
    EXPECT_FALSE (e.toolbarLayer.hitTest (100, 300));
    EXPECT_TRUE (e.toolbarLayer.hitTest (20, 300));
}

TEST_F (EditorZoomTest, FullScreenOutsideAResizableWindowIsIgnored)
{
    EditorRig rig ({ { "opened", true }, { "zoom", 1.15 } });
    auto& e = *rig.editor;

    EXPECT_FALSE (e.fullButton.isEnabled());
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::F11Key)));
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('f', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::F11Key, juce::ModifierKeys::altModifier, 0)));
    EXPECT_DOUBLE_EQ (e.savedZoom, 0.0);
    EXPECT_DOUBLE_EQ (e.zoom, 1.15);
    EXPECT_EQ (e.fullButton.getButtonText(), "FULL");
}

// The rack's holder tells the window it paints every pixel of itself, so the
// window leaves out its background under it. At any zoom, and in a window
// wider and taller than the rack, what shows must be what showed when the
// window painted its background under everything.
TEST_F (EditorZoomTest, TheRackHidesAllTheWindowBackgroundItLeavesOut)
{
    EditorRig rig;
    auto& e = *rig.editor;
    juce::ResizableWindow window ("rack", juce::Colour (0xff7a1fd0), false);
    window.setContentNonOwned (&e, false);

    for (const auto zoom : { 1.0, 1.15, 1.0 / 1.15, 0.5, 0.856, 0.3 })
    {
        e.setZoom (zoom);
        // Wider and taller than the rack at the smaller zooms.
        window.setSize (1400, 1000);
        const auto paint = [&window]
        {
            juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true, juce::SoftwareImageType());
            juce::Graphics g (image);
            window.paintEntireComponent (g, true);
            return image;
        };
        ASSERT_TRUE (e.zoomHolder.isOpaque());
        const auto shown = paint();
        e.zoomHolder.setOpaque (false);
        const auto underAll = paint();
        e.zoomHolder.setOpaque (true);

        const juce::Image::BitmapData a (shown, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (underAll, juce::Image::BitmapData::readOnly);
        auto differing = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                differing += a.getPixelColour (x, y) != b.getPixelColour (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << "zoom " << zoom;
    }
    window.clearContentComponent();
}
