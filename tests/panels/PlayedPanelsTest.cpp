// The two panels played by hand: the loop recorder's transport strip and
// CLEAR, and the touch pads that write the key state into their module.

#include "modules/ContactPlate.h"
#include "modules/MemoryCore.h"
#include "panels/PlayedPanels.h"
#include "tests/editor/EditorRig.h"
#include "tests/editor/RepaintLog.h"
#include "tests/panels/FaceCheck.h"

#include <gtest/gtest.h>

using namespace panel_testing;
using zorlin::Jack;
using Kind = zorlin::Port::Kind;
using R = juce::Rectangle<int>;

namespace
{
// The expected loop recorder face, checked by expectFace: four sections, two mode boxes, three
// transport toggles, and three inputs and three outputs along the IN / OUT row at y 290.
Face memoryCore()
{
    Face f { "MEMORY CORE", "LOOP RECORDER" };
    f.sections = { { "LOOP", { 8, 46, 570, 76 } }, { "TAKE", { 8, 132, 570, 74 } },
                   { "TRANSPORT", { 8, 208, 570, 38 } }, { "IN / OUT", { 8, 282, 570, 60 } } };
    f.captions = { { "LOOP OUT / TRIGGERS", { 180, 280, 200, 8 } } };
    f.knobs = { { ".tempo", "TEMPO", { 244, 46, 62, 66 } } };
    f.modes = { { ".bars", {}, { 14, 58, 120, 22 }, { "1 BAR", "2 BARS", "4 BARS", "8 BARS", "16 BARS" } },
                { ".quant", {}, { 142, 58, 96, 22 }, { "FREE", "1/4", "1/8", "1/16", "1/32" } } };
    f.toggles = { { ".rec", "REC", { 14, 214, 68, 26 } }, { ".play", "PLAY", { 88, 214, 68, 26 } },
                  { ".overdub", "OVERDUB", { 162, 214, 84, 26 } } };
    f.jacks = { jackAt ("PITCH", Jack::Input, 0, Kind::Cv, 20, 290),     jackAt ("GATE", Jack::Input, 1, Kind::Pulse, 64, 290),
                jackAt ("RESET", Jack::Input, 2, Kind::Pulse, 108, 290),  jackAt ("PITCH", Jack::Output, 0, Kind::Cv, 180, 290),
                jackAt ("GATE", Jack::Output, 1, Kind::Pulse, 224, 290), jackAt ("BAR", Jack::Output, 2, Kind::Pulse, 268, 290) };
    return f;
}

Face contactPlate()
{
    Face f { "CONTACT PLATE", "CAPACITIVE TOUCH KEYS" };
    f.sections = { { "CONTROLS", { 8, 46, 284, 88 } }, { "TOUCH PADS", { 8, 140, 584, 190 } } };
    f.captions = { { "TRANSPOSE", { 24, 54, 96, 9 } }, { "PRESSURE = VERTICAL POSITION", { 24, 316, 300, 9 } } };
    f.steppers = { { ".transpose", {}, { 24, 66, 96, 20 } } };
    f.knobs = { { ".glide", "GLIDE", { 140, 48, 64, 88 } } };
    f.lamps = { { 404, 56, 24, 24 } };
    f.jacks = { jackAt ("PITCH", Jack::Output, 0, Kind::Cv, 440, 58), jackAt ("PULSE", Jack::Output, 1, Kind::Pulse, 480, 58),
                jackAt ("PRESS", Jack::Output, 2, Kind::Cv, 520, 58) };
    return f;
}

// Builds a panel at 600 by 432; a type or instance the rig cannot make returns null, which callers
// assert on before use.
std::unique_ptr<zorlin::TablePanel> wide (FactoryRig& rig, const char* type, int instance)
{
    auto panel = rig.make (type, instance);
    if (panel != nullptr)
    {
        panel->setSize (600, 432);
        panel->setVisible (true);   // repaints reach only a visible component
    }
    return panel;
}

// A snapshot of the module's touch state, loaded field by field, so a test can compare a whole
// press at once.
struct KeyState
{
    int key;
    float pressure;
    bool gate, retrigger;
};

KeyState stateOf (const zorlin::ContactPlate& m)
{
    return { m.touchKey.load(), m.touchPressure.load(), m.touchGate.load(), m.touchRetrigger.load() };
}
} // namespace

