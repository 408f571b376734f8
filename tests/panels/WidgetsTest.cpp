// Knobs, the semitone stepper, mode boxes, hold buttons and lamps on a real
// parameter tree.

#include "generator/KnobLocks.h"
#include "panels/Knobs.h"
#include "panels/SmallWidgets.h"
#include "tests/editor/EditorRig.h"
#include "tests/panels/PanelRig.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

using namespace panel_testing;
using zorlin::LabeledKnob;

namespace
{
// The knob sets are process-wide: every test leaves them empty.
struct KnobTest : ::testing::Test
{
    // Clearing both before and after each test keeps one test's opt-outs, touches or callback from
    // leaking into the next.
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear()
    {
        zorlin::knobOptOut::excluded().clear();
        zorlin::knobTouch::active.clear();
        // The callback is process-wide as well, so a lambda left behind could refer to a test that
        // has already ended.
        zorlin::knobOptOut::onChanged = nullptr;
    }

    // Supplies a parameter tree with real parameters such as osc1.timbre and seqA.s1.
    testing_support::ParameterHost host;
};

// A knob as a panel places it. Its value bubble would open a window of its
// own on a press; these tests have no screen.
std::unique_ptr<LabeledKnob> placedKnob (juce::AudioProcessorValueTreeState& tree, const juce::String& id,
                                         int w = 80, int h = 94)
{
    auto knob = std::make_unique<LabeledKnob> (tree, id, "TIMBRE", 0);
    knob->setSize (w, h);
    // With the popup off, a press cannot try to open the value bubble's window.
    knob->slider.setPopupDisplayEnabled (false, false, nullptr);
    return knob;
}
} // namespace

TEST (KnobScale, FormatValue)
{
    const struct
    {
        float v;
        const char* text;
    } rows[] {
        { 2000.0f, "2k" }, { 1500.0f, "1.5k" }, { -2000.0f, "-2k" }, { 3520.0f, "3.5k" },
        { 250.0f, "250" }, { 10.0f, "10" }, { -27.5f, "-28" },
        { 9.96f, "10" }, { 1.0f, "1" }, { 2.5f, "2.5" },
        { 0.5f, ".5" }, { -0.5f, "-.5" }, { 0.1f, ".1" },
        { 0.05f, ".05" }, { 0.001f, ".001" }, { -0.02f, "-.02" },
        { 0.0f, "0" },
        // Three decimals would leave a lone point: the first digit that is not zero is shown.
        { 0.0004f, ".0004" }, { -0.0004f, "-.0004" }, { 0.00012f, ".0001" }, { 1.0e-7f, ".0000001" },
    };
    // Each value's text must match exactly; the streamed value names the failing row.
    for (const auto& row : rows)
        EXPECT_EQ (LabeledKnob::formatValue (row.v), row.text) << row.v;
}

TEST_F (KnobTest, ScaleRingHasThreeNumbersBelow68PxAndFiveFrom68)
{
    const auto narrow = placedKnob (host.state, "osc1.timbre", 67);
    const auto wide = placedKnob (host.state, "osc1.timbre", 68);

    juce::StringArray narrowTexts, wideTexts;
    for (const auto& mark : narrow->scaleMarks())
    {
        narrowTexts.add (mark.text);
        // Each narrow mark's top row must lie within the knob, unless the mark sits above the top
        // edge.
        EXPECT_TRUE (narrow->getLocalBounds().contains (mark.area.withHeight (1)) || mark.area.getY() < 0) << mark.text;
    }
    for (const auto& mark : wide->scaleMarks())
        wideTexts.add (mark.text);
    // osc1.timbre runs 0 to 10: a 67 px knob marks both ends and the middle, and a 68 px knob adds
    // the quarters.
    EXPECT_EQ (narrowTexts, juce::StringArray ({ "0", "5", "10" }));
    EXPECT_EQ (wideTexts, juce::StringArray ({ "0", "2.5", "5", "7.5", "10" }));

    // Minimum at the lower left, maximum at the lower right, the middle on top.
    const auto marks = wide->scaleMarks();
    EXPECT_LT (marks.front().area.getX(), marks.back().area.getX());
    // The middle of five marks sits higher than the first.
    EXPECT_LT (marks[2].area.getY(), marks.front().area.getY());

    // A skewed range shows real values at the even steps of the travel.
    const auto coarse = placedKnob (host.state, "osc1.coarse", 92, 102);
    EXPECT_EQ (coarse->scaleMarks().front().text, "28");
    EXPECT_EQ (coarse->scaleMarks()[2].text, "262");
    EXPECT_EQ (coarse->scaleMarks().back().text, "3.5k");
}

