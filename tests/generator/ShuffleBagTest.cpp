// Shuffle bags kept in the state tree: what a draw returns and writes back,
// the no-repeat rule across refills, stored garbage, and the one draw every
// call spends.

#include "generator/ShuffleBag.h"

#include <gtest/gtest.h>

#include <set>

using zorlin::smart::drawBag;

namespace
{
// Every test here reads and writes the same two properties, testBag for the remaining indices and
// lastTest for the previous draw, so this wrapper fixes both names.
int draw (juce::ValueTree& state, juce::Random& rng, int n)
{
    return drawBag (state, rng, "testBag", "lastTest", n);
}

// A written bag is clean: distinct decimal indices 0..n-1, "," between.
bool isClean (const juce::String& bag, int n)
{
    // An empty bag counts as clean: the bag is written back empty once its last entry has been
    // drawn.
    if (bag.isEmpty())
        return true;
    std::set<int> seen;
    for (const auto& token : juce::StringArray::fromTokens (bag, ",", ""))
    {
        // The round trip through getIntValue rejects any token that does not print back unchanged.
        // So "07" fails, because it reads as 7 and prints as "7". Signs, blanks and empty tokens
        // fail too.
        if (token.isEmpty() || ! token.containsOnly ("0123456789") || juce::String (token.getIntValue()) != token)
            return false;
        const auto index = token.getIntValue();
        // Negatives never get here because the digit check rejects '-'. Indices of n or more and
        // repeats both fail, so a clean bag is a subset of 0..n-1 with no index twice.
        if (index >= n || ! seen.insert (index).second)
            return false;
    }
    return true;
}
} // namespace

// With seed 12345 the fresh 0..11 bag gives index 1. The other eleven are written back in their
// order, and the draw is stored as an int, not as text.
TEST (ShuffleBag, AFreshBagIsFilledAndDrawn)
{
    juce::ValueTree state ("PARAMS");
    juce::Random rng (12345);
    EXPECT_EQ (drawBag (state, rng, "paletteBag", "lastPalette", 12), 1);
    EXPECT_EQ (state["paletteBag"].toString(), "0,2,3,4,5,6,7,8,9,10,11");
    EXPECT_EQ ((int) state["lastPalette"], 1);
    EXPECT_TRUE (state["lastPalette"].isInt());
}

TEST (ShuffleBag, StoredBagsAreReadInOrderAndWrittenBackClean)
{
    // reads lists what the stored bag yields for size n, in stored order. For example,
    // "3,3,99,x,1" with n 8 keeps 3 once, drops 99 as stale, reads x as 0 and keeps 1, giving 3,
    // 0, 1.
    struct Case { const char* stored; int last; int n; std::vector<int> reads; const char* why; };
    const Case cases[] {
        { "3,3,99,x,1", -1, 8, { 3, 0, 1 }, "a repeat, a stale index and a word that reads as 0" },
        { "5", 5, 8, { 5 }, "a single entry equal to the last draw is drawn anyway" },
        { "-1,-7,2", -1, 8, { 2 }, "negatives are dropped" },
        { "-2147483648,99999999999,4", -1, 8, { 4 }, "numbers beyond int's range are dropped" },
        { " 6,7abc,2", -1, 8, { 6, 7, 2 }, "leading blanks and trailing letters, as a text's leading number" },
        { "9,10,11", -1, 8, { 0, 1, 2, 3, 4, 5, 6, 7 }, "only stale indices: refilled" },
    };
    for (const auto& c : cases)
    {
        // Drawing the whole bag shows what it held, and the bag written after
        // the first draw keeps the others in their order.
        juce::ValueTree state ("PARAMS");
        state.setProperty ("testBag", c.stored, nullptr);
        // A last of -1 leaves lastTest unset, so no previous draw constrains these cases.
        if (c.last >= 0)
            state.setProperty ("lastTest", c.last, nullptr);
        juce::Random rng (7);

        const auto first = draw (state, rng, c.n);
        auto rest = c.reads;
        // Removing one copy of the first draw from reads leaves the entries the written bag must
        // hold, still in stored order.
        rest.erase (std::find (rest.begin(), rest.end(), first));
        juce::StringArray expected;
        for (auto index : rest)
            expected.add (juce::String (index));
        EXPECT_EQ (state["testBag"].toString(), expected.joinIntoString (",")) << c.why;

        // Draws come out in random order, so they are compared as a multiset; after reads.size()
        // draws the bag must be empty.
        std::multiset<int> drawn { first };
        for (size_t i = 1; i < c.reads.size(); ++i)
            drawn.insert (draw (state, rng, c.n));
        EXPECT_EQ (drawn, std::multiset<int> (c.reads.begin(), c.reads.end())) << c.why;
        EXPECT_EQ (state["testBag"].toString(), "") << c.why;
    }
}

