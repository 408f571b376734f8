// The shared panel face, its surface cache, its header mouse rules and the
// empty slot's plate.

#include "editor/Palette.h"
#include "panels/BlankPanel.h"
#include "panels/SmallWidgets.h"
#include "tests/panels/PanelRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

using namespace panel_testing;

namespace
{
struct Face : zorlin::PanelBase
{
    Face (int w = 300, int h = 432) : PanelBase ("TIME RIFT", "DELAY", "A") { setSize (w, h); }
};

// Every hook installed, every call written down.
struct HookedFace : Face
{
    HookedFace()
    {
        onHeaderDrag = [this] (zorlin::PanelBase*, int phase, juce::Point<int> p)
        {
            log.add ("drag" + juce::String (phase));
            points.push_back (p);
        };
        onPresetMenu = [this] (zorlin::PanelBase*) { log.add ("preset"); };
        onContextMenu = [this] (zorlin::PanelBase*) { log.add ("context"); };
    }

    juce::StringArray log;
    std::vector<juce::Point<int>> points;
};
} // namespace

TEST (PanelFace, ScrewsPresetBoxAndBadge)
{
    FinishZero finish;
    Face face;
    const auto image = render (face);
    // Just above each screw centre: the steel head, the same under every finish.
    for (const auto& p : { juce::Point<int> (11, 8), { 289, 8 }, { 11, 418 }, { 289, 418 } })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colour (0xffc3c2bd)) << p.toString();

    EXPECT_TRUE (face.presetBoxBounds().isEmpty()) << "no preset hook, no box";
    face.onPresetMenu = [] (zorlin::PanelBase*) {};
    const struct
    {
        int width;
        juce::Rectangle<int> box;
    } boxes[] { { 300, { 178, 10, 100, 16 } }, { 600, { 474, 10, 104, 16 } }, { 173, { 93, 10, 58, 16 } },
                { 174, { 94, 10, 58, 16 } } };
    for (const auto& b : boxes)
    {
        face.setSize (b.width, 432);
        EXPECT_EQ (face.presetBoxBounds(), b.box) << b.width;
    }

    face.setSize (300, 432);
    face.animBadge = true;
    EXPECT_TRUE (near (render (face).getPixelAt (300 - 64, 36), zorlin::colours::accent, 8));
}

TEST (PanelFace, NarrowHeaderDropsTheSubtitleAndKeepsTheTag)
{
    zorlin::PanelBase face ("UNCERTAINTY DRIVE", "NOISE + RANDOM VOLTAGES", "C");
    face.setSize (600, 432);
    EXPECT_EQ (face.headerText(), "UNCERTAINTY DRIVE    NOISE + RANDOM VOLTAGES  C");
    face.onPresetMenu = [] (zorlin::PanelBase*) {};
    face.setSize (300, 432);
    EXPECT_EQ (face.headerTextWidth(), 148) << "up to 8 px before the preset box";
    EXPECT_EQ (face.headerText(), "UNCERTAINTY DRIVE  C");
}

TEST (PanelFace, SurfaceTextureIsCachedPerFinishAndSize)
{
    FinishZero finish;
    zorlin::gSurface = 3;
    Face a, b;
    // A copy shares the pixels of the cached image: it tells a reused texture
    // (equal) from one drawn again (not equal).
    const auto first = a.surfaceTexture();

    // The circuit marks come from a fixed seed: equal panels look alike.
    const auto& other = b.surfaceTexture();
    ASSERT_EQ (other.getBounds(), first.getBounds());
    bool marked = false;
    for (int y = 0; y < 432; y += 3)
        for (int x = 0; x < 300; x += 3)
        {
            ASSERT_EQ (first.getPixelAt (x, y), other.getPixelAt (x, y)) << x << ", " << y;
            marked = marked || first.getPixelAt (x, y).getAlpha() > 0;
        }
    EXPECT_TRUE (marked) << "the texture draws something";

    render (a);
    const auto plate = a.plate();
    render (a);
    EXPECT_TRUE (a.surfaceTexture() == first) << "a second paint reuses the texture";
    EXPECT_TRUE (a.plate() == plate) << "and the plate under it";

    zorlin::applyTheme (zorlin::gThemeIndex);
    EXPECT_FALSE (a.surfaceTexture() == first) << "a finish change draws it again";
    EXPECT_FALSE (a.plate() == plate);
    const auto afterFinish = a.surfaceTexture();
    a.setSize (600, 432);
    EXPECT_EQ (a.surfaceTexture().getWidth(), 600) << "so does a new size";
    EXPECT_FALSE (a.surfaceTexture() == afterFinish);
}

