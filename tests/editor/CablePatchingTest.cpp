// Patching through the jacks' calls and the overlay's callbacks on a real
// rack (osc1, osc2, envA, lpgA and the Bridge placed): what each drop does
// to the patch and its undo history, the drag's marks and colours, the jack
// under a point, panning and what a move repaints.

#include "editor/CablePath.h"
#include "editor/Palette.h"
#include "tests/editor/CableRig.h"
#include "tests/editor/RepaintLog.h"

#include <gtest/gtest.h>

using editor_testing::CableFields;
using editor_testing::CableRig;
using Dir = zorlin::Jack::Dir;

namespace
{
// A jack by module key, direction and port, for tables of gestures.
struct JackRef
{
    // A table entry; the tests look it up through CableRig::jack and check the result is not null
    // before using it.
    const char* key;
    Dir dir;
    int port;
};

// An empty slot's middle, where no jack lies.
juce::Point<int> emptySpace (CableRig& r)
{
    // Slot 5's middle in content coordinates: 198 + 5 * 300 + 150 = 1848 across, 260 down.
    return r.screenOfContent ({ 198.0f + 5 * 300.0f + 150.0f, 260.0f });
}
} // namespace

// Only an output and an input of compatible kinds make a cable, whichever end the drag starts
// from; every other release adds nothing.
TEST (CablePatching, NewCablesDroppedOnJacks)
{
    const struct
    {
        const char* why;
        JackRef from;
        std::optional<JackRef> to;   // empty: released over an empty slot
        bool added;
    } cases[] {
        { "an output dropped on an input", { "osc1", Dir::Output, 0 }, JackRef { "lpgA", Dir::Input, 0 }, true },
        { "an input dropped on an output makes the same cable", { "lpgA", Dir::Input, 0 }, JackRef { "osc1", Dir::Output, 0 }, true },
        { "a control voltage into an audio input", { "envA", Dir::Output, 0 }, JackRef { "lpgA", Dir::Input, 0 }, false },
        { "released on its own jack", { "osc1", Dir::Output, 0 }, JackRef { "osc1", Dir::Output, 0 }, false },
        { "released on another output", { "osc1", Dir::Output, 0 }, JackRef { "osc2", Dir::Output, 0 }, false },
        { "released in empty space", { "osc1", Dir::Output, 0 }, std::nullopt, false },
    };
    for (const auto& c : cases)
    {
        CableRig r;
        // The expected cable's fields below depend on these two indices.
        ASSERT_EQ (r.index ("osc1"), 1);
        ASSERT_EQ (r.index ("lpgA"), 49);
        const auto before = r.steps();
        auto* from = r.jack (c.from.key, c.from.dir, c.from.port);
        ASSERT_NE (from, nullptr) << c.why;
        // Cases without a target are released over the empty slot's middle.
        const auto to = c.to ? CableRig::screenOf (r.jack (c.to->key, c.to->dir, c.to->port)) : emptySpace (r);

        r.drag (from, to);

        // (1·31 + 0·7 + 49·13 + 0) mod 6 = 2
        const auto expected = c.added ? std::vector<CableFields> { { 1, 0, 49, 0, 2 } } : std::vector<CableFields> {};
        EXPECT_EQ (r.cables(), expected) << c.why;
        // A cable that is added costs exactly one undo step; a refused drop costs none.
        EXPECT_EQ (r.steps() - before, c.added ? 1u : 0u) << c.why;
        // Whatever the outcome, the drag state, dragged jack and target marks are cleared.
        EXPECT_FALSE (r.editor.overlay.dragging) << c.why;
        EXPECT_EQ (r.editor.dragJack, nullptr) << c.why;
        EXPECT_TRUE (r.editor.overlay.targets.empty()) << c.why;
        // The overlay's drawn cables must match the patch right after the drop, without waiting
        // for a later update.
        EXPECT_EQ (r.editor.overlay.cables.size(), expected.size()) << c.why << ": the drawn cables follow at once";
    }
}

