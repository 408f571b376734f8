// The window follows the look the patch holds, whoever changed it: a glide of
// the preset computer through a factory row, a MIDI program change, a state
// loaded whole, a key written straight into the state. A change that leaves
// the look as it is repaints nothing for it.

#include "editor/Palette.h"
#include "generator/KnobLocks.h"
#include "generator/Morpher.h"
#include "library/Presets.h"
#include "modules/FlightComputer.h"
#include "tests/editor/EditorRig.h"
#include "tests/editor/RepaintLog.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>

using editor_testing::EditorRig;
using editor_testing::RepaintLog;

namespace
{
struct PatchLook : ::testing::Test
{
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        zorlin::applyCableWay (0);
        zorlin::applyTheme (0);
    }
};

// A factory row whose finish and cable scheme both differ from these (and
// whose finish is no sweeping Aurora, so that its colours hold still).
int rowUnlike (int finish, int scheme)
{
    const auto& rows = presets::factory();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].theme != finish && rows[i].cableway != scheme && rows[i].theme != zorlin::auroraTheme)
            return (int) i;
    return -1;
}

// The colour the window shows in its toolbar strip, left of every button:
// the finish's cabinet.
juce::Colour toolbarColour (ZorlinEditor& e)
{
    return e.createComponentSnapshot ({ 0, 0, 8, 8 }, true, 1.0f).getPixelAt (2, 3);
}

void setMorphTime (ZorlinProcessor& p, float seconds)
{
    auto* morph = p.apvts.getParameter (ZorlinProcessor::prgPrefix (0) + ".morph");
    ASSERT_NE (morph, nullptr);
    morph->setValueNotifyingHost (morph->convertTo0to1 (seconds));
}

// The editor in a parent of its own: a repaint that reaches the parent is one
// that reaches the window.
struct Framed
{
    Framed() : log (RepaintLog::on (frame))
    {
        frame.setSize (rig.editor->getWidth(), rig.editor->getHeight());
        frame.setVisible (true);
        frame.addAndMakeVisible (*rig.editor);
    }

    // What a repaint of the whole rack asks of the window.
    juce::Rectangle<int> wholeRack()
    {
        log.areas.clear();
        rig.editor->content.repaint();
        return log.areas.empty() ? juce::Rectangle<int>() : log.areas.back();
    }

    bool repainted (juce::Rectangle<int> area) const
    {
        return std::find (log.areas.begin(), log.areas.end(), area) != log.areas.end();
    }

    juce::Component frame;
    EditorRig rig;
    RepaintLog& log;
};
} // namespace

// The preset computer moves to a slot that holds a factory row with another
// finish and cable scheme: by a glide its knobs slide over, by a MIDI program
// with no morph time it switches at once. Either way the window shows the
// row's look as soon as the row is loaded, and a glide's steps, which move
// only knobs, repaint no more than those knobs.
TEST_F (PatchLook, ASlotChangeShowsTheLookOfTheRowItLoads)
{
    struct Case
    {
        const char* what;
        float morphSeconds;
        bool byMidi;
    };
    const Case cases[] { { "a glide", 3.0f, false }, { "a MIDI program change", 0.0f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Framed f;
        auto& e = *f.rig.editor;
        auto& p = f.rig.processor;
        const auto row = rowUnlike (zorlin::gThemeIndex, zorlin::gCableWay);
        ASSERT_GE (row, 0);
        const auto& def = presets::factory()[(size_t) row];
        p.setSlotRef (1, "f:" + juce::String (row));
        setMorphTime (p, c.morphSeconds);
        const auto whole = f.wholeRack();
        ASSERT_FALSE (whole.isEmpty());

        if (c.byMidi)
        {
            p.prepareToPlay (48000.0, 512);
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::programChange (1, 1), 0);
            p.processBlock (buffer, midi);
            p.releaseResources();
        }
        else
        {
            p.prgModules[0]->selectSlot (1);
        }
        e.timerCallback();
        ASSERT_EQ (p.prgModules[0]->shownSlot.load(), 1) << "the tick took the change up";
        ASSERT_EQ (p.morpher->morphing, c.morphSeconds > 0.0f);

        const auto state = f.rig.state();
        EXPECT_EQ ((int) state["theme"], def.theme);
        EXPECT_EQ ((int) state["cableway"], def.cableway);
        EXPECT_EQ (zorlin::gThemeIndex, def.theme) << "the window's finish is the state's";
        EXPECT_EQ (zorlin::gCableWay, def.cableway);
        EXPECT_EQ (toolbarColour (e), juce::Colour (zorlin::themeDefs()[(size_t) def.theme].cabinet));
        EXPECT_TRUE (f.repainted (whole)) << "the new look is drawn";

        if (! p.morpher->morphing)
            continue;
        // The glide's steps: knobs on the way, the look as it was.
        f.log.areas.clear();
        for (int step = 0; step < 15; ++step)
            p.morpher->timerCallback();
        ASSERT_TRUE (testing_support::flushMessages());
        EXPECT_TRUE (p.morpher->morphing) << "still on the way";
        EXPECT_FALSE (f.log.areas.empty()) << "the knobs that moved are drawn";
        EXPECT_FALSE (f.repainted (whole)) << "no step repaints the whole window";
        EXPECT_EQ (zorlin::gThemeIndex, def.theme);
    }
}

