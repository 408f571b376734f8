/*
 * Checks the parameter layout a ZorlinProcessor registers: how many parameters of each kind there
 * are, which id sits at chosen registration positions, display names, ranges, skews and defaults,
 * the lookups between module keys, indices and parameter ids, and capturing, applying and
 * resetting one module's values. Each test gets a fresh processor from the fixture, so values
 * written in one test never reach another. The counts and positions are fixed numbers, so any
 * change to the registered set must update them together.
 */
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
struct LayoutFixture : ::testing::Test
{
    ZorlinProcessor processor;

    juce::RangedAudioParameter* param (const juce::String& id) { return processor.apvts.getParameter (id); }

    // Gives an empty string when the parameter at that position is not a RangedAudioParameter.
    juce::String idAt (int position)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[position]);
        return p != nullptr ? p->getParameterID() : juce::String();
    }
};
} // namespace

// The casts are tried in order, so each parameter counts for at most one kind; 3813 + 96 + 780 +
// 780 = 5469, the number of distinct ids, so every parameter is one of the four kinds and no id
// repeats.
TEST_F (LayoutFixture, CountsByKindAndDistinctIds)
{
    int floats = 0, ints = 0, choices = 0, bools = 0;
    std::set<juce::String> ids;
    for (auto* p : processor.getParameters())
    {
        if (dynamic_cast<juce::AudioParameterFloat*> (p)) ++floats;
        else if (dynamic_cast<juce::AudioParameterInt*> (p)) ++ints;
        else if (dynamic_cast<juce::AudioParameterChoice*> (p)) ++choices;
        else if (dynamic_cast<juce::AudioParameterBool*> (p)) ++bools;
        ids.insert (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
    }
    EXPECT_EQ (floats, 3813);
    EXPECT_EQ (ints, 96);
    EXPECT_EQ (choices, 780);
    EXPECT_EQ (bools, 780);
    EXPECT_EQ (ids.size(), 5469u);
}

// The positions follow from the running totals of each block: 24 oscillators of 10 parameters fill
// 0 to 239, so envA1.attack lands at 240; the 9 out parameters run from out.lev1 at 4140 to
// out.master at 4148.
TEST_F (LayoutFixture, RegistrationOrderFollowsTheRunningTotals)
{
    ASSERT_EQ (processor.getParameters().size(), 5469);
    struct Case { int position; const char* id; };
    const Case cases[] {
        { 0, "osc1.coarse" },    { 239, "osc24.modindex" }, { 240, "envA1.attack" }, { 528, "lpgA1.level" },
        { 720, "dlyA.timeA" },   { 1032, "penA.rate" },     { 1248, "mmA1.type" },   { 1536, "prgA.rate" },
        { 1656, "revA.pre" },    { 1824, "kbd.transpose" }, { 1848, "mixA1.level" }, { 1860, "mixA.gain" },
        { 2184, "twsA.coarse" }, { 2376, "shfA.shift" },    { 2424, "loopA.bars" },  { 2496, "rtrA1.level" },
        { 2736, "fltA1.freq" },  { 3024, "rotA.rate" },     { 3031, "rotA.s1" },     { 3252, "spcA.b1" },
        { 3268, "spcA.q" },      { 3492, "souA.rate1" },    { 3588, "seqA.rate" },   { 3595, "seqA.s1" },
        { 3611, "seqB.rate" },   { 4140, "out.lev1" },      { 4141, "out.pan1" },    { 4148, "out.master" },
        { 4149, "seqA.gate" },   { 4150, "seqB.gate" },     { 4151, "seq2A.gate" },  { 4173, "rotA.gate" },
        { 4185, "seqA.play1" },  { 4201, "seqB.play1" },    { 4569, "rotA.play1" },  { 4713, "atlA.coarse" },
        { 4953, "pdxA.coarse" }, { 5181, "casA1.cutoff" },  { 5468, "casX2.mode" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (idAt (c.position), c.id) << "position " << c.position;
}

// Instance numbers show as letters or as digits depending on the module: osc12 reads as L, kbd3 as
// C, seq2B as BB, while out.pan4 keeps its 4.
TEST_F (LayoutFixture, DisplayNames)
{
    struct Case { const char* id; const char* name; };
    const Case cases[] {
        { "osc1.coarse", "Waveform Reactor A Frequency" }, { "osc12.coarse", "Waveform Reactor L Frequency" },
        { "envB3.attack", "Thruster Array B3 Attack" },    { "mixA2.pan", "Conflux A 2 Pan" },
        { "mixA.gain", "Conflux A Preamp Gain" },                 { "rtrC4.angle", "Vector Field C 4 Angle" },
        { "seq2B.s7", "Flight Path BB Stage 7" },          { "seqA.play16", "Flight Path AA Step 16 Play" },
        { "seqB.gate", "Flight Path AB Gate Length" },     { "rotB.gate", "Orbit B Gate Length" },
        { "rotA.play12", "Orbit A Step 12 Play" },         { "rotC.s3", "Orbit C Stage 3" },
        { "spcB.b16", "Spectra B Band 16" },               { "kbd3.glide", "Contact Plate C Glide" },
        { "out.pan4", "Bridge 4 Pan" },                    { "out.master", "Bridge Master" },
    };
    for (const auto& c : cases)
    {
        auto* p = param (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->getName (100), c.name);
    }
}

TEST_F (LayoutFixture, RangesSkewsAndDefaults)
{
    auto* coarse = param ("osc1.coarse");
    ASSERT_NE (coarse, nullptr);
    EXPECT_FLOAT_EQ (coarse->getNormalisableRange().skew, 0.25648403f);
    EXPECT_NEAR (coarse->getNormalisableRange().convertFrom0to1 (0.5f), 261.63f, 0.01f) << "the centre sits mid-travel";
    EXPECT_FLOAT_EQ (param ("osc1.fine")->getNormalisableRange().skew, 1.0f);

    const auto& cutoff = param ("casA1.cutoff")->getNormalisableRange();
    EXPECT_NEAR (cutoff.convertFrom0to1 (0.5f), 900.0f, 0.05f) << "skewed by its centre, not its default";

    // Each of these has interval 1, so start + 1.4 must come back through the normalised round
    // trip as a whole number.
    for (auto* id : { "seqA.steps", "rotA.steps", "penA.limit", "prgA.slots", "souA.n" })
    {
        auto* p = param (id);
        ASSERT_NE (p, nullptr) << id;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().interval, 1.0f) << id;
        const auto v = p->convertFrom0to1 (p->convertTo0to1 (p->getNormalisableRange().start + 1.4f));
        EXPECT_FLOAT_EQ (v, std::round (v)) << id << " snaps to whole numbers";
    }

    struct Default { const char* id; float value; };
    const Default defaults[] { { "out.lev1", 7.0f }, { "out.lev3", 5.0f }, { "out.pan3", -0.7f }, { "out.pan4", 0.7f },
                               { "out.master", 7.0f }, { "rtrA1.angle", 0.0f }, { "rtrA3.angle", 5.0f },
                               { "envA1.attack", 0.003f } };
    // getDefaultValue is normalised, so it is converted back to the knob's own units before
    // comparing.
    for (const auto& d : defaults)
    {
        auto* p = param (d.id);
        ASSERT_NE (p, nullptr) << d.id;
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), d.value, 1e-5f) << d.id;
    }

    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (param ("osc1.transpose")), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (param ("atlA.transpose")), nullptr);
}