TEST (PlayedPanels, FacesAsDrawn)
{
    FactoryRig rig;
    // Keys follow the instance: loop instance 0 gives "loopA" and 11 gives "loopL", while kbd
    // instance 1 gives "kbd2".
    auto loop = wide (rig, "loop", 11);
    ASSERT_NE (loop, nullptr);
    expectFace (*loop, "loopL", memoryCore());
    // CLEAR is button 0 beside the transport toggles, checked apart from the face, and is a
    // momentary button that does not toggle.
    EXPECT_EQ (loop->button (0)->getButtonText(), "CLEAR");
    EXPECT_EQ (loop->button (0)->getBounds(), R (252, 214, 54, 26));
    EXPECT_FALSE (loop->button (0)->getClickingTogglesState());

    auto keys = wide (rig, "kbd", 1);
    ASSERT_NE (keys, nullptr);
    expectFace (*keys, "kbd2", contactPlate());
}

TEST (PlayedPanels, LoopStatusAndPlayheadFollowTheTransport)
{
    FinishZero finish;
    FactoryRig rig;
    auto panel = wide (rig, "loop", 0);
    auto& loop = dynamic_cast<zorlin::MemoryCorePanel&> (*panel);
    EXPECT_EQ (zorlin::MemoryCorePanel::statusText (0), "empty  -  arm REC and play");
    EXPECT_EQ (zorlin::MemoryCorePanel::statusText (12), "12 notes recorded");
    EXPECT_EQ (loop.toggle ("loopA.rec")->findColour (juce::TextButton::buttonOnColourId), zorlin::colours::capRed);

    // At phase 0 the playhead lights x 19 of row 160, at phase 1 x 565; it is drawn in the accent
    // colour when playing and in the REC button's red while recording.
    const struct
    {
        float phase;
        bool recording;
        juce::Point<int> lit;
        juce::Colour colour;
    } heads[] { { 0.0f, false, { 19, 160 }, zorlin::colours::accent },
                { 1.0f, false, { 565, 160 }, zorlin::colours::accent },
                { 0.0f, true, { 19, 160 }, zorlin::colours::capRed },
                { 1.0f, true, { 565, 160 }, zorlin::colours::capRed } };
    for (const auto& h : heads)
    {
        loop.setTransport (h.phase, 3, h.recording);
        const auto image = render (loop);
        EXPECT_TRUE (near (image.getPixelAt (h.lit.x, h.lit.y), h.colour, 3))
            << h.phase << " " << h.recording << " " << image.getPixelAt (h.lit.x, h.lit.y).toDisplayString (false);
        // The other end of the strip holds no playhead.
        const auto other = h.lit.x == 19 ? 565 : 19;
        // The wide tolerance of 40 makes sure the far end is clearly not in the head's colour, not
        // merely a little off.
        EXPECT_FALSE (near (image.getPixelAt (other, 160), h.colour, 40)) << h.phase;
    }

    // Broken positions draw at the start, never as a NaN rectangle.
    loop.setTransport (0.5f, 3, false);
    // A NaN phase is stored as 0, replacing the 0.5 set just before, so the strip draws the head
    // at the start.
    loop.setTransport (std::numeric_limits<float>::quiet_NaN(), 3, false);
    EXPECT_EQ (loop.loopPhase, 0.0f);
    for (const auto phase : { std::numeric_limits<float>::infinity(), 1.0e30f, -7.0f })
    {
        loop.setTransport (phase, 3, false);
        render (loop);
    }
}

