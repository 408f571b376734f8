// The smart relationships: the character and its name, tempo-following
// delays and envelopes, ladder filter settings, sequencer figures that land
// on scale degrees, the blend amount and the locks.

#include "generator/SmartRelationships.h"

#include "modules/FlightPath.h"
#include "tests/generator/KnobRig.h"

#include <cmath>
#include <limits>

namespace
{
using zorlin::KnobLocks;

// Fixture over KnobRig. apply defaults to full amount, no REKNOB and no locks, and the helpers
// read results back from the processor's state.
struct Smart : testing_support::KnobRig
{
    void apply (int seed, float amount = 1.0f, bool reknob = false, const KnobLocks& locks = {})
    {
        p.applySmartRelationships (seed, amount, reknob, locks);
    }

    // The stored character name, read as text; empty when smartIdea is absent.
    juce::String idea() { return p.apvts.state["smartIdea"].toString(); }

    // Finds the character whose name the processor stored, so expected values can come from its
    // fields. It throws when no name matches, which fails the test.
    const zorlin::smart::Character& character()
    {
        for (const auto& c : zorlin::smart::characters)
            if (idea() == c.name)
                return c;
        throw std::runtime_error ("no character named " + idea().toStdString());
    }

    void cable (const char* from, int out, const char* to, int in)
    {
        p.addCableAndPersist ({ p.indexForKey (from), out, p.indexForKey (to), in, 0 });
    }
};
} // namespace

// Each of 0, -1 and NaN must remove a previously set smartIdea and leave every parameter value as
// it was.
TEST_F (Smart, NoAmountRemovesTheIdeaAndTouchesNothing)
{
    place ("osc1,envA,dlyA,revA,seq,casA");
    setOption ("soundDirection", 1);
    for (const auto amount : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        setOption ("smartIdea", "Warm pulse");
        const auto before = values();
        apply (7, amount);
        EXPECT_FALSE (p.apvts.state.hasProperty ("smartIdea")) << amount;
        EXPECT_TRUE (changed (before, values()).isEmpty()) << amount;
    }
}

// The name depends only on the seed: 12345 and -1 name fixed characters, and an empty module list
// still gets one.
TEST_F (Smart, TheSeedNamesTheCharacter)
{
    place ("osc1");
    apply (12345);
    EXPECT_EQ (idea(), "Breathing texture");
    apply (-1);
    EXPECT_EQ (idea(), "Dry mechanism");

    place ("");
    apply (12345);
    EXPECT_EQ (idea(), "Breathing texture") << "an empty case still gets its idea";
}

TEST_F (Smart, DelayTimesFollowTheBeat)
{
    place ("dlyA");
    struct Case { juce::var tempo; double timeA, timeB; const char* why; };
    // timeA is three quarters of a beat and timeB one beat. The tempo is clamped to 40..220, and
    // unusable values count as 100 BPM. At 30 BPM the beat is 60/40 = 1.5 s, so timeA is 1.125. At
    // 300 the beat is 60/220 = 0.2727 s and timeA is 0.2045.
    const Case cases[] {
        { 30.0, 1.125, 1.5, "below 40 BPM a beat is 1.5 s" },
        { 300.0, 0.2045, 0.2727, "above 220 BPM counts as 220" },
        { 0.0, 0.45, 0.6, "0 counts as 100 BPM" },
        { juce::var(), 0.45, 0.6, "absent counts as 100 BPM" },
        { -20.0, 0.45, 0.6, "negative counts as 100 BPM" },
        { std::numeric_limits<double>::quiet_NaN(), 0.45, 0.6, "NaN counts as 100 BPM" },
        { std::numeric_limits<double>::infinity(), 0.2045, 0.2727, "infinity counts as 220" },
        { "fast", 0.45, 0.6, "text reads as 0" },
        { 120.0, 0.375, 0.5, "a dotted eighth and a quarter" },
    };
    for (const auto& c : cases)
    {
        // A void tempo removes the property, so the case sees no tempo rather than the previous
        // case's value.
        if (c.tempo.isVoid())
            p.apvts.state.removeProperty ("generationTempo", nullptr);
        else
            setOption ("generationTempo", c.tempo);
        apply (3);
        EXPECT_NEAR (real ("dlyA.timeA"), c.timeA, 5.0e-4) << c.why;
        EXPECT_NEAR (real ("dlyA.timeB"), c.timeB, 5.0e-4) << c.why;
    }

    // A delay synced to its own tempo keeps its times: only mix and feedback move.
    setReal ("dlyA.sync", 1.0f);
    setReal ("dlyA.timeA", 0.9f);
    setReal ("dlyA.mix", 1.0f);
    setReal ("dlyA.fb", 1.0f);
    const auto before = values();
    apply (3);
    auto moved = changed (before, values());
    // Sorted so the joined ids compare in a fixed order, whatever order changed() returns them in.
    moved.sort (false);
    EXPECT_EQ (moved.joinIntoString (","), "dlyA.fb,dlyA.mix");
    // The new mix is the character's own mix value, not a blend.
    EXPECT_NEAR (real ("dlyA.mix"), character().mix, 1.0e-4);
}