TEST_F (KnobTest, RightClickTogglesTheOptOutAndShowsTheHeldRing)
{
    auto knob = placedKnob (host.state, "osc1.timbre");
    auto* parameter = host.state.getParameter ("osc1.timbre");
    host.set ("osc1.timbre", 7.0f);
    // (73, 40) lies on the held ring. Its alpha stays 0 until the tree's "animOn" property is set.
    const auto ringPixel = [&] { return render (*knob).getPixelAt (73, 40); };
    EXPECT_EQ (ringPixel().getAlpha(), 0) << "no ring while the animation is off";

    // A right press, drag and release turns the opt-out off without moving the value or touching
    // the knob.
    knob->slider.mouseDown (mouseAt (knob->slider, { 20, 20 }, right));
    knob->slider.mouseDrag (mouseAt (knob->slider, { 20, 60 }, right, true));
    knob->slider.mouseUp (mouseAt (knob->slider, { 20, 60 }, right, true));
    EXPECT_FALSE (zorlin::knobOptOut::isOn ("osc1.timbre"));
    EXPECT_FLOAT_EQ (host.get ("osc1.timbre"), 7.0f) << "the click does not turn the knob";
    EXPECT_EQ (zorlin::knobTouch::active.count (parameter), 0u);
    EXPECT_EQ (ringPixel().getAlpha(), 0) << "still no ring: the animation is off";

    // Setting "animOn" on the tree's state alone makes the ring show; the knob is not touched.
    host.state.state.setProperty ("animOn", true, nullptr);
    const auto ring = ringPixel();
    EXPECT_GT (ring.getAlpha(), 100);
    EXPECT_TRUE (near (ring, juce::Colour (0xffb43a32), 12)) << ring.toString();

    // A ctrl click, and a click on the label, toggle it back.
    knob->slider.mouseDown (mouseAt (knob->slider, { 20, 20 }, ctrlLeft));
    knob->slider.mouseUp (mouseAt (knob->slider, { 20, 20 }, ctrlLeft));
    EXPECT_TRUE (zorlin::knobOptOut::isOn ("osc1.timbre"));
    EXPECT_EQ (ringPixel().getAlpha(), 0);
    // (40, 88) lies in the label strip near the knob's 94 px bottom; a right press there toggles
    // the opt-out too.
    knob->mouseDown (mouseAt (*knob, { 40, 88 }, right));
    EXPECT_FALSE (zorlin::knobOptOut::isOn ("osc1.timbre"));
}

TEST_F (KnobTest, APressHoldsTheKnobUntilReleaseOrDestruction)
{
    auto knob = placedKnob (host.state, "osc1.timbre");
    auto* parameter = host.state.getParameter ("osc1.timbre");
    juce::Array<bool> held;
    knob->slider.onHeld = [&] (bool down) { held.add (down); };

    // A press adds the parameter to the shared touched set.
    knob->slider.mouseDown (mouseAt (knob->slider, { 30, 30 }));
    EXPECT_EQ (zorlin::knobTouch::active.count (parameter), 1u);
    // Released far away from the knob.
    knob->slider.mouseUp (mouseAt (knob->slider, { 400, -300 }, left, true));
    EXPECT_EQ (zorlin::knobTouch::active.count (parameter), 0u);
    EXPECT_EQ (held, juce::Array<bool> ({ true, false }));

    held.clear();
    knob->slider.mouseDown (mouseAt (knob->slider, { 30, 30 }));
    // Destroying the knob mid-press clears the touched set and still reports the release.
    knob.reset();
    EXPECT_TRUE (zorlin::knobTouch::active.empty()) << "a destroyed knob leaves nothing touched";
    EXPECT_EQ (held, juce::Array<bool> ({ true, false }));
}

