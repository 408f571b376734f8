// The editor's 30 Hz tick without a window: the live lamps of every panel
// that has them, the RANDOM caption, the patch name, the favourite star's
// poll, the knob lens, the Aurora sweep and the flow mode with its
// readouts. The fallback redraw of the cables needs a showing editor and is
// checked in the gui binary.

#include "editor/Palette.h"
#include "generator/Morpher.h"
#include "library/PatchArchive.h"
#include "library/Presets.h"
#include "modules/Bridge.h"
#include "modules/Bulkhead.h"
#include "modules/Pulsar.h"
#include "modules/Orbit.h"
#include "modules/Doppler.h"
#include "modules/FlightComputer.h"
#include "modules/IrisGate.h"
#include "modules/Prism.h"
#include "modules/ThrusterArray.h"
#include "modules/TimeRift.h"
#include "modules/Translator.h"
#include "modules/UncertaintyDrive.h"
#include "modules/VoidChamber.h"
#include "modules/WarpCore.h"
#include "modules/WaveformReactor.h"
#include "tests/editor/CableRig.h"
#include "tests/editor/RepaintLog.h"
#include "tests/editor/StarWait.h"
#include "tests/library/LibraryTesting.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using editor_testing::EditorRig;
using editor_testing::RepaintLog;

namespace
{
const juce::String blackStar { juce::CharPointer_UTF8 ("\xe2\x98\x85") };
const juce::String whiteStar { juce::CharPointer_UTF8 ("\xe2\x98\x86") };

struct EditorTimerTest : ::testing::Test
{
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        zorlin::applyCableWay (0);
        zorlin::applyTheme (0);
    }
};

zorlin::TablePanel* panelOf (ZorlinEditor& e, const juce::String& key)
{
    return dynamic_cast<zorlin::TablePanel*> (e.pool[(size_t) e.poolIndex.at (key)].panel.get());
}

std::vector<float> lampLevels (zorlin::TablePanel& panel)
{
    std::vector<float> levels;
    for (int i = 0; i < panel.lampCount(); ++i)
        levels.push_back (panel.lamp (i)->level);
    return levels;
}
} // namespace

TEST_F (EditorTimerTest, EveryLampPanelShowsItsModulesValues)
{
    EditorRig rig ({ { "opened", true } },
                   { 24, "midi,out,osc1,twsA,envA,lpgA,fltA,dlyA,revA,shfA,souA,osc2" });
    auto& e = *rig.editor;
    auto& p = rig.processor;

    // Distinct levels per lamp, so a lamp fed from its neighbour's value shows.
    const struct
    {
        const char* key;
        std::function<void()> publish;
        std::vector<float> lamps;
    } rows[] {
        { "midi", [&] { p.midiModule->activity = 1.0f; }, { 1.0f } },
        { "out", [&] { p.outModule->meterLeft = 0.3f; p.outModule->meterRight = 0.7f; }, { 0.3f, 0.7f } },
        { "osc1", [&] { p.oscModules[0]->modLevel = 0.35f; }, { 0.35f } },
        { "osc2", [&] { p.oscModules[1]->modLevel = 0.8f; }, { 0.8f } },
        { "twsA", [&] { p.twsModules[0]->modLevel = 0.45f; }, { 0.45f } },
        { "envA", [&] { for (int i = 0; i < 4; ++i) p.envModules[0]->levels[(size_t) i] = 0.1f + 0.2f * (float) i; },
          { 0.1f, 0.3f, 0.5f, 0.7f } },
        { "lpgA", [&] { for (int i = 0; i < 4; ++i) p.lpgModules[0]->levels[(size_t) i] = 0.9f - 0.2f * (float) i; },
          { 0.9f, 0.7f, 0.5f, 0.3f } },
        { "fltA", [&] { for (int i = 0; i < 3; ++i) p.fltModules[0]->levels[(size_t) i] = 0.25f * (float) (i + 1); },
          { 0.25f, 0.5f, 0.75f } },
        { "dlyA", [&] { p.dlyModules[0]->meterA = 0.6f; p.dlyModules[0]->meterB = 0.2f; }, { 0.6f, 0.2f } },
        { "revA", [&] { p.revModules[0]->meter = 0.55f; }, { 0.55f } },
        { "shfA", [&] { p.shfModules[0]->meter = 0.65f; }, { 0.65f } },
        { "souA", [&] { p.souModules[0]->fluctLevel[0] = 0.15f; p.souModules[0]->fluctLevel[1] = 0.95f; }, { 0.15f, 0.95f } },
    };

    for (const auto& row : rows)
        row.publish();
    e.timerCallback();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.key);
        auto* panel = panelOf (e, row.key);
        ASSERT_NE (panel, nullptr);
        ASSERT_TRUE (panel->isVisible());
        const auto levels = lampLevels (*panel);
        ASSERT_EQ (levels.size(), row.lamps.size());
        for (size_t i = 0; i < levels.size(); ++i)
            EXPECT_NEAR (levels[i], row.lamps[i], 1e-6f) << "lamp " << i;
    }

    // A module taken out of the case keeps its hidden panel, which the tick passes by.
    p.removeFromCase ("osc2");
    ASSERT_FALSE (panelOf (e, "osc2")->isVisible());
    p.oscModules[1]->modLevel = 0.1f;
    e.timerCallback();
    EXPECT_NEAR (panelOf (e, "osc2")->lamp (0)->level, 0.8f, 1e-6f);
}

