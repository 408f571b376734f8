// Panels built from coordinate tables: rows become bound widgets at their
// places, repeated strips fill their channel marks, and a table that names
// something the registry or the tree does not have is caught.

#include "editor/ModuleTable.h"
#include "editor/PanelFactory.h"
#include "engine/ModuleTypes.h"
#include "panels/PanelTable.h"
#include "tests/panels/PanelRig.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

using namespace panel_testing;
namespace rows = zorlin::rows;
using zorlin::Jack;
using Kind = zorlin::Port::Kind;

namespace
{
// Part of an oscillator face, in the order a panel adds its children.
zorlin::PanelTable oscillatorRows()
{
    // Nine rows, of which the section and the caption are painted rather than built, so the panel
    // ends up with seven children. Names that start with a dot are joined to the instance key, as
    // ".coarse" binds "osc3.coarse" below; jack rows name registry ports instead.
    return {
        rows::section ("PRIMARY OSCILLATOR", 8, 46, 284, 226),
        rows::knob (".coarse", "FREQUENCY", 14, 58, 92, 102),
        rows::modeBox (".modwave", { "SINE", "TRIANGLE", "SAW", "SQUARE" }, 152, 296, 130, 20),
        rows::stepper (".transpose", 188, 118, 96, 20),
        rows::input ("pitch", "PITCH", 186, 168),
        rows::input ("modfreq", "FREQ", 24, 390),
        rows::output ("final", "OUT", 234, 390),
        rows::lamp (261, 341, 24, 24),
        rows::caption ("CV IN", 192, 156, 80, 9),
    };
}

// One envelope strip, four times down the panel.
zorlin::PanelTable envelopeRows()
{
    // Every name and label in the strip carries "{ch}", which repeat fills for each copy, so
    // "{ch}.attack" on key "envB" becomes "envB1.attack" for the first channel.
    const zorlin::PanelTable strip {
        rows::section ("CH {ch}", 8, 46, 284, 92),
        rows::hold ("PULSE", 16, 56, 46, 20),
        rows::input ("trig{ch}", "TRIG", 14, 84),
        rows::knob ("{ch}.attack", "ATTACK", 64, 54, 56, 80),
        rows::modeBox ("{ch}.mode", { "TRANSIENT", "SUSTAINED", "CYCLIC" }, 182, 58, 102, 20),
        rows::input ("attack{ch}", "ATK", 180, 91),
        rows::output ("env{ch}", "OUT", 256, 91),
        rows::lamp (49, 96, 12, 12),
    };
    // Four copies, numbered 1 to 4, each shifted 0 px across and 96 px down, so channel 3 sits 192
    // px below channel 1. Each copy keeps all eight rows, which lets the test find channel ch's
    // section at table index 8 * (ch - 1).
    return rows::repeat (strip, "{ch}", rows::numbered (4), 0, 96);
}

// host supplies the parameter state the panels bind to, with set and get on it; cables is the host
// every jack should report to.
struct PanelTableTest : ::testing::Test
{
    testing_support::ParameterHost host;
    RecordingHost cables;
};
} // namespace

