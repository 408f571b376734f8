// The favourite lookup off the editor's tick: answers come from the worker,
// and only the latest question is ever answered.

#include "editor/StarLookup.h"
#include "engine/PluginProcessor.h"
#include "tests/library/LibraryTesting.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
juce::ValueTree patchWith (int coarse)
{
    juce::ValueTree patch ("Tidewell");
    patch.setProperty ("osc1.coarse", coarse, nullptr);
    return patch;
}

// Waits (without a message loop: the worker needs none) for the answer.
std::optional<bool> answerOf (zorlin::StarLookup& lookup)
{
    std::optional<bool> answer;
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return (answer = lookup.take()).has_value(); },
                                             "the lookup to answer"));
    return answer;
}
} // namespace

TEST (StarLookup, AnswersOnlyTheLatestQuestion)
{
    library_testing::ScopedHome home;
    const zorlin::PatchArchive archive (home.archive());
    const auto starred = patchWith (700);
    ASSERT_NE (archive.star (*starred.createXml(), "Starred", "starred"), juce::File());

    zorlin::StarLookup lookup;
    EXPECT_TRUE (lookup.settled()) << "nothing asked yet";
    EXPECT_FALSE (lookup.take().has_value());

    const struct
    {
        int coarse;
        bool expected;
    } cases[] = { { 700, true }, { 701, false } };
    for (const auto& c : cases)
    {
        lookup.ask (patchWith (c.coarse), archive);
        EXPECT_EQ (answerOf (lookup), std::optional<bool> (c.expected)) << "coarse " << c.coarse;
        EXPECT_TRUE (lookup.settled());
        EXPECT_FALSE (lookup.take().has_value()) << "an answer is taken once";
    }

    // Asked twice in a row: whatever the first would say, the answer is the
    // second's. Many rounds, so the worker is caught both before and while
    // it looks the first one up.
    for (int round = 0; round < 20; ++round)
    {
        lookup.ask (starred.createCopy(), archive);
        lookup.ask (patchWith (702), archive);
        EXPECT_EQ (answerOf (lookup), std::optional<bool> (false)) << "round " << round;
    }

    // Forgotten: the question in flight is never answered.
    lookup.ask (starred.createCopy(), archive);
    lookup.forget();
    EXPECT_TRUE (lookup.settled());
    lookup.ask (patchWith (703), archive);
    EXPECT_EQ (answerOf (lookup), std::optional<bool> (false));
}

// The editor asks with a snapshot of the patch: the worker makes its XML,
// which must be the patch a favourite was starred from.
TEST (StarLookup, ASnapshotOfThePatchIsFoundAsTheFavouriteItWasStarredFrom)
{
    library_testing::ScopedHome home;
    const zorlin::PatchArchive archive (home.archive());
    ZorlinProcessor p;
    auto* timbre = p.apvts.getParameter ("osc1.timbre");
    timbre->setValueNotifyingHost (0.3f);
    ASSERT_NE (archive.star (*p.createPatchXml(), "Starred", "starred"), juce::File());

    zorlin::StarLookup lookup;
    const struct
    {
        const char* patch;
        float timbre;
        bool expected;
    } cases[] = { { "the starred patch", 0.3f, true }, { "a knob away from it", 0.8f, false }, { "back again", 0.3f, true } };
    for (const auto& c : cases)
    {
        timbre->setValueNotifyingHost (c.timbre);
        lookup.ask (p.snapshotPatchState(), archive);
        EXPECT_EQ (answerOf (lookup), std::optional<bool> (c.expected)) << c.patch;
    }
}
