// Every generated patch is a pure function of a seed and juce::Random's
// sequence. A JUCE release that changed the generator would silently turn
// every stored seed into another patch, so its sequence is pinned here.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

TEST (RandomSequence, MatchesTheKnownAnswers)
{
    {
        juce::Random rng (12345);
        EXPECT_EQ (rng.nextInt(), 454757875);
        EXPECT_EQ (rng.nextInt(), -866467965);
        EXPECT_EQ (rng.nextInt(), 68972694);
    }
    {
        // A negative int seed is sign-extended, as the tagged generators' are.
        juce::Random rng (-1);
        EXPECT_EQ (rng.nextInt(), -384749);
        EXPECT_EQ (rng.nextInt(), 1159716813);
        EXPECT_EQ (rng.nextInt(), 906991427);
    }
    // How a ranged draw, a float and a bool are made from one output.
    const auto fresh = [] { return juce::Random (12345); };
    EXPECT_EQ (fresh().nextInt (12), 1);
    EXPECT_EQ (fresh().nextInt (46), 4);
    EXPECT_EQ (fresh().nextInt (101), 10);
    EXPECT_NEAR (fresh().nextFloat(), 0.105881572, 1e-9);
    EXPECT_FALSE (fresh().nextBool());

    {
        juce::Random rng ((juce::int64) 0x9E3779B1);
        EXPECT_NEAR (rng.nextFloat(), 0.896635175, 1e-9);
    }
}
