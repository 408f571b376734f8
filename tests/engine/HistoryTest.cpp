/*
 * Checks the history bookkeeping behind undo and redo: how entries gather up to the cap of 100,
 * how a new edit cuts off the redo tail, that nested change brackets make one step and unchanged
 * bytes make none, and that open brackets, thrown changes and host loads leave the history usable.
 * The fixture's `edit` wraps one case-size change in a patch change, so each call with a new size
 * records one step. It also checks packing and unpacking of a saved state and that notices posted
 * from a worker thread run on the message thread.
 */
#include "engine/PluginProcessor.h"
#include "tests/support/Deadlines.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
struct HistoryFixture : ::testing::Test
{
    ZorlinProcessor processor;

    void edit (int caseSize)
    {
        // With a size that differs from the current one this records exactly one step.
        processor.performPatchChange ([&] { processor.setCaseSize (caseSize); });
    }

    int size() const { return (int) processor.history.snapshots.size(); }
};
} // namespace

TEST_F (HistoryFixture, StepsAccumulateUpToTheLimit)
{
    // The first step stores two entries, the states before and after, and lands on the second.
    edit (7);
    EXPECT_EQ (size(), 2);
    EXPECT_EQ (processor.history.index, 1);
    EXPECT_EQ (processor.history.revision, 1u);

    // 150 edits give 151 states; the newest 100 hold case sizes 57 through 156.
    for (int i = 0; i < 149; ++i)
        edit (8 + i);
    EXPECT_EQ (size(), 100);
    EXPECT_EQ (processor.history.index, 99);

    int undos = 0;
    while (processor.stepPatchHistory (-1))
        ++undos;
    EXPECT_EQ (undos, 99);
    EXPECT_EQ (processor.getCaseSize(), 8 + 149 - 100) << "the oldest kept state";
}

TEST_F (HistoryFixture, UndoRedoAndANewEditInTheMiddle)
{
    edit (10);
    edit (11);
    edit (12);
    ASSERT_TRUE (processor.stepPatchHistory (-1));
    ASSERT_TRUE (processor.stepPatchHistory (-1));
    EXPECT_EQ (processor.getCaseSize(), 10);
    ASSERT_TRUE (processor.stepPatchHistory (+1));
    EXPECT_EQ (processor.getCaseSize(), 11);

    // An edit after stepping back drops the entry for 12: left are the fresh state, 10, 11 and 20.
    edit (20);
    EXPECT_FALSE (processor.stepPatchHistory (+1)) << "the redo tail is gone";
    EXPECT_EQ (size(), 4);
    EXPECT_EQ (processor.history.index, 3);
    ASSERT_TRUE (processor.stepPatchHistory (-1));
    EXPECT_EQ (processor.getCaseSize(), 11);

    // Only -1 and +1 step; other directions are refused.
    EXPECT_FALSE (processor.stepPatchHistory (2));
    EXPECT_FALSE (processor.stepPatchHistory (0));
}

TEST_F (HistoryFixture, NestedChangesMakeOneStepAndNoChangeMakesNone)
{
    // Ten nested changes inside one outer change end in one step, from the fresh state to case
    // size 39.
    processor.performPatchChange ([&]
    {
        for (int i = 0; i < 10; ++i)
            processor.performPatchChange ([&] { processor.setCaseSize (30 + i); });
    });
    EXPECT_EQ (size(), 2);

    processor.performPatchChange ([] {});
    // 39 is already the case size, so the bytes are unchanged.
    processor.performPatchChange ([&] { processor.setCaseSize (39); });
    EXPECT_EQ (size(), 2) << "a change that leaves every byte as it was records nothing";

    ASSERT_TRUE (processor.stepPatchHistory (-1));
    // 24 is the fresh processor's case size, the state before the nested change.
    EXPECT_EQ (processor.getCaseSize(), 24);
}