TEST_F (EditorTimerTest, PanelsWithSettersOfTheirOwnAreFedByTheTickToo)
{
    EditorRig rig ({ { "opened", true } }, { 24, "midi,out,penB,mmA,rotA" });
    auto& e = *rig.editor;
    auto& p = rig.processor;

    p.penModules[1]->lampLevels[2] = 0.6f;
    p.mmModules[0]->bayMeters[1] = 0.4f;
    p.rotModules[0]->activeStep = 5;
    e.timerCallback();

    EXPECT_NEAR (panelOf (e, "penB")->lamp (2)->level, 0.6f, 1e-6f);
    EXPECT_NEAR (panelOf (e, "penB")->lamp (0)->level, 0.0f, 1e-6f);
    EXPECT_NEAR (panelOf (e, "mmA")->lamp (1)->level, 0.4f, 1e-6f);
    EXPECT_NEAR (panelOf (e, "rotA")->lamp (5)->level, 1.0f, 1e-6f);
}

TEST_F (EditorTimerTest, ALampMovesOnlyBeyondItsThreshold)
{
    EditorRig rig ({ { "opened", true } }, { 6, "osc1@0,out@1" });
    auto& e = *rig.editor;
    auto& module = *rig.processor.oscModules[0];
    auto& lamp = *panelOf (e, "osc1")->lamp (0);

    module.modLevel = 0.5f;
    e.timerCallback();
    ASSERT_FLOAT_EQ (lamp.level, 0.5f);

    auto& log = RepaintLog::on (lamp);
    module.modLevel = 0.515f;
    e.timerCallback();
    EXPECT_FLOAT_EQ (lamp.level, 0.5f);
    EXPECT_TRUE (log.areas.empty());

    module.modLevel = 0.53f;
    e.timerCallback();
    EXPECT_FLOAT_EQ (lamp.level, 0.53f);
    EXPECT_FALSE (log.areas.empty());
    lamp.setCachedComponentImage (nullptr);
}

TEST_F (EditorTimerTest, RandomCaptionFollowsTheSoundDirection)
{
    EditorRig rig;
    auto& e = *rig.editor;
    const struct
    {
        int direction;
        const char* caption;
    } cases[] {
        { 3, "RANDOM / MELODY + RHYTHM" }, { 4, "RANDOM / ANY" }, { 0, "RANDOM / EXPLORE" },
        { 1, "RANDOM / MELODIC" },         { 2, "RANDOM / RHYTHMIC" },
    };
    for (const auto& c : cases)
    {
        rig.state().setProperty ("soundDirection", c.direction, nullptr);
        e.timerCallback();
        EXPECT_EQ (e.randomButton.getButtonText(), c.caption);
    }
}

