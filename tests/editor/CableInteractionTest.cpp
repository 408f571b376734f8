// The cable overlay's mouse and keys, driven with synthesised events and a
// hand-driven timer: what it takes, what each gesture selects, opens,
// carries or removes, and how it lets go of cables that have gone.

#include "editor/CableOverlay.h"
#include "editor/Palette.h"

#include <gtest/gtest.h>

using zorlin::CableOverlay;
using zorlin::Cable;
using Point = juce::Point<float>;
using Gesture = CableOverlay::Gesture;

namespace
{
// Button and modifier sets for the synthesised events: a plain left press, a right press, and left
// presses with ctrl, shift or alt held.
const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
const juce::ModifierKeys ctrlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };
const juce::ModifierKeys shiftLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
const juce::ModifierKeys altLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };

// Cables are compared by their endpoints, not by object identity.
bool same (const Cable& a, const Cable& b) { return a.sameEndpoints (b); }

struct Overlay : ::testing::Test
{
    // Every callback appends a word to the log, so each test checks the sequence as a comma-joined
    // string. Drag start sets overlay.dragging and end, cancel and drop clear it, so the overlay
    // sees a live drag between them; a new cable does not set it.
    void SetUp() override
    {
        overlay.setSize (1000, 600);
        overlay.flowMode = 0;
        overlay.onPlugDrag = [this] (const Cable& c, bool out) { log.add ("drag"); cable = c; flag = out; overlay.dragging = true; };
        overlay.onPlugNewCable = [this] (const Cable& c, bool out) { log.add ("new"); cable = c; flag = out; };
        overlay.onDragMove = [this] (juce::Point<int>) { log.add ("move"); };
        overlay.onDragEnd = [this] (juce::Point<int>) { log.add ("end"); overlay.dragging = false; };
        overlay.onCancelDrag = [this] { log.add ("cancel"); overlay.dragging = false; };
        overlay.onCarryDrop = [this] (juce::Point<int> q) { log.add ("drop"); dropAt = q; overlay.dragging = false; };
        overlay.onRemoveCable = [this] (const Cable& c) { log.add ("remove"); cable = c; };
        overlay.onCableColour = [this] (const Cable& c, int slot) { log.add ("colour " + juce::String (slot)); cable = c; };
        overlay.onPanToJack = [this] (const Cable& c, bool out) { log.add ("pan"); cable = c; flag = out; };
    }

    // The record is returned so tests can compare it with what the callbacks report. Each cable's
    // index is its position at the time it is added, and later cables are drawn over earlier ones.
    Cable add (Cable record, Point out, Point in)
    {
        CableOverlay::DrawnCable c;
        c.cable = record;
        c.outPos = out;
        c.inPos = in;
        c.colour = juce::Colours::orange;
        c.index = (int) overlay.cables.size();
        overlay.cables.push_back (c);
        return record;
    }

    // Three cables from three outputs into one input, stacked as drawn.
    std::vector<Cable> stackOfThree()
    {
        // Three outputs along y = 400 into the same input, their in plugs 3 px apart at x = 300 (y
        // 200, 197, 194); the last added, at 194, is on top.
        return { add ({ 1, 0, 9, 0, -1 }, { 100, 400 }, { 300, 200 }),
                 add ({ 2, 0, 9, 0, -1 }, { 160, 400 }, { 300, 197 }),
                 add ({ 3, 0, 9, 0, -1 }, { 220, 400 }, { 300, 194 }) };
    }