TEST (PanelFace, EverySurfaceStyleDrawsOnAnySize)
{
    FinishZero finish;
    for (int style = 0; style <= 5; ++style)
    {
        zorlin::gSurface = style;
        for (const auto& size : { juce::Point<int> (300, 432), { 600, 432 }, { 1, 1 }, { 20, 30 } })
        {
            Face face (size.x, size.y);
            face.surfaceCache = {};
            const auto& texture = face.surfaceTexture();
            EXPECT_EQ (texture.getWidth(), juce::jmax (size.x, 1)) << style;
            render (face);
        }
    }
}

TEST (PanelFace, MouseRulesOfTheHeaderAndTheBody)
{
    // One press per row on a 300 x 432 panel with all three hooks.
    const struct
    {
        const char* why;
        juce::Point<float> at;
        juce::ModifierKeys mods;
        juce::StringArray expected;
    } presses[] {
        { "header press picks the module up", { 100, 20 }, left, { "drag0", "drag1", "drag2" } },
        { "right press in the header", { 100, 20 }, right, { "preset" } },
        { "ctrl press in the header", { 60, 30 }, ctrlLeft, { "preset" } },
        { "press inside the preset box", { 200, 18 }, left, { "preset" } },
        { "right press on the body", { 100, 38 }, right, { "context" } },
        { "ctrl press on the body", { 150, 300 }, ctrlLeft, { "context" } },
        { "left press on the body", { 150, 300 }, left, {} },
    };
    for (const auto& press : presses)
    {
        HookedFace face;
        face.mouseDown (mouseAt (face, press.at, press.mods));
        face.mouseDrag (mouseAt (face, press.at + juce::Point<float> (30, 40), press.mods, true));
        face.mouseUp (mouseAt (face, press.at + juce::Point<float> (30, 40), {}, true));
        EXPECT_EQ (face.log, press.expected) << press.why;
        EXPECT_FALSE (face.headerDragging) << press.why;
    }

    // The drag reports screen points; off any window a component's screen is its own space.
    HookedFace face;
    face.mouseDown (mouseAt (face, { 100, 20 }));
    face.mouseUp (mouseAt (face, { 130, 60 }, {}, true));
    ASSERT_EQ (face.points.size(), 2u);
    EXPECT_EQ (face.points[0], face.localPointToGlobal (juce::Point<int> (100, 20)));
    EXPECT_EQ (face.points[1], face.localPointToGlobal (juce::Point<int> (130, 60)));

    // Without a preset hook a right press in the header does nothing at all.
    HookedFace bare;
    bare.onPresetMenu = nullptr;
    bare.mouseDown (mouseAt (bare, { 200, 18 }, right));
    EXPECT_TRUE (bare.log.isEmpty());

    // A release whose drag began on a child is not a header release.
    HookedFace parent;
    juce::Component child;
    parent.addAndMakeVisible (child);
    child.setBounds (0, 0, 300, 38);
    parent.mouseUp (mouseAt (parent, { 100, 20 }, {}, true));
    EXPECT_TRUE (parent.log.isEmpty());
}