TEST_F (KnobTest, DoubleClickReturnsToTheDefaultOnlyWhenBound)
{
    auto knob = placedKnob (host.state, "osc1.timbre");
    host.set ("osc1.timbre", 8.0f);
    // A right double click leaves 8; a left one restores the default of 2.5.
    knob->slider.mouseDoubleClick (mouseAt (knob->slider, { 30, 30 }, right, false, 2));
    EXPECT_FLOAT_EQ (host.get ("osc1.timbre"), 8.0f) << "a right double click does nothing extra";
    knob->slider.mouseDoubleClick (mouseAt (knob->slider, { 30, 30 }, left, false, 2));
    EXPECT_FLOAT_EQ (host.get ("osc1.timbre"), 2.5f);

    // Bound to nothing: no scale, no default to return to, nothing touched.
    auto stray = placedKnob (host.state, "osc99.timbre");
    EXPECT_TRUE (stray->scaleMarks().empty());
    stray->slider.setValue (0.3, juce::dontSendNotification);
    stray->slider.mouseDoubleClick (mouseAt (stray->slider, { 30, 30 }, left, false, 2));
    EXPECT_DOUBLE_EQ (stray->slider.getValue(), 0.3);
    stray->slider.mouseDown (mouseAt (stray->slider, { 30, 30 }));
    stray->slider.mouseUp (mouseAt (stray->slider, { 30, 30 }));
    EXPECT_TRUE (zorlin::knobTouch::active.empty());
    // Painting an unbound knob is run once as well.
    render (*stray);
}

TEST_F (KnobTest, MiniKnobWearsTheRingInsideItsBounds)
{
    zorlin::MiniKnob knob (host.state, "seqA.s1", 0);
    knob.setSize (34, 34);
    host.state.state.setProperty ("animOn", true, nullptr);
    // The ring's pixel at x 1 lies inside the 34 px bounds. It stays clear until the opt-out for
    // seqA.s1 is set off.
    EXPECT_EQ (render (knob).getPixelAt (1, 17).getAlpha(), 0);
    zorlin::knobOptOut::set ("seqA.s1", false);
    EXPECT_TRUE (near (render (knob).getPixelAt (1, 17), juce::Colour (0xffb43a32), 12));
}

TEST (SemitoneStepper, ReadoutsAndOneUndoStepPerClick)
{
    testing_support::ParameterHost host;
    zorlin::SemitoneStepper stepper (host.state, "osc1.transpose");
    const struct
    {
        float x;
        const char* readout;
    } rows[] { { 7.0f, "+7 ST" }, { 0.0f, "0 ST" }, { -12.0f, "-12 ST" }, { 0.5f, "+1 ST" }, { -0.5f, "-1 ST" } };
    for (const auto& row : rows)
    {
        // 0.5 shows as +1 and -0.5 as -1, so halves round away from zero.
        stepper.updateLabel (row.x);
        EXPECT_EQ (stepper.readout, row.readout) << row.x;
    }

    // The parameter drives the readout.
    host.set ("osc1.transpose", 5.0f);
    EXPECT_EQ (stepper.readout, "+5 ST");

    stepper.setSize (96, 20);
    // The buttons take 22 px at each end, leaving 96 − 44 = 52 px for the readout.
    EXPECT_EQ (stepper.minus.getBounds(), juce::Rectangle<int> (0, 0, 22, 20));
    EXPECT_EQ (stepper.plus.getBounds(), juce::Rectangle<int> (74, 0, 22, 20));
    EXPECT_EQ (stepper.readoutArea, juce::Rectangle<int> (22, 0, 52, 20));
}

TEST (SemitoneStepper, EachClickIsOneUndoStepAndTheEndsHold)
{
    editor_testing::EditorRig rig;
    auto& p = rig.processor;
    zorlin::SemitoneStepper stepper (p.apvts, "osc2.transpose");
    auto* parameter = p.apvts.getParameter ("osc2.transpose");
    const auto value = [&] { return parameter->convertFrom0to1 (parameter->getValue()); };
    // Counts recorded changes so that each click can be checked to add exactly one.
    const auto steps = rig.recordedChanges();

    stepper.plus.onClick();
    stepper.plus.onClick();
    stepper.minus.onClick();
    EXPECT_FLOAT_EQ (value(), 1.0f);
    EXPECT_EQ (stepper.readout, "+1 ST");
    // Two ups and one down end at +1 and add three changes.
    EXPECT_EQ (rig.recordedChanges(), steps + 3);

    // Normalised 1 is the top of the range, +24.
    parameter->setValueNotifyingHost (1.0f);
    const auto atTop = rig.recordedChanges();
    stepper.plus.onClick();
    EXPECT_FLOAT_EQ (value(), 24.0f) << "+ at the top of the range leaves the value";
    // A click that cannot move the value records no change.
    EXPECT_EQ (rig.recordedChanges(), atTop);

    parameter->setValueNotifyingHost (0.0f);
    stepper.minus.onClick();
    // At the bottom, −24, a minus click leaves the value unchanged.
    EXPECT_FLOAT_EQ (value(), -24.0f);

    // A stepper bound to nothing shows 0 ST and its clicks do nothing.
    zorlin::SemitoneStepper stray (p.apvts, "nothing.transpose");
    stray.plus.onClick();
    // An unbound stepper shows 0 ST and ignores its clicks.
    EXPECT_EQ (stray.readout, "0 ST");
}