TEST (PlayedPanels, TransportRepaintsOnlyWhereThePlayheadWasAndIs)
{
    FactoryRig rig;
    auto panel = wide (rig, "loop", 0);
    auto& loop = dynamic_cast<zorlin::MemoryCorePanel&> (*panel);
    // RepaintLog records each area the panel asks to repaint, in order, so the tests can check
    // that a transport change repaints small areas rather than the whole panel.
    auto& log = editor_testing::RepaintLog::on (loop);
    const R status { 20, 188, 240, 10 };
    // The playhead at 0.5 covers x 292-294 of the strip's rows 147-185, at
    // 0.505 x 294-297.
    const auto aroundTheHead = [&] (int from, int to, const char* what)
    {
        // Checks that the first logged area covers the strip rows 147-185 from x from to x to, and
        // is at most 10 wide and 40 tall, so the old and new head are repainted together without
        // spreading along the strip.
        ASSERT_FALSE (log.areas.empty()) << what;
        const auto a = log.areas[0];
        EXPECT_TRUE (a.contains (R (from, 147, to - from, 38))) << what << ": " << a.toString();
        EXPECT_LE (a.getWidth(), 10) << what << ": " << a.toString();
        EXPECT_LE (a.getHeight(), 40) << what << ": " << a.toString();
    };

    // The expected head positions fit a left edge at 19 + 546 * phase: 0.5 gives 292, 0.505 gives
    // 294.7, 0.998 gives 563.9 and 0.004 gives 21.2.
    loop.setTransport (0.5f, 0, false);
    log.areas.clear();
    // A change of 0.003 is below the repaint step, so nothing is logged and loopPhase keeps 0.5;
    // 0.005 from the stored value is enough to move it.
    loop.setTransport (0.503f, 0, false);
    EXPECT_TRUE (log.areas.empty()) << "0.003 is below the step";
    EXPECT_FLOAT_EQ (loop.loopPhase, 0.5f);
    loop.setTransport (0.505f, 0, false);
    EXPECT_EQ (log.areas.size(), 1u);
    // One area covers both the old head at 292 and the new one ending at 297.
    aroundTheHead (292, 297, "a step");
    EXPECT_FLOAT_EQ (loop.loopPhase, 0.505f);

    // The recording state recolours the playhead; a new count rewrites the
    // status line too.
    log.areas.clear();
    loop.setTransport (0.505f, 0, true);
    EXPECT_EQ (log.areas.size(), 1u);
    aroundTheHead (294, 297, "recording");
    log.areas.clear();
    // The count goes from 0 to 12, adding a second area that is exactly the status line.
    loop.setTransport (0.505f, 12, true);
    ASSERT_EQ (log.areas.size(), 2u);
    aroundTheHead (294, 297, "a new count");
    EXPECT_EQ (log.areas[1], status);

    // Round the loop: the end and the start, not the strip between.
    loop.setTransport (0.998f, 12, true);
    log.areas.clear();
    loop.setTransport (0.004f, 12, true);
    ASSERT_EQ (log.areas.size(), 2u);
    // Wrapping from 0.998 to 0.004 logs the end and the start as two areas; a single union of them
    // would span the whole strip.
    EXPECT_TRUE (log.areas[0].contains (R (564, 147, 2, 38))) << log.areas[0].toString();
    EXPECT_TRUE (log.areas[1].contains (R (21, 147, 3, 38))) << log.areas[1].toString();
}

// On the kept face, as the window shows it, the playhead and the status
// line show what a fresh paint shows after every change.
TEST (PlayedPanels, TheKeptFaceFollowsThePlayhead)
{
    FinishZero finish;
    FactoryRig rig;
    auto panel = wide (rig, "loop", 0);
    auto& loop = dynamic_cast<zorlin::MemoryCorePanel&> (*panel);
    // KeptFaceRack keeps the panel's face cached as the window does, so each step checks that
    // partial repaints leave the cache matching a full paint.
    KeptFaceRack kept (loop);
    // The steps cover a move past the repaint step, a colour change alone, a move with a new count
    // while recording, and a wrap back to the start with recording switched off.
    const struct
    {
        float phase;
        int count;
        bool recording;
    } steps[] { { 0.2f, 0, false }, { 0.26f, 0, false }, { 0.26f, 0, true }, { 0.999f, 4, true }, { 0.01f, 4, false } };
    const auto area = zorlin::MemoryCorePanel::stripArea().getUnion (zorlin::MemoryCorePanel::statusArea());
    for (const auto& step : steps)
    {
        loop.setTransport (step.phase, step.count, step.recording);
        // differsFromFresh returns -1 when the face could not be kept, so 0 means the cache was in
        // use and every pixel of the strip and status area is within 6 levels of a fresh paint.
        EXPECT_EQ (kept.differsFromFresh (area), 0) << "phase " << step.phase << ", " << step.count << " notes, recording " << step.recording;
    }
}

TEST (PlayedPanels, ClearWithoutAHookEmptiesTheModule)
{
    FactoryRig rig;
    auto panel = wide (rig, "loop", 2);
    auto& loop = dynamic_cast<zorlin::MemoryCorePanel&> (*panel);
    auto& module = *rig.processor.loopModules[2];
    EXPECT_EQ (&loop.module, &module);
    // A panel made by the factory rig alone has no onClear hook, so CLEAR empties the module
    // itself.
    ASSERT_FALSE ((bool) loop.onClear);
    module.decode ("100:0.5:1,2000:0.5:0,3000:0.7:1,");
    module.publishedCount.store (2);
    ASSERT_TRUE (module.encode().isNotEmpty());

    auto& log = editor_testing::RepaintLog::on (loop);
    // Button 0 is CLEAR; its click handler is called directly rather than through a mouse event.
    loop.button (0)->onClick();
    EXPECT_TRUE (module.encode().isEmpty());
    EXPECT_EQ (module.publishedCount.load(), 0);
    EXPECT_EQ (log.areas, std::vector<R> { loop.getLocalBounds() }) << "the whole panel";
}

