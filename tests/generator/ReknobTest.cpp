// REKNOB and the knob moves it shares with the random roll: what stays, what
// moves in which direction, musical pitch steps, the mirror at a limit, one
// draw per knob, locks, determinism and undo.

#include "generator/Animator.h"

#include "tests/generator/KnobRig.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace
{
using zorlin::KnobLocks;

// Every module the musical exclusions and the level rules touch.
constexpr const char* busyRack = "midi,osc1,envA,lpgA,seq,rotA,penA,mixA,mmA,fltA,dlyA,revA,kbd,out";

// The fixture gives each test's processor the busy rack and its three cables before the test body
// runs.
struct Reknob : testing_support::KnobRig
{
    void SetUp() override
    {
        KnobRig::SetUp();
        build (p);
    }

    // Writes the module list into CABINET and then adds three cables by module index: osc1 output
    // 0 into lpgA input 0, envA into lpgA input 4, and seq output 1 into envA input 0.
    static void build (ZorlinProcessor& q)
    {
        q.apvts.state.getOrCreateChildWithName ("CABINET", nullptr).setProperty ("modules", busyRack, nullptr);
        q.addCableAndPersist ({ q.indexForKey ("osc1"), 0, q.indexForKey ("lpgA"), 0, 0 });
        q.addCableAndPersist ({ q.indexForKey ("envA"), 0, q.indexForKey ("lpgA"), 4, 1 });
        q.addCableAndPersist ({ q.indexForKey ("seq"), 1, q.indexForKey ("envA"), 0, 2 });
    }

    static juce::String patchText (ZorlinProcessor& q)
    {
        // A null XML turns into an empty string, so two processors that both fail to serialise
        // would compare equal.
        auto xml = q.createPatchXml();
        return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine()) : juce::String();
    }

    // The knob values of a fresh copy of the rack after one REKNOB with the
    // given options.
    static std::map<juce::String, float> rolled (int seed, std::initializer_list<std::pair<const char*, juce::var>> options)
    {
        // Each call builds its own processor, so two calls with the same seed and options start
        // from identical state and can be compared knob by knob.
        ZorlinProcessor q;
        build (q);
        for (const auto& [key, value] : options)
            q.apvts.state.setProperty (key, value, nullptr);
        q.reknobPatch (seed);
        std::map<juce::String, float> all;
        for (auto* r : q.getParameters())
            all[dynamic_cast<juce::RangedAudioParameter*> (r)->paramID] = r->getValue();
        return all;
    }
};

// A knob counts as musical when its ID ends in a pitch, rate, envelope-time or glide suffix.
bool isMusical (const juce::String& id)
{
    for (const auto* suffix : { ".coarse", ".fine", ".transpose", ".rate", ".attack", ".decay", ".glide" })
        if (id.endsWith (suffix))
            return true;
    return false;
}

bool isLevel (const juce::String& id)
{
    // Any ID containing ".lev", or ending in master, gain or mix, counts as a level; levels must
    // survive a reknob.
    return id.endsWith (".level") || id.contains (".lev") || id.endsWith (".master") || id.endsWith (".gain") || id.endsWith (".mix");
}
} // namespace

TEST_F (Reknob, KeepsTheRackTheCablesAndEveryLevel)
{
    setOption ("soundDirection", 0);
    setOption ("patchName", "Velvet Drift");
    setOption ("smartIdea", "Warm pulse");
    // The CABINET XML is kept as text so that any change to the module list shows up as a string
    // difference.
    const auto cabinet = p.apvts.state.getChildWithName ("CABINET").createXml()->toString();
    const auto cables = p.getCables().size();
    const auto before = values();

    // reknobPatch returns the stored patch name and keeps it.
    EXPECT_EQ (p.reknobPatch (2024), "Velvet Drift");

    const auto moved = changed (before, values());
    for (const auto& id : moved)
    {
        EXPECT_FALSE (isLevel (id)) << id;
        // Knobs of mmA3 and mmA4 must stay unchanged, while those of mmA1 are expected to move.
        EXPECT_FALSE (id.startsWith ("mmA3.k") || id.startsWith ("mmA4.k")) << id << ": an audio bay";
    }
    EXPECT_TRUE (moved.contains ("mmA1.k1") || moved.contains ("mmA1.k2")) << "control bays move";
    // More than a hundred moved knobs shows that the roll covers the rack rather than just a few
    // modules.
    EXPECT_GT (moved.size(), 100);
    EXPECT_EQ (p.apvts.state.getChildWithName ("CABINET").createXml()->toString(), cabinet);
    EXPECT_EQ (p.getCables().size(), cables);
    EXPECT_EQ (p.apvts.state["patchIdea"].toString(), "reknobbed");
    EXPECT_EQ (p.apvts.state["patchName"].toString(), "Velvet Drift");
    EXPECT_NE (p.apvts.state["smartIdea"].toString(), "") << "the relations named their character";

    // A processor with no stored patch name returns an empty name.
    ZorlinProcessor unnamed;
    EXPECT_EQ (unnamed.reknobPatch (1), "");
}