TEST (CablePatching, ASecondIdenticalCableIsRefusedWithoutAnUndoStep)
{
    CableRig r;
    r.drag (r.out ("osc1", 0), CableRig::screenOf (r.in ("lpgA", 0)));
    const auto before = r.steps();

    // The drag is started by hand so its target marks can be inspected before the release.
    r.editor.jackDragStart (r.out ("osc1", 0));
    const auto& targets = r.editor.overlay.targets;
    // The mark for the input the existing cable already uses is found by its plug point.
    const auto taken = std::find_if (targets.begin(), targets.end(),
                                     [&] (const auto& t) { return t.pos == r.editor.plugPoint (*r.in ("lpgA", 0)); });
    ASSERT_NE (taken, targets.end());
    EXPECT_FALSE (taken->valid) << "marked as invalid while dragging";
    // Releasing on that same input is refused: the cable count and the undo history stay as they
    // were.
    r.editor.jackDragEnd (CableRig::screenOf (r.in ("lpgA", 0)));

    EXPECT_EQ (r.cables().size(), 1u);
    EXPECT_EQ (r.steps(), before);
}

// One end of an existing cable is picked up and dropped; only a move to a jack of the same
// direction, or a release in empty space, changes the patch, and each change is one undo step.
TEST (CablePatching, APickedUpPlugMovesStaysOrComesOut)
{
    const struct
    {
        const char* why;
        bool fromOutput;
        std::optional<JackRef> to;
        std::vector<CableFields> after;
        unsigned steps;
    } cases[] {
        { "an input plug onto another input keeps its colour", false, JackRef { "lpgA", Dir::Input, 1 }, { { 1, 0, 49, 1, 2 } }, 1 },
        { "back onto its own jack", false, JackRef { "lpgA", Dir::Input, 0 }, { { 1, 0, 49, 0, 2 } }, 0 },
        { "let go in empty space: pulled out", false, std::nullopt, {}, 1 },
        { "let go over an output: stays", false, JackRef { "osc2", Dir::Output, 0 }, { { 1, 0, 49, 0, 2 } }, 0 },
        { "the out plug onto another output", true, JackRef { "osc2", Dir::Output, 0 }, { { 2, 0, 49, 0, 2 } }, 1 },
        { "the out plug over an input: stays", true, JackRef { "lpgA", Dir::Input, 1 }, { { 1, 0, 49, 0, 2 } }, 0 },
    };
    for (const auto& c : cases)
    {
        CableRig r;
        // The cable starts as osc1 out 0 to lpgA in 0, colour 2, as in the first test.
        ASSERT_TRUE (r.add ("osc1", 0, "lpgA", 0));
        const auto before = r.steps();
        auto& overlay = r.editor.overlay;
        ASSERT_EQ (overlay.cables.size(), 1u);
        const auto to = c.to ? CableRig::screenOf (r.jack (c.to->key, c.to->dir, c.to->port)) : emptySpace (r);

        // fromOutput says which plug is picked up; false picks up the input end.
        overlay.onPlugDrag (overlay.cables[0].cable, c.fromOutput);
        ASSERT_TRUE (overlay.dragging) << c.why;
        // The drag is drawn from the end that stays plugged, so dragFromOutput is the opposite of
        // the picked end.
        EXPECT_EQ (overlay.dragFromOutput, ! c.fromOutput) << c.why << ": the other end stays plugged";
        // A move comes before the release, as in a real gesture.
        overlay.onDragMove (to);
        overlay.onDragEnd (to);

        EXPECT_EQ (r.cables(), c.after) << c.why;
        EXPECT_EQ (r.steps() - before, c.steps) << c.why;
        EXPECT_FALSE (overlay.dragging) << c.why;
        // No cable is left marked as grabbed after the release.
        EXPECT_FALSE (r.editor.grabbedCable.has_value()) << c.why;
    }
}