TEST (ModeBox, ItemIdsFollowTheChoices)
{
    testing_support::ParameterHost host;
    zorlin::ModeBox mode (host.state, "osc1.modwave", { "SINE", "TRIANGLE", "SAW", "SQUARE" });
    ASSERT_EQ (mode.box.getNumItems(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (mode.box.getItemId (i), i + 1);
    host.set ("osc1.modwave", 2.0f);
    EXPECT_EQ (mode.box.getSelectedId(), 3);
    mode.box.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (host.get ("osc1.modwave"), 3.0f);

    zorlin::ModeBox stray (host.state, "osc1.nothing", { "A", "B" });
    EXPECT_EQ (stray.box.getNumItems(), 2);
    // With no parameter there is no attachment, but the box still lists its choices.
    EXPECT_EQ (stray.attachment, nullptr);
}

TEST (HoldButton, ReportsPressReleaseAndHover)
{
    zorlin::HoldButton pulse ("PULSE");
    juce::Array<bool> calls;
    pulse.onHold = [&] (bool down) { calls.add (down); };
    pulse.setState (juce::Button::buttonOver);
    pulse.setState (juce::Button::buttonDown);
    pulse.setState (juce::Button::buttonNormal);
    // Each state change reports whether the button is now down: hover gives false, a press true,
    // and the return to normal false.
    EXPECT_EQ (calls, juce::Array<bool> ({ false, true, false }));
}

TEST (Led, StoresOnlyRealMovesAndGlowsAbove004)
{
    zorlin::Led lamp;
    lamp.setSize (24, 24);
    bool self = true, children = true;
    // The lamp takes no clicks for itself or its children.
    lamp.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
    // 0.01 is too small a move to store. 2 is clamped to 1, and −1 to 0.
    lamp.setLevel (0.01f);
    EXPECT_EQ (lamp.level, 0.0f) << "a move of 0.02 or less is not stored";
    lamp.setLevel (2.0f);
    EXPECT_EQ (lamp.level, 1.0f);
    lamp.setLevel (-1.0f);
    EXPECT_EQ (lamp.level, 0.0f);

    // Anything drawn farther out than the lamp's rim is glow.
    const auto glowOutsideBody = [&] (float level)
    {
        lamp.level = level;
        const auto image = render (lamp);
        const auto body = lamp.lampBounds();
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0
                    && juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom (body.getCentre())
                           > body.getWidth() * 0.5f + 1.5f)
                    return true;
        return false;
    };
    EXPECT_FALSE (glowOutsideBody (0.04f));
    // Glow starts above a level of 0.04.
    EXPECT_TRUE (glowOutsideBody (0.05f));
    EXPECT_TRUE (glowOutsideBody (1.0f));

    zorlin::Led tiny;
    tiny.setSize (6, 6);
    tiny.level = 1.0f;
    // A 6 px lamp at full level is painted once as well.
    render (tiny);
}

namespace
{
// A lamp drawn in place at its exact level, beside which a kept look is
// measured.
struct DrawnLamp : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        const zorlin::Led& shape = lamp;
        // Draws the look directly at the lamp's exact level, glowing above 0.04 as a kept lamp
        // does.
        zorlin::Led::drawLook (g, shape.lampBounds(), lamp.colour, lamp.level, lamp.level > 0.04f);
    }
    zorlin::Led lamp;
};

// A plate under the lamps, so that blending onto it counts.
struct Plate : juce::Component
{
    // An opaque plate under the lamps, so that differences in blending show in the snapshot.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff5a6470)); }
};

// How far two pictures of the same size lie apart: the largest difference
// in any channel, and how many pixels differ by more than `noticeable`.
struct Apart
{
    int largest = 0;
    int noticeable = 0;
};

// Walks a's size, so b must be at least as large.
Apart howFarApart (const juce::Image& a, const juce::Image& b, int noticeable = 3)
{
    Apart apart;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const auto most = std::max ({ std::abs ((int) p.getRed() - (int) q.getRed()),
                                          std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                          std::abs ((int) p.getBlue() - (int) q.getBlue()),
                                          std::abs ((int) p.getAlpha() - (int) q.getAlpha()) });
            apart.largest = std::max (apart.largest, most);
            // The comparison adds one for each pixel past the threshold.
            apart.noticeable += most > noticeable;
        }
    return apart;
}
} // namespace