TEST_F (PanelTableTest, RowsBecomeBoundWidgetsAtTheirPlaces)
{
    const auto moduleIndex = zorlin::findModuleType ("osc")->graphIndex (2);
    zorlin::TablePanel panel (host.state, cables, moduleIndex, "osc3", "osc", "WAVEFORM REACTOR",
                              "DUAL FOLDING OSCILLATOR", "C", oscillatorRows());
    panel.setSize (300, 432);
    // An empty problem list is what makes every later lookup in this test expected to succeed.
    EXPECT_TRUE (zorlin::panelTableProblems (panel.table(), "osc", "osc3", host.state).isEmpty());

    auto* frequency = panel.knob ("osc3.coarse");
    ASSERT_NE (frequency, nullptr);
    EXPECT_EQ (frequency->getBounds(), juce::Rectangle<int> (14, 58, 92, 102));
    EXPECT_EQ (frequency->parameter, host.state.getParameter ("osc3.coarse"));
    // Setting the parameter through the host moves the bound slider, so the binding carries state
    // changes to the widget, not just the parameter pointer.
    host.set ("osc3.coarse", 880.0f);
    EXPECT_NEAR (frequency->slider.getValue(), 880.0, 0.01);

    ASSERT_NE (panel.modeBox ("osc3.modwave"), nullptr);
    EXPECT_EQ (panel.modeBox ("osc3.modwave")->box.getNumItems(), 4);
    ASSERT_NE (panel.stepper ("osc3.transpose"), nullptr);
    host.set ("osc3.transpose", -7.0f);
    EXPECT_EQ (panel.stepper ("osc3.transpose")->readout, "-7 ST");

    // Jacks by the registry's port names: index and kind come from the port table.
    const struct
    {
        Jack::Dir dir;
        int port;
        Kind kind;
        juce::Point<int> at;
    } jacks[] { { Jack::Input, 0, Kind::Cv, { 186, 168 } }, { Jack::Input, 3, Kind::Cv, { 24, 390 } },
                { Jack::Output, 0, Kind::Audio, { 234, 390 } } };
    // Port numbers come from the registry, not from table order: "modfreq" is the second input row
    // yet port 3. Each jack is 34 by 40 with its top-left at the row's point.
    for (const auto& j : jacks)
    {
        auto* jack = panel.jack (j.dir, j.port);
        ASSERT_NE (jack, nullptr) << j.port;
        EXPECT_EQ (jack->module, moduleIndex);
        EXPECT_EQ (jack->kind, j.kind);
        EXPECT_EQ (jack->getBounds(), juce::Rectangle<int> (j.at.x, j.at.y, 34, 40));
        EXPECT_EQ (&jack->host, &cables);
    }
    // No row names output port 1, so the panel has no jack there and the lookup gives null.
    EXPECT_EQ (panel.jack (Jack::Output, 1), nullptr);

    ASSERT_EQ (panel.lampCount(), 1);
    EXPECT_EQ (panel.lamp (0)->getBounds(), juce::Rectangle<int> (261, 341, 24, 24));
    EXPECT_EQ (panel.lamp (1), nullptr);

    // Children in table order; sections and captions are painted, not built.
    EXPECT_EQ (panel.widget (0), nullptr);
    // widget takes a table row index: 0 is the section and 8 the caption, and neither of them gets
    // a widget.
    EXPECT_EQ (panel.widget (8), nullptr);
    // Seven is the nine rows less the section and the caption; the knob, the first row built,
    // comes first and the lamp, the last built, comes last.
    EXPECT_EQ (panel.getChildren().size(), 7);
    EXPECT_EQ (panel.getChildren().getFirst(), frequency);
    EXPECT_EQ (panel.getChildren().getLast(), panel.lamp (0));
    render (panel);
}

TEST_F (PanelTableTest, RepeatedStripsFillTheirChannel)
{
    // Module index 100 and key "envB"; the repeated names resolve under "envB1" to "envB4".
    zorlin::TablePanel panel (host.state, cables, 100, "envB", "env", "THRUSTER ARRAY", "FOUR INDEPENDENT ENVELOPES",
                              "B", envelopeRows());
    panel.setSize (300, 432);
    EXPECT_TRUE (zorlin::panelTableProblems (panel.table(), "env", "envB", host.state).isEmpty());

    for (int ch = 1; ch <= 4; ++ch)
    {
        // Each channel's offset: channel 3 gives d = 192, so its attack knob sits at (64, 246).
        const auto d = 96 * (ch - 1);
        auto* attack = panel.knob ("envB" + juce::String (ch) + ".attack");
        ASSERT_NE (attack, nullptr) << ch;
        EXPECT_EQ (attack->getPosition(), juce::Point<int> (64, 54 + d));
        // Triggers are inputs 0..3, the attack CVs 4..7, the outputs 0..3.
        EXPECT_EQ (panel.jack (Jack::Input, ch - 1)->getY(), 84 + d);
        EXPECT_EQ (panel.jack (Jack::Input, ch - 1)->kind, Kind::Pulse);
        // Input port ch + 3 is that channel's attack CV: channel 2 reads input 5, at (180, 187).
        EXPECT_EQ (panel.jack (Jack::Input, ch + 3)->getPosition(), juce::Point<int> (180, 91 + d));
        EXPECT_EQ (panel.jack (Jack::Output, ch - 1)->getPosition(), juce::Point<int> (256, 91 + d));
        EXPECT_EQ (panel.holdButton (ch - 1)->getY(), 56 + d);
        EXPECT_EQ (panel.table()[(size_t) (8 * (ch - 1))].label, "CH " + juce::String (ch));
    }
    EXPECT_EQ (panel.lampCount(), 4);
}

