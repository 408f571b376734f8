// The first opening of a state on a display: one patch is rolled outside
// any patch edit, and a later editor on that state rolls nothing.

#include "generator/Recipes.h"
#include "tests/editor/EditorRig.h"

#include <gtest/gtest.h>

#include <algorithm>

using editor_testing::EditorRig;

TEST (FirstRun, AStateNeverOpenedRollsOnceWithoutAnUndoStep)
{
    EditorRig first ({});
    auto& state = first.processor.apvts.state;
    EXPECT_TRUE ((bool) state.getProperty ("opened"));
    EXPECT_EQ (first.historySize(), 0u);
    EXPECT_FALSE (first.processor.getCables().empty());

    const auto words = juce::StringArray::fromTokens (state["patchName"].toString(), " ", "");
    ASSERT_EQ (words.size(), 2) << state["patchName"].toString();
    const auto listed = [] (const auto& list, const juce::String& word)
    { return std::any_of (list.begin(), list.end(), [&word] (const char* w) { return word == w; }); };
    EXPECT_TRUE (listed (zorlin::nameAdjectives, words[0])) << words[0];
    EXPECT_TRUE (listed (zorlin::nameNouns, words[1])) << words[1];

    // The window closed and opened again on the same state.
    const auto xml = first.processor.createPatchXml()->toString();
    first.close();
    first.open();
    EXPECT_EQ (first.processor.createPatchXml()->toString(), xml);
    EXPECT_EQ (first.historySize(), 0u);
}