    // Every event carries pressedAt as its mouse-down position, so drag distances are measured
    // from the last press().
    juce::MouseEvent event (Point at, juce::ModifierKeys mods, bool dragged = false)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &overlay, &overlay, now, pressedAt, now, 1, dragged };
    }
    // The position is recorded before mouseDown so that this event, and every later one, reports
    // it as the press point.
    void press (Point at, juce::ModifierKeys mods = left) { pressedAt = at; overlay.mouseDown (event (at, mods)); }
    void moveTo (Point at, juce::ModifierKeys mods = left) { overlay.mouseDrag (event (at, mods, true)); }
    void release (Point at, juce::ModifierKeys mods = left) { overlay.mouseUp (event (at, mods)); }
    void click (Point at, juce::ModifierKeys mods = left) { press (at, mods); release (at, mods); }
    bool key (int code) { return overlay.keyPressed (juce::KeyPress (code)); }
    // Each tick is 1/30 s, so 60 ticks make the two seconds the cycling footer names.
    void ticks (int n) { for (int i = 0; i < n; ++i) overlay.tickInspection (1.0f / 30.0f); }
    // A 10 px square inside chooser row k: row tops step 38 px from box.y + 34, and the square
    // sits 10 px lower, 40 px in from the left. Example: k = 1 puts it at box.y + 82.
    juce::Rectangle<int> chooserRow (int k)
    {
        const auto box = overlay.stackBounds();
        return { box.getX() + 40, box.getY() + 34 + 38 * k + 10, 10, 10 };
    }

    CableOverlay overlay;
    juce::StringArray log;
    // All -1 means no callback has reported a cable yet.
    Cable cable { -1, -1, -1, -1, -1 };
    bool flag = false;
    juce::Point<int> dropAt;
    Point pressedAt;
};
} // namespace