// Keys run from "midi" at 0 to "casX" at 445 and are matched case-sensitively; "seq" and "seq2"
// exist while "seq1" does not, and the empty key gives -1.
TEST_F (LayoutFixture, KeyLookups)
{
    struct Key { const char* key; int index; };
    const Key keys[] { { "osc1", 1 }, { "seq", 145 }, { "seq2", 146 }, { "out", 385 }, { "casX", 445 },
                       { "midi", 0 }, { "seq1", -1 }, { "oscA", -1 }, { "envY", -1 }, { "ENVA", -1 }, { "", -1 } };
    for (const auto& k : keys)
        EXPECT_EQ (processor.indexForKey (k.key), k.index) << k.key;

    EXPECT_EQ (processor.keyForIndex (0), "midi");
    EXPECT_EQ (processor.keyForIndex (445), "casX");
    // Index 446, one past the last key, and -1 both give an empty key.
    EXPECT_TRUE (processor.keyForIndex (446).isEmpty());
    EXPECT_TRUE (processor.keyForIndex (-1).isEmpty());

    struct Owner { const char* id; const char* owner; };
    const Owner owners[] { { "osc1.coarse", "osc1" }, { "osc10.coarse", "osc10" }, { "seq12B.play16", "seq12" },
                           { "seqA.rate", "seq" }, { "seq2A.rate", "seq2" }, { "kbd2.transpose", "kbd2" },
                           { "kbd.glide", "kbd" }, { "out.master", "out" }, { "osc1", "" }, { "zzz.rate", "" } };
    // An id with no dot, or one that starts with no known key, gives an empty owner.
    for (const auto& o : owners)
        EXPECT_EQ (processor.ownerKeyForParam (o.id), o.owner) << o.id;

    // The first sequencer's prefix carries no number, rtr instances are lettered and kbd instances
    // numbered, so index 11 gives "rtrL" but "kbd12".
    EXPECT_EQ (ZorlinProcessor::seqPrefix (0), "seq");
    EXPECT_EQ (ZorlinProcessor::seqPrefix (1), "seq2");
    EXPECT_EQ (ZorlinProcessor::oscPrefix (0), "osc1");
    EXPECT_EQ (ZorlinProcessor::rtrPrefix (11), "rtrL");
    EXPECT_EQ (ZorlinProcessor::kbdPrefix (11), "kbd12");
}