// Right-clicking a jack removes just the last of the cables added on it, as one undo step.
TEST (CablePatching, ARightClickRemovesOnlyTheNewestCableOnAJack)
{
    CableRig r;
    ASSERT_TRUE (r.add ("osc1", 0, "lpgA", 0));
    ASSERT_TRUE (r.add ("osc2", 0, "lpgA", 0));
    ASSERT_TRUE (r.add ("osc1", 1, "lpgA", 0));
    const auto before = r.steps();

    r.editor.jackRightClicked (r.in ("lpgA", 0));
    // osc2's remaining cable has colour 3, which agrees with (2·31 + 0·7 + 49·13 + 0) mod 6 = 699
    // mod 6 = 3.
    EXPECT_EQ (r.cables(), (std::vector<CableFields> { { 1, 0, 49, 0, 2 }, { 2, 0, 49, 0, 3 } }));
    EXPECT_EQ (r.steps() - before, 1u);

    // lpgA in 2 and envA out 0 have no cables: nothing changes and no undo step is added.
    r.editor.jackRightClicked (r.in ("lpgA", 2));
    r.editor.jackRightClicked (r.out ("envA", 0));
    EXPECT_EQ (r.cables().size(), 2u) << "jacks without cables";
    EXPECT_EQ (r.steps() - before, 1u);

    // osc2's output had a single cable, so that one goes.
    r.editor.jackRightClicked (r.out ("osc2", 0));
    EXPECT_EQ (r.cables(), (std::vector<CableFields> { { 1, 0, 49, 0, 2 } })) << "an output loses its newest cable";
}