TEST_F (Reknob, TheSameSeedFromTheSameStateGivesTheSamePatch)
{
    ZorlinProcessor twin;
    build (twin);
    // This is an ASSERT because a difference in the starting state would make the comparison after
    // the roll meaningless.
    ASSERT_TRUE (patchText (p) == patchText (twin));
    p.reknobPatch (555);
    twin.reknobPatch (555);
    EXPECT_TRUE (patchText (p) == patchText (twin)) << "same seed, same patch";

    ZorlinProcessor other;
    build (other);
    other.reknobPatch (556);
    EXPECT_TRUE (patchText (other) != patchText (p)) << "another seed, another patch";
}

TEST_F (Reknob, AmountIsClampedToItsRange)
{
    // Amount 0 gives the same knobs as 0.05, so the amount is floored there; 2.0 matches 1.0, so
    // it is capped at 1.
    EXPECT_TRUE (changed (rolled (31, { { "rkAmount", 0.0 } }), rolled (31, { { "rkAmount", 0.05 } })).isEmpty());
    EXPECT_TRUE (changed (rolled (31, { { "rkAmount", 2.0 } }), rolled (31, { { "rkAmount", 1.0 } })).isEmpty());
    // Here 0.45 and 1.0 are expected to differ, which shows the amount really affects the result
    // and the matches above are not trivial.
    EXPECT_FALSE (changed (rolled (31, { { "rkAmount", 0.45 } }), rolled (31, { { "rkAmount", 1.0 } })).isEmpty());
    // Text reads as 0 and is then floored to 0.05, while NaN falls back to the default amount that
    // an empty option list uses.
    EXPECT_TRUE (changed (rolled (31, { { "rkAmount", "lots" } }), rolled (31, { { "rkAmount", 0.05 } })).isEmpty())
        << "text reads as 0";
    EXPECT_TRUE (changed (rolled (31, { { "rkAmount", std::numeric_limits<double>::quiet_NaN() } }), rolled (31, {})).isEmpty())
        << "NaN reads as the default";
}

TEST_F (Reknob, OnlyExploreMovesPitchTimeAndEnvelopes)
{
    // The fixture's processor is built the same way as each rolled copy, so its values serve as
    // the common starting point for every case.
    const auto before = values();
    for (const int direction : { 0, 1, 2, 3 })
    {
        for (const bool arrangement : { false, true })
        {
            // Seed 9 is fixed across all eight direction and arrangement pairs, so only the
            // options differ between cases.
            const auto moved = changed (before, rolled (9, { { "soundDirection", direction }, { "smartArrangement", arrangement } }));

            if (direction == 0)
            {
                // Direction 0 is Explore; these pitch, time and envelope knobs must all move with
                // seed 9.
                for (const auto* id : { "osc1.coarse", "osc1.fine", "envA1.attack", "seqA.rate", "seqA.glide", "revA.decay" })
                    EXPECT_TRUE (moved.contains (id)) << id << " moves in Explore";
                continue;
            }
            for (const auto& id : moved)
            {
                EXPECT_FALSE (isMusical (id)) << id << " in direction " << direction;
                // A composed arrangement also shields every knob whose ID starts with seq, rot or
                // pen.
                if (arrangement)
                    EXPECT_FALSE (id.startsWith ("seq") || id.startsWith ("rot") || id.startsWith ("pen"))
                        << id << " of a composed arrangement, direction " << direction;
            }
            // Even with those exclusions, more than 50 knobs still move in every other direction.
            EXPECT_GT (moved.size(), 50) << direction;
        }
    }
}

