// The style choice and the phrase drawn from a style's tables.

#include "generator/MusicTables.h"
#include "generator/Phrase.h"

#include <gtest/gtest.h>

#include <set>

namespace music = zorlin::music;

namespace
{
// Takes the generator by value and compares its next output with a fresh generator on the same
// seed. The two agree only when no draw was taken from it before the call.
bool untouched (juce::Random rng, juce::int64 seed)
{
    juce::Random twin (seed);
    return rng.nextInt() == twin.nextInt();
}

// A PARAMS tree holding the given properties, set without an undo manager.
juce::ValueTree stateWith (std::initializer_list<std::pair<juce::String, juce::var>> properties)
{
    juce::ValueTree state ("PARAMS");
    for (const auto& [key, value] : properties)
        state.setProperty (key, value, nullptr);
    return state;
}
} // namespace

// Stored values that read as 0 to 11 are returned as they are, in rhythmic runs too: 0 is not a
// rhythmic palette yet still comes back. The text abc reads as 0.
TEST (MusicSelect, AFixedStyleDrawsNothing)
{
    struct Case { juce::var stored; int style; };
    const Case cases[] { { 5, 5 }, { 0, 0 }, { 11, 11 }, { "7", 7 }, { "abc", 0 } };
    for (const auto& c : cases)
        for (bool rhythmic : { false, true })
        {
            auto state = stateWith ({ { "soundPalette", c.stored } });
            juce::Random rng (31);
            EXPECT_EQ (music::select (state, rng, rhythmic), c.style) << c.stored.toString();
            // No draw is taken, and only soundPalette and lastPalette end up on the tree, so no
            // bag is created or changed.
            EXPECT_TRUE (untouched (rng, 31));
            EXPECT_EQ ((int) state["lastPalette"], c.style);
            EXPECT_EQ (state.getNumProperties(), 2) << "no bag is touched";
        }
}

TEST (MusicSelect, AnyOtherStyleValueShufflesThroughEveryStyle)
{
    // A missing value, 12, -5 and 1e300 all fall outside 0 to 11, so select shuffles instead.
    // Twelve calls on one tree give twelve different styles, each once.
    for (const juce::var stored : { juce::var(), juce::var (12), juce::var (-5), juce::var (1e300) })
    {
        auto state = juce::ValueTree ("PARAMS");
        if (! stored.isVoid())
            state.setProperty ("soundPalette", stored, nullptr);

        std::set<int> styles;
        juce::Random rng (8);
        for (int i = 0; i < 12; ++i)
        {
            const auto style = music::select (state, rng, false);
            EXPECT_EQ ((int) state["lastPalette"], style);
            styles.insert (style);
        }
        EXPECT_EQ (styles.size(), 12u) << stored.toString() << ": a whole bag, every style once";
    }

    // Rhythmic runs draw from a bag of their own holding the seven rhythmic palettes. After seven
    // draws that bag reads as empty, and the general bag is never written.
    auto state = juce::ValueTree ("PARAMS");
    std::set<int> rhythmicStyles;
    juce::Random rng (8);
    for (int i = 0; i < 7; ++i)
    {
        const auto style = music::select (state, rng, true);
        EXPECT_EQ ((int) state["lastPalette"], style);
        rhythmicStyles.insert (style);
    }
    EXPECT_EQ (rhythmicStyles, (std::set<int> { 4, 5, 7, 8, 9, 10, 11 }));
    EXPECT_FALSE (state.hasProperty ("paletteBag")) << "the rhythmic styles have a bag of their own";
    EXPECT_EQ (state["rhythmPaletteBag"].toString(), "");
}