// Moves and releases reported with no drag in progress, or after a drag was ended some other way,
// must not patch anything.
TEST (CablePatching, MovesAndReleasesWithoutADragDoNothing)
{
    CableRig r;
    const auto target = CableRig::screenOf (r.in ("lpgA", 0));

    // After a right press: the jack still reports the mouse's moves.
    r.editor.jackRightClicked (r.out ("osc1", 0));
    r.editor.jackDragMove (target);
    r.editor.jackDragEnd (target);
    EXPECT_TRUE (r.cables().empty());
    // No drag was started, so dragTo stays at its default point.
    EXPECT_EQ (r.editor.overlay.dragTo, juce::Point<float>());

    // Undo ends a drag; the release that follows changes nothing.
    ASSERT_TRUE (r.add ("osc2", 0, "lpgA", 1));
    r.editor.jackDragStart (r.out ("osc1", 0));
    // recallHistory(-1) is the undo; it also ends the drag that was started.
    r.editor.recallHistory (-1);
    EXPECT_FALSE (r.editor.overlay.dragging);
    r.editor.jackDragMove (target);
    r.editor.jackDragEnd (target);
    EXPECT_TRUE (r.cables().empty()) << "only the undo happened";

    // Escape through the overlay's cancel.
    r.editor.jackDragStart (r.out ("osc1", 0));
    // keyPressed reports Escape as handled, and the cancel it triggers ends the drag and drops the
    // marks.
    EXPECT_TRUE (r.editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (r.editor.overlay.dragging);
    EXPECT_TRUE (r.editor.overlay.targets.empty());
    r.editor.jackDragEnd (target);
    EXPECT_TRUE (r.cables().empty());
}

// While dragging from an output, every input on a showing panel gets a mark; it is valid unless
// the input is audio or already holds this cable.
TEST (CablePatching, ADragMarksEveryShowingJackItCouldEndOn)
{
    // fltA is placed once and taken out again: its panel exists, hidden.
    CableRig r;
    // fltA is placed in slot 5 and then taken out; its jacks still exist, which the assertion
    // checks, but its panel is hidden.
    r.processor.performPatchChange ([&] { r.processor.placeModuleAt ("fltA", 5); });
    ASSERT_NE (r.in ("fltA", 0), nullptr);
    r.processor.performPatchChange ([&] { r.processor.removeFromCase ("fltA"); });
    // This cable makes lpgA's port 4 the existing jack for envA's output.
    ASSERT_TRUE (r.add ("envA", 0, "lpgA", 4));

    r.editor.jackDragStart (r.out ("envA", 0));
    auto& overlay = r.editor.overlay;
    EXPECT_TRUE (overlay.dragging);
    EXPECT_TRUE (overlay.dragFromOutput);
    EXPECT_EQ (overlay.dragFrom, r.editor.plugPoint (*r.out ("envA", 0)));
    EXPECT_EQ (overlay.dragTo, overlay.dragFrom) << "a new cable starts as a point";

    // Counted so the last check fails if any mark beyond the showing inputs is added.
    size_t expected = 0;
    for (auto* j : r.editor.jacks)
    {
        if (j->dir != Dir::Input)
            continue;
        const auto point = r.editor.plugPoint (*j);
        const auto mark = std::find_if (overlay.targets.begin(), overlay.targets.end(), [&] (const auto& t) { return t.pos == point; });
        if (j->module == r.index ("fltA"))
        {
            EXPECT_EQ (mark, overlay.targets.end()) << "a hidden panel's jack";
            continue;
        }
        ++expected;
        ASSERT_NE (mark, overlay.targets.end()) << j->label;
        const auto existing = j->module == r.index ("lpgA") && j->port == 4;
        // Valid means a non-audio input not already joined to this output.
        EXPECT_EQ (mark->valid, j->kind != zorlin::Port::Kind::Audio && ! existing) << j->label << " of module " << j->module;
        EXPECT_FALSE (mark->suggested);
    }
    EXPECT_EQ (overlay.targets.size(), expected);
    EXPECT_TRUE (overlay.suggestions.empty()) << "no advisor yet";

    // Cancelling clears the drag and its marks and leaves the earlier cable in the patch.
    overlay.onCancelDrag();
    EXPECT_FALSE (overlay.dragging);
    EXPECT_TRUE (overlay.targets.empty());
    EXPECT_EQ (r.cables().size(), 1u);
}

// A new drag takes its colour from the jack's signal kind; a picked-up plug takes the cable's own
// colour.
TEST (CablePatching, DragColoursFollowTheSignalOrTheCable)
{
    CableRig r;
    using K = zorlin::Port::Kind;
    const struct
    {
        const char* why;
        zorlin::Jack* jack;
        K kind;
        juce::Colour colour;
    } cases[] {
        { "audio", r.out ("osc1", 0), K::Audio, juce::Colour (0xff9a9aa2) },
        { "control voltage", r.out ("envA", 0), K::Cv, juce::Colour (0xffcf8a3b) },
        { "pulse (an envelope's trigger input)", r.in ("envA", 0), K::Pulse, zorlin::colours::jackOrange },
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ (c.jack->kind, c.kind) << c.why;
        r.editor.jackDragStart (c.jack);
        EXPECT_EQ (r.editor.overlay.dragColour, c.colour) << c.why;
        // Each case is cancelled so the next drag starts with no drag in progress.
        r.editor.overlay.onCancelDrag();
    }

    // The extra argument gives the cable colour 4.
    ASSERT_TRUE (r.add ("osc1", 0, "lpgA", 0, 4));
    auto& overlay = r.editor.overlay;
    // Picking up the input end: the loose end starts at the in position and the drag is drawn from
    // the out end.
    overlay.onPlugDrag (overlay.cables[0].cable, false);
    EXPECT_EQ (overlay.dragColour, zorlin::colours::cables[4]) << "a picked-up cable keeps its look";
    EXPECT_EQ (overlay.dragTo, overlay.cables[0].inPos);
    EXPECT_EQ (overlay.dragFrom, overlay.cables[0].outPos);
}

// Each move must repaint only the union of the old and new dragged-cable areas, clipped to the
// overlay; with a suggestion panel showing, the whole overlay is repainted.
TEST (CablePatching, AMoveRepaintsOnlyTheOldAndNewCable)
{
    CableRig r;
    auto& overlay = r.editor.overlay;
    // The log collects the areas of the overlay's repaints.
    auto* log = &editor_testing::RepaintLog::on (overlay);

    r.editor.jackDragStart (r.out ("osc1", 0));
    const auto from = overlay.dragFrom;
    const auto first = r.screenOfContent ({ 900, 300 });
    const auto second = r.screenOfContent ({ 1200, 120 });

    // The start's own repaint is dropped so only the two moves are counted.
    log->areas.clear();
    r.editor.jackDragMove (first);
    // dragTo equals the content point, so in this rig overlay and content coordinates agree.
    EXPECT_EQ (overlay.dragTo, juce::Point<float> (900, 300));
    r.editor.jackDragMove (second);
    // (Within the overlay: a one-row rack is 498 px high.)
    const auto bounds = overlay.getLocalBounds();
    ASSERT_EQ (log->areas.size(), 2u);
    // The first move's old cable was a point at from, since a new cable starts as a point.
    EXPECT_EQ (log->areas[0], zorlin::draggedCableArea (from, from).getUnion (zorlin::draggedCableArea (from, { 900, 300 })).getIntersection (bounds));
    EXPECT_EQ (log->areas[1], zorlin::draggedCableArea (from, { 900, 300 }).getUnion (zorlin::draggedCableArea (from, { 1200, 120 })).getIntersection (bounds));

    // A suggestion panel may have to move out of the way: all of it.
    overlay.suggestions.push_back ({ { 700, 200 }, "IRIS GATE IN", "reason" });
    log->areas.clear();
    r.editor.jackDragMove (first);
    // The panel may have to move to another corner, so the move repaints everything at once.
    ASSERT_EQ (log->areas.size(), 1u);
    EXPECT_EQ (log->areas[0], overlay.getLocalBounds());

    overlay.setCachedComponentImage (nullptr);
}

TEST (CablePatching, JacksUnderTheToolbarAndDrawersCannotBeReached)
{
    // Both drawers open, a window smaller than the rack, scrolled: some jacks
    // lie under the toolbar strip and the drawers.
    CableRig r ({ 12, "osc1@0,osc2@3" }, { { "opened", true }, { "zoom", 1 }, { "shelfOpen", true }, { "sysOpen", true } });
    auto& e = r.editor;
    e.setSize (1400, 600);
    e.rackScroll.setViewPosition (100, 200);

    // The computer's CHG output, as its panel will show it in the drawer.
    zorlin::Jack chg (e, r.index ("prgA"), 0, Dir::Output, zorlin::Port::Kind::Pulse, "CHG");
    chg.setTopLeftPosition (130, 200);
    e.computerDrawerContent.addAndMakeVisible (chg);
    e.rebuildJacks();

    // A socket centre in the rack layer's coordinates, where the toolbar is the top 40 px, the
    // module drawer the left 186 px and the computer drawer the strip from rightStrip to the
    // layer's right edge.
    const auto layerPoint = [&] (zorlin::Jack* j) { return e.rackControls.getLocalPoint (j, j->socketCentre()); };
    const auto rightStrip = (float) (e.rackControls.getWidth() - e.rackControls.rightWidth);
    const struct
    {
        const char* why;
        zorlin::Jack* jack;
        bool found;
    } cases[] {
        { "in the open rack", r.out ("osc1", 0), true },
        { "under the toolbar strip", r.in ("osc1", 0), false },
        { "under the module drawer", r.in ("osc1", 3), false },
        { "under the computer drawer", r.out ("osc2", 0), false },
        { "in the computer drawer", &chg, true },
    };
    // These checks make sure each case's jack really lies where its name says before the lookups
    // are tested.
    ASSERT_GE (layerPoint (r.out ("osc1", 0)).y, 40.0f);
    ASSERT_LT (layerPoint (r.in ("osc1", 0)).y, 40.0f);
    ASSERT_LT (layerPoint (r.in ("osc1", 3)).x, 186.0f);
    ASSERT_GE (layerPoint (r.out ("osc2", 0)).x, rightStrip);
    ASSERT_LT (layerPoint (r.out ("osc2", 0)).x, (float) e.rackControls.getWidth());
    for (const auto& c : cases)
    {
        const auto q = CableRig::screenOf (c.jack);
        // jackAtScreen finds a jack only where it can be seen, and never when asked for the other
        // direction.
        EXPECT_EQ (e.jackAtScreen (q, c.jack->dir), c.found ? c.jack : nullptr) << c.why;
        EXPECT_EQ (e.jackAtScreen (q, c.jack->dir == Dir::Input ? Dir::Output : Dir::Input), nullptr) << c.why;
    }

    // The overlay's open area is the same rack, without the strips.
    const auto area = e.overlay.visibleArea();
    const auto layer = e.rackControls.getBounds();
    // The overlay's area is the rack layer less 186 px on the left, 40 on top and 318 on the
    // right.
    EXPECT_EQ (area, juce::Rectangle<int>::leftTopRightBottom (layer.getX() + 186, layer.getY() + 40, layer.getRight() - 318, layer.getBottom()));

    const auto view = e.rackScroll.getViewPosition();
    // Panning to the drawer's jack leaves the rack's scroll as it was.
    e.overlay.onPanToJack ({ chg.module, 0, r.index ("osc1"), 0, -1 }, true);
    EXPECT_EQ (e.rackScroll.getViewPosition(), view) << "the computer drawer does not scroll with the rack";

    // chg is a local destroyed before the rig, so it is taken out and the jacks rebuilt while it
    // still exists.
    e.computerDrawerContent.removeChildComponent (&chg);
    e.rebuildJacks();
}

TEST (CablePatching, PanningCentresAJackInTheRack)
{
    CableRig r ({ 12, "osc1@0,osc2@3" }, { { "opened", true }, { "zoom", 1 }, { "sysOpen", true } });
    auto& e = r.editor;
    e.setSize (1400, 600);

    const zorlin::Cable cable { r.index ("osc2"), 0, r.index ("osc1"), 3, -1 };
    // Panning to the out end scrolls the rack so osc2's output sits within 1 px of the view's
    // centre.
    e.overlay.onPanToJack (cable, true);
    const auto seen = e.zoomHolder.getLocalPoint (r.out ("osc2", 0), r.out ("osc2", 0)->socketCentre()) - e.rackScroll.getViewPosition().toFloat();
    EXPECT_NEAR (seen.x, e.rackScroll.getViewWidth() / 2, 1.0f);
    EXPECT_NEAR (seen.y, e.rackScroll.getViewHeight() / 2, 1.0f);

    // The in end lies near the rack's left edge: centred as far as the rack allows.
    e.overlay.onPanToJack (cable, false);
    const auto other = e.zoomHolder.getLocalPoint (r.in ("osc1", 3), r.in ("osc1", 3)->socketCentre()) - e.rackScroll.getViewPosition().toFloat();
    // The in end is too near the left edge to centre: the view stops at x 0, while the height is
    // still centred.
    EXPECT_EQ (e.rackScroll.getViewPositionX(), 0);
    EXPECT_NEAR (other.y, e.rackScroll.getViewHeight() / 2, 1.0f);

    const auto before = e.rackScroll.getViewPosition();
    e.overlay.onPanToJack ({ r.index ("fltA"), 0, r.index ("osc1"), 0, -1 }, true);
    // fltA is not placed in this rig, so there is no jack to pan to.
    EXPECT_EQ (e.rackScroll.getViewPosition(), before) << "a module not placed has no jack to pan to";
}

TEST (CablePatching, KnobsUnderCablesStayReachable)
{
    CableRig r;
    auto& e = r.editor;
    // The osc1 panel is reached through the editor's pool and must be a TablePanel to look up its
    // knob.
    auto* panel = dynamic_cast<zorlin::TablePanel*> (e.pool[(size_t) e.poolIndex.at ("osc1")].panel.get());
    ASSERT_NE (panel, nullptr);
    auto* knob = panel->knob ("osc1.timbre");
    ASSERT_NE (knob, nullptr);

    // The knob's centre, in overlay coordinates.
    const auto overKnob = e.overlay.getLocalPoint (knob, knob->getLocalBounds().getCentre().toFloat());
    EXPECT_TRUE (e.overlay.isKnobAt (overKnob));
    EXPECT_FALSE (e.overlay.isKnobAt (e.plugPoint (*r.out ("osc1", 0)))) << "a jack";
    // The same empty-slot point that emptySpace converts, here used directly in overlay
    // coordinates.
    EXPECT_FALSE (e.overlay.isKnobAt ({ 198.0f + 5 * 300.0f + 150.0f, 260.0f })) << "an empty slot";
}
