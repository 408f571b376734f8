// A window nobody can see costs nothing, and is current the moment it is
// seen again. The window system here is the test's own answer to the
// editor's question, asked by the editor's real ticker on its timer (there
// are no display frames without a window).

#include "editor/Palette.h"
#include "generator/Morpher.h"
#include "library/Presets.h"
#include "modules/FlightComputer.h"
#include "modules/Translator.h"
#include "tests/editor/CableRig.h"
#include "tests/editor/RepaintLog.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using editor_testing::RepaintLog;

namespace
{
struct EditorSight : ::testing::Test
{
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        zorlin::applyCableWay (0);
        zorlin::applyTheme (0);
    }
};

// An oscillator into the output, both in the case, flow on, and the editor
// in a parent of its own: a repaint that reaches the parent is one that
// reaches the window.
struct SightRig
{
    SightRig() : log (RepaintLog::on (frame))
    {
        auto& e = r.editor;
        frame.setSize (e.getWidth(), e.getHeight());
        frame.setVisible (true);
        frame.addAndMakeVisible (e);
        e.lookAtWindow = [this] { return windowSeen; };
        EXPECT_TRUE (r.add ("osc1", 0, "out", 0));
        r.processor.prepareToPlay (48000.0, 512);
    }

    ~SightRig() { r.processor.releaseResources(); }

    void play (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < blocks; ++i)
            r.processor.processBlock (buffer, midi);
    }

    // The window system's answer changes; the editor's ticker asks it.
    ::testing::AssertionResult look (bool seen)
    {
        windowSeen = seen;
        return testing_support::pumpUntil ([this, seen] { return r.editor.windowSeen() == seen; },
                                           seen ? "the editor to see its window again" : "the editor to see its window hidden");
    }

    bool wholeWindowRepainted() const
    {
        const auto whole = r.editor.getBoundsInParent();
        return std::any_of (log.areas.begin(), log.areas.end(), [whole] (auto a) { return a.contains (whole); });
    }

    juce::Component frame;
    editor_testing::CableRig r { { 6, "midi@0,osc1@1,out@2" },
                                 { { "opened", true }, { "zoom", 1 }, { "flowMode", 1 }, { "flow", true } } };
    RepaintLog& log;
    bool windowSeen = true;
};

int rowWithAnotherFinish()
{
    const auto& rows = presets::factory();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].theme != zorlin::gThemeIndex && rows[i].theme != zorlin::auroraTheme)
            return (int) i;
    return -1;
}
} // namespace

// Hidden, the tick stands still (no lamp fed, no chevron moved, no meter
// shown) and nothing asked to be drawn reaches the window (a knob turned).
// Seen again, the whole window is drawn, with all of it, on the first tick.
TEST_F (EditorSight, AHiddenWindowTicksAndDrawsNothingAndIsCurrentWhenSeenAgain)
{
    SightRig rig;
    auto& e = rig.r.editor;
    auto& p = rig.r.processor;
    ASSERT_EQ (e.overlay.cables.size(), 1u);
    auto* midiPanel = dynamic_cast<zorlin::TablePanel*> (e.pool[(size_t) e.poolIndex.at ("midi")].panel.get());
    ASSERT_NE (midiPanel, nullptr);
    ASSERT_TRUE (testing_support::letATimerRun (100, "a few ticks while seen"));
    ASSERT_EQ (midiPanel->lamp (0)->level, 0.0f);

    ASSERT_TRUE (rig.look (false));
    const auto phase = e.overlay.flowPhase;
    rig.log.areas.clear();

    // Meanwhile the oscillator plays into its cable's meters, a note lights
    // the MIDI lamp and a knob turns.
    rig.play (4);
    p.midiModule->activity = 1.0f;
    auto* timbre = p.apvts.getParameter ("osc1.timbre");
    ASSERT_NE (timbre, nullptr);
    timbre->setValueNotifyingHost (0.9f);
    ASSERT_TRUE (testing_support::letATimerRun (200, "ticks that would have run"));

    EXPECT_EQ (midiPanel->lamp (0)->level, 0.0f) << "no lamp fed";
    EXPECT_EQ (e.overlay.flowPhase, phase) << "no chevron moved";
    EXPECT_EQ (e.overlay.cables[0].srcRing, 0.0f) << "no meter shown";
    EXPECT_TRUE (rig.log.areas.empty()) << "nothing reached the window";

    // Seen again, with no room for a single ring meter a tick: the first
    // tick shows every readout all the same, and the whole window is drawn.
    e.overlay.ringsPerTick = 0;
    ASSERT_TRUE (rig.look (true));
    EXPECT_TRUE (rig.wholeWindowRepainted());
    EXPECT_EQ (midiPanel->lamp (0)->level, 1.0f);
    EXPECT_NE (e.overlay.flowPhase, phase);
    EXPECT_GT (std::abs (e.overlay.cables[0].srcRing), 0.0f) << "the meter as the oscillator played it";
    EXPECT_EQ (e.overlay.ringsPerTick, 0) << "the next ticks have the room they had";

    // And it goes on drawing what changes.
    rig.log.areas.clear();
    timbre->setValueNotifyingHost (0.2f);
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return ! rig.log.areas.empty(); }, "the turned knob to be drawn"));
}

// A program change while nobody looks still loads, taken up on the frames
// that tick nothing (no timer of the morpher's is woken for it), and the
// window's components follow the row's finish. Seen again, the window is
// drawn in that finish.
TEST_F (EditorSight, AProgramChangeWhileHiddenLoadsAndShowsWhenSeenAgain)
{
    SightRig rig;
    auto& e = rig.r.editor;
    auto& p = rig.r.processor;
    ASSERT_TRUE (rig.look (false));
    rig.log.areas.clear();

    const auto row = rowWithAnotherFinish();
    ASSERT_GE (row, 0);
    p.setSlotRef (2, "f:" + juce::String (row));
    auto* morph = p.apvts.getParameter (ZorlinProcessor::prgPrefix (0) + ".morph");
    ASSERT_NE (morph, nullptr);
    morph->setValueNotifyingHost (morph->convertTo0to1 (0.0f));
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, 2), 0);
    p.processBlock (buffer, midi);
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return p.prgModules[0]->shownSlot.load() == 2; },
                                             "the program change to be taken up"));
    EXPECT_FALSE (p.morpher->isTimerRunning()) << "a switch at once leaves no timer running";
    const auto finish = presets::factory()[(size_t) row].theme;
    EXPECT_EQ (zorlin::gThemeIndex, finish) << "the components follow the patch";
    ASSERT_TRUE (testing_support::flushMessages());
    EXPECT_TRUE (rig.log.areas.empty()) << "nothing reached the window";

    ASSERT_TRUE (rig.look (true));
    EXPECT_TRUE (rig.wholeWindowRepainted());
    EXPECT_EQ (e.createComponentSnapshot ({ 0, 0, 8, 8 }, true, 1.0f).getPixelAt (2, 3),
               juce::Colour (zorlin::themeDefs()[(size_t) finish].cabinet));
}
