// Model choice and voicing of the macro oscillator for a REPATCH: which
// models a role may get, what each model group is voiced with, and how many
// draws each call takes from the run's generator.

#include "generator/AtlasPatching.h"
#include "tests/generator/RevoiceRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace atlas = zorlin::atlasPatching;
using revoice_rig::consumed;
using revoice_rig::spread;

namespace
{
// The role lists as the instrument's model families define them.
const std::map<atlas::Role, std::vector<int>> roleModels {
    { atlas::bass, { 0, 1, 2, 5, 6, 9, 10, 12, 24, 25 } },
    { atlas::pad, { 9, 10, 11, 12, 14, 24, 29, 30, 31, 38, 39, 40 } },
    { atlas::lead, { 1, 2, 3, 4, 7, 8, 21, 22, 23, 25, 26, 28, 32, 37, 39 } },
    { atlas::lowPercussion, { 6, 12, 15, 24, 28, 34 } },
    { atlas::percussion, { 15, 16, 32, 33, 35, 36, 41, 42, 43, 45 } },
    { atlas::texture, { 13, 15, 16, 21, 22, 23, 24, 27, 29, 30, 31, 32, 33, 37, 41, 42, 43, 44, 45, 46 } },
};

// In list order: a draw picks by position.
std::vector<int> roleList (atlas::Role role)
{
    // Any other role returns its list as written. anyModel builds all 47 models 0..46 in order.
    if (role != atlas::anyModel)
        return roleModels.at (role);
    std::vector<int> all;
    for (int m = 0; m < 47; ++m)
        all.push_back (m);
    return all;
}

std::set<int> allowedModels (atlas::Role role)
{
    const auto list = roleList (role);
    // The same models as a set, for membership checks, since the order no longer matters.
    return { list.begin(), list.end() };
}

// Models 28 and 32..36 are the ones an untriggered choice never gives.
bool struck (int model) { return model == 28 || (model >= 32 && model <= 36); }
} // namespace

TEST (AtlasPatching, ChooseKnownAnswers)
{
    juce::Random any (12345);
    // A fixed seed pins each answer, so any change to how choose draws shows up here.
    EXPECT_EQ (atlas::choose (any, 0, atlas::anyModel, true), 5);
    juce::Random low (12345);
    // lowPercussion without 6, the current model, and without the struck 28 and 34 leaves 12, 15
    // and 24.
    EXPECT_EQ (atlas::choose (low, 6, atlas::lowPercussion, false), 12) << "candidates 12, 15, 24";
}

TEST (AtlasPatching, ChooseStaysInTheRoleAndChangesTheModelWithOneDraw)
{
    for (int r = 0; r < atlas::numRoles; ++r)
    {
        const auto role = (atlas::Role) r;
        const auto allowed = allowedModels (role);
        // candidates must match the list in order, since a draw picks by position.
        EXPECT_EQ (atlas::candidates (role), roleList (role)) << r;

        for (int current = 0; current < 47; ++current)
        {
            for (const bool triggered : { false, true })
            {
                std::set<int> seen;
                for (int draw = 0; draw < 120; ++draw)
                {
                    // Spread from a value distinct for each draw, current model and role.
                    const auto seed = spread (draw + 1000 * current + 100000 * r);
                    juce::Random rng (seed);
                    const int model = atlas::choose (rng, current, role, triggered);
                    // Exactly one draw, even when the current model or struck models must be
                    // skipped.
                    ASSERT_TRUE (consumed (rng, seed, 1)) << "role " << r << " current " << current;
                    ASSERT_NE (model, current) << "role " << r;
                    ASSERT_EQ (allowed.count (model), 1u) << "role " << r << " gave " << model;
                    if (! triggered)
                        ASSERT_FALSE (struck (model)) << "role " << r << " gave struck " << model << " untriggered";
                    seen.insert (model);
                }

                // Enough draws for small lists to show every candidate.
                if (allowed.size() <= 12)
                {
                    // The expected set is the role minus the current model, and minus struck
                    // models when untriggered. Lists over 12, lead and texture, are not checked.
                    std::set<int> expected;
                    for (auto m : allowed)
                        if (m != current && (triggered || ! struck (m)))
                            expected.insert (m);
                    EXPECT_EQ (seen, expected) << "role " << r << " current " << current << " triggered " << triggered;
                }
            }
        }
    }
}