TEST (PlayedPanels, ClearWithTheEditorsHookIsOneUndoStep)
{
    // An editor with a patch holding loopA, whose panel the editor sets up with an onClear hook.
    editor_testing::EditorRig rig ({ { "opened", true } }, { 6, "loopA@0,out@5" });
    auto& e = *rig.editor;
    auto* loop = dynamic_cast<zorlin::MemoryCorePanel*> (e.pool[(size_t) e.poolIndex.at ("loopA")].panel.get());
    ASSERT_NE (loop, nullptr);
    ASSERT_TRUE ((bool) loop->onClear);
    auto& module = *rig.processor.loopModules[0];
    module.decode ("100:0.5:1,2000:0.5:0,");

    const auto before = rig.recordedChanges();
    loop->button (0)->onClick();
    EXPECT_TRUE (module.encode().isEmpty());
    // The clear through the hook records exactly one change, and stepping the patch history back
    // by one restores the loop's notes.
    EXPECT_EQ (rig.recordedChanges(), before + 1);
    EXPECT_TRUE (rig.processor.stepPatchHistory (-1));
    EXPECT_TRUE (rig.processor.loopModules[0]->encode().isNotEmpty()) << "undo brings the loop back";
}

TEST (PlayedPanels, PadsPlayWhereTheyAreTouched)
{
    FactoryRig rig;
    auto panel = wide (rig, "kbd", 0);
    auto& plate = dynamic_cast<zorlin::ContactPlatePanel&> (*panel);
    auto& module = *rig.processor.kbdModules[0];
    EXPECT_EQ (&plate.module, &module);

    // The expected keys and pressures fit pads 38 px wide from x 20, key (x - 20) / 38 capped at
    // 14, and pressure 1 - (y - 150) / 170 held at no less than 0.1, over x 20-590 and y 150-320;
    // the last four points lie just outside that area. Either button plays.
    const struct
    {
        juce::Point<float> at;
        juce::ModifierKeys button;
        int key;          // -1: nothing happens
        float pressure;
    } presses[] { { { 20, 150 }, left, 0, 1.0f },       { { 590, 320 }, left, 14, 0.1f },
                  { { 381, 160 }, left, 9, 1.0f - 10.0f / 170.0f }, { { 100, 303 }, left, 2, 0.1f },
                  { { 57, 235 }, right, 0, 0.5f },     { { 20, 149 }, left, -1, 0.0f },
                  { { 591, 200 }, left, -1, 0.0f },    { { 19, 200 }, right, -1, 0.0f },
                  { { 300, 321 }, left, -1, 0.0f } };
    for (const auto& p : presses)
    {
        // Each press starts from key 7 and an idle gate, so a press that does nothing shows up as
        // key 7 left unchanged.
        module.touchKey.store (7);
        module.touchPressure.store (0.0f);
        module.touchGate.store (false);
        module.touchRetrigger.store (false);
        plate.touchedKey = -1;
        panel->mouseDown (mouseAt (*panel, p.at, p.button));
        const auto s = stateOf (module);
        if (p.key < 0)
        {
            EXPECT_EQ (s.key, 7) << p.at.toString();
            EXPECT_FALSE (s.gate) << p.at.toString();
            EXPECT_FALSE (s.retrigger) << p.at.toString();
            EXPECT_EQ (plate.touchedKey, -1);
            continue;
        }
        EXPECT_EQ (s.key, p.key) << p.at.toString();
        EXPECT_NEAR (s.pressure, p.pressure, 1.0e-5f) << p.at.toString();
        EXPECT_TRUE (s.gate) << p.at.toString();
        EXPECT_TRUE (s.retrigger) << p.at.toString();
        EXPECT_EQ (plate.touchedKey, p.key);
    }

    // Names by key, the octave starting again at pad 12.
    const char* names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B", "C", "C#", "D" };
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (zorlin::ContactPlatePanel::padName (i), names[i]);
}

