// Patch recipes and the two-word patch names.

#include "engine/ModuleTypes.h"
#include "engine/PluginProcessor.h"
#include "generator/Recipes.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

namespace
{
// Joins the words with commas into one string, so the digest below changes if any word, its
// spelling, the list order or the list length changes.
juce::String joined (const char* const* words, size_t count)
{
    juce::StringArray list;
    for (size_t i = 0; i < count; ++i)
        list.add (words[i]);
    return list.joinIntoString (",");
}

// Hashes the UTF-8 bytes of the text and returns the digest as hex, for comparison against the
// fixed digests in the word-list test.
juce::String sha256 (const juce::String& text)
{
    return juce::SHA256 (text.toUTF8()).toHexString();
}
} // namespace

TEST (Recipes, FifteenBuiltOnceFromKnownModuleTypes)
{
    const auto& list = zorlin::recipes();
    // The same address on two calls shows that recipes() hands back one shared list rather than
    // building a new one per call.
    EXPECT_EQ (&list, &zorlin::recipes());
    ASSERT_EQ (list.size(), 15u);
    EXPECT_EQ (list.front().name, "Captured Motion");
    EXPECT_EQ (list.back().name, "Mixed Ensemble");

    // The recipe at index 7 is pinned, so inserting or reordering recipes ahead of it breaks this
    // check as well as the front and back names.
    const auto& drone = list[7];
    EXPECT_EQ (drone.name, "Generative Drone");
    EXPECT_EQ (drone.core.joinIntoString (","), "osc,osc,env,lpg,sou,out") << "two oscillators asked for";

    // Every type must be one a roll can place: a misspelt type would silently
    // ask for nothing.
    for (const auto& recipe : list)
    {
        EXPECT_FALSE (recipe.core.isEmpty()) << recipe.name;
        EXPECT_TRUE (recipe.core.contains ("out")) << recipe.name << " makes no sound without the output";
        // Core and extras are merged so that every type in either list has to resolve through
        // findModuleType.
        juce::StringArray types (recipe.core);
        types.addArray (recipe.extras);
        for (const auto& type : types)
            EXPECT_NE (zorlin::findModuleType (type), nullptr) << recipe.name << ": " << type;
    }
}

TEST (PatchNames, WordListsMatchTheirDigests)
{
    // Any edit to either list, even a reorder, fails here until the digest is regenerated from the
    // new list.
    EXPECT_EQ (sha256 (joined (zorlin::nameAdjectives.data(), zorlin::nameAdjectives.size())),
               "4ea9af99a852a5103f6c57b5afb525b2de016c7eb5f2212661679ee65e9deb5c");
    EXPECT_EQ (sha256 (joined (zorlin::nameNouns.data(), zorlin::nameNouns.size())),
               "ac3641de4596dd34b09fa55ebe1510ceffcd72bf1ad2384ecd9e786aac9b4470");
}

TEST (PatchNames, TwoDrawsAdjectiveFirst)
{
    struct Case { juce::int64 seed; const char* name; };
    const Case cases[] { { 12345, "Distant Parade" }, { 42, "Velvet Lantern" }, { 1, "Velvet Meridian" } };
    for (const auto& c : cases)
    {
        // Three generators share each seed: one feeds patchName, one the processor's static
        // wrapper, and the twin is advanced by hand to count draws.
        juce::Random rng (c.seed), twin (c.seed), viaProcessor (c.seed);
        EXPECT_EQ (zorlin::patchName (rng), c.name);
        EXPECT_EQ (ZorlinProcessor::generatePatchName (viaProcessor), c.name);
        // The twin skips two values, so its next int matches rng's only if patchName consumed
        // exactly two draws.
        twin.nextInt();
        twin.nextInt();
        EXPECT_EQ (rng.nextInt(), twin.nextInt()) << "exactly two draws";
    }

    // The words at both ends of the lists, found by seeds whose first two
    // draws land there.
    struct Ends { int adjective, noun; const char* name; };
    // The probe below draws nextInt (40) and then nextInt (36), so these cases reach adjective
    // index 0 and 39 and noun index 35 and 0 only if patchName draws the same way.
    for (const auto& e : { Ends { 0, 35, "Velvet Anchor" }, Ends { 39, 0, "Warm Pendulum" } })
    {
        bool found = false;
        for (juce::int64 seed = 0; seed < 200000 && ! found; ++seed)
        {
            // The probe only tests whether a seed's first two draws hit the wanted indices; it is
            // discarded afterwards.
            juce::Random probe (seed * 7919);
            // If the adjective draw misses, the noun draw is skipped; this does no harm because
            // the probe is thrown away.
            if (probe.nextInt (40) != e.adjective || probe.nextInt (36) != e.noun)
                continue;
            // A fresh generator from the same seed is needed because the probe has already used up
            // the two draws.
            juce::Random rng (seed * 7919);
            EXPECT_EQ (zorlin::patchName (rng), e.name);
            found = true;
        }
        EXPECT_TRUE (found) << e.name;
    }

    juce::Random rng (3);
    // Two thousand names come from one running generator, so each name starts where the previous
    // two draws left off.
    for (int i = 0; i < 2000; ++i)
    {
        const auto name = zorlin::patchName (rng);
        ASSERT_EQ (name, name.trim());
        // Splitting on spaces must give exactly two tokens, so no word in either list may contain
        // a space or be empty.
        ASSERT_EQ (juce::StringArray::fromTokens (name, " ", "").size(), 2) << name;
    }
}
