// The overlay in a real editor: suggestions while dragging with HINTS on,
// and a cable carried off a stack of plugs re-plugged as one undo step.

#include "tests/editor/CableRig.h"

#include <gtest/gtest.h>

using namespace editor_testing;

namespace
{
// Builds an event whose event component and originator are both the overlay, with the press point
// equal to the position and a click count of 1, so the tests can call the overlay's mouse handlers
// directly.
juce::MouseEvent overlayEvent (zorlin::CableOverlay& overlay, juce::Point<float> at, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &overlay, &overlay, now, at, now, 1, false };
}
} // namespace

TEST (CableOverlayEditor, HintsSuggestTheGateForAnOscillator)
{
    CableRig r;
    auto& e = r.editor;
    e.hintsButton.setToggleState (true, juce::dontSendNotification);

    // With hints on, starting a drag from osc1's first output fills both the suggestions and the
    // target marks.
    e.jackDragStart (r.out ("osc1", 0));
    ASSERT_FALSE (e.overlay.suggestions.empty());
    EXPECT_LE (e.overlay.suggestions.size(), 3u);
    const auto& first = e.overlay.suggestions.front();
    EXPECT_EQ (first.title, "IRIS GATE IN");
    EXPECT_TRUE (first.reason.startsWith ("The classic struck voice."));
    EXPECT_EQ (first.pos, e.plugPoint (*r.in ("lpgA", 0)));

    // Each suggestion must flag exactly one target, so the number of flagged marks has to equal
    // the number of suggestions.
    auto suggested = 0;
    for (const auto& mark : e.overlay.targets)
    {
        if (mark.pos == first.pos)
            EXPECT_TRUE (mark.suggested);
        suggested += mark.suggested ? 1 : 0;
    }
    EXPECT_EQ (suggested, (int) e.overlay.suggestions.size());
    // The drag is ended at a point outside the overlay before the next drag starts.
    e.jackDragEnd ({ -100, -100 });

    // HINTS off: the targets alone.
    e.hintsButton.setToggleState (false, juce::dontSendNotification);
    e.jackDragStart (r.out ("osc1", 0));
    EXPECT_TRUE (e.overlay.suggestions.empty());
    EXPECT_FALSE (e.overlay.targets.empty());
    for (const auto& mark : e.overlay.targets)
        EXPECT_FALSE (mark.suggested);
    e.jackDragEnd ({ -100, -100 });
}

TEST (CableOverlayEditor, ACableCarriedOffAStackIsReplugged)
{
    CableRig r;
    auto& e = r.editor;
    auto& overlay = e.overlay;
    // Both oscillators plug into the Bridge's input 0, with osc2's cable added second, so it is
    // overlay.cables[1]. The third cable goes elsewhere.
    ASSERT_TRUE (r.add ("osc1", 0, "out", 0));
    ASSERT_TRUE (r.add ("osc2", 0, "out", 0));
    ASSERT_TRUE (r.add ("envA", 0, "lpgA", 4));
    ASSERT_EQ (overlay.cables.size(), 3u);
    // These snapshots let the test show that a cancelled carry changes nothing and that a finished
    // one adds exactly one undo step.
    const auto before = r.cables();
    const auto steps = r.steps();

    // Held on the top plug of the Bridge's input 1, then the second row.
    const auto top = overlay.cables[1].inPos;
    overlay.mouseDown (overlayEvent (overlay, top, juce::ModifierKeys::leftButtonModifier));
    // Firing the timer between the press and the release makes the press a hold, which must leave
    // the overlay in the stack chooser.
    overlay.timerCallback();
    overlay.mouseUp (overlayEvent (overlay, top, juce::ModifierKeys::leftButtonModifier));
    ASSERT_EQ (overlay.gesture(), zorlin::CableOverlay::Gesture::moverChooser);
    const auto box = overlay.stackBounds();
    // The point sits 60 px in from the box's left edge and 88 px down from its top: 34 px, then
    // one 38 px row, then 16 px more. The surrounding comment calls this the second row.
    const juce::Point<float> row (box.getX() + 60.0f, box.getY() + 34.0f + 38.0f + 16.0f);
    overlay.mouseDown (overlayEvent (overlay, row, juce::ModifierKeys::leftButtonModifier));
    ASSERT_TRUE (overlay.carrying);
    EXPECT_TRUE (overlay.dragging);
    EXPECT_TRUE (overlay.dragFromOutput) << "the fixed end is osc2's output";

    // A click on nothing: it goes back, unchanged.
    const juce::Point<float> nowhere (5.0f, 5.0f);
    overlay.mouseDown (overlayEvent (overlay, nowhere, juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE (overlay.dragging);
    EXPECT_EQ (r.cables(), before);
    EXPECT_EQ (r.steps(), steps);

    // Again, onto the Bridge's input 2: one step, osc2 now there.
    overlay.clearSelection();
    overlay.mouseDown (overlayEvent (overlay, top, juce::ModifierKeys::leftButtonModifier));
    overlay.timerCallback();
    overlay.mouseUp (overlayEvent (overlay, top, juce::ModifierKeys::leftButtonModifier));
    overlay.mouseDown (overlayEvent (overlay, row, juce::ModifierKeys::leftButtonModifier));
    ASSERT_TRUE (overlay.carrying);
    // The target is the Bridge's input 1, mapped from screen coordinates into the content's
    // coordinates.
    const auto target = e.content.getLocalPoint (nullptr, CableRig::screenOf (r.in ("out", 1)).toFloat());
    overlay.mouseDown (overlayEvent (overlay, target, juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE (overlay.carrying);
    EXPECT_EQ (r.steps(), steps + 1);
    const auto osc2 = r.index ("osc2");
    const auto bridge = r.index ("out");
    auto moved = false;
    for (const auto& c : r.cables())
    {
        // In each cable, c[0] is the source module, c[2] the destination module and c[3] the
        // destination input.
        EXPECT_FALSE (c[0] == osc2 && c[2] == bridge && c[3] == 0) << "osc2 left input 1";
        moved = moved || (c[0] == osc2 && c[2] == bridge && c[3] == 1);
    }
    EXPECT_TRUE (moved);
    // Still three cables: the carried cable was moved, not added again.
    EXPECT_EQ (r.cables().size(), 3u);
}