TEST (PanelFace, PresetBoxHoverRepaintsOnlyOnChange)
{
    HookedFace face;
    face.mouseMove (mouseAt (face, { 200, 18 }, {}));
    EXPECT_TRUE (face.presetHover);
    face.mouseMove (mouseAt (face, { 100, 200 }, {}));
    EXPECT_FALSE (face.presetHover);
    face.mouseMove (mouseAt (face, { 200, 18 }, {}));
    face.mouseExit (mouseAt (face, { 400, 18 }, {}));
    EXPECT_FALSE (face.presetHover);

    Face bare;
    bare.mouseMove (mouseAt (bare, { 200, 18 }, {}));
    EXPECT_FALSE (bare.presetHover) << "no box, no hover";
}

TEST (BlankPanel, PlainLeftClickRunsTheHook)
{
    const struct
    {
        const char* why;
        juce::ModifierKeys mods;
        bool dragged;
        int clicks;
    } presses[] {
        { "left click", left, false, 1 },
        { "right click", right, false, 0 },
        { "ctrl click", ctrlLeft, false, 0 },
        { "dragged press", left, true, 0 },
    };
    for (const auto& press : presses)
    {
        zorlin::BlankPanel blank;
        blank.setSize (300, 432);
        int clicks = 0;
        blank.onClick = [&] { ++clicks; };
        blank.mouseDown (mouseAt (blank, { 150, 200 }, press.mods));
        blank.mouseUp (mouseAt (blank, { 150, 200 }, press.mods, press.dragged));
        EXPECT_EQ (clicks, press.clicks) << press.why;
    }

}

TEST (BlankPanel, HexagonsInTheAccent)
{
    FinishZero finish;
    zorlin::BlankPanel blank;
    blank.setSize (300, 432);
    // The right edge of the upper hexagon: 44 * sin 60 to the right of its centre.
    const auto image = render (blank);
    const auto edge = image.getPixelAt (188, 130);
    const auto plate = image.getPixelAt (150, 130);
    const auto accent = zorlin::colours::accent;
    EXPECT_TRUE (near (edge, plate.overlaidWith (accent.withAlpha (0.85f)), 6)) << edge.toString();
    EXPECT_FALSE (near (plate, edge, 20));
}

// At a zoom other than 1 the plate is resampled once into the screen's
// pixels and copied on each repaint: it must show what resampling it on each
// repaint shows, and follow a new finish.
TEST (PanelBaseZoomedPlate, ShowsThePlateAsResampledAndFollowsTheFinish)
{
    const auto finish = zorlin::gThemeIndex;
    zorlin::PanelBase panel ("", "", "");
    panel.setSize (180, 300);

    const auto render = [&] (float scale, bool whole)
    {
        juce::Image image (juce::Image::ARGB, (int) std::ceil (180.0f * scale), (int) std::ceil (300.0f * scale), true,
                           juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (whole)
            panel.paint (g);
        else
            g.drawImageAt (panel.plate(), 0, 0);
        return image;
    };

    for (const auto& [scale, theme] : { std::pair { 0.75f, finish }, std::pair { 1.25f, finish },
                                        std::pair { 0.75f, (finish + 3) % zorlin::numThemes } })
    {
        zorlin::applyTheme (theme);
        const auto shown = render (scale, true);
        const auto shownAgain = render (scale, true);
        const auto resampled = render (scale, false);
        // Inside the edge, the screws and the lighting line only the plate shows.
        int most = 0, varied = 0;
        juce::Colour first;
        for (int y = (int) (40 * scale); y < (int) (260 * scale); ++y)
        {
            for (int x = (int) (24 * scale); x < (int) (156 * scale); ++x)
            {
                const auto a = shown.getPixelAt (x, y), b = resampled.getPixelAt (x, y), c = shownAgain.getPixelAt (x, y);
                for (const auto& other : { b, c })
                    most = juce::jmax (most, std::abs (a.getRed() - other.getRed()), std::abs (a.getGreen() - other.getGreen()),
                                       std::abs (a.getBlue() - other.getBlue()));
                if (x == (int) (24 * scale) && y == (int) (40 * scale))
                    first = a;
                varied += a != first ? 1 : 0;
            }
        }
        EXPECT_LE (most, 1) << "scale " << scale << ", finish " << theme;
        EXPECT_GT (varied, 100) << "a plate with its gradient, not one flat colour";
    }
    zorlin::applyTheme (finish);
}

namespace
{
// A lamp on a face: one colour, repainted when it changes.
struct Lamp : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    void show (juce::Colour c)
    {
        colour = c;
        repaint();
    }
    juce::Colour colour { juce::Colours::red };
};
} // namespace