TEST (ShuffleBag, AFillingNeverStartsWithThePreviousFillingsLastDraw)
{
    juce::ValueTree state ("PARAMS");
    juce::Random rng (2024);
    // -1 matches no index, so the first filling is unconstrained.
    int previousLast = -1;
    int repeatsPrevented = 0;
    for (int filling = 0; filling < 200; ++filling)
    {
        std::set<int> drawn;
        int value = -1;
        for (int i = 0; i < 8; ++i)
        {
            // A refilled bag is 0..7 in order, so a copy of the generator
            // tells which index the draw lands on before the rule applies.
            auto copy = rng;
            const auto landed = copy.nextInt (8);
            value = draw (state, rng, 8);
            if (i == 0)
            {
                ASSERT_NE (value, previousLast) << "filling " << filling;
                // This counts only fillings where the raw draw would have repeated previousLast,
                // so the final check proves the rule actually changed results.
                if (landed == previousLast)
                    ++repeatsPrevented;
            }
            drawn.insert (value);
        }
        ASSERT_EQ (drawn.size(), 8u) << "every filling is a permutation of 0..7";
        // The filling's last draw is the one the next filling's first draw must avoid.
        previousLast = value;
    }
    EXPECT_GT (repeatsPrevented, 10) << "the rule was exercised";
}

TEST (ShuffleBag, EveryCallSpendsExactlyOneDraw)
{
    struct Case { juce::var bag; juce::var last; int n; };
    // The cases cover an absent bag and a single entry equal to the last draw. They also cover
    // garbage with a text last value, n of 1 whose only index equals the last draw, n of 0 and -4,
    // and a double bag with a NaN last.
    const Case cases[] {
        { juce::var(), juce::var(), 12 },
        { "4", 4, 8 },
        { "3,3,99,x,1", "abc", 8 },
        { juce::var(), juce::var(), 1 },
        { "0", 0, 1 },
        { "2,5", 2, 8 },
        { "1,2,3", juce::var(), 0 },
        { "1,2,3", juce::var(), -4 },
        { 1e300, std::numeric_limits<double>::quiet_NaN(), 8 },
    };
    for (const auto& c : cases)
        for (juce::int64 seed : { 1, 42, 12345, -1 })
        {
            juce::ValueTree state ("PARAMS");
            if (! c.bag.isVoid())
                state.setProperty ("testBag", c.bag, nullptr);
            if (! c.last.isVoid())
                state.setProperty ("lastTest", c.last, nullptr);

            // twin stays one nextInt behind rng. After drawBag, rng must give the same next value
            // as twin after one call, which holds only if drawBag advanced rng as much as one
            // nextInt does.
            juce::Random rng (seed), twin (seed);
            const auto result = draw (state, rng, c.n);
            twin.nextInt();
            EXPECT_EQ (rng.nextInt(), twin.nextInt()) << c.bag.toString() << " n " << c.n;

            // For n below 1 the result is 0, the bag is left empty and lastTest reads as 0, yet
            // the draw checked above is still spent.
            if (c.n < 1)
            {
                EXPECT_EQ (result, 0);
                EXPECT_EQ (state["testBag"].toString(), "");
                EXPECT_EQ ((int) state["lastTest"], 0);
            }
            else
            {
                EXPECT_TRUE (result >= 0 && result < c.n);
                EXPECT_TRUE (isClean (state["testBag"].toString(), c.n));
            }
        }
}

TEST (ShuffleBag, HostileStoredBagsAreCleaned)
{
    juce::StringArray tokens;
    // i % 37 - 12 cycles through -12..24, and every fifth token gains "word". So the 20000 tokens
    // hold indices 0..7 many times among negatives, stale values and trailing letters.
    for (int i = 0; i < 20000; ++i)
        tokens.add (juce::String (i % 37 - 12) + (i % 5 == 0 ? "word" : ""));
    tokens.add ("seven");
    // The other bags are 100000 commas with no entries, 5000 negatives ending in a word, and
    // numbers at and beyond int's limits.
    const juce::String bags[] {
        tokens.joinIntoString (","),
        juce::String::repeatedString (",", 100000),
        juce::String::repeatedString ("-5,", 5000) + "banana",
        "2147483647,2147483648,-2147483649,4294967297",
    };
    for (const auto& stored : bags)
    {
        juce::ValueTree state ("PARAMS");
        state.setProperty ("testBag", stored, nullptr);
        juce::Random rng (3);
        std::set<int> drawn;
        for (int i = 0; i < 8; ++i)
        {
            const auto value = draw (state, rng, 8);
            EXPECT_TRUE (value >= 0 && value < 8);
            drawn.insert (value);
            EXPECT_TRUE (isClean (state["testBag"].toString(), 8)) << state["testBag"].toString().substring (0, 60);
            // An empty bag would be refilled on the next draw, so the loop stops here to check
            // only what came from the stored text.
            if (state["testBag"].toString().isEmpty())
                break;
        }
        EXPECT_FALSE (drawn.empty());
    }
}

TEST (ShuffleBag, SameBagsAndSeedGiveTheSameDraws)
{
    const auto run = [] (const char* stored)
    {
        juce::ValueTree state ("PARAMS");
        state.setProperty ("testBag", stored, nullptr);
        juce::Random rng (99);
        juce::String drawn;
        for (int i = 0; i < 20; ++i)
            drawn << draw (state, rng, 12) << " ";
        return drawn;
    };
    EXPECT_EQ (run ("4,8,1"), run ("4,8,1"));
    // The same entries in another order give other draws, so the stored order feeds the result.
    EXPECT_NE (run ("4,8,1"), run ("1,8,4"));
}
