// Edits reach the settings file without a quit: one delayed save per burst of
// changes, the state it writes the one the processor holds, and no write at
// all while nothing changes.

#include "app/StateAutoSave.h"
#include "engine/PluginProcessor.h"
#include "modules/MemoryCore.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
constexpr int delayMs = 150;
// The saver looks a few times per delay.
constexpr int tickMs = delayMs / 4;
// The parameter tree copies knob values into the state tree at 10 Hz: a
// turned knob reaches the tree, and so the saver, on that timer.
constexpr int treeFlushMs = 100;

using testing_support::pumpUntil;

// Runs the loop until the saver's timer and the tree's flush, both started
// earlier with shorter intervals, have each run at least once more: whatever
// only a tick notices (a recorder's events, a processor gone or replaced, a
// knob's value) has been noticed.
void letTheTimersRun()
{
    EXPECT_TRUE (testing_support::letATimerRun (2 * juce::jmax (tickMs, treeFlushMs) + 1, "the saver's tick and the tree's flush"));
}

// Runs the loop until the saver has judged every change: nothing it could
// still write is pending. A save can only come while one is pending, so a
// write that has not come by then never will.
void settle (const zorlin::StateAutoSave& saver)
{
    letTheTimersRun();
    EXPECT_TRUE (pumpUntil ([&] { return ! saver.isPending(); }, "the saver to judge what changed"));
}

// Runs the loop until `count` states have been written.
void awaitWrites (const std::vector<juce::MemoryBlock>& writes, size_t count)
{
    EXPECT_TRUE (pumpUntil ([&] { return writes.size() >= count; }, "save number " + std::to_string (count)));
}

struct AutoSave : ::testing::Test
{
    std::unique_ptr<ZorlinProcessor> processor = std::make_unique<ZorlinProcessor>();
    std::vector<juce::MemoryBlock> writes;
    int attempts = 0;
    bool writeFails = false;
    juce::StringArray failuresTold;

    std::unique_ptr<zorlin::StateAutoSave> makeSaver (bool fileHoldsState = true)
    {
        return std::make_unique<zorlin::StateAutoSave> (
            [this] { return processor.get(); },
            [this] (const juce::MemoryBlock& state)
            {
                ++attempts;
                if (writeFails)
                    return juce::String ("No space left on device");
                writes.push_back (state);
                return juce::String();
            },
            fileHoldsState, delayMs, [this] (const juce::String& reason) { failuresTold.add (reason); });
    }

    // The value a parameter has in a written state.
    static float valueIn (const juce::MemoryBlock& state, const juce::String& id)
    {
        ZorlinProcessor reader;
        EXPECT_TRUE (reader.restoreState (state.getData(), (int) state.getSize()));
        return reader.apvts.getRawParameterValue (id)->load();
    }

    void turn (const juce::String& id, float normalised)
    {
        auto* p = processor->apvts.getParameter (id);
        p->beginChangeGesture();
        p->setValueNotifyingHost (normalised);
        p->endChangeGesture();
    }
};
} // namespace

TEST_F (AutoSave, NothingIsWrittenWhileNothingChanges)
{
    auto saver = makeSaver();
    settle (*saver);
    // Readers that refresh the state's mirrors touch the tree, not the patch.
    processor->createPatchXml();
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    settle (*saver);
    EXPECT_TRUE (writes.empty());
    EXPECT_FALSE (saver->isPending());
}

TEST_F (AutoSave, AStateTheFileLacksIsSavedWithoutAnEdit)
{
    // A first start, or a start after the file was set aside: the patch the
    // app plays (the editor's first-run roll) is on no disk yet.
    processor->apvts.state.setProperty ("opened", true, nullptr);
    auto saver = makeSaver (false);
    awaitWrites (writes, 1);
    ASSERT_EQ (writes.size(), 1u);
    ZorlinProcessor reader;
    ASSERT_TRUE (reader.restoreState (writes[0].getData(), (int) writes[0].getSize()));
    EXPECT_TRUE (reader.apvts.state.hasProperty ("opened"));

    settle (*saver);
    EXPECT_EQ (writes.size(), 1u) << "once";
}