TEST (PanelFaceKept, ShowsWhatAFreshPaintShowsAndFollowsItsControls)
{
    juce::Component rack;
    rack.setSize (360, 460);
    Face face;
    face.setTopLeftPosition (20, 10);
    Lamp lamp;
    lamp.setBounds (100, 200, 12, 12);
    face.addAndMakeVisible (lamp);
    rack.addAndMakeVisible (face);

    face.keepFaceFor (1.0);
    ASSERT_NE (face.getCachedComponentImage(), nullptr);
    const auto kept = render (rack);
    const auto keptAgain = render (rack);
    face.keepFaceFor (2.0);
    EXPECT_EQ (face.getCachedComponentImage(), nullptr) << "a face too large to keep is painted directly";
    const auto direct = render (rack);
    // Painted into its own image at its own origin, a screw's edge may round
    // a few steps apart from the same screw painted in place: no more.
    int differing = 0;
    for (int y = 0; y < rack.getHeight(); ++y)
        for (int x = 0; x < rack.getWidth(); ++x)
            for (const auto& shown : { kept, keptAgain })
            {
                const auto a = shown.getPixelAt (x, y), b = direct.getPixelAt (x, y);
                differing += ! near (a, b, 6) || std::abs ((int) a.getAlpha() - (int) b.getAlpha()) > 6;
            }
    EXPECT_EQ (differing, 0) << "the kept face looks like the painted one";

    // A control that changes shows on the kept face at the next paint.
    face.keepFaceFor (1.0);
    render (rack);
    lamp.show (juce::Colours::blue);
    EXPECT_EQ (render (rack).getPixelAt (126, 216), juce::Colour (juce::Colours::blue));

    for (const auto zoom : { 0.25, 1.5, 3.0, std::numeric_limits<double>::quiet_NaN(), 0.0 })
    {
        face.keepFaceFor (zoom);
        EXPECT_EQ (face.getCachedComponentImage() != nullptr, zoom >= 0.25 && zoom <= 1.5) << "zoom " << zoom;
    }
}

// In a zoomed rack a face's corner falls between screen pixels. The kept
// face must land where painting in place puts it, not half a pixel off and
// not resampled: its screws, text and edges sit on the same pixels.
TEST (PanelFaceKept, AtAZoomLandsOnThePixelsAFreshPaintFills)
{
    juce::Component rack;
    rack.setSize (400, 460);
    juce::Component zoomed;
    zoomed.setBounds (0, 0, 400, 460);
    rack.addAndMakeVisible (zoomed);
    Face face;
    zoomed.addAndMakeVisible (face);

    for (const auto& [zoom, corner, snapshotScale] : { std::tuple { 0.85f, juce::Point<int> (23, 17), 1.0f },
                                                       std::tuple { 0.85f, juce::Point<int> (23, 17), 1.5f },
                                                       std::tuple { 1.3f, juce::Point<int> (7, 3), 1.0f },
                                                       std::tuple { 0.5f, juce::Point<int> (41, 13), 1.0f } })
    {
        zoomed.setTransform (juce::AffineTransform::scale (zoom));
        face.setTopLeftPosition (corner);
        const auto snapshot = [&] { return rack.createComponentSnapshot (rack.getLocalBounds(), true, snapshotScale); };

        face.keepFaceFor (2.0);
        ASSERT_EQ (face.getCachedComponentImage(), nullptr);
        const auto direct = snapshot();
        face.keepFaceFor (zoom);
        ASSERT_NE (face.getCachedComponentImage(), nullptr);
        int differing = 0, inked = 0;
        for (const auto& kept : { snapshot(), snapshot() })
        {
            for (int y = 0; y < direct.getHeight(); ++y)
            {
                for (int x = 0; x < direct.getWidth(); ++x)
                {
                    const auto a = kept.getPixelAt (x, y), b = direct.getPixelAt (x, y);
                    differing += ! near (a, b, 6) || std::abs ((int) a.getAlpha() - (int) b.getAlpha()) > 6;
                    inked += b.getAlpha() != 0;
                }
            }
        }
        EXPECT_GT (inked, 20000) << "the face is drawn at all, zoom " << zoom;
        EXPECT_EQ (differing, 0) << "zoom " << zoom << " at " << corner.toString() << ", snapshot x" << snapshotScale;
    }
}