TEST_F (LayoutFixture, CaptureApplyAndReset)
{
    // "midi" is a valid key that owns no parameters, so its capture is empty just like that of an
    // unknown key.
    EXPECT_TRUE (processor.captureModule ("midi").empty());
    EXPECT_TRUE (processor.captureModule ("nosuch").empty());

    // Each pair is a suffix (the id minus the module key) and a value, in registration order.
    const auto out = processor.captureModule ("out");
    ASSERT_EQ (out.size(), 9u);
    EXPECT_EQ (out.front().first, ".lev1");
    EXPECT_EQ (out.back().first, ".master");

    // Two instances interleave by block: A's 23 rate-block values at 0 to 22, B's at 23 to 45, the
    // two gates at 46 and 47, then A's play1 to play16 at 48 to 63 and B's at 64 to 79.
    const auto seq = processor.captureModule ("seq");
    ASSERT_EQ (seq.size(), 80u);
    EXPECT_EQ (seq[0].first, "A.rate");
    EXPECT_EQ (seq[23].first, "B.rate");
    EXPECT_EQ (seq[46].first, "A.gate");
    EXPECT_EQ (seq[47].first, "B.gate");
    EXPECT_EQ (seq[48].first, "A.play1");
    EXPECT_EQ (seq[79].first, "B.play16");

    EXPECT_EQ (processor.captureModule ("rotA").size(), 32u);
    const auto env = processor.captureModule ("envA");
    ASSERT_EQ (env.size(), 12u);
    EXPECT_EQ (env[0].first, "1.attack");
    EXPECT_EQ (env[11].first, "4.mode");

    // osc1's values onto osc10: nothing else moves, values clamp and snap.
    auto values = processor.captureModule ("osc1");
    ASSERT_EQ (values.size(), 10u);
    for (auto& [suffix, value] : values)
        if (suffix == ".coarse")
            value = 99999.0f;
    values.push_back ({ ".nosuch", 1.0f });
    const auto osc2Before = processor.captureModule ("osc2");
    processor.applyModule ("osc10", values);
    // 99999 is clamped to the top of the coarse range, 3520.
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("osc10.coarse")->load(), 3520.0f);
    EXPECT_EQ (processor.captureModule ("osc2"), osc2Before);

    // A choice given 1.7 snaps to item 2, and writing envB here shows that resetModule on envA
    // leaves other instances alone.
    processor.applyModule ("envA", { { "1.attack", 2.0f }, { "1.mode", 1.7f } });
    processor.applyModule ("envB", { { "1.attack", 2.0f } });
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("envA1.mode")->load(), 2.0f) << "choices snap to an item";
    // Resetting restores each default: attack back to 0.003 and mode back to 1.
    processor.resetModule ("envA");
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("envA1.attack")->load(), 0.003f, 1e-6f);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("envA1.mode")->load(), 1.0f);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("envB1.attack")->load(), 2.0f) << "other instances untouched";
}