TEST_F (Overlay, HitTestTakesPlugsCablesAndBoxesButNotKnobs)
{
    // A cable hanging straight down and up again at x = 100, one a hair to
    // the left of x = 400, one with its plug 12.01 px below a point, and two
    // lying exactly on top of each other.
    add ({ 1, 0, 2, 0, -1 }, { 100, 100 }, { 100, 140 });
    // Placed 0.01 px left of 400, so the point at x = 408 lies 8.01 px away and is refused.
    add ({ 3, 0, 4, 0, -1 }, { 399.99f, 100 }, { 399.99f, 140 });
    // The plugs sit at y = 100.01, so (500, 88) is 12.01 px from one.
    add ({ 5, 0, 6, 0, -1 }, { 500, 100.01f }, { 700, 100.01f });
    const auto under = add ({ 7, 0, 8, 0, -1 }, { 600, 300 }, { 800, 300 });
    const auto over = add ({ 7, 1, 8, 1, -1 }, { 600, 300 }, { 800, 300 });
    // The point halfway along the overlapping pair, rounded to whole pixels; the knob below is
    // centred 2 px under it.
    const auto middle = overlay.pathBetween ({ 600, 300 }, { 800, 300 }).at (0.5f).roundToInt();
    overlay.isKnobAt = [middle] (Point p) { return p.getDistanceFrom (middle.toFloat() + Point (0, 2)) < 6.0f; };

    struct Row { int x, y; bool taken; const char* what; };
    // Both reaches are inclusive: 12 px from a plug and 8 px from a cable are still taken, while
    // anything further is not.
    const Row rows[] = {
        { 100, 88, true, "12.0 px above a plug" },
        { 112, 100, true, "12.0 px beside a plug" },
        { 500, 88, false, "12.01 px above a plug, away from its cable" },
        { 108, 125, true, "8.0 px beside a cable" },
        { 92, 125, true, "8.0 px on its other side" },
        { 109, 125, false, "9 px beside a cable" },
        { 408, 125, false, "8.01 px beside a cable" },
        { middle.x, middle.y + 2, false, "a knob under a cable, off the plugs" },
        { 600, 300, true, "a plug over a knob is still a plug" },
        { 950, 550, false, "nothing there" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (overlay.hitTest (row.x, row.y), row.taken) << row.what;

    // Overlapping cables: the later one is found, by its plug and its curve.
    Cable found;
    bool outEnd = false;
    // (601, 300) is beside both overlapping out plugs, and the later-added cable wins.
    ASSERT_TRUE (overlay.plugAt ({ 601, 300 }, found, outEnd));
    EXPECT_TRUE (same (found, over));
    EXPECT_TRUE (outEnd);
    // (795, 300) is 5 px from the shared in plug, so the in end is reported.
    ASSERT_TRUE (overlay.plugAt ({ 795, 300 }, found, outEnd));
    EXPECT_FALSE (outEnd);
    ASSERT_TRUE (overlay.findCable (overlay.pathBetween ({ 600, 300 }, { 800, 300 }).at (0.3f), found));
    EXPECT_TRUE (same (found, over));
    EXPECT_FALSE (same (found, under));

    // While carrying, hitTest takes every point, even where nothing lies.
    overlay.carrying = true;
    EXPECT_TRUE (overlay.hitTest (950, 550)) << "carrying takes every point";
    overlay.carrying = false;

    // Setting a list and an anchor is enough to give the chooser box bounds; its top-left corner
    // is taken as well as its centre.
    overlay.stackList = { under, over };
    overlay.stackAnchor = { 900, 450 };
    const auto box = overlay.stackBounds();
    ASSERT_FALSE (box.isEmpty());
    EXPECT_TRUE (overlay.hitTest (box.getCentreX(), box.getCentreY()));
    EXPECT_TRUE (overlay.hitTest (box.getX(), box.getY()));
}

TEST_F (Overlay, APressedPlugIsPickedUpAfterMoreThanFivePixels)
{
    const auto c = add ({ 1, 0, 2, 0, -1 }, { 100, 100 }, { 400, 300 });

    // A plain press must move strictly more than 5 px before a drag starts, while shift on an out
    // plug or alt on an in plug asks for a new cable at once, with no movement.
    struct Row { juce::ModifierKeys mods; Point at; float move; const char* expected; bool outEnd; };
    const Row rows[] = {
        { left, { 100, 100 }, 5.0f, "", true },
        { left, { 100, 100 }, 5.01f, "drag", true },
        { left, { 398, 302 }, 5.01f, "drag", false },
        { shiftLeft, { 100, 100 }, 0.0f, "new", true },
        { altLeft, { 398, 302 }, 0.0f, "new", false },
    };
    for (const auto& row : rows)
    {
        // Reset so that each row's log, reported cable and drag flag start empty.
        log.clear();
        cable = { -1, -1, -1, -1, -1 };
        overlay.dragging = false;
        press (row.at, row.mods);
        moveTo (row.at + Point (row.move, 0.0f), row.mods);
        // The drag callback sets dragging, so the same mouseDrag goes on to report a move:
        // "drag,move". The new-cable callback leaves dragging false, giving "new" alone.
        EXPECT_EQ (log.joinIntoString (","), juce::String (row.expected).isEmpty() ? "" : juce::String (row.expected) + (overlay.dragging ? ",move" : ""));
        if (juce::String (row.expected).isNotEmpty())
        {
            EXPECT_TRUE (same (cable, c));
            EXPECT_EQ (flag, row.outEnd);
        }
        release (row.at + Point (row.move, 0.0f), row.mods);
        // Cleared so the next row's press starts from idle.
        overlay.clearSelection();
    }
}

TEST_F (Overlay, AStackOfPlugsOpensTheChooserAndCarriesTheChosenCable)
{
    const auto stack = stackOfThree();
    const Point top { 300, 194 };

    // A click: the chooser to select from, at an input.
    click (top);
    EXPECT_EQ (overlay.gesture(), Gesture::selectChooser);
    EXPECT_EQ (overlay.chooserHeading(), "Combined input - select a cable");
    EXPECT_EQ (overlay.stackList.size(), 3u);
    key (juce::KeyPress::escapeKey);
    EXPECT_EQ (overlay.gesture(), Gesture::idle);

    // Held instead: the chooser of the cable to move.
    press (top);
    EXPECT_EQ (overlay.gesture(), Gesture::longPressPending);
    EXPECT_TRUE (overlay.isTimerRunning());
    // Calling the timer by hand stands in for the hold running out, so no real time passes.
    overlay.timerCallback();
    release (top);
    EXPECT_EQ (overlay.gesture(), Gesture::moverChooser);
    EXPECT_EQ (overlay.chooserHeading(), "Choose cable to move");
    EXPECT_EQ (overlay.chooserFooter(), "Then click a destination jack");

    // Its second row: that cable's end at the pressed jack comes away.
    click (chooserRow (1).getCentre().toFloat());
    EXPECT_EQ (overlay.gesture(), Gesture::carrying);
    EXPECT_TRUE (overlay.stackList.empty());
    EXPECT_EQ (log.joinIntoString (","), "drag");
    EXPECT_TRUE (same (cable, stack[1]));
    EXPECT_FALSE (flag) << "the in end";

    // It follows the mouse until the next click, which drops it.
    overlay.mouseMove (event ({ 700, 300 }, {}));
    press ({ 700, 320 });
    release ({ 700, 320 });
    EXPECT_EQ (log.joinIntoString (","), "drag,move,drop");
    EXPECT_EQ (dropAt, juce::Point<int> (700, 320));
    EXPECT_EQ (overlay.gesture(), Gesture::cableSelected);

    // A right click puts a carried cable back.
    log.clear();
    overlay.clearSelection();
    press (top);
    moveTo (top + Point (0, 20));
    // Dragging 20 px off a stack opens the mover chooser as a hold does, so the carry below starts
    // from row 2.
    EXPECT_EQ (overlay.gesture(), Gesture::moverChooser) << "dragging off a stack opens the mover too";
    click (chooserRow (2).getCentre().toFloat());
    click ({ 700, 320 }, right);
    EXPECT_EQ (log.joinIntoString (","), "drag,cancel");
    EXPECT_FALSE (overlay.carrying);

    // At an output the chooser speaks of the source.
    overlay.cables.clear();
    // Two cables from the same output, their out plugs 3 px apart, form a stack at that output.
    add ({ 1, 0, 5, 0, -1 }, { 500, 100 }, { 600, 300 });
    add ({ 1, 0, 6, 0, -1 }, { 500, 97 }, { 700, 300 });
    overlay.clearSelection();
    click ({ 500, 97 });
    EXPECT_EQ (overlay.chooserHeading(), "Source signal - select a cable");
    EXPECT_TRUE (overlay.stackFromOutput);
}

TEST_F (Overlay, ClickingCablesSelectsDeselectsAndPansToFarEnds)
{
    const auto a = add ({ 1, 0, 2, 0, -1 }, { 100, 100 }, { 400, 100 });
    const auto b = add ({ 3, 0, 4, 0, -1 }, { 500, 100 }, { 800, 100 });
    const auto onA = overlay.pathBetween ({ 100, 100 }, { 400, 100 }).at (0.5f);
    const auto onB = overlay.pathBetween ({ 500, 100 }, { 800, 100 }).at (0.5f);

    click (onA);
    EXPECT_TRUE (same (overlay.selected, a));
    click (onB);
    // The second cable is only selected after a first click has cleared the selection; the log
    // stays empty because no callback fires.
    EXPECT_EQ (overlay.gesture(), Gesture::idle) << "a click on another cable only deselects";
    click (onB);
    EXPECT_TRUE (same (overlay.selected, b));
    EXPECT_TRUE (log.isEmpty());
    click ({ 950, 550 });
    EXPECT_EQ (overlay.gesture(), Gesture::idle);

    // An out end hidden under the chrome: the rack is panned to it.
    overlay.visibleArea = [] { return juce::Rectangle<int> (186, 40, 700, 500); };
    click (onA);
    EXPECT_EQ (log.joinIntoString (","), "pan");
    EXPECT_TRUE (same (cable, a));
    EXPECT_TRUE (flag);
    EXPECT_EQ (overlay.stackAnchor, Point (100, 100));
}

TEST_F (Overlay, RemovingAndTheKeys)
{
    const auto a = add ({ 1, 0, 2, 0, -1 }, { 100, 100 }, { 400, 100 });
    const auto onA = overlay.pathBetween ({ 100, 100 }, { 400, 100 }).at (0.5f);

    // With nothing selected, each key is refused.
    EXPECT_FALSE (key (juce::KeyPress::escapeKey)) << "nothing to act on";
    EXPECT_FALSE (key (juce::KeyPress::deleteKey));
    EXPECT_FALSE (key (juce::KeyPress::backspaceKey));
    EXPECT_FALSE (key ('a'));

    // A right press on the cable body, a right press on its plug, and ctrl-left on the body all
    // remove the cable on the press itself, with no release needed.
    for (const auto& [at, mods] : { std::pair { onA, right }, std::pair { Point (100, 100), right }, std::pair { onA, ctrlLeft } })
    {
        log.clear();
        press (at, mods);
        EXPECT_EQ (log.joinIntoString (","), "remove");
        EXPECT_TRUE (same (cable, a));
        EXPECT_EQ (overlay.gesture(), Gesture::idle);
    }

    // Delete and backspace both remove the selected cable and report the key as used.
    for (const auto code : { juce::KeyPress::deleteKey, juce::KeyPress::backspaceKey })
    {
        log.clear();
        overlay.clearSelection();
        click (onA);
        EXPECT_TRUE (key (code));
        EXPECT_EQ (log.joinIntoString (","), "remove");
    }

    // Escape ends the drag first, then the selection.
    overlay.clearSelection();
    click (onA);
    log.clear();
    // Pressed at a's in plug while it is selected; the 20 px move is enough to pick the plug up.
    press ({ 400, 100 }, left);
    press ({ 400, 100 }, left);
    moveTo ({ 420, 100 });
    ASSERT_TRUE (overlay.dragging);
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_EQ (log.joinIntoString (","), "drag,move,cancel");
    overlay.selected = a;
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_EQ (overlay.gesture(), Gesture::idle);
    // A third escape finds nothing left to end and is refused.
    EXPECT_FALSE (key (juce::KeyPress::escapeKey));
}

TEST_F (Overlay, TheChooserCyclesAndPages)
{
    const auto stack = stackOfThree();
    // The cycling footer is only offered with flow on.
    overlay.flowMode = 1;
    click ({ 300, 194 });
    ASSERT_EQ (overlay.gesture(), Gesture::selectChooser);
    EXPECT_EQ (overlay.chooserFooter(), "Cycle signals (2 seconds each)");

    const auto box = overlay.stackBounds();
    click ({ (float) box.getX() + 20, (float) box.getBottom() - 10 });
    EXPECT_EQ (overlay.gesture(), Gesture::cycling);
    EXPECT_EQ (overlay.chooserFooter(), "Stop cycling");
    EXPECT_TRUE (same (overlay.selected, stack[0]));
    // Traced: 59 ticks stay on stack[0], and the 60th moves to stack[1]. After 181 ticks, three
    // steps have passed, and 3 mod 3 brings it back to stack[0].
    ticks (59);
    EXPECT_TRUE (same (overlay.selected, stack[0]));
    ticks (2);
    EXPECT_TRUE (same (overlay.selected, stack[1]));
    ticks (120);
    EXPECT_TRUE (same (overlay.selected, stack[0])) << "wraps after the last";

    // A list of one keeps its entry.
    overlay.stackList = { stack[2] };
    // A list of one selects its only entry and stays on it.
    ticks (61);
    EXPECT_TRUE (same (overlay.selected, stack[2]));

    // Flow off stops it at the next tick.
    overlay.stackList = { stack.begin(), stack.end() };
    overlay.flowMode = 0;
    ticks (1);
    EXPECT_FALSE (overlay.cycling);
    EXPECT_EQ (overlay.chooserFooter(), "Flow is off");

    // Thirteen cables, six a page.
    overlay.clearSelection();
    overlay.cables.clear();
    overlay.stackList.clear();
    // Thirteen cables into one input, their plugs 3 px apart; a visible area 420 px tall limits a
    // page to six.
    for (int i = 0; i < 13; ++i)
        overlay.stackList.push_back (add ({ i, 0, 40, 0, -1 }, { 20.0f + 30.0f * (float) i, 500 }, { 500, 100 - 3.0f * (float) i }));
    overlay.stackAnchor = { 300, 40 };
    overlay.visibleArea = [] { return juce::Rectangle<int> (0, 0, 1000, 420); };
    ASSERT_EQ (overlay.stackPageSize(), 6);
    // Thirteen at six a page makes pages of 6, 6 and 1, so the bottom-right button steps 1, 2 and
    // then wraps to 0.
    for (const auto page : { 1, 2, 0 })
    {
        const auto b = overlay.stackBounds();
        click ({ (float) b.getRight() - 20, (float) b.getBottom() - 10 });
        EXPECT_EQ (overlay.stackPage, page);
    }
}

TEST_F (Overlay, CablesThatGoEndWhatReferredToThem)
{
    const auto stack = stackOfThree();
    const auto onFirst = overlay.pathBetween ({ 100, 400 }, { 300, 200 }).at (0.3f);

    // Selected, then gone.
    click (onFirst);
    ASSERT_EQ (overlay.gesture(), Gesture::cableSelected);
    // Removing the selected cable is only noticed on the next tick.
    overlay.cables.erase (overlay.cables.begin());
    ticks (1);
    EXPECT_EQ (overlay.gesture(), Gesture::idle);

    // Listed in the chooser, then gone.
    click ({ 300, 194 });
    ASSERT_EQ (overlay.gesture(), Gesture::selectChooser);
    overlay.cables.pop_back();
    ticks (1);
    EXPECT_EQ (overlay.gesture(), Gesture::idle);

    // Carried, then gone: the editor's drag is abandoned.
    add (stack[2], { 220, 400 }, { 300, 194 });
    press ({ 300, 194 });
    overlay.timerCallback();
    release ({ 300, 194 });
    click (chooserRow (0).getCentre().toFloat());
    ASSERT_EQ (overlay.gesture(), Gesture::carrying);
    log.clear();
    overlay.cables.clear();
    ticks (1);
    EXPECT_EQ (overlay.gesture(), Gesture::idle);
    // A carried cable that disappears cancels the editor's drag, not just the overlay's gesture.
    EXPECT_EQ (log.joinIntoString (","), "cancel");
}

TEST_F (Overlay, ASwatchRecoloursTheSelectedCable)
{
    const auto a = add ({ 1, 0, 2, 0, 3 }, { 200, 100 }, { 400, 100 });
    // Detailed flow mode gives a selected cable the inspector with its colour swatches.
    overlay.flowMode = 2;
    click (overlay.pathBetween ({ 200, 100 }, { 400, 100 }).at (0.5f));
    ASSERT_TRUE (same (overlay.selected, a));
    ASSERT_FALSE (overlay.detailBounds().isEmpty());
    log.clear();
    click (overlay.colourSwatchBounds (4).getCentre().toFloat());
    EXPECT_EQ (log.joinIntoString (","), "colour 4");
    EXPECT_TRUE (same (cable, a));
    // Recolouring keeps the cable selected.
    EXPECT_TRUE (same (overlay.selected, a));

    // The inspector's top band pans: its left half to the out end.
    log.clear();
    const auto box = overlay.detailBounds();
    click ({ (float) box.getRight() - 10, (float) box.getY() + 10 });
    EXPECT_EQ (log.joinIntoString (","), "pan");
    EXPECT_FALSE (flag);
    // The click falls on the band's right side, so the in end is panned to and inspected (end 1).
    EXPECT_EQ (overlay.inspectedEnd, 1);
}