TEST (PlayedPanels, DraggingAndReleasingAPad)
{
    FinishZero finish;
    FactoryRig rig;
    auto panel = wide (rig, "kbd", 0);
    auto& plate = dynamic_cast<zorlin::ContactPlatePanel&> (*panel);
    auto& module = *rig.processor.kbdModules[0];
    auto& log = editor_testing::RepaintLog::on (plate);

    // A press on pad 0; clearing the retrigger afterwards mimics the module consuming it, so the
    // drags below show whether a new one is asked for.
    panel->mouseDown (mouseAt (*panel, { 30, 160 }));
    module.touchRetrigger.store (false);   // as the module takes it
    log.areas.clear();

    // Within pad 0: only the pressure moves, nothing is repainted.
    panel->mouseDrag (mouseAt (*panel, { 50, 235 }, left, true));
    // At y 235 the pressure is 1 - 85 / 170 = 0.5, and x 50 is still within pad 0, which ends at x
    // 58.
    auto s = stateOf (module);
    EXPECT_EQ (s.key, 0);
    EXPECT_NEAR (s.pressure, 0.5f, 1.0e-5f);
    EXPECT_FALSE (s.retrigger);
    EXPECT_TRUE (log.areas.empty());

    // Onto pad 1: a new key with a retrigger and the pad area repainted.
    panel->mouseDrag (mouseAt (*panel, { 60, 235 }, left, true));
    s = stateOf (module);
    EXPECT_EQ (s.key, 1);
    EXPECT_TRUE (s.retrigger);
    EXPECT_TRUE (s.gate);
    // The repaint area is exactly the TOUCH PADS section.
    EXPECT_EQ (log.areas, std::vector<R> (1, R (8, 140, 584, 190)));
    EXPECT_EQ (plate.touchedKey, 1);

    // The held pad is lit near the accent; out of the area the key stays.
    plate.setCachedComponentImage (nullptr);   // the log goes; the panel paints again
    // x 77 is the middle of pad 1, which spans x 58 to 96.
    const auto lit = render (plate).getPixelAt (39 + 38, 232);
    EXPECT_TRUE (near (lit, zorlin::colours::accent, 30)) << lit.toDisplayString (false);
    panel->mouseDrag (mouseAt (*panel, { 300, 400 }, left, true));
    EXPECT_EQ (stateOf (module).key, 1);
    EXPECT_TRUE (stateOf (module).gate);

    // Released outside: gate off, pressure 0, the highlight gone; the key and
    // the retrigger request stay for the module.
    module.touchRetrigger.store (true);
    panel->mouseUp (mouseAt (*panel, { 300, 400 }, {}, true));
    s = stateOf (module);
    EXPECT_FALSE (s.gate);
    EXPECT_EQ (s.pressure, 0.0f);
    EXPECT_EQ (s.key, 1);
    EXPECT_TRUE (s.retrigger);
    EXPECT_EQ (plate.touchedKey, -1);
    const auto dark = render (plate).getPixelAt (39 + 38, 232);
    EXPECT_FALSE (near (dark, zorlin::colours::accent, 30)) << dark.toDisplayString (false);
}

TEST (PlayedPanels, HeaderPressDragsTheModuleAndLeavesTheKeysAlone)
{
    FactoryRig rig;
    auto panel = wide (rig, "kbd", 0);
    auto& module = *rig.processor.kbdModules[0];
    std::vector<int> phases;
    panel->onHeaderDrag = [&] (zorlin::PanelBase*, int phase, juce::Point<int>) { phases.push_back (phase); };
    bool menu = false;
    panel->onContextMenu = [&] (zorlin::PanelBase*) { menu = true; };

    // y 20 is above the pad area, which starts at y 150, so the press goes to the header.
    panel->mouseDown (mouseAt (*panel, { 300, 20 }));
    panel->mouseDrag (mouseAt (*panel, { 320, 200 }, left, true));
    panel->mouseUp (mouseAt (*panel, { 320, 200 }, {}, true));
    // The header drag callback reports phase 0 for the press, 1 for the drag and 2 for the
    // release.
    EXPECT_EQ (phases, (std::vector<int> { 0, 1, 2 }));
    // The drag across the pads at y 200 writes no key state, because the press began in the
    // header.
    EXPECT_FALSE (module.touchGate.load());
    EXPECT_FALSE (module.touchRetrigger.load());
    EXPECT_EQ (module.touchKey.load(), 0);

    // A popup click on the pads plays; it opens no menu.
    panel->mouseDown (mouseAt (*panel, { 200, 200 }, right));
    EXPECT_FALSE (menu);
    EXPECT_TRUE (module.touchGate.load());
    // x 200 falls on pad 4, as (200 - 20) / 38 = 4.7.
    EXPECT_EQ (module.touchKey.load(), 4);
}