TEST_F (Smart, LadderSectionsFollowTheirModes)
{
    // Both sections in mode 3 take fixed cutoffs for this seed, and the first also gets zero
    // resonance.
    place ("casA");
    setReal ("casA1.mode", 3.0f);
    setReal ("casA2.mode", 3.0f);
    apply (12345);
    EXPECT_NEAR (real ("casA1.cutoff"), 1800.0f, 0.5f);
    EXPECT_NEAR (real ("casA1.resonance"), 0.0f, 1.0e-4f) << "a notch keeps no resonance";
    EXPECT_NEAR (real ("casA2.cutoff"), 2700.0f, 0.5f);

    setReal ("casA1.mode", 2.0f); // high-pass: low cutoff
    setReal ("casA2.mode", 0.0f);
    apply (12345);
    EXPECT_NEAR (real ("casA1.cutoff"), 220.0f, 0.1f);
    EXPECT_NEAR (real ("casA2.cutoff"), 3800.0f, 1.0f);
    EXPECT_NEAR (real ("casA2.resonance"), 1.8f, 1.0e-4f);
}

TEST_F (Smart, EnvelopesTakeThePeriodOfTheFirstClockThatTriggersThem)
{
    // The rates are row A 2, row B 5 and rotA 0.5. Input 0 gets osc1 (not a clock), then row B,
    // then rotA; input 1 gets row A. Envelope channel n follows input n-1.
    place ("osc1,seq,rotA,envA");
    setReal ("seqA.rate", 2.0f);
    setReal ("seqB.rate", 5.0f);
    setReal ("rotA.rate", 0.5f);
    cable ("osc1", 2, "envA", 0); // no clock: the walk goes on
    cable ("seq", 3, "envA", 0);  // row B's pulse
    cable ("rotA", 1, "envA", 0); // a later clock does not count
    cable ("seq", 1, "envA", 1);  // row A's pulse
    // Channel 3 has no cable; its attack is kept to show it stays as it was.
    const auto untouched = norm ("envA3.attack");
    apply (12345);

    // Each expected time is the character's time divided by the rate of the first clock on that
    // input, then clamped. Channel 1 uses row B's 5 and channel 2 row A's 2, so a decay of 1 s
    // would give 0.2 s and 0.5 s.
    const auto& c = character();
    EXPECT_NEAR (real ("envA1.attack"), juce::jlimit (0.0005f, 0.5f, c.attack / 5.0f), 1.0e-4f);
    EXPECT_NEAR (real ("envA1.decay"), juce::jlimit (0.025f, 4.0f, c.decay / 5.0f), 1.0e-3f);
    EXPECT_NEAR (real ("envA2.decay"), juce::jlimit (0.025f, 4.0f, c.decay / 2.0f), 1.0e-3f);
    EXPECT_EQ (norm ("envA3.attack"), untouched) << "no clock drives channel 3";

    // REKNOB leaves envelopes alone.
    setReal ("seqB.rate", 1.0f);
    const auto before = values();
    apply (12345, 1.0f, true);
    for (const auto& id : changed (before, values()))
        EXPECT_FALSE (id.startsWith ("envA")) << id;
}

TEST_F (Smart, SequencerStepsLandOnTheFigureInTheMiddleOctave)
{
    place ("seq");
    setOption ("soundDirection", 1);
    setOption ("soundScale", 0);
    setReal ("seqA.scale", 0.0f);
    setReal ("seqB.scale", 0.0f);
    setReal ("seqA.root", 0.0f);
    apply (99);

    // Chromatic: 36 degrees over 10 V; the quantiser must play degree d of
    // the root's own octave for every step, d a whole number 0..12.
    for (int i = 1; i <= 16; ++i)
    {
        const auto volts = real ("seqA.s" + juce::String (i));
        // d is the step's degree within the root's middle octave: 36 degrees span 10 V, and 12
        // degrees lie below that octave. The 0.25 keeps each voltage a quarter degree above its
        // degree. So degree 7 is 19.25 * 10 / 36 = 5.347 V, which quantize must turn into 0.7.
        const auto d = volts * 36.0f / 10.0f - 12.25f;
        EXPECT_NEAR (d, std::round (d), 1.0e-4f) << "step " << i;
        EXPECT_TRUE (d > -0.01f && d < 12.01f) << "step " << i;
        EXPECT_NEAR (zorlin::FlightPath::quantize (volts, 0.0f, 0.0f), std::round (d) * 0.1f, 1.0e-5f) << "step " << i;
    }
    // Row A plays the eight-step figure twice, row B the same from its middle.
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ (real ("seqA.s" + juce::String (i)), real ("seqA.s" + juce::String (i + 8)));
    // Row B starts four steps into row A, so its first twelve steps match row A's steps 5..16.
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ (real ("seqB.s" + juce::String (i)), real ("seqA.s" + juce::String (i + 4)));

    // Outside a melodic direction the steps stay as they are.
    setOption ("soundDirection", 2);
    // 3.3 V is off the degree grid, so any rewrite in direction 2 would show.
    setReal ("seqA.s1", 3.3f);
    apply (99);
    EXPECT_NEAR (real ("seqA.s1"), 3.3f, 1.0e-5f);
}

