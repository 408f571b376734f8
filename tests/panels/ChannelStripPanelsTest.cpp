// The envelope panel's PULSE buttons: a hand-held gate on one envelope that
// never outlives the hand, the panel or the module's place in the case.

#include "modules/ThrusterArray.h"
#include "panels/ChannelStripPanels.h"
#include "tests/editor/EditorRig.h"
#include "tests/panels/FrontPanelsRig.h"

#include <gtest/gtest.h>

using namespace panel_testing;

namespace
{
std::array<bool, 4> gates (const zorlin::ThrusterArray& module)
{
    return { module.manualGate[0].load(), module.manualGate[1].load(), module.manualGate[2].load(),
             module.manualGate[3].load() };
}

// Through the component, as the mouse delivers it.
void press (juce::Component& b) { b.mouseDown (mouseAt (b, { 10, 10 })); }
// Released far outside the button, as a hand that slid off it.
void releaseOutside (juce::Component& b) { b.mouseUp (mouseAt (b, { 400, 300 }, {}, true)); }

constexpr std::array<bool, 4> none {};
} // namespace

TEST (ThrusterArrayPanel, PulseHoldsOneEnvelopesGate)
{
    FactoryRig rig;
    auto panel = rig.make ("env", 1);
    ASSERT_NE (panel, nullptr);
    panel->setVisible (true);
    auto& module = *rig.processor.envModules[1];
    module.prepare (48000.0, 256);
    ASSERT_EQ (gates (module), none);

    auto* pulse3 = panel->holdButton (2);
    ASSERT_NE (pulse3, nullptr);
    press (*pulse3);
    EXPECT_EQ (gates (module), (std::array<bool, 4> { false, false, true, false }));

    // One block while held: envelope 3 rises, the others stay at rest.
    module.process (256);
    for (int e = 0; e < 4; ++e)
    {
        const auto& port = module.outputs[(size_t) e].buffer;
        const std::vector<float> out (port.begin(), port.end());
        if (e == 2)
        {
            EXPECT_GT (out.back(), out.front()) << "rising";
            EXPECT_GT (out.back(), 1.0f);
        }
        else
        {
            EXPECT_EQ (*std::max_element (out.begin(), out.end()), 0.0f) << "envelope " << e + 1;
        }
    }

    releaseOutside (*pulse3);
    EXPECT_EQ (gates (module), none);

    // Passing over a button without pressing keeps the gate low.
    for (auto state : { juce::Button::buttonOver, juce::Button::buttonNormal, juce::Button::buttonOver })
    {
        pulse3->setState (state);
        EXPECT_EQ (gates (module), none);
    }
}

TEST (ThrusterArrayPanel, ClosingThePanelMidPressLeavesTheGatesLow)
{
    FactoryRig rig;
    auto panel = rig.make ("env", 0);
    ASSERT_NE (panel, nullptr);
    panel->setVisible (true);
    auto& module = *rig.processor.envModules[0];
    press (*panel->holdButton (0));
    press (*panel->holdButton (3));
    ASSERT_EQ (gates (module), (std::array<bool, 4> { true, false, false, true }));
    panel.reset();
    EXPECT_EQ (gates (module), none);
}

TEST (ThrusterArrayPanel, AHiddenPanelRaisesNoGate)
{
    FactoryRig rig;
    auto panel = rig.make ("env", 2);
    ASSERT_NE (panel, nullptr);
    panel->setVisible (true);
    auto& module = *rig.processor.envModules[2];
    auto* pulse = panel->holdButton (1);

    press (*pulse);
    ASSERT_TRUE (module.manualGate[1].load());
    panel->setVisible (false);
    EXPECT_EQ (gates (module), none);
    EXPECT_FALSE (pulse->isDown()) << "the press ends with the panel";

    // The drag that began on it still reports, and raises nothing.
    static_cast<juce::Component*> (pulse)->mouseDrag (mouseAt (*pulse, { 10, 10 }, left, true));
    pulse->setState (juce::Button::buttonDown);
    EXPECT_EQ (gates (module), none);
    panel->setVisible (true);
    EXPECT_EQ (gates (module), none);
}

TEST (ThrusterArrayPanel, RackTakesTheGateAwayOnlyWithTheModule)
{
    editor_testing::EditorRig rig ({ { "opened", true } }, { 6, "envC@0,out@5" });
    auto& e = *rig.editor;
    auto* panel = dynamic_cast<zorlin::ThrusterArrayPanel*> (e.pool[(size_t) e.poolIndex.at ("envC")].panel.get());
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (panel->isVisible());
    auto& module = *rig.processor.envModules[2];
    EXPECT_EQ (&panel->module, &module);

    // Another module placed while the hand holds PULSE: the rack is laid out
    // again and the gate stays up.
    press (*panel->holdButton (0));
    ASSERT_TRUE (module.manualGate[0].load());
    rig.processor.performPatchChange ([&] { rig.processor.placeModuleAt ("osc1", 2); });
    EXPECT_TRUE (module.manualGate[0].load());

    // Taken out of the case mid-press: the gate falls, and stays down when
    // the module comes back.
    rig.processor.performPatchChange ([&] { rig.processor.removeFromCase ("envC"); });
    EXPECT_FALSE (panel->isVisible());
    EXPECT_EQ (gates (module), none);
    rig.processor.performPatchChange ([&] { rig.processor.placeModuleAt ("envC", 1); });
    EXPECT_EQ (e.pool[(size_t) e.poolIndex.at ("envC")].panel.get(), panel) << "the same panel";
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (gates (module), none);
}