TEST_F (PanelTableTest, ToggleRowsFollowTheirSwitch)
{
    zorlin::TablePanel panel (host.state, cables, 0, "dlyA", "dly", "TIME RIFT", "DELAY", "A",
                              { rows::toggle (".sync", "SYNC", 14, 160, 54, 20) });
    panel.setSize (300, 432);
    auto* sync = panel.toggle ("dlyA.sync");
    ASSERT_NE (sync, nullptr);
    // The toggle flips itself on click, and the binding runs both ways: host value 1 turns it on,
    // and switching it off with a synchronous notification writes 0 back.
    EXPECT_TRUE (sync->getClickingTogglesState());
    host.set ("dlyA.sync", 1.0f);
    EXPECT_TRUE (sync->getToggleState());
    sync->setToggleState (false, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (host.get ("dlyA.sync"), 0.0f);
}

TEST_F (PanelTableTest, ProblemsNameEveryRowThatDoesNotResolve)
{
    // Eight rows, two of them fine; the trailing notes give the reason each other row must fail.
    const zorlin::PanelTable broken {
        rows::knob (".coarse", "FREQUENCY", 14, 58, 92, 102),                  // fine
        rows::knob (".frequency", "FREQUENCY", 14, 58, 92, 102),               // no such parameter
        rows::modeBox (".modwave", { "SINE", "SAW" }, 152, 296, 130, 20),      // four choices
        rows::modeBox (".timbre", { "A" }, 152, 296, 130, 20),                 // not a choice
        rows::input ("final", "OUT", 234, 390),                                // an output, not an input
        rows::output ("sine", "SINE", 188, 390),                               // fine
        rows::knob ("{ch}.attack", "ATTACK", 64, 54, 56, 80),                  // never repeated
        rows::lamp (0, 0, 0, 0),                                               // no size
    };
    // Problems come in row order. The unrepeated "{ch}" row yields two, one for the unfilled
    // placeholder and one for the parameter it then fails to find, so eight rows with two good
    // ones give seven.
    const auto problems = zorlin::panelTableProblems (broken, "osc", "osc1", host.state);
    ASSERT_EQ (problems.size(), 7) << problems.joinIntoString ("\n");
    EXPECT_TRUE (problems[0].contains ("no parameter osc1.frequency"));
    EXPECT_TRUE (problems[1].contains ("has 4 choices"));
    EXPECT_TRUE (problems[2].contains ("is no choice"));
    EXPECT_TRUE (problems[3].contains ("no input port \"final\""));
    EXPECT_TRUE (problems[4].contains ("unfilled"));
    EXPECT_TRUE (problems[5].contains ("no parameter osc1{ch}.attack"));
    EXPECT_TRUE (problems[6].contains ("no size"));

    EXPECT_FALSE (zorlin::panelTableProblems ({}, "prgX", "prgX", host.state).isEmpty()) << "an unknown type";

    // Built anyway, the rows that do not resolve bind nothing.
    zorlin::TablePanel panel (host.state, cables, 0, "osc1", "osc", "WAVEFORM REACTOR", "", "A", broken);
    panel.setSize (300, 432);
    EXPECT_EQ (panel.widget (4), nullptr) << "no jack for a port the module does not have";
    EXPECT_NE (panel.jack (Jack::Output, 1), nullptr);
    // Row 1, the ".frequency" knob, is still built as a LabeledKnob but left with no parameter.
    auto* stray = dynamic_cast<zorlin::LabeledKnob*> (panel.widget (1));
    ASSERT_NE (stray, nullptr);
    EXPECT_EQ (stray->parameter, nullptr);
    render (panel);
}

TEST_F (PanelTableTest, EveryRegisteredPanelTableResolvesForEveryInstance)
{
    juce::StringArray rackTypes;
    for (const auto& row : zorlin::rackTypeTable())
        rackTypes.add (row.type);

    // Each maker's type must appear in the rack type table and have a make function; only makers
    // with a table are checked, against every instance key their module type lists.
    for (const auto& maker : zorlin::panelMakers())
    {
        EXPECT_TRUE (rackTypes.contains (maker.type)) << maker.type;
        ASSERT_NE (maker.make, nullptr) << maker.type;
        if (maker.table == nullptr)
            continue;
        const auto* type = zorlin::findModuleType (maker.type);
        ASSERT_NE (type, nullptr) << maker.type;
        for (const auto& key : type->instanceKeys())
            EXPECT_EQ (zorlin::panelTableProblems (maker.table(), maker.type, key, host.state), juce::StringArray())
                << key;
    }
}
