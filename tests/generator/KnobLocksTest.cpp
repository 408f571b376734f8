// The animation opt-out set, its "knobHeld" storage form and the lock sets a
// REPATCH or REKNOB run takes from it.

#include "generator/KnobLocks.h"
#include "tests/support/HostileInputs.h"

#include <gtest/gtest.h>

namespace optOut = zorlin::knobOptOut;

namespace
{
// The set is process-wide: every test starts and ends with it empty and with
// no callback installed.
struct KnobOptOut : ::testing::Test
{
    int changes = 0;

    void SetUp() override
    {
        optOut::fromStorage ({});
        optOut::onChanged = [this] { ++changes; };
    }

    void TearDown() override
    {
        optOut::onChanged = nullptr;
        optOut::fromStorage ({});
    }
};
} // namespace

TEST_F (KnobOptOut, StorageFormIsSortedUniqueAndWithoutEmptyItems)
{
    struct Case { const char* stored; const char* written; size_t count; };
    const Case cases[] {
        { "b,,a,b", "a,b", 2 },
        { "", "", 0 },
        { ",,,", "", 0 },
        { "osc2.fine,osc10.fine,", "osc10.fine,osc2.fine", 2 },
        { "not a parameter", "not a parameter", 1 },
    };
    for (const auto& c : cases)
    {
        optOut::fromStorage (c.stored);
        EXPECT_EQ (optOut::toStorage(), c.written) << c.stored;
        EXPECT_EQ (optOut::excluded().size(), c.count) << c.stored;
    }
    EXPECT_FALSE (optOut::isOn ("not a parameter"));
    EXPECT_TRUE (optOut::isOn ("osc1.coarse"));
    EXPECT_EQ (changes, 0) << "loading a patch's list is no user change";
}

TEST_F (KnobOptOut, SingleKnobChangesReportEveryCall)
{
    optOut::set ("osc1.coarse", false);
    optOut::set ("osc1.coarse", false);
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (optOut::toStorage(), "osc1.coarse");
    EXPECT_FALSE (optOut::isOn ("osc1.coarse"));

    optOut::set ("osc1.coarse", true);
    EXPECT_EQ (changes, 3);
    EXPECT_TRUE (optOut::isOn ("osc1.coarse"));
    EXPECT_EQ (optOut::toStorage(), "");

    // Without a callback installed (no editor open) a change still applies.
    optOut::onChanged = nullptr;
    optOut::set ("envA1.attack", false);
    EXPECT_FALSE (optOut::isOn ("envA1.attack"));
}

TEST_F (KnobOptOut, ACallbackMayRemoveItselfWhileRunning)
{
    // An editor that closes in response to the change clears the callback
    // from inside it.
    optOut::onChanged = [this] { ++changes; optOut::onChanged = nullptr; };
    optOut::set ("osc1.coarse", false);
    optOut::set ("osc2.coarse", false);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (optOut::toStorage(), "osc1.coarse,osc2.coarse");
}

TEST_F (KnobOptOut, AllOrNoKnobs)
{
    const juce::StringArray ids { "osc1.coarse", "envA1.attack", "lpgA1.level" };

    optOut::setAll (false, ids);
    EXPECT_EQ (optOut::toStorage(), "envA1.attack,lpgA1.level,osc1.coarse");

    optOut::setAll (true, ids);
    EXPECT_TRUE (optOut::excluded().empty());

    optOut::set ("osc1.coarse", false);
    optOut::setAll (false, {});
    EXPECT_TRUE (optOut::excluded().empty());
    EXPECT_EQ (changes, 1) << "only the single-knob change reports";
}

// How long this takes is measured in bench/HostileInputBench.cpp.
TEST_F (KnobOptOut, AHugeStoredListLoads)
{
    const juce::String stored (hostile_inputs::hugeKnobList());
    optOut::fromStorage (stored);
    EXPECT_EQ (optOut::toStorage(), "foreign.id,osc1.coarse");

    juce::ValueTree state ("PARAMS");
    state.setProperty ("knobHeld", stored, nullptr);
    EXPECT_EQ (zorlin::KnobLocks (state, true).ids, (std::set<juce::String> { "foreign.id", "osc1.coarse" }));
}

TEST (KnobLocks, ASnapshotOfTheHeldKnobsOnlyWhenAsked)
{
    juce::ValueTree state ("PARAMS");
    EXPECT_TRUE (zorlin::KnobLocks (state, true).empty()) << "no knobHeld: nothing held";

    state.setProperty ("knobHeld", "osc1.coarse,,envA1.attack", nullptr);
    EXPECT_TRUE (zorlin::KnobLocks (state, false).empty());

    const zorlin::KnobLocks locks (state, true);
    EXPECT_EQ (locks.ids, (std::set<juce::String> { "osc1.coarse", "envA1.attack" }));
    EXPECT_TRUE (locks.holds ("envA1.attack"));
    EXPECT_FALSE (locks.holds (""));

    state.setProperty ("knobHeld", "lpgA1.level", nullptr);
    EXPECT_EQ (locks.ids.size(), 2u);
    EXPECT_FALSE (locks.holds ("lpgA1.level"));

    // The lock set is read from the patch, not from the live opt-out set.
    zorlin::knobOptOut::fromStorage ("seqA.rate");
    EXPECT_FALSE (zorlin::KnobLocks (state, true).holds ("seqA.rate"));
    zorlin::knobOptOut::fromStorage ({});
}
