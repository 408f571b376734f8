// The delay panel's SYNC and PING-PONG switches: which time controls show,
// after a click and after the parameters change elsewhere.

#include "panels/EffectPanels.h"
#include "tests/panels/FrontPanelsRig.h"

#include <gtest/gtest.h>

using namespace panel_testing;
using R = juce::Rectangle<int>;

namespace
{
// A press and a release on the button, as the mouse would deliver them.
void click (juce::Component& button)
{
    button.mouseDown (mouseAt (button, { 5, 5 }));
    button.mouseUp (mouseAt (button, { 5, 5 }));
}

struct Shown
{
    bool timeA, timeB, divA, divB, tempo, xfeed;
};

// Which of the switchable controls show, and free times and divisions share
// their two places.
void expectShown (zorlin::TablePanel& panel, const juce::String& key, const Shown& s, const char* why)
{
    SCOPED_TRACE (why);
    const struct
    {
        const char* suffix;
        bool visible;
        R place;
    } controls[] { { ".timeA", s.timeA, { 14, 58, 86, 96 } }, { ".timeB", s.timeB, { 104, 58, 86, 96 } },
                   { ".divA", s.divA, { 14, 58, 86, 96 } },   { ".divB", s.divB, { 104, 58, 86, 96 } },
                   { ".tempo", s.tempo, { 200, 146, 78, 54 } }, { ".xfeed", s.xfeed, { 14, 214, 64, 84 } } };
    for (const auto& c : controls)
    {
        auto* knob = panel.knob (key + c.suffix);
        ASSERT_NE (knob, nullptr) << c.suffix;
        EXPECT_EQ (knob->isVisible(), c.visible) << c.suffix;
        EXPECT_EQ (knob->getBounds(), c.place) << c.suffix;
    }
    for (const auto* always : { ".fb", ".damp", ".modrate", ".moddepth", ".mix" })
        EXPECT_TRUE (panel.knob (key + always)->isVisible()) << always;
}

const Shown freeTimes { true, true, false, false, false, true };
const Shown synced { false, false, true, true, true, true };
} // namespace

TEST (TimeRiftPanel, SyncAndPingPongChooseTheTimeControls)
{
    FactoryRig rig;
    auto panel = rig.make ("dly", 0);
    ASSERT_NE (panel, nullptr);
    auto* sync = panel->toggle ("dlyA.sync");
    auto* pingPong = panel->toggle ("dlyA.pingpong");
    ASSERT_NE (sync, nullptr);
    ASSERT_NE (pingPong, nullptr);

    expectShown (*panel, "dlyA", freeTimes, "sync off");

    click (*sync);
    EXPECT_TRUE (sync->getToggleState());
    expectShown (*panel, "dlyA", synced, "a click on SYNC");
    click (*sync);
    expectShown (*panel, "dlyA", freeTimes, "a second click");

    click (*pingPong);
    EXPECT_GE (rig.processor.apvts.getParameter ("dlyA.pingpong")->getValue(), 0.5f);
    expectShown (*panel, "dlyA", { true, true, false, false, false, false }, "ping-pong leaves an empty place");
    click (*sync);
    expectShown (*panel, "dlyA", { false, false, true, true, true, false }, "both on");

    // A patch load or a roll sets the parameters; the panel follows without a click.
    rig.set ("dlyA.pingpong", 0.0f);
    rig.set ("dlyA.sync", 0.0f);
    expectShown (*panel, "dlyA", freeTimes, "both off through the parameters");
    rig.set ("dlyA.sync", 1.0f);
    EXPECT_TRUE (sync->getToggleState());
    expectShown (*panel, "dlyA", synced, "sync on through the parameter");
}

TEST (TimeRiftPanel, PanelBuiltOnASyncedDelayShowsTheDivisions)
{
    FactoryRig rig;
    rig.set ("dlyB.sync", 1.0f);
    auto panel = rig.make ("dly", 1);
    ASSERT_NE (panel, nullptr);
    expectShown (*panel, "dlyB", synced, "built synced");
}

TEST (TimeRiftPanel, DelayWithoutSyncSwitchCountsAsNotSynced)
{
    FactoryRig rig;
    // "dlyZ" is no delay of the rack: the tree holds none of its switches.
    ASSERT_EQ (rig.processor.apvts.getParameter ("dlyZ.sync"), nullptr);
    zorlin::TimeRiftPanel panel (rig.processor.apvts, rig.cables, 0, "dlyZ", "Z");
    panel.setSize (300, 432);
    EXPECT_EQ (panel.sync, nullptr);
    expectShown (panel, "dlyZ", freeTimes, "no switch");

    auto* sync = panel.toggle ("dlyZ.sync");
    ASSERT_NE (sync, nullptr);
    click (*sync);
    expectShown (panel, "dlyZ", freeTimes, "a switch bound to nothing changes nothing");
}