TEST_F (AutoSave, ABurstOfEditsIsOneDelayedSaveOfTheLatestState)
{
    juce::MemoryBlock initial;
    processor->getStateInformation (initial);
    auto saver = makeSaver();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Each edit's messages run before the next: a burst as quick as the
    // machine allows, a few milliseconds even under load, far inside the
    // delay of the save the first edit schedules.
    for (int i = 1; i <= 5; ++i)
    {
        turn ("osc1.coarse", 0.1f + 0.15f * (float) i);
        EXPECT_TRUE (testing_support::flushMessages());
    }
    awaitWrites (writes, 1);
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - start;

    ASSERT_EQ (writes.size(), 1u);
    EXPECT_GE (tookMs, delayMs) << "the save waits for the burst to settle";
    EXPECT_NE (valueIn (writes[0], "osc1.coarse"), valueIn (initial, "osc1.coarse"));
    EXPECT_FLOAT_EQ (valueIn (writes[0], "osc1.coarse"), processor->apvts.getRawParameterValue ("osc1.coarse")->load());

    settle (*saver);
    EXPECT_EQ (writes.size(), 1u) << "nothing after the edits stopped";

    turn ("osc1.coarse", 0.9f);
    awaitWrites (writes, 2);
    ASSERT_EQ (writes.size(), 2u) << "a later edit is a save of its own";
    EXPECT_NE (writes[1], writes[0]);
    EXPECT_FLOAT_EQ (valueIn (writes[1], "osc1.coarse"), processor->apvts.getRawParameterValue ("osc1.coarse")->load());
}

TEST_F (AutoSave, EditsThatLeaveTheTreeAloneAreSavedToo)
{
    auto saver = makeSaver();

    // A recorded loop lives in its recorder until the state is written.
    ASSERT_TRUE (processor->loopModules[0]->encode().isEmpty());
    processor->loopModules[0]->decode ("0:0.5:1,22050:0.5:0,");
    awaitWrites (writes, 1);
    ASSERT_EQ (writes.size(), 1u);
    ZorlinProcessor reader;
    ASSERT_TRUE (reader.restoreState (writes[0].getData(), (int) writes[0].getSize()));
    EXPECT_EQ (reader.loopModules[0]->encode(), processor->loopModules[0]->encode());

    // A change of a view setting, stored in the state without an undo step.
    processor->apvts.state.setProperty ("zoom", 1.5, nullptr);
    awaitWrites (writes, 2);
    EXPECT_EQ (writes.size(), 2u);
}

TEST_F (AutoSave, AFailedWriteIsToldOnceAndTriedAgainLessOften)
{
    auto saver = makeSaver();
    writeFails = true;
    processor->apvts.state.setProperty ("zoom", 1.5, nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return attempts >= 1; }, "the save to be tried"));
    EXPECT_TRUE (writes.empty());
    EXPECT_TRUE (saver->isPending()) << "the unsaved change is not forgotten";
    EXPECT_TRUE (saver->isFailing());
    EXPECT_EQ (failuresTold, juce::StringArray ("No space left on device"));

    // Over 40 delays a write every delay would make 40 attempts; doubling
    // intervals make a handful, and more edits tell nothing new.
    processor->apvts.state.setProperty ("zoom", 1.25, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (40 * delayMs);
    EXPECT_TRUE (pumpUntil ([&] { return attempts >= 3; }, "the save to be tried again"));
    // A busy machine only makes the tries later, never more.
    EXPECT_LE (attempts, 8);
    EXPECT_EQ (failuresTold.size(), 1) << "one failure told, however often it is tried again";

    writeFails = false;
    awaitWrites (writes, 1);
    ASSERT_EQ (writes.size(), 1u) << "awaited: the retry once the disk takes writes again";
    EXPECT_FALSE (saver->isFailing());
    EXPECT_FALSE (saver->isPending());

    // A new failure after a success is told again.
    writeFails = true;
    processor->apvts.state.setProperty ("zoom", 2.0, nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return failuresTold.size() >= 2; }, "the new failure to be told"));
    EXPECT_EQ (failuresTold.size(), 2);
}

TEST_F (AutoSave, AProcessorThatReplacesTheLiveOneIsFollowedAndSaved)
{
    auto saver = makeSaver();

    // A reset: the processor goes, a new one with its default state comes,
    // quite possibly at the same address.
    processor->apvts.state.setProperty ("zoom", 1.5, nullptr);
    processor.reset();
    letTheTimersRun();
    processor = std::make_unique<ZorlinProcessor>();
    awaitWrites (writes, 1);
    ASSERT_EQ (writes.size(), 1u) << "the new processor's state is what the file must hold now";
    ZorlinProcessor fresh;
    ASSERT_TRUE (fresh.restoreState (writes[0].getData(), (int) writes[0].getSize()));
    EXPECT_FALSE (fresh.apvts.state.hasProperty ("zoom")) << "the old processor's edit went with it";

    // Its edits are saved, and the old one's tree is never touched again.
    processor->apvts.state.setProperty ("zoom", 2.0, nullptr);
    awaitWrites (writes, 2);
    ASSERT_EQ (writes.size(), 2u);
    ZorlinProcessor reader;
    ASSERT_TRUE (reader.restoreState (writes[1].getData(), (int) writes[1].getSize()));
    EXPECT_EQ ((double) reader.apvts.state["zoom"], 2.0);

    // A saver that outlives its processor leaves quietly.
    processor.reset();
    saver.reset();
}