TEST_F (EditorTimerTest, PatchNameShowsNameWithNoticeIdeaOrFactoryCategory)
{
    EditorRig rig;
    auto& e = *rig.editor;
    auto state = rig.state();
    const juce::String browse = "\nClick to browse factory and saved patches.";

    rig.processor.applyPreset (0);
    ASSERT_FALSE (state.hasProperty ("patchName"));
    e.timerCallback();
    const juce::String factoryText = "Prime Emitter   -   MIDI Instruments";
    EXPECT_EQ (e.patchNameButton.getButtonText(), factoryText);
    EXPECT_EQ (e.patchNameButton.getTooltip(), factoryText + "\n" + state["smartIdea"].toString() + browse);
    EXPECT_EQ (state["smartIdea"].toString(), presets::factory()[0].idea);

    // Each row's keys on top of the row before: a name with notice, idea or neither.
    const struct
    {
        const char* key;
        juce::var value;
        const char* text;
    } rows[] {
        { "patchName", "Amber Drift", "Amber Drift" },
        { "patchIdea", "slow drones", "Amber Drift   -   slow drones" },
        { "generationNotice", "Rolled", "Amber Drift   -   Rolled" },
        { "smartIdea", "fifths", "Amber Drift   -   Rolled" },
        { "generationNotice", "", "Amber Drift   -   slow drones" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        state.setProperty (row.key, row.value, nullptr);
        e.timerCallback();
        EXPECT_EQ (e.patchNameButton.getButtonText(), row.text);
    }
    EXPECT_EQ (e.patchNameButton.getTooltip(), "Amber Drift   -   slow drones\nfifths" + browse);

    // No name and no factory program: the button keeps what it showed.
    state.removeProperty ("patchName", nullptr);
    rig.processor.currentProgram = 144;
    e.timerCallback();
    EXPECT_EQ (e.patchNameButton.getButtonText(), "Amber Drift   -   slow drones");
}

TEST_F (EditorTimerTest, AHugeIdeaTextShowsOnlyItsStartAndTheButtonIsNotSetAgainEachTick)
{
    EditorRig rig;
    auto& e = *rig.editor;
    auto state = rig.state();
    const auto huge = juce::String::repeatedString ("idea ", 3 * 1000 * 1000);   // 15 MB
    state.setProperty ("patchName", "Vast", nullptr);
    state.setProperty ("patchIdea", huge, nullptr);
    state.setProperty ("smartIdea", huge, nullptr);
    e.timerCallback();

    const auto text = e.patchNameButton.getButtonText();
    EXPECT_TRUE (text.startsWith ("Vast   -   idea idea"));
    EXPECT_LT (text.length(), 1000);
    EXPECT_TRUE (text.endsWith (juce::String::charToString (0x2026))) << "cut, and shown to be cut";
    EXPECT_LT (e.patchNameButton.getTooltip().length(), 2000);

    // Ticks after that find the same bounded text and leave the button be:
    // the same String object, not a new copy laid out again.
    const auto* before = text.getCharPointer().getAddress();
    for (int i = 0; i < 5; ++i)
        e.timerCallback();
    EXPECT_EQ (e.patchNameButton.getButtonText().getCharPointer().getAddress(), before);
}

TEST_F (EditorTimerTest, StarFollowsTheArchiveOnlyWhenThePatchMayHaveChanged)
{
    library_testing::ScopedHome home;
    EditorRig rig;
    auto& e = *rig.editor;
    const zorlin::PatchArchive archive (home.archive());

    ASSERT_EQ (editor_testing::starOnceLookedUp (e), whiteStar);

    // Starred behind the editor's back: nothing has changed for the poll.
    ASSERT_NE (archive.star (*rig.processor.createPatchXml(), "Live", "live"), juce::File());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (editor_testing::starOnceLookedUp (e), whiteStar);

    // An edit is another patch; its undo is the starred one again.
    rig.processor.performPatchChange ([&]
    {
        auto* coarse = rig.processor.apvts.getParameter ("osc1.coarse");
        coarse->setValueNotifyingHost (coarse->convertTo0to1 (700.0f));
    });
    EXPECT_EQ (editor_testing::starOnceLookedUp (e), whiteStar);
    e.recallHistory (-1);
    EXPECT_EQ (editor_testing::starOnceLookedUp (e), blackStar);

    // Unstarred behind its back: shown after an invalidation.
    ASSERT_TRUE (archive.unstarSource ("live"));
    EXPECT_EQ (editor_testing::starOnceLookedUp (e), blackStar);
    e.refreshPatchAppearance();
    EXPECT_EQ (editor_testing::starOnceLookedUp (e), whiteStar);

    // A new patch name or program is looked at too.
    ASSERT_NE (archive.star (*rig.processor.createPatchXml(), "Live", "live"), juce::File());
    rig.state().setProperty ("patchName", "Renamed", nullptr);
    EXPECT_EQ (editor_testing::starOnceLookedUp (e), blackStar) << "the name is no part of the patch's sound";
    ASSERT_TRUE (archive.unstarSource ("live"));
    rig.processor.currentProgram = 3;
    EXPECT_EQ (editor_testing::starOnceLookedUp (e), whiteStar);
}

TEST_F (EditorTimerTest, KnobLensLeftBehindIsTakenAway)
{
    EditorRig rig;
    auto& e = *rig.editor;
    e.overlay.lensRadius = 40.0f;
    auto& log = RepaintLog::on (e.overlay);
    e.timerCallback();
    EXPECT_EQ (e.overlay.lensRadius, 0.0f) << "no mouse button is down";
    EXPECT_FALSE (log.areas.empty());
    e.overlay.setCachedComponentImage (nullptr);
}

TEST_F (EditorTimerTest, OnlyTheAuroraFinishSweepsAStepATick)
{
    EditorRig rig ({ { "opened", true }, { "theme", 7 } });
    auto& e = *rig.editor;
    const auto phase = zorlin::gAuroraPhase;
    e.timerCallback();
    EXPECT_EQ (zorlin::gAuroraPhase, phase);

    e.handleThemeMenuResult (zorlin::auroraTheme + 1);
    zorlin::gAuroraPhase = 0.25f;
    for (int i = 0; i < 9; ++i)
        e.timerCallback();
    EXPECT_NEAR (zorlin::gAuroraPhase, 0.25f + 9.0f / 720.0f, 1e-5f);
}

TEST_F (EditorTimerTest, FlowOffStopsTheSignalViewAndAnUndoBringsTheModeBack)
{
    editor_testing::CableRig r;
    auto& e = r.editor;
    ASSERT_TRUE (r.add ("osc1", 0, "lpgA", 0));
    ASSERT_EQ (e.overlay.cables.size(), 1u);
    ASSERT_EQ (e.overlay.flowMode, 0);

    // Off: no readouts, no repaint of the overlay.
    auto& log = RepaintLog::on (e.overlay);
    const auto phase = e.overlay.flowPhase;
    for (int i = 0; i < 3; ++i)
        e.timerCallback();
    EXPECT_EQ (e.overlay.flowPhase, phase);
    EXPECT_TRUE (log.areas.empty());

    // On: the readouts run every tick and the chevrons' phase moves; what is
    // repainted is only what changed (a silent cable's chevrons stand still,
    // see the readout tests for a loud one), never the whole overlay and the
    // rack beneath it.
    e.handleFlowMenuResult (1);
    for (int tick = 1; tick <= 3; ++tick)
    {
        log.areas.clear();
        e.timerCallback();
        EXPECT_NEAR (e.overlay.flowPhase, phase + (float) tick / 60.0f, 1e-6f);
        EXPECT_EQ (std::find (log.areas.begin(), log.areas.end(), e.overlay.getLocalBounds()), log.areas.end())
            << "tick " << tick;
    }
    e.overlay.setCachedComponentImage (nullptr);

    // The flow keys travel with the snapshots: the state before the cable
    // had flow off, and the tick after the undo follows it.
    e.recallHistory (-1);
    EXPECT_TRUE (e.flowButton.getToggleState()) << "until the next tick";
    e.timerCallback();
    EXPECT_FALSE (e.flowButton.getToggleState());
    EXPECT_EQ (e.overlay.flowMode, 0);
}

TEST_F (EditorTimerTest, ASlotChangeLoadsOnTheNextTickAndTheMorpherTicksOnlyWhileItGlides)
{
    EditorRig rig;
    auto& p = rig.processor;
    auto* morphTime = p.apvts.getParameter (ZorlinProcessor::prgPrefix (0) + ".morph");
    ASSERT_NE (morphTime, nullptr);
    EXPECT_FALSE (p.morpher->isTimerRunning()) << "with an editor open, its tick watches the slots";

    const struct
    {
        float seconds;
        int slot;
        bool glides;
    } cases[] = {
        { 0.0f, 3, false },  // switches at once: nothing left to tick
        { 0.4f, 6, true },   // the glide's own ticks, then the timer stops
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slot);
        morphTime->setValueNotifyingHost (morphTime->convertTo0to1 (c.seconds));
        p.prgModules[0]->selectSlot (c.slot);
        EXPECT_TRUE (p.slotRef (c.slot).isEmpty());

        rig.editor->timerCallback();
        EXPECT_EQ (p.prgModules[0]->shownSlot.load(), c.slot) << "one editor tick takes the change up";
        EXPECT_TRUE (p.slotRef (c.slot).isNotEmpty()) << "and loads the slot's patch";
        EXPECT_EQ (p.morpher->morphing, c.glides);
        EXPECT_EQ (p.morpher->isTimerRunning(), c.glides);

        EXPECT_TRUE (testing_support::pumpUntil ([&] { return ! p.morpher->morphing; }, "the glide to end"));
        EXPECT_FALSE (p.morpher->isTimerRunning()) << "no timer is left running after the glide";
    }

    // Without an editor nothing else looks: the morpher watches by itself
    // again, and a slot change is taken up by its own timer.
    rig.close();
    EXPECT_TRUE (p.morpher->isTimerRunning());
    morphTime->setValueNotifyingHost (morphTime->convertTo0to1 (0.0f));
    p.prgModules[0]->selectSlot (1);
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return p.prgModules[0]->shownSlot.load() == 1; }, "the morpher's own timer to take up slot 1"));
    EXPECT_TRUE (p.morpher->isTimerRunning());

    rig.open();
    EXPECT_FALSE (p.morpher->isTimerRunning()) << "a new editor takes the watch over";
}