TEST (AtlasPatching, UntriggeredLowPercussionKeepsToTheSustainedModels)
{
    std::set<int> seen;
    for (int i = 0; i < 400; ++i)
    {
        juce::Random rng (spread (i));
        seen.insert (atlas::choose (rng, 0, atlas::lowPercussion, false));
    }
    // Current 0 is not in the list, so all four sustained models appear, and 28 and 34 never do.
    EXPECT_EQ (seen, (std::set<int> { 6, 12, 15, 24 }));
}

TEST (AtlasPatching, StoredModelsOutsideTheRangeStillGetACandidate)
{
    // A loaded patch may hold anything; the model it names is simply not one
    // of the candidates.
    for (const int current : { -1, 47, 99, -2147483647 })
        for (int r = 0; r < atlas::numRoles; ++r)
        {
            // current + r stays in int range even for -2147483647.
            juce::Random rng (current + r);
            const int model = atlas::choose (rng, current, (atlas::Role) r, false);
            // An out-of-range current excludes nothing, and the result still lies in the role.
            EXPECT_EQ (allowedModels ((atlas::Role) r).count (model), 1u) << current;
        }
}

TEST (AtlasPatching, VoiceByModelGroup)
{
    // One row per model group: the draws a voicing takes, the timbre and colour spans, then the
    // fixed CV amounts, attack and decay.
    struct Group
    {
        std::vector<int> models;
        int draws;
        float timbreLo, timbreHi, colourLo, colourHi;
        float timbreCv, colourCv, attack, decay;
        const char* why;
    };
    const Group groups[] {
        { { 0, 1, 2, 3, 4, 5, 6, 7, 8, 15, 16, 24 }, 2, 2, 6, 2, 6, 0.18f, 0.12f, 0.003f, 0.45f, "defaults" },
        { { 9, 10, 11, 12, 13, 14 }, 4, 0.8f, 3, 2, 5, 0.18f, 0.12f, 0.035f, 0.9f, "triple oscillators swell" },
        { { 17, 18, 19, 20 }, 4, 3.5f, 6.5f, 1, 3, 0.18f, 0.12f, 0.003f, 0.45f, "digital filters" },
        { { 21, 22, 23 }, 4, 1.5f, 7, 2.5f, 6, 0.18f, 0.12f, 0.025f, 0.7f, "formants" },
        { { 25 }, 3, 0.8f, 3.5f, 2, 6, 0.12f, 0.12f, 0.003f, 0.45f, "FM" },
        { { 26, 27 }, 3, 0.8f, 2.2f, 2, 6, 0.12f, 0.12f, 0.003f, 0.45f, "feedback and chaotic FM" },
        { { 28 }, 4, 3.5f, 6.5f, 1, 4, 0.18f, 0.12f, 0.001f, 0.8f, "plucked" },
        { { 32 }, 4, 3.5f, 6.5f, 1, 4, 0.18f, 0.12f, 0.001f, 1.4f, "bell" },
        { { 29, 30, 31 }, 4, 3, 6, 3, 6, 0.18f, 0.12f, 0.03f, 0.9f, "bowed and blown" },
        { { 33, 34, 36 }, 4, 2, 5, 2, 5, 0.1f, 0.08f, 0.001f, 0.3f, "drums" },
        { { 35 }, 4, 2, 5, 2, 5, 0.1f, 0.08f, 0.001f, 0.6f, "cymbal" },
        { { 37, 38, 39, 40 }, 4, 1.5f, 7.5f, 2, 6, 0.12f, 0.12f, 0.003f, 0.8f, "wavetables and chords" },
        { { 41, 42, 43, 44, 45, 46 }, 4, 2, 5, 3, 6, 0.1f, 0.08f, 0.003f, 0.3f, "noises" },
        { { -3, 47, 99 }, 2, 2, 6, 2, 6, 0.18f, 0.12f, 0.003f, 0.45f, "a stored model out of range" },
    };

    // Collects every model tested, so the loop at the end can catch a model that falls in no
    // group.
    std::set<int> covered;
    for (const auto& g : groups)
    {
        for (const int model : g.models)
        {
            covered.insert (model);
            float timbreMin = 99, timbreMax = -99, colourMin = 99, colourMax = -99;
            for (int i = 0; i < 300; ++i)
            {
                const auto seed = spread (i);
                juce::Random rng (seed);
                const auto s = atlas::voice (rng, model, false);
                // consumed pins how many draws voice took for this group: 2 for the defaults, 3 or
                // 4 for the others.
                ASSERT_TRUE (consumed (rng, seed, g.draws)) << g.why << ": model " << model;
                EXPECT_FLOAT_EQ (s.timbreCv, g.timbreCv) << g.why;
                EXPECT_FLOAT_EQ (s.colourCv, g.colourCv) << g.why;
                EXPECT_FLOAT_EQ (s.attack, g.attack) << g.why;
                EXPECT_FLOAT_EQ (s.decay, g.decay) << g.why;
                timbreMin = std::min (timbreMin, s.timbre); timbreMax = std::max (timbreMax, s.timbre);
                colourMin = std::min (colourMin, s.colour); colourMax = std::max (colourMax, s.colour);
            }
            // The knobs sweep their group's whole span, and no further.
            const float tSpan = g.timbreHi - g.timbreLo, cSpan = g.colourHi - g.colourLo;
            EXPECT_GE (timbreMin, g.timbreLo) << g.why << " " << model;
            EXPECT_LE (timbreMax, g.timbreHi) << g.why << " " << model;
            // Within 5% of each end shows the 300 draws cover the whole span, not only that they
            // stay inside it.
            EXPECT_LT (timbreMin, g.timbreLo + 0.05f * tSpan) << g.why << " " << model;
            EXPECT_GT (timbreMax, g.timbreHi - 0.05f * tSpan) << g.why << " " << model;
            EXPECT_GE (colourMin, g.colourLo) << g.why << " " << model;
            EXPECT_LE (colourMax, g.colourHi) << g.why << " " << model;
            EXPECT_LT (colourMin, g.colourLo + 0.05f * cSpan) << g.why << " " << model;
            EXPECT_GT (colourMax, g.colourHi - 0.05f * cSpan) << g.why << " " << model;
        }
    }
    // Every model 0..46 must sit in exactly the one group row that lists it.
    for (int m = 0; m < 47; ++m)
        EXPECT_EQ (covered.count (m), 1u) << "model " << m << " is in no group of the table";
}