namespace
{
// A face that counts how often its own drawing runs and draws a caption and
// a path of its own, as module panels do.
struct CountingFace : Face
{
    void paintPanel (juce::Graphics& g) override
    {
        ++paints;
        sectionBox (g, { 20, 60, 150, 120 }, "OUT");
        g.setColour (note);
        g.fillEllipse (200.0f, 300.0f, 40.0f, 40.0f);
    }
    int paints = 0;
    juce::Colour note { juce::Colours::darkgreen };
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

// A lamp, a meter or a knob turned by the animation repaints its own box:
// the kept plate's pixels are copied back and the control drawn over them,
// and the panel's own drawing (header, sections, captions) does not run.
// What shows is exactly what composing the whole face afresh shows, at any
// zoom and wherever the face's corner falls between pixels; a change of the
// panel's own drawing still runs it and shows.
TEST (PanelFaceKept, AControlChangeRepaintsItsBoxWithoutThePanelsOwnDrawing)
{
    juce::Component rack;
    rack.setSize (400, 460);
    juce::Component zoomed;
    zoomed.setBounds (0, 0, 400, 460);
    rack.addAndMakeVisible (zoomed);
    CountingFace face;
    zoomed.addAndMakeVisible (face);
    zorlin::Led led;
    led.setBounds (60, 90, 24, 24);
    face.addAndMakeVisible (led);
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setRange (0.0, 1.0);
    knob.setBounds (100, 200, 60, 60);
    face.addAndMakeVisible (knob);

    for (const auto& [zoom, corner, snapshotScale] : { std::tuple { 1.0f, juce::Point<int> (20, 10), 1.0f },
                                                       std::tuple { 0.85f, juce::Point<int> (23, 17), 1.0f },
                                                       std::tuple { 1.3f, juce::Point<int> (7, 3), 1.5f } })
    {
        zoomed.setTransform (juce::AffineTransform::scale (zoom));
        face.setTopLeftPosition (corner);
        const auto snapshot = [&] { return rack.createComponentSnapshot (rack.getLocalBounds(), true, snapshotScale); };
        const auto where = juce::String ("zoom ") + juce::String (zoom) + " x" + juce::String (snapshotScale);

        led.setLevel (0.0f);
        knob.setValue (0.1);
        face.keepFaceFor (zoom);
        ASSERT_NE (face.getCachedComponentImage(), nullptr);
        const auto before = snapshot();

        // The lamp lights and the knob turns.
        face.paints = 0;
        led.setLevel (1.0f);
        knob.setValue (0.9);
        const auto changed = snapshot();
        EXPECT_EQ (face.paints, 0) << "the panel's own drawing ran for a control's change, " << where;
        EXPECT_GT (differingPixels (before, changed), 50) << "the lamp and the knob show their change, " << where;

        // The same state composed from nothing.
        face.repaint();
        const auto fresh = snapshot();
        EXPECT_GT (face.paints, 0);
        EXPECT_EQ (differingPixels (changed, fresh), 0) << "a box repainted alone matches the whole face, " << where;

        // The panel's own drawing changes outside every control.
        face.paints = 0;
        face.note = juce::Colours::orange;
        face.repaint (195, 295, 50, 50);
        const auto noted = snapshot();
        EXPECT_GT (face.paints, 0) << where;
        face.repaint();
        EXPECT_EQ (differingPixels (noted, snapshot()), 0) << "the panel's own change shows as a full paint does, " << where;
        const auto centre = juce::Point<float> (220.0f, 320.0f).transformedBy (face.getTransform()
            .translated (face.getPosition().toFloat()).scaled (zoom * snapshotScale));
        EXPECT_TRUE (near (noted.getPixelAt ((int) centre.x, (int) centre.y), juce::Colours::orange, 2)) << where;
        face.note = juce::Colours::darkgreen;
        face.repaint();
    }
}

namespace
{
// A face that paints only a frame and leaves its middle open.
struct OpenFace : zorlin::PanelBase
{
    OpenFace() : PanelBase ("", "", "") { setSize (200, 300); }
    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colours::white);
        g.drawRect (getLocalBounds(), 20);
    }
};

// The rack under the faces: one flat colour.
struct Backing : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
};
} // namespace