TEST_F (Smart, AmountIsAProbabilityForStepsAndABlendForKnobs)
{
    place ("seq,revA");
    setOption ("soundDirection", 3);
    setReal ("seqA.scale", 0.0f);
    for (int i = 1; i <= 16; ++i)
        setReal ("seqA.s" + juce::String (i), 9.99f);
    setReal ("revA.damp", 1000.0f);
    const auto from = norm ("revA.damp");
    apply (5, 0.5f);

    int rewritten = 0;
    for (int i = 1; i <= 16; ++i)
    {
        const auto v = real ("seqA.s" + juce::String (i));
        if (std::abs (v - 9.99f) > 1.0e-4f)
        {
            ++rewritten;
            const auto d = v * 36.0f / 10.0f - 12.25f; // a whole step value, never half way
            EXPECT_NEAR (d, std::round (d), 1.0e-3f) << i;
        }
    }
    // At amount 0.5 each step is rewritten by chance; the bounds reject seed 5 rewriting none or
    // nearly all of the sixteen.
    EXPECT_GT (rewritten, 2);
    EXPECT_LT (rewritten, 14);

    const auto damp = idea() == "Metallic motion" ? 5500.0f : 2800.0f;
    // Knobs move half way, in normalised terms, from their old value toward the character's
    // target. The damping target is 5500 Hz for one character and 2800 otherwise.
    EXPECT_NEAR (norm ("revA.damp"), from + (param ("revA.damp").convertTo0to1 (damp) - from) * 0.5f, 1.0e-6f);
}

TEST_F (Smart, ReknobWithAComposedArrangementKeepsStepsAndIdea)
{
    place ("seq,osc1");
    setOption ("soundDirection", 1);
    // With a composed arrangement stored, REKNOB leaves every seq parameter and the stored idea in
    // place, while other rules still move osc1.sym.
    setOption ("smartArrangement", true);
    setOption ("smartIdea", "Warm pulse");
    const auto before = values();
    apply (12345, 1.0f, true);
    for (const auto& id : changed (before, values()))
        EXPECT_FALSE (id.startsWith ("seq")) << id;
    EXPECT_EQ (idea(), "Warm pulse");
    EXPECT_NE (norm ("osc1.sym"), before.at ("osc1.sym")) << "the other rules still run";
}

TEST_F (Smart, ALockedKnobStillTakesItsDraws)
{
    const auto setup = [] (ZorlinProcessor& q)
    {
        // Both processors get the same module list and direction written straight into state, so
        // their results can differ only through the locks.
        q.apvts.state.getOrCreateChildWithName ("CABINET", nullptr).setProperty ("modules", "osc1,atlA,pdxA,seq,rotA,dlyA", nullptr);
        q.apvts.state.setProperty ("soundDirection", 1, nullptr);
    };
    ZorlinProcessor free;
    setup (free);
    setup (p);
    // Values before the run; the locked knobs must still hold them afterwards.
    const auto sym = norm ("osc1.sym");
    const auto step = norm ("seqA.s3");

    free.applySmartRelationships (4242, 1.0f, false, {});
    p.applySmartRelationships (4242, 1.0f, false, KnobLocks ({ "osc1.sym", "seqA.s3", "atlA.timbre" }));

    // Every unlocked parameter must match the unlocked run exactly, which shows a locked knob
    // still consumes its random draws. More than 1000 comparisons show the loop covered the rack.
    int compared = 0;
    for (auto* q : free.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (q)->paramID;
        if (id == "osc1.sym" || id == "seqA.s3" || id == "atlA.timbre")
            continue;
        ASSERT_EQ (q->getValue(), norm (id)) << id;
        ++compared;
    }
    EXPECT_GT (compared, 1000);
    EXPECT_EQ (norm ("osc1.sym"), sym);
    EXPECT_EQ (norm ("seqA.s3"), step);
}

TEST_F (Smart, ScaleSettingsOutOfRangeAreClamped)
{
    place ("seq,rotA");
    setOption ("soundDirection", 1);
    // A scale setting above the range, below it, non-numeric or huge must still leave every step
    // of the three rows finite and within 0..10 V.
    for (const auto& stored : { juce::var (99), juce::var (-4), juce::var ("minor"), juce::var (1.0e12) })
    {
        setOption ("soundScale", stored);
        apply (17);
        for (const auto* row : { "seqA.s", "seqB.s", "rotA.s" })
            for (int i = 1; i <= 12; ++i)
            {
                const auto v = real (row + juce::String (i));
                ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 10.0f) << row << i;
            }
    }
}
