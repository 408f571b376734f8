// The ANIM badges without a window: which panels show one while ANIMATE runs,
// that held knobs take a module's badge away at once, and that a refresh
// repaints only the panels whose badge changed.

#include "editor/Palette.h"
#include "generator/Animator.h"
#include "generator/KnobLocks.h"
#include "panels/PanelBase.h"
#include "tests/editor/EditorRig.h"
#include "tests/editor/RepaintLog.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using editor_testing::EditorRig;

namespace
{
const editor_testing::Cabinet rack { 24, "midi,osc1,osc2,envA,lpgA,fltA,dlyA,out" };

struct AnimationBadgesTest : ::testing::Test
{
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        zorlin::knobOptOut::setAll (true, {});
        zorlin::applyTheme (0);
    }
};

zorlin::PanelBase* panelOf (ZorlinEditor& e, const juce::String& key)
{
    const auto found = e.poolIndex.find (key);
    return found == e.poolIndex.end() ? nullptr : dynamic_cast<zorlin::PanelBase*> (e.pool[(size_t) found->second].panel.get());
}

// Keys of the placed modules whose panels show the badge.
std::set<juce::String> badged (ZorlinEditor& e)
{
    std::set<juce::String> keys;
    for (auto& entry : e.pool)
        if (auto* panel = dynamic_cast<zorlin::PanelBase*> (entry.panel.get()); panel != nullptr && panel->animBadge)
            keys.insert (entry.id);
    return keys;
}

// The knobs of a module that ANIMATE may swing.
juce::StringArray animatedKnobsOf (ZorlinProcessor& p, const juce::String& key)
{
    juce::StringArray ids;
    for (const auto& id : zorlin::animation::animatableIds (p))
        if (p.ownerKeyForParam (id) == key)
            ids.add (id);
    return ids;
}

// The badge as drawn: its fill is the accent colour at the top left of the
// badge's box, away from its text.
bool badgeDrawn (zorlin::PanelBase& panel)
{
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    const auto pixel = image.getPixelAt (panel.getWidth() - 64, 31);
    const auto accent = zorlin::colours::accent;
    return std::abs (pixel.getRed() - accent.getRed()) < 24 && std::abs (pixel.getGreen() - accent.getGreen()) < 24
           && std::abs (pixel.getBlue() - accent.getBlue()) < 24;
}
} // namespace

TEST_F (AnimationBadgesTest, BadgesFollowTheAnimatorAndTheHeldKnobs)
{
    EditorRig rig ({ { "opened", true } }, rack);
    auto& e = *rig.editor;
    auto* osc1 = panelOf (e, "osc1");
    auto* envA = panelOf (e, "envA");
    ASSERT_NE (osc1, nullptr);
    ASSERT_NE (envA, nullptr);
    ASSERT_FALSE (animatedKnobsOf (rig.processor, "osc1").isEmpty());

    EXPECT_EQ (badged (e), std::set<juce::String>()) << "no badge before ANIMATE";
    EXPECT_FALSE (badgeDrawn (*osc1));

    // Every placed module with a knob to swing shows the badge.
    std::set<juce::String> moving;
    for (const auto& key : juce::StringArray::fromTokens (rack.modules, ",", ""))
        if (! animatedKnobsOf (rig.processor, key).isEmpty())
            moving.insert (key);
    ASSERT_GE (moving.size(), 5u);

    e.animateButton.setToggleState (true, juce::dontSendNotification);
    e.animateButton.onClick();
    EXPECT_EQ (badged (e), moving);
    EXPECT_TRUE (badgeDrawn (*osc1));

    // Holding every knob of a module takes its badge away at once, and only
    // that panel is repainted; letting one knob go brings the badge back.
    auto& osc1Repaints = editor_testing::RepaintLog::on (*osc1);
    auto& envRepaints = editor_testing::RepaintLog::on (*envA);
    const auto knobs = animatedKnobsOf (rig.processor, "osc1");
    for (const auto& id : knobs)
        zorlin::knobOptOut::set (id, false);
    auto rest = moving;
    rest.erase ("osc1");
    EXPECT_EQ (badged (e), rest);
    EXPECT_FALSE (osc1Repaints.areas.empty());
    EXPECT_TRUE (envRepaints.areas.empty()) << "a panel whose badge stayed on is not repainted";

    zorlin::knobOptOut::set (knobs[0], true);
    EXPECT_EQ (badged (e), moving);

    // ANIMATE off: the animator glides back and no badge is left.
    osc1Repaints.areas.clear();
    envRepaints.areas.clear();
    e.animateButton.setToggleState (false, juce::dontSendNotification);
    e.animateButton.onClick();
    EXPECT_EQ (badged (e), std::set<juce::String>());
    EXPECT_FALSE (envRepaints.areas.empty());
    EXPECT_FALSE (osc1Repaints.areas.empty());
}

TEST_F (AnimationBadgesTest, ARefreshWithNothingChangedRepaintsNoPanel)
{
    EditorRig rig ({ { "opened", true }, { "animOn", true } }, rack);
    auto& e = *rig.editor;
    ASSERT_TRUE (e.animateButton.getToggleState());
    ASSERT_FALSE (badged (e).empty()) << "a patch saved with ANIMATE on opens with its badges";

    std::map<juce::String, editor_testing::RepaintLog*> logs;
    for (auto& entry : e.pool)
        if (auto* panel = dynamic_cast<zorlin::PanelBase*> (entry.panel.get()))
            logs[entry.id] = &editor_testing::RepaintLog::on (*panel);
    e.refreshAnimationBadges();
    for (const auto& [key, log] : logs)
        EXPECT_TRUE (log->areas.empty()) << key << " was repainted though its badge did not change";
}

TEST_F (AnimationBadgesTest, AModuleTakenOutOfTheCaseLosesItsBadge)
{
    EditorRig rig ({ { "opened", true }, { "animOn", true } }, rack);
    auto& e = *rig.editor;
    ASSERT_TRUE (badged (e).count ("osc2") == 1);

    editor_testing::seedCabinet (rig.processor, { 24, "midi,osc1,envA,lpgA,fltA,dlyA,out" });
    EXPECT_EQ (badged (e).count ("osc2"), 0u);
    EXPECT_EQ (badged (e).count ("osc1"), 1u);
}