// The middle of a kept face is copied without blending only where the face
// covers every pixel: a face that leaves its middle open, or one shown
// half transparent, still lets the rack under it show through.
TEST (PanelFaceKept, WhatTheFaceDoesNotCoverShowsTheRackUnderIt)
{
    Backing rack;
    rack.setSize (300, 400);
    OpenFace open;
    open.setTopLeftPosition (20, 30);
    rack.addAndMakeVisible (open);
    Face plated (200, 300);
    plated.setTopLeftPosition (20, 30);
    rack.addChildComponent (plated);

    for (const auto zoom : { 1.0, 0.85 })
    {
        rack.setTransform (juce::AffineTransform::scale ((float) zoom));
        open.keepFaceFor (zoom);
        plated.keepFaceFor (zoom);
        const auto centre = juce::Point<int> (120, 180) * zoom;

        open.setVisible (true);
        plated.setVisible (false);
        open.repaint();
        EXPECT_EQ (render (rack).getPixelAt (centre.x, centre.y), juce::Colour (juce::Colours::red)) << "zoom " << zoom;

        open.setVisible (false);
        plated.setVisible (true);
        plated.repaint();
        const auto solid = render (rack).getPixelAt (centre.x, centre.y);
        EXPECT_FALSE (near (solid, juce::Colours::red, 40)) << "the plate hides the rack, zoom " << zoom;
        plated.setAlpha (0.5f);
        const auto faded = render (rack).getPixelAt (centre.x, centre.y);
        // Red under half the plate: its green and blue drop by about half.
        EXPECT_GT ((int) solid.getGreen() - (int) faded.getGreen(), 50) << "a half transparent face shows the red, zoom " << zoom;
        plated.setAlpha (1.0f);
    }
}

namespace
{
// Paints `rack` at a pixel scale, under a clip of boxes of the rack where
// given. The boxes are set in the image's own pixels, as a window's repaint
// hands them over.
juce::Image paintUnder (juce::Component& rack, int pixelScale, const juce::RectangleList<int>* boxes)
{
    juce::Image image (juce::Image::ARGB, rack.getWidth() * pixelScale, rack.getHeight() * pixelScale, true);
    juce::Graphics g (image);
    if (boxes != nullptr)
    {
        juce::RectangleList<int> pixels;
        for (const auto& box : *boxes)
            pixels.addWithoutMerging (box * pixelScale);
        g.reduceClipRegion (pixels);
    }
    g.addTransform (juce::AffineTransform::scale ((float) pixelScale));
    rack.paintEntireComponent (g, true);
    return image;
}
} // namespace