TEST_F (Reknob, MelodicExploreLandsPitchOnMusicalIntervals)
{
    setOption ("soundDirection", 0);
    // The interval set covers octaves, fifths, fourths, thirds and unison; a transpose outside it
    // fails the check.
    const std::set<int> intervals { -12, -7, -5, 0, 3, 4, 5, 7, 12 };
    std::set<int> heard;
    for (int seed = 0; seed < 60; ++seed)
    {
        p.reknobPatch (seed);
        const auto semitones = real ("osc1.transpose");
        ASSERT_EQ (intervals.count ((int) semitones), 1u) << semitones << " from seed " << seed;
        heard.insert ((int) semitones);
        ASSERT_EQ (intervals.count ((int) real ("kbd.transpose")), 1u);
    }
    // At least seven of the nine intervals over 60 seeds shows that the choice spreads rather than
    // sticking to a few values.
    EXPECT_GE (heard.size(), 7u);

    // Not melodic: the ordinary move, in whole semitones.
    setOption ("rkMelodic", false);
    // Not melodic: over 30 seeds there must be more than five distinct semitone values, all within
    // ±24.
    heard.clear();
    for (int seed = 0; seed < 30; ++seed)
    {
        p.reknobPatch (seed);
        heard.insert ((int) real ("osc1.transpose"));
    }
    EXPECT_GT (heard.size(), 5u);
    for (auto s : heard)
        EXPECT_TRUE (s >= -24 && s <= 24);
}

TEST_F (Reknob, HeldKnobsStayWhenTheAnimatorSelectionIsUsed)
{
    const juce::StringArray held { "osc1.timbre", "osc1.sym", "envA1.attack", "osc1.transpose", "revA.damp" };
    const auto before = values();

    // The held knobs are stored as a comma-joined knobHeld list; with rkUseAnimLocks on, each must
    // keep its value from before the roll.
    const auto locked = rolled (77, { { "soundDirection", 0 }, { "knobHeld", held.joinIntoString (",") }, { "rkUseAnimLocks", true } });
    for (const auto& id : held)
        EXPECT_EQ (locked.at (id), before.at (id)) << id;

    // The same seed without the option moves at least three of the five, so the first result comes
    // from the lock and not from chance.
    const auto free = rolled (77, { { "soundDirection", 0 }, { "knobHeld", held.joinIntoString (",") } });
    int movedHeld = 0;
    for (const auto& id : held)
        movedHeld += free.at (id) != before.at (id) ? 1 : 0;
    EXPECT_GE (movedHeld, 3) << "without the option they move";
}

TEST_F (Reknob, PerturbMirrorsAMoveTheLimitSwallowsAndDrawsOncePerKnob)
{
    // A seed whose first draw moves the first knob up.
    int seed = 0;
    // Stepping the seed until the first nextFloat exceeds 0.6 makes the move below positive and
    // larger than 0.06.
    while (juce::Random (seed).nextFloat() <= 0.6f)
        ++seed;
    // Recomputes the first knob's move from the same draw; for example a draw of 0.7 gives (1.4 −
    // 1) × 0.3 = 0.12.
    const auto move = (2.0f * juce::Random (seed).nextFloat() - 1.0f) * 0.3f;

    // Starting at the top of the travel means an upward move of, for example, 0.12 would
    // overshoot, so it is mirrored to 0.35 − 0.12 = 0.23.
    setNorm ("envA1.attack", 0.35f); // at the top of an attack's travel
    juce::Random rng (seed), twin (seed);
    p.perturbKnobs (rng, { "envA" }, 0.3f, false, {});
    EXPECT_NEAR (norm ("envA1.attack"), 0.35f - move, 1.0e-6f) << "mirrored downwards";

    // envA: four attacks and four decays, one draw each.
    for (int i = 0; i < 8; ++i)
        twin.nextFloat();
    // After eight floats the twin's next int matches only if each of the eight knobs took exactly
    // one draw.
    EXPECT_EQ (rng.nextInt(), twin.nextInt());

    // Locked knobs and integer transposes of other modules draw nothing;
    // a transpose it owns takes one draw and lands on a semitone.
    juce::Random rng2 (seed), twin2 (seed);
    p.perturbKnobs (rng2, { "osc1" }, 0.5f, false, KnobLocks ({ "osc1.timbre", "osc10.coarse" }));
    // The twin is advanced by exactly the expected number of draws, so one draw too many or too
    // few makes the next ints differ.
    for (int i = 0; i < 11 * 7 - 2; ++i)
        twin2.nextFloat();
    EXPECT_EQ (rng2.nextInt(), twin2.nextInt());
    // After the move, the transpose still sits on a whole semitone.
    EXPECT_EQ (real ("osc1.transpose"), std::round (real ("osc1.transpose")));

    // No amount: no move, no draw.
    juce::Random rng3 (seed), twin3 (seed);
    const auto before = values();
    // An amount of 0 with melodic on leaves every knob unchanged and consumes no draw.
    p.perturbKnobs (rng3, { "osc1" }, 0.0f, true, {});
    EXPECT_TRUE (changed (before, values()).isEmpty());
    EXPECT_EQ (rng3.nextInt(), twin3.nextInt());
}

