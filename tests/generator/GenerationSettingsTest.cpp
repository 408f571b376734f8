// The generator's options as the rolls read them: defaults for absent keys,
// clamping, the two rolls' ranges and draws, the one-time migration, and
// values from edited or hostile patch files.

#include "generator/GenerationSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace gen = zorlin::generation;

namespace
{
// This builds a state tree of the same type as the processor's, holding only the given keys.
juce::ValueTree stateWith (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree state ("PARAMS");
    for (const auto& [key, value] : properties)
        state.setProperty (key, value, nullptr);
    return state;
}

// Every value a roll gives over many draws. (One generator throughout: the
// first draws of neighbouring small seeds lie close together.)
std::set<int> outcomes (const juce::ValueTree& state, int (*roll) (const juce::ValueTree&, juce::Random&))
{
    // A single generator seeded with 1 runs all 3000 draws, so every reachable value turns up.
    std::set<int> seen;
    juce::Random rng (1);
    for (int i = 0; i < 3000; ++i)
        seen.insert (roll (state, rng));
    return seen;
}

// This gives the sizes a size roll may give, in steps of two from lo up to hi.
std::set<int> evenSizes (int lo, int hi)
{
    std::set<int> sizes;
    for (int s = lo; s <= hi; s += 2)
        sizes.insert (s);
    return sizes;
}

// This gives the whole numbers from lo to hi, both included.
std::set<int> range (int lo, int hi)
{
    std::set<int> values;
    for (int v = lo; v <= hi; ++v)
        values.insert (v);
    return values;
}

// True when rng has made exactly `draws` nextInt() calls since it was seeded.
bool drewExactly (juce::Random rng, juce::int64 seed, int draws)
{
    // The twin is advanced by draws, and then the next two values of each generator are compared;
    // two matches make a chance equality unlikely. rng is taken by value, so the caller's
    // generator is not advanced.
    juce::Random twin (seed);
    for (int i = 0; i < draws; ++i)
        twin.nextInt();
    return rng.nextInt() == twin.nextInt() && rng.nextInt() == twin.nextInt();
}

const double notANumber = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST (GenerationSettings, AFreshStateReadsAsTheDefaults)
{
    const juce::ValueTree state ("PARAMS");
    // With no key the configured direction is 4, Any, and it resolves to 0 when no last direction
    // is stored.
    EXPECT_EQ (gen::direction (state), 4);
    EXPECT_EQ (gen::resolvedDirection (state), 0);
    for (auto* key : { "randCaseSize", "randTheme", "randCableWay" })
        EXPECT_TRUE (gen::varies (state, key)) << key;

    EXPECT_EQ (outcomes (state, gen::rollSize), evenSizes (4, 24));
    // The absent previous tempo reads as 0, which lies outside 60 to 160, so no tempo is excluded.
    EXPECT_EQ (outcomes (state, gen::rollTempo), range (60, 160)) << "the previous tempo 0 lies outside";

    juce::Random rng (12345);
    EXPECT_EQ (gen::rollSize (state, rng), 6);
    rng.setSeed (12345);
    EXPECT_EQ (gen::rollTempo (state, rng), 70);
    rng.setSeed (12345);
    // With the previous tempo stored as 70, the draw that gave 70 now gives 71: a roll never
    // repeats the previous tempo.
    EXPECT_EQ (gen::rollTempo (stateWith ({ { "generationTempo", 70 } }), rng), 71)
        << "the draw that gives the previous tempo moves one up";
}

TEST (GenerationSettings, CaseSizeBounds)
{
    struct Case { int min, max; std::set<int> sizes; const char* why; };
    // The bounds are sorted, rounded up to even and held to 4 to 24. For example, 5 to 23 becomes
    // 6 to 24.
    const Case cases[] {
        { 24, 4, evenSizes (4, 24), "the order of the bounds does not matter" },
        { 9, 9, { 10 }, "an odd size is raised to the next even one" },
        { 5, 23, evenSizes (6, 24), "both bounds raised to even" },
        { -8, 2, { 4 }, "below the smallest case" },
        { 30, 99, { 24 }, "above the largest case" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (outcomes (stateWith ({ { "randSizeMin", c.min }, { "randSizeMax", c.max } }), gen::rollSize), c.sizes) << c.why;

    // One draw even when only one size is possible, so later draws of a roll
    // do not shift with the bounds.
    juce::Random rng (77);
    // Even when 10 is the only possible size the roll takes one draw, unlike the tempo roll below.
    EXPECT_EQ (gen::rollSize (stateWith ({ { "randSizeMin", 9 }, { "randSizeMax", 9 } }), rng), 10);
    EXPECT_TRUE (drewExactly (rng, 77, 1));
}

TEST (GenerationSettings, TempoBoundsAndThePreviousTempo)
{
    // The bounds are sorted to 10 to 300 and then held to 40 to 220.
    EXPECT_EQ (outcomes (stateWith ({ { "soundTempoMin", 300 }, { "soundTempoMax", 10 } }), gen::rollTempo), range (40, 220));

    {
        juce::Random rng (5);
        EXPECT_EQ (gen::rollTempo (stateWith ({ { "soundTempoMin", 120 }, { "soundTempoMax", 120 } }), rng), 120);
        // A single possible tempo takes no draw at all.
        EXPECT_TRUE (drewExactly (rng, 5, 0)) << "a single possible tempo needs no draw";
    }

    // The stored tempo is rounded to the nearest whole BPM and never repeats.
    const auto twoValues = stateWith ({ { "soundTempoMin", 100 }, { "soundTempoMax", 101 }, { "generationTempo", 100.4 } });
    EXPECT_EQ (outcomes (twoValues, gen::rollTempo), std::set<int> { 101 });

    // 60.6 rounds to 61, which is excluded from 60 to 62, leaving 60 and 62.
    const auto threeValues = stateWith ({ { "soundTempoMin", 60 }, { "soundTempoMax", 62 }, { "generationTempo", 60.6 } });
    EXPECT_EQ (outcomes (threeValues, gen::rollTempo), (std::set<int> { 60, 62 }));

    juce::Random rng (9);
    gen::rollTempo (threeValues, rng);
    // With two tempos left, the roll still takes exactly one draw.
    EXPECT_TRUE (drewExactly (rng, 9, 1));
}

TEST (GenerationSettings, DirectionsAreClamped)
{
    struct Case { juce::var direction, last; int configured, resolved; };
    // The configured direction is held to 0 to 4. When it is 4 (Any), it resolves to the last
    // direction held to 0 to 3; for example, a last direction of −3 gives 0 and 9 gives 3.
    // Otherwise it resolves to itself.
    const Case cases[] {
        { 7, -3, 4, 0 },
        { -2, 2, 0, 0 },
        { 2, 3, 2, 2 },
        { 4, 3, 4, 3 },
        { juce::var(), 9, 4, 3 },
    };
    for (const auto& c : cases)
    {
        auto state = stateWith ({ { "lastSoundDirection", c.last } });
        if (! c.direction.isVoid())
            state.setProperty ("soundDirection", c.direction, nullptr);
        EXPECT_EQ (gen::direction (state), c.configured) << c.direction.toString();
        EXPECT_EQ (gen::resolvedDirection (state), c.resolved) << c.direction.toString();
    }
    EXPECT_EQ (gen::directions.size(), 5);
    EXPECT_EQ (gen::directions[3], "Melodic + Rhythmic");
}

TEST (GenerationSettings, MigrationRunsOnceForOldStates)
{
    // This state was saved at defaults version 1. Migration resets its direction to Any and lets
    // themes and cable ways vary again.
    auto old = stateWith ({ { "randomDefaultsVersion", 1 }, { "soundDirection", 2 }, { "randTheme", false }, { "randCableWay", false } });
    gen::migrateDefaults (old);
    EXPECT_EQ (gen::direction (old), 4);
    EXPECT_TRUE (gen::varies (old, "randTheme"));
    EXPECT_TRUE (gen::varies (old, "randCableWay"));
    // Migration stores version 2, and that is what keeps it from running again.
    EXPECT_EQ ((int) old["randomDefaultsVersion"], 2);

    // The user's later choices survive the next start.
    old.setProperty ("soundDirection", 2, nullptr);
    old.setProperty ("randTheme", false, nullptr);
    // After the user's later choices a second migration must leave the state exactly as it was.
    const auto before = old.createCopy();
    gen::migrateDefaults (old);
    EXPECT_TRUE (old.isEquivalentTo (before));

    auto fresh = juce::ValueTree ("PARAMS");
    // A fresh state is also stamped with version 2 and direction Any.
    gen::migrateDefaults (fresh);
    EXPECT_EQ ((int) fresh["randomDefaultsVersion"], 2);
    EXPECT_EQ ((int) fresh["soundDirection"], 4);
}

TEST (GenerationSettings, ValuesOfTheWrongTypeOrOutOfRange)
{
    using Read = std::function<double (const juce::ValueTree&)>;
    // Each reader returns a double, so one table can check numeric, bool and clamped reads.
    const Read direction = [] (auto& s) { return gen::direction (s); };
    const Read palette = [] (auto& s) { return gen::read (s, gen::keys::soundPalette); };
    const Read sizeMin = [] (auto& s) { return gen::read (s, gen::keys::randSizeMin); };
    const Read caseSize = [] (auto& s) { return gen::varies (s, "randCaseSize") ? 1.0 : 0.0; };
    const Read midi = [] (auto& s) { return gen::read (s, gen::keys::rpMidi) ? 1.0 : 0.0; };
    const Read density = [] (auto& s) { return gen::read (s, gen::keys::rpDensity); };
    const Read amount = [] (auto& s) { return gen::read (s, gen::keys::rkAmount); };
    const Read stack = [] (auto& s) { return gen::read (s, gen::keys::randStack); };

    struct Case { const char* key; juce::var value; Read read; double expected; const char* why; };
    // For example, " 2.9" truncates to 2, a huge double or a 64-bit int clamps to 4, and NaN reads
    // as if the key were absent. Keys with no range saturate at int's limits.
    const Case cases[] {
        { "soundDirection", "abc", direction, 0, "text that is no number reads as 0" },
        { "soundDirection", "3", direction, 3, "a number as text, as a loaded patch holds it" },
        { "soundDirection", " 2.9", direction, 2, "text truncates like juce::var" },
        { "soundDirection", 1e300, direction, 4, "a huge double clamps" },
        { "soundDirection", -1e300, direction, 0, "a huge negative double clamps" },
        { "soundDirection", notANumber, direction, 4, "NaN counts as absent" },
        { "soundDirection", true, direction, 1, "a bool reads as 0 or 1" },
        { "soundDirection", (juce::int64) 1 << 40, direction, 4, "a 64-bit int clamps" },
        { "soundDirection", "99999999999999999999", direction, 4, "a long digit string saturates" },
        { "soundDirection", "-2147483648", direction, 0, "int's lowest value as text" },
        { "soundPalette", 1e300, palette, std::numeric_limits<int>::max(), "no range: saturates at int's limit" },
        { "soundPalette", -1e300, palette, std::numeric_limits<int>::min(), "no range: saturates at int's limit" },
        { "soundPalette", "-99999999999", palette, std::numeric_limits<int>::min(), "" },
        { "randSizeMin", 1e300, sizeMin, 24, "" },
        { "randSizeMin", notANumber, sizeMin, 4, "" },
        { "randCaseSize", "abc", caseSize, 0, "text that is no number reads as false" },
        { "randCaseSize", "true", caseSize, 1, "" },
        { "randCaseSize", "0", caseSize, 0, "a false bool as a loaded patch holds it" },
        { "randCaseSize", notANumber, caseSize, 1, "NaN counts as absent" },
        { "randCaseSize", 0.0, caseSize, 0, "" },
        { "rpMidi", notANumber, midi, 1, "" },
        { "rpMidi", 1e300, midi, 1, "" },
        { "rpDensity", "abc", density, 0, "" },
        { "rpDensity", notANumber, density, 0.6, "" },
        { "rpDensity", 1e300, density, 1, "clamped 0..1 by the reader" },
        { "rpDensity", "0.25", density, 0.25, "" },
        { "rkAmount", -1e300, amount, 0.05, "clamped 0.05..1 by the reader" },
        { "rkAmount", true, amount, 1, "" },
        { "randStack", "nan", stack, 0.2, "NaN as text counts as absent" },
    };
    // Each case reads a state holding only its own key, so the other keys take their defaults.
    for (const auto& c : cases)
        EXPECT_EQ (c.read (stateWith ({ { c.key, c.value } })), c.expected) << c.key << " = " << c.value.toString() << ": " << c.why;
}

TEST (GenerationSettings, RollsSurviveHostileBounds)
{
    // Any stored value keeps both rolls inside the case and tempo limits.
    const juce::var values[] { "abc", 1e300, -1e300, notANumber, true, "", "-2147483648", std::numeric_limits<double>::infinity() };
    for (const auto& a : values)
        for (const auto& b : values)
        {
            // The first value goes to both minimums and the second to both maximums and to the
            // previous tempo. All 64 pairs are tried, equal ones included.
            const auto state = stateWith ({ { "randSizeMin", a }, { "randSizeMax", b },
                                            { "soundTempoMin", a }, { "soundTempoMax", b }, { "generationTempo", b } });
            for (int seed = 0; seed < 20; ++seed)
            {
                juce::Random rng (seed);
                const auto size = gen::rollSize (state, rng);
                // The tempo roll uses the same generator after the size roll, so a hostile size
                // bound must not leave it out of step either.
                const auto tempo = gen::rollTempo (state, rng);
                // The size must stay even and within 4 to 24, and the tempo within 40 to 220.
                EXPECT_TRUE (size >= 4 && size <= 24 && size % 2 == 0) << a.toString() << ", " << b.toString();
                EXPECT_TRUE (tempo >= 40 && tempo <= 220) << a.toString() << ", " << b.toString();
            }
        }
}

TEST (GenerationSettings, AStateReadsTheSameAfterASaveAndLoad)
{
    // A loaded patch holds every property as text.
    const auto live = stateWith ({ { "soundDirection", 3 }, { "randSizeMin", 9 }, { "randSizeMax", 12 },
                                   { "soundTempoMin", 90.0 }, { "soundTempoMax", 95 }, { "generationTempo", 92.6 },
                                   { "randCaseSize", false }, { "rpDensity", 0.35 }, { "knobHeld", "osc1.coarse" } });
    // This is a round trip through XML, as a saved and reloaded patch takes.
    const auto xml = live.createXml();
    ASSERT_NE (xml, nullptr);
    const auto loaded = juce::ValueTree::fromXml (*xml);
    // After loading, numbers are held as text, which the readers must parse.
    ASSERT_TRUE (loaded["soundDirection"].isString());

    EXPECT_EQ (gen::direction (loaded), 3);
    EXPECT_FALSE (gen::varies (loaded, "randCaseSize"));
    EXPECT_EQ (gen::read (loaded, gen::keys::rpDensity), 0.35);
    EXPECT_EQ (gen::read (loaded, gen::keys::knobHeld), "osc1.coarse");
    // For 200 seeds the live state and the loaded one must roll the same size and then the same
    // tempo. Their draw counts must therefore match too, with 92.6 as text rounding like the
    // number.
    for (int seed = 0; seed < 200; ++seed)
    {
        juce::Random a (seed), b (seed);
        ASSERT_EQ (gen::rollSize (live, a), gen::rollSize (loaded, b));
        ASSERT_EQ (gen::rollTempo (live, a), gen::rollTempo (loaded, b));
    }
}