TEST_F (HistoryFixture, NoUndoWhileABracketIsOpen)
{
    edit (10);
    // The open bracket blocks stepping until it is closed.
    processor.beginPatchEdit();
    EXPECT_FALSE (processor.stepPatchHistory (-1));
    processor.endPatchEdit();
    EXPECT_TRUE (processor.stepPatchHistory (-1));

    processor.endPatchEdit(); // unbalanced: ignored
    // An end with no matching begin does not push the depth below zero.
    EXPECT_EQ (processor.editDepth, 0);
}

TEST_F (HistoryFixture, AThrowingChangeLeavesUndoWorking)
{
    EXPECT_THROW (processor.performPatchChange ([&]
    {
        processor.setCaseSize (13);
        throw std::runtime_error ("failed half way");
    }), std::runtime_error);

    // The exception still closed the bracket.
    EXPECT_EQ (processor.editDepth, 0);
    edit (14);
    EXPECT_TRUE (processor.stepPatchHistory (-1));
}

TEST_F (HistoryFixture, AStateLoadedWithoutAStepIsKeptForRedo)
{
    edit (10);
    juce::MemoryBlock other;
    {
        ZorlinProcessor source;
        source.setCaseSize (17);
        // A state with case size 17, taken from a separate processor as a host would store it.
        source.getStateInformation (other);
    }
    processor.setStateInformation (other.getData(), (int) other.getSize());
    EXPECT_EQ (size(), 2) << "a host load adds no step";

    // Back to the fresh state's 24, from before edit(10).
    ASSERT_TRUE (processor.stepPatchHistory (-1));
    EXPECT_EQ (processor.getCaseSize(), 24);
    ASSERT_TRUE (processor.stepPatchHistory (+1));
    // The redo gives the host-loaded 17, not the 10 the edit recorded.
    EXPECT_EQ (processor.getCaseSize(), 17);
}

TEST_F (HistoryFixture, SnapshotsRoundTripThroughCompression)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // A saved state must pack smaller and unpack to the same bytes.
    const auto packed = zorlin::PatchHistory::pack (state);
    EXPECT_LT (packed.getSize(), state.getSize());
    EXPECT_EQ (zorlin::PatchHistory::unpack (packed), state);
}

TEST_F (HistoryFixture, NoticesFromAnotherThreadArriveOnTheMessageThread)
{
    std::vector<std::string> order;
    processor.onPatchChanged = [&] { order.push_back ("patch"); };
    processor.onCabinetChanged = [&] { order.push_back ("cabinet"); };

    // Cabinet is notified before patch, yet the order expected below puts patch first.
    std::thread worker ([&] { processor.notifyCabinetChanged(); processor.notifyPatchChanged(); });
    worker.join();
    // Nothing runs while the worker is alive; the calls are posted for the message thread.
    EXPECT_TRUE (order.empty()) << "nothing is called on the worker";

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) deadlines::eventMs;
    // Runs the message loop in 10 ms slices until both notices arrive or the deadline passes.
    while (order.size() < 2 && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (order, (std::vector<std::string> { "patch", "cabinet" }));
}

TEST_F (HistoryFixture, AChangeWithoutAStepAfterAnUndoIsKept)
{
    // The entry a step lands on is remembered uncompressed; a change made
    // afterwards without a step must still be stored when the next step
    // leaves it.
    edit (10);
    edit (11);
    ASSERT_TRUE (processor.stepPatchHistory (-1));
    // Changes made at index 1 without a step.
    processor.apvts.getParameter ("osc1.timbre")->setValueNotifyingHost (0.8f);
    processor.setCaseSize (15);

    ASSERT_TRUE (processor.stepPatchHistory (+1));
    EXPECT_EQ (processor.getCaseSize(), 11);
    ASSERT_TRUE (processor.stepPatchHistory (-1));
    // The entry left by the redo now holds those changes, knob and case size alike.
    EXPECT_EQ (processor.getCaseSize(), 15);
    EXPECT_FLOAT_EQ (processor.apvts.getParameter ("osc1.timbre")->getValue(), 0.8f);
}