// Writers that send no patch-change notice of their own, and a whole state
// loaded as the options menu loads one: the window follows each look key
// once the writes are over. A key that is no part of the look changes none.
TEST_F (PatchLook, EveryWriteOfALookKeyReachesTheWindow)
{
    const auto held = zorlin::knobOptOut::toStorage();
    const auto other = rowUnlike (zorlin::defaultFinish, zorlin::defaultCableWay);
    ASSERT_GE (other, 0);
    const auto& def = presets::factory()[(size_t) other];

    struct Case
    {
        const char* what;
        std::function<void (ZorlinProcessor&)> write;
        std::function<bool (ZorlinEditor&)> shown;
        // A load is a patch change, whose notice redraws the cables and the
        // rack whatever it brings.
        bool notice = false;
    };
    const Case cases[] {
        { "the finish", [] (ZorlinProcessor& p) { p.apvts.state.setProperty ("theme", 9, nullptr); },
          [] (ZorlinEditor& e) { return zorlin::gThemeIndex == 9 && toolbarColour (e) == juce::Colour (zorlin::themeDefs()[9].cabinet); } },
        { "the cable scheme", [] (ZorlinProcessor& p) { p.apvts.state.setProperty ("cableway", 2, nullptr); },
          [] (ZorlinEditor&) { return zorlin::gCableWay == 2; } },
        { "HINTS", [] (ZorlinProcessor& p) { p.apvts.state.setProperty ("patchHints", false, nullptr); },
          [] (ZorlinEditor& e) { return ! e.hintsButton.getToggleState(); } },
        { "ANIMATE", [] (ZorlinProcessor& p) { p.apvts.state.setProperty ("animOn", true, nullptr); },
          [] (ZorlinEditor& e) { return e.animateButton.getToggleState() && e.animateButton.getButtonText() == "ANIM ON"; } },
        { "the held knobs", [] (ZorlinProcessor& p) { p.apvts.state.setProperty ("knobHeld", "osc1.fine", nullptr); },
          [] (ZorlinEditor&) { return ! zorlin::knobOptOut::isOn ("osc1.fine"); } },
        { "a state loaded whole",
          [&def, other] (ZorlinProcessor& p)
          {
              ZorlinProcessor source;
              source.applyPreset (other);
              juce::MemoryBlock data;
              source.getStateInformation (data);
              ASSERT_TRUE (p.loadSavedState (data.getData(), (int) data.getSize()));
          },
          [&def] (ZorlinEditor&) { return zorlin::gThemeIndex == def.theme && zorlin::gCableWay == def.cableway; }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        reset();
        Framed f;
        auto& e = *f.rig.editor;
        ASSERT_FALSE (c.shown (e));
        const auto whole = f.wholeRack();

        f.log.areas.clear();
        c.write (f.rig.processor);
        EXPECT_TRUE (testing_support::pumpUntil ([&] { return c.shown (e); }, "the window to follow"));
        EXPECT_TRUE (f.repainted (whole));

        // Written again with the same value, or a key beside the look: no
        // look to follow, nothing drawn for it.
        if (c.notice)
            continue;
        // (A tick shows what followed from the change, such as the jack
        // labels HINTS switches, over the whole rack.)
        e.timerCallback();
        ASSERT_TRUE (testing_support::flushMessages());
        f.log.areas.clear();
        c.write (f.rig.processor);
        f.rig.processor.apvts.state.setProperty ("libraryCollection", "Elsewhere", nullptr);
        ASSERT_TRUE (testing_support::flushMessages());
        EXPECT_FALSE (f.repainted (whole));
    }
    zorlin::knobOptOut::fromStorage (held);
}