// A repaint of a few small boxes scattered over the rack draws only what
// lies in them, and there shows exactly what a paint of the whole rack
// shows: every part of the kept face in a box lands on the same pixels, at
// any zoom and pixel scale, opaque or shown half transparent. (A face shown
// half transparent goes through the renderer's layer, whose blend rounds a
// box's first pixel one step apart from the same pixel inside a wider run.)
TEST (PanelFaceKept, ScatteredBoxesShowWhatAWholePaintShowsThere)
{
    Backing rack;
    rack.setSize (420, 480);
    juce::Component zoomed;
    zoomed.setBounds (rack.getLocalBounds());
    rack.addAndMakeVisible (zoomed);
    CountingFace face;
    zoomed.addAndMakeVisible (face);
    zorlin::Led led;
    led.setBounds (60, 90, 24, 24);
    led.setLevel (0.7f);
    face.addAndMakeVisible (led);

    // Across a rounded corner, on the rim, over the rim's edge with the middle,
    // over the lamp, a single pixel, and across the face's right edge.
    juce::RectangleList<int> boxes;
    for (const auto& box : { juce::Rectangle<int> (15, 5, 30, 30), juce::Rectangle<int> (150, 12, 80, 6),
                             juce::Rectangle<int> (58, 58, 20, 20), juce::Rectangle<int> (120, 120, 9, 70),
                             juce::Rectangle<int> (70, 95, 14, 30), juce::Rectangle<int> (200, 300, 1, 1),
                             juce::Rectangle<int> (300, 200, 40, 12), juce::Rectangle<int> (100, 400, 25, 40) })
        boxes.addWithoutMerging (box);

    for (const auto& [zoom, corner, pixelScale, alpha] : { std::tuple { 1.0f, juce::Point<int> (20, 10), 1, 1.0f },
                                                           std::tuple { 0.856f, juce::Point<int> (23, 17), 1, 1.0f },
                                                           std::tuple { 0.856f, juce::Point<int> (23, 17), 1, 0.6f },
                                                           std::tuple { 1.0f, juce::Point<int> (7, 3), 2, 1.0f } })
    {
        zoomed.setTransform (juce::AffineTransform::scale (zoom));
        face.setTopLeftPosition (corner);
        face.setAlpha (alpha);
        face.keepFaceFor (zoom);
        ASSERT_NE (face.getCachedComponentImage(), nullptr);
        const auto where = juce::String ("zoom ") + juce::String (zoom) + " x" + juce::String (pixelScale)
                         + " alpha " + juce::String (alpha);

        const auto whole = paintUnder (rack, pixelScale, nullptr);
        for (int pass = 0; pass < 2; ++pass)
        {
            // The first pass composes the face image afresh, the second
            // draws it as kept.
            if (pass == 0)
                face.repaint();
            const auto scattered = paintUnder (rack, pixelScale, &boxes);
            int differing = 0, strayed = 0, faceInBoxes = 0;
            for (int y = 0; y < whole.getHeight(); ++y)
            {
                for (int x = 0; x < whole.getWidth(); ++x)
                {
                    const auto a = scattered.getPixelAt (x, y), b = whole.getPixelAt (x, y);
                    if (boxes.containsPoint (juce::Point<int> (x, y) / pixelScale))
                    {
                        differing += alpha < 1.0f ? ! near (a, b, 1) || std::abs ((int) a.getAlpha() - (int) b.getAlpha()) > 1
                                                  : a != b;
                        faceInBoxes += b != juce::Colour (juce::Colours::red);
                    }
                    else
                    {
                        strayed += a.getAlpha() != 0;
                    }
                }
            }
            EXPECT_GT (faceInBoxes, 1500 * pixelScale * pixelScale) << "the boxes show the face, " << where;
            EXPECT_EQ (differing, 0) << "pass " << pass << ", " << where;
            EXPECT_EQ (strayed, 0) << "drawn outside the boxes, pass " << pass << ", " << where;
        }
    }
}