TEST (MusicCompose, DrawsFromTheStylesOwnBagsInOrder)
{
    for (int p = 0; p < 12; ++p)
    {
        // Two entries per bag: which one each draw takes follows the
        // generator's draws in the order motif, bass, harmony, groove.
        const auto key = [p] (const char* name) { return juce::String (name) + juce::String (p); };
        // Each bag is keyed by the style number and holds two indices. A draw of 0 from nextInt
        // (2) takes the first index and 1 takes the second.
        auto state = stateWith ({ { key ("motifBag"), "3,9" }, { key ("bassBag"), "1,6" },
                                  { key ("harmonyBag"), "0,2" }, { key ("grooveBag"), "4,7" } });
        for (juce::int64 seed : { 1, 2, 3, 4, 5, 6 })
        {
            // A deep copy for each seed, so every run starts from the same two-entry bags even
            // though compose writes to the tree it is given.
            auto run = state.createCopy();
            juce::Random rng (seed), twin (seed);
            const auto phrase = music::compose (run, rng, p);

            // The twin replays compose's draws in the order motif, bass, harmony, groove. The
            // check after the fourth proves there were four draws and no more.
            EXPECT_EQ (phrase.motif, twin.nextInt (2) == 0 ? 3 : 9);
            const auto bass = twin.nextInt (2) == 0 ? 1 : 6;
            const auto harmony = twin.nextInt (2) == 0 ? 0 : 2;
            EXPECT_EQ (phrase.grooveIndex, twin.nextInt (2) == 0 ? 4 : 7);
            EXPECT_EQ (rng.nextInt(), twin.nextInt()) << "four draws in all";

            EXPECT_EQ ((int) run[juce::Identifier (key ("lastMotif"))], phrase.motif);
            EXPECT_EQ ((int) run[juce::Identifier (key ("lastBass"))], bass);
            EXPECT_EQ ((int) run[juce::Identifier (key ("lastHarmony"))], harmony);
            EXPECT_EQ ((int) run[juce::Identifier (key ("lastGroove"))], phrase.grooveIndex);
            // The phrase's groove and harmony are the table entries at the indices drawn above for
            // this style.
            EXPECT_EQ (phrase.groove, music::grooves[(size_t) p][(size_t) phrase.grooveIndex]);
            EXPECT_EQ (phrase.harmony, music::harmonies[(size_t) p][(size_t) harmony]);
        }
    }
}

TEST (MusicCompose, StepsComeFromTheWrittenTables)
{
    // One index per bag, so the phrase is built from style 0's motif 0, bass 3, harmony 3 and
    // groove 0.
    auto state = stateWith ({ { "motifBag0", "0" }, { "bassBag0", "3" }, { "harmonyBag0", "3" }, { "grooveBag0", "0" } });
    juce::Random rng (1);
    const auto phrase = music::compose (state, rng, 0);
    EXPECT_EQ (phrase.melody, (std::array<int, 16> { 0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 2, 2, 2, 2 }));
    EXPECT_EQ (phrase.bass, (std::array<int, 8> { 0, 0, 0, 0, 7, 7, 7, 7 }));
    EXPECT_EQ (phrase.harmony, (std::array<int, 4> { 0, 4, 1, 3 }));

    // Groove 0 of "Swelling pads", 08008000FFFFFFFF.
    EXPECT_EQ (phrase.groove, 0x08008000FFFFFFFFull);
    // Across all 16 steps, lane 3 hits only on step 4 and lane 2 only on step 0, while lanes 1 and
    // 0 hit on every step.
    for (int step = 0; step < 16; ++step)
    {
        EXPECT_EQ (music::grooveHit (phrase.groove, 3, step), step == 4) << step;
        EXPECT_EQ (music::grooveHit (phrase.groove, 2, step), step == 0) << step;
        EXPECT_TRUE (music::grooveHit (phrase.groove, 1, step));
        EXPECT_TRUE (music::grooveHit (phrase.groove, 0, step));
    }
}

TEST (MusicCompose, TheMelodicStyleCanPlayAComposedMelodyTwice)
{
    struct Case { const char* motif; std::array<int, 16> melody; };
    // Motif indices from 16 upward name composed melodies: 16 is melody 0, and 79 is melody 79
    // minus 16, which is 63. An 8-step composed melody fills the 16 steps by playing twice, while
    // motif 15 is one of the style's own 16-step motifs.
    const Case cases[] {
        { "16", { 0, 2, 1, 4, 2, 0, 1, 0, 0, 2, 1, 4, 2, 0, 1, 0 } },  // composed melody 0
        { "79", { 2, 4, 1, 0, 3, 2, 1, 0, 2, 4, 1, 0, 3, 2, 1, 0 } },  // composed melody 63
        { "15", { 0, 2, 4, 2, 1, 0, 4, 2, 5, 4, 3, 2, 4, 2, 1, 0 } },  // the style's own motif 15
    };
    for (const auto& c : cases)
    {
        auto state = stateWith ({ { "motifBag2", c.motif } });
        juce::Random rng (5);
        const auto phrase = music::compose (state, rng, 2);
        EXPECT_EQ (phrase.motif, juce::String (c.motif).getIntValue());
        EXPECT_EQ (phrase.melody, c.melody) << c.motif;
    }

    // A fresh bag of the style holds all 80.
    auto state = juce::ValueTree ("PARAMS");
    std::set<int> motifs;
    juce::Random rng (77);
    // Eighty draws on a fresh tree give eighty distinct motifs, with 79 the highest, so the bag
    // holds indices 0 to 79 once each.
    for (int i = 0; i < 80; ++i)
        motifs.insert (music::compose (state, rng, 2).motif);
    EXPECT_EQ (motifs.size(), 80u);
    EXPECT_EQ (*motifs.rbegin(), 79);
}