TEST (AtlasPatching, TunedFmModelsSitOnFixedRatios)
{
    // The only colours a tuned FM voicing may give, each of them seen over 200 seeds.
    const std::set<float> ratios { 4.0625f, 5.0f, 5.5484f, 5.9375f };
    for (const int model : { 25, 26, 27 })
    {
        std::set<float> seen;
        for (int i = 0; i < 200; ++i)
        {
            const auto seed = spread (i);
            juce::Random rng (seed);
            const auto s = atlas::voice (rng, model, true);
            // Four draws against the three of an untuned FM voicing in the table above.
            ASSERT_TRUE (consumed (rng, seed, 4)) << model << ": the ratio is one nextInt(4) more";
            EXPECT_EQ (ratios.count (s.colour), 1u) << model << " colour " << s.colour;
            // The colour CV is 0 when tuned.
            EXPECT_EQ (s.colourCv, 0.0f) << "a CV would pull the ratio off its harmonic";
            EXPECT_FLOAT_EQ (s.timbreCv, 0.12f);
            seen.insert (s.colour);
        }
        EXPECT_EQ (seen, ratios) << model;
    }

    // Outside the FM group `tuned` changes nothing.
    for (const int model : { 0, 12, 28, 40, 46 })
    {
        // Twin generators from one seed. Equal next draws after voicing show both took the same
        // number of draws.
        juce::Random a (77), b (77);
        const auto plain = atlas::voice (a, model, false), tuned = atlas::voice (b, model, true);
        EXPECT_EQ (plain.colour, tuned.colour) << model;
        EXPECT_EQ (plain.colourCv, tuned.colourCv) << model;
        EXPECT_EQ (a.nextInt(), b.nextInt()) << model;
    }
}

TEST (AtlasPatching, UntunedFeedbackFmKeepsTheDefaultColour)
{
    // The colour is the default one, from the second of the two draws every
    // voicing starts with; the FM group's own draw only sets the timbre.
    for (int i = 0; i < 50; ++i)
    {
        // twin replays the draws voice takes, to recompute the colour by hand.
        juce::Random rng (spread (i)), twin (spread (i));
        const auto s = atlas::voice (rng, 26, false);
        twin.nextFloat();
        const float b = twin.nextFloat();
        // The default colour span 2..6 scaled by the second draw, e.g. b = 0.5 gives 4.
        EXPECT_FLOAT_EQ (s.colour, 2.0f + 4.0f * b);
        EXPECT_FLOAT_EQ (s.colourCv, 0.12f);
        EXPECT_GE (s.timbre, 0.8f);
        EXPECT_LE (s.timbre, 2.2f);
    }
}