// A lamp shows its look from a kept image: within a few steps of drawing it
// in place at its exact level, at any zoom, place between pixels, size and
// colour; every change of level that repaints shows at the next paint.
TEST (Led, AKeptLookShowsWhatDrawingInPlaceShows)
{
    // The rack holds a zoomable layer, and both lamps share the same box in it. The drawn lamp
    // starts hidden, so only one lamp shows at a time.
    Plate rack;
    rack.setSize (120, 90);
    juce::Component zoomed;
    zoomed.setBounds (rack.getLocalBounds());
    rack.addAndMakeVisible (zoomed);
    zorlin::Led kept;
    DrawnLamp drawn;
    zoomed.addAndMakeVisible (kept);
    zoomed.addChildComponent (drawn);

    int largest = 0;
    // Each case sets a zoom on the layer, a pixel scale for the snapshot, a box and a colour. A
    // zoom of 0.856 puts the edges between pixels.
    for (const auto& [zoom, pixelScale, box, colour] :
         { std::tuple { 1.0f, 1.0f, juce::Rectangle<int> (30, 20, 24, 24), juce::Colour (0xffd8402e) },
           std::tuple { 0.856f, 1.0f, juce::Rectangle<int> (31, 23, 24, 24), juce::Colour (0xffd8402e) },
           std::tuple { 0.856f, 1.0f, juce::Rectangle<int> (47, 19, 18, 14), juce::Colour (0xff40c060) },
           std::tuple { 1.0f, 2.0f, juce::Rectangle<int> (13, 9, 24, 24), juce::Colour (0xff3080ff) },
           std::tuple { 1.3f, 1.5f, juce::Rectangle<int> (17, 21, 30, 30), juce::Colour (0xffd8402e) } })
    {
        zoomed.setTransform (juce::AffineTransform::scale (zoom));
        kept.setBounds (box);
        drawn.setBounds (box);
        kept.colour = drawn.lamp.colour = colour;
        // The drawn lamp's own Led gets the box too, so its lampBounds match the kept lamp's.
        drawn.lamp.setBounds (box);
        const auto snapshot = [&] { return rack.createComponentSnapshot (rack.getLocalBounds(), true, pixelScale); };

        juce::Image before;
        for (const auto level : { 0.0f, 0.03f, 0.05f, 0.21f, 0.5f, 0.77f, 0.99f, 1.0f })
        {
            const auto where = "zoom " + juce::String (zoom) + " x" + juce::String (pixelScale) + " at "
                             + box.toString() + ", level " + juce::String (level);
            kept.setVisible (true);
            drawn.setVisible (false);
            kept.setLevel (level);
            // The drawn lamp copies the stored level, not the requested one.
            drawn.lamp.level = kept.level;
            const auto shown = snapshot();
            // 1.0 is skipped because 1.0 − 0.99 = 0.01 is too small a move to store, so that
            // snapshot repeats the one before.
            if (before.isValid() && level != 1.0f)
                EXPECT_GT (howFarApart (before, shown).largest, 0) << "the new level shows, " << where;
            before = shown;

            kept.setVisible (false);
            drawn.setVisible (true);
            // Compares the snapshot with the kept lamp against one with the drawn lamp in the same
            // place.
            const auto apart = howFarApart (shown, snapshot());
            largest = std::max (largest, apart.largest);
            // The renderer rounds an edge of a shape a little differently
            // where the shape lies elsewhere in its image: a pixel or two.
            EXPECT_LE (apart.largest, 12) << where;
            EXPECT_LE (apart.noticeable, 3) << where;
        }
    }
    // Reports the largest difference seen over all cases and levels.
    std::cout << "largest channel difference of a kept lamp: " << largest << "\n";

    // A new colour is a new look at once.
    kept.setVisible (true);
    drawn.setVisible (false);
    // Only the colour changes, yet the repaint must show it at once.
    kept.colour = juce::Colours::blue;
    kept.repaint();
    // The centre goes through the last case's zoom of 1.3: the box (17, 21, 30, 30) has centre
    // (32, 36), which becomes (41.6, 46.8). The pixel checked is therefore (41, 48).
    const auto centre = kept.getBounds().getCentre().toFloat().transformedBy (zoomed.getTransform()) * 1.0f;
    const auto lit = render (rack).getPixelAt ((int) centre.x, (int) centre.y + 2);
    EXPECT_GT ((int) lit.getBlue(), (int) lit.getRed() + 100) << lit.toString();
    // The shared store of kept pixels must stay within Led::keptPixels.
    EXPECT_LE (zorlin::Led::keptPixelCount(), zorlin::Led::keptPixels);
}