TEST_F (Reknob, PerturbWithoutExclusionsKeepsLevelsAudible)
{
    // Both levels start apart, one low and one high, and after a full-amount move each must end at
    // 0.35 or above in normalised terms.
    setNorm ("lpgA1.level", 0.1f);
    setNorm ("mixA.master", 0.9f);
    juce::Random rng (3);
    p.perturbKnobs (rng, { "lpgA", "mixA" }, 1.0f, false, {});
    EXPECT_GE (norm ("lpgA1.level"), 0.35f);
    EXPECT_GE (norm ("mixA.master"), 0.35f);

    // Sequencer steps land on one of fifteen levels when melodic.
    juce::Random steps (8);
    p.perturbKnobs (steps, { "seq" }, 0.2f, true, {});
    for (int i = 1; i <= 16; ++i)
    {
        // norm × 15 − 0.5 is whole only when norm is (k + 0.5) / 15, the centre of one of fifteen
        // bands; for example k = 7 gives 0.5.
        const auto level = norm ("seqA.s" + juce::String (i)) * 15.0f - 0.5f;
        EXPECT_NEAR (level, std::round (level), 1.0e-4f) << i;
    }
}

TEST_F (Reknob, IsOneUndoStepAndReanchorsTheAnimation)
{
    setOption ("soundDirection", 0);
    p.setAnimating (true);
    // The rebuild count is taken while animating, so the reknob at the end can be shown to rebuild
    // the lanes exactly once.
    const auto anchored = p.animator->rebuildCount;
    for (int i = 0; i < 5; ++i)
        p.animator->timerCallback();
    p.setAnimating (false);
    for (int i = 0; i < 8; ++i)
        p.animator->timerCallback();

    const auto before = values();
    const auto beforeState = p.apvts.state.createCopy();
    const auto steps = p.history.snapshots.size();
    p.performPatchChange ([&] { p.reknobPatch (4711); });
    // History grows by one step, or by two when it was empty, so that stepping back has a state to
    // return to.
    EXPECT_EQ (p.history.snapshots.size(), steps + (steps == 0 ? 2 : 1));
    EXPECT_GT (changed (before, values()).size(), 100);
    // One step back must undo the whole reknob, which shows it is a single undo step.
    ASSERT_TRUE (p.stepPatchHistory (-1));

    // Every knob, skewed ones too, comes back exactly.
    for (const auto& [id, v] : values())
        ASSERT_EQ (v, before.at (id)) << id;
    // Undo also removes patchIdea and restores smartIdea and the cables to their earlier values.
    EXPECT_FALSE (p.apvts.state.hasProperty ("patchIdea"));
    EXPECT_EQ (p.apvts.state["smartIdea"], beforeState["smartIdea"]);
    EXPECT_EQ (p.apvts.state.getChildWithName ("CABLES").createXml()->toString(),
               beforeState.getChildWithName ("CABLES").createXml()->toString());

    // While animating, the lanes are anchored at the new values.
    p.setAnimating (true);
    // This call goes outside performPatchChange; while animating it must rebuild the lanes once,
    // with each lane centred on its parameter's new value.
    p.reknobPatch (99);
    EXPECT_EQ (p.animator->rebuildCount, anchored + 1);
    for (const auto& lane : p.animator->lanes)
        ASSERT_EQ (lane.centre, lane.param->getValue()) << lane.param->paramID;
}
