/*
 * Checks the parameters that ParameterHost registers for the filters, filter bank, mixer and
 * router. The first test samples one id of each kind and checks its display name, range, default,
 * parameter class and which value sits at mid-travel. The second test rebuilds the expected id
 * list of one instance per type. It requires those ids to have consecutive indices and counts
 * every instance of the type. The fixture gives each TEST_F a fresh host and looks parameters up
 * by id.
 */
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

// The parameters of the filters, the filter bank, the mixer and the router as
// the full layout produces them: ids, display names, ranges, defaults, skew
// and the order in which they are registered.

namespace
{
// Each test gets its own host, so values read in one test never carry over from another.
struct FilterParameterTest : ::testing::Test
{
    testing_support::ParameterHost host;

    // This returns nullptr for an id that is not registered, which the callers assert against.
    juce::RangedAudioParameter* param (const juce::String& id) { return host.state.getParameter (id); }

    // -1 marks a missing id, so the ASSERT_GE on the first index stops the test instead of
    // comparing garbage offsets.
    int indexOf (const juce::String& id)
    {
        auto* p = param (id);
        return p == nullptr ? -1 : p->getParameterIndex();
    }
};
} // namespace

TEST_F (FilterParameterTest, IdsNamesRangesAndDefaults)
{
    enum Kind { Float, Choice, Bool };
    // min, max and def are in plain units; kind selects which parameter class the pointer must
    // cast to.
    struct Case { const char* id; const char* name; Kind kind; float min, max, def; float mid; };
    // mid: the value that sits at the middle of the knob's travel (the
    // declared centre for skewed ranges, the midpoint for linear ones).
    const Case cases[] {
        { "fltA1.freq", "Prism A1 Freq", Float, 30.0f, 12000.0f, 800.0f, 800.0f },
        { "fltC1.q", "Prism C1 Q", Float, 0.0f, 10.0f, 3.0f, 5.0f },
        { "fltB2.lev", "Prism B2 Level", Float, 0.0f, 10.0f, 7.0f, 5.0f },
        { "fltX3.morph", "Prism X3 Morph", Float, 0.0f, 10.0f, 0.0f, 5.0f },
        { "casA1.cutoff", "Rozezir A1 Cutoff", Float, 20.0f, 18000.0f, 1600.0f, 900.0f },
        { "casE2.resonance", "Rozezir E2 Resonance", Float, 0.0f, 10.0f, 2.0f, 5.0f },
        { "casD1.drive", "Rozezir D1 Drive", Float, 0.0f, 10.0f, 1.0f, 5.0f },
        { "casB1.cv", "Rozezir B1 Cutoff CV", Float, -1.0f, 1.0f, 0.3f, 0.0f },
        { "casC2.level", "Rozezir C2 Level", Float, 0.0f, 10.0f, 8.0f, 5.0f },
        { "casX2.mode", "Rozezir X2 Mode", Choice, 0.0f, 3.0f, 0.0f, 0.0f },
        { "spcA.b1", "Spectra A Band 1", Float, 0.0f, 10.0f, 6.0f, 5.0f },
        { "spcL.b16", "Spectra L Band 16", Float, 0.0f, 10.0f, 6.0f, 5.0f },
        { "spcB.q", "Spectra B Q", Float, 0.0f, 10.0f, 5.0f, 5.0f },
        { "spcC.response", "Spectra C Response", Float, 0.0f, 10.0f, 0.0f, 5.0f },
        { "spcD.tilt", "Spectra D Tilt", Float, 0.0f, 10.0f, 5.0f, 5.0f },
        { "spcE.level", "Spectra E Level", Float, 0.0f, 10.0f, 7.0f, 5.0f },
        { "mixA2.pan", "Conflux A 2 Pan", Float, -1.0f, 1.0f, 0.0f, 0.0f },
        { "mixA1.level", "Conflux A 1 Level", Float, 0.0f, 10.0f, 6.0f, 5.0f },
        { "mixX.gain", "Conflux X Preamp Gain", Float, 0.0f, 10.0f, 0.0f, 5.0f },
        { "mixB.master", "Conflux B Master", Float, 0.0f, 10.0f, 7.0f, 5.0f },
        { "rtrC4.angle", "Vector Field C 4 Angle", Float, 0.0f, 10.0f, 7.5f, 5.0f },
        { "rtrA1.angle", "Vector Field A 1 Angle", Float, 0.0f, 10.0f, 0.0f, 5.0f },
        { "rtrA2.angle", "Vector Field A 2 Angle", Float, 0.0f, 10.0f, 2.5f, 5.0f },
        { "rtrA3.angle", "Vector Field A 3 Angle", Float, 0.0f, 10.0f, 5.0f, 5.0f },
        { "rtrB1.level", "Vector Field B 1 Level", Float, 0.0f, 10.0f, 7.0f, 5.0f },
        { "rtrB3.radius", "Vector Field B 3 Radius", Float, 0.0f, 10.0f, 7.0f, 5.0f },
        { "rtrA1.rate", "Vector Field A 1 Rate", Float, 0.0f, 10.0f, 0.0f, 0.5f },
        { "rtrL2.dir", "Vector Field L 2 Reverse", Bool, 0.0f, 1.0f, 0.0f, 0.0f },
    };

    for (auto c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = param (c.id);
        ASSERT_NE (p, nullptr);
        // A length limit of 100 keeps the full name from being shortened before comparison.
        EXPECT_EQ (p->getName (100), juce::String (c.name));
        EXPECT_EQ (p->getParameterID(), juce::String (c.id));

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, c.min);
        EXPECT_FLOAT_EQ (range.end, c.max);
        // The tolerance is scaled to the range width, because the default comes back through the
        // normalised 0..1 value. For 20..18000 that allows about 0.018.
        EXPECT_NEAR (host.get (c.id), c.def, 1e-6f * (c.max - c.min)); // stored through the normalised value

        switch (c.kind)
        {
            case Float:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
                // An interval of 0 means a continuous knob with no snapping.
                EXPECT_EQ (range.interval, 0.0f);
                // For a skewed range such as casA1.cutoff (20..18000), the value 900 must map to
                // 0.5; for linear ranges the midpoint does.
                EXPECT_NEAR (range.convertTo0to1 (c.mid), 0.5f, 1e-5f);
                break;
            case Choice:
                // ASSERT rather than EXPECT, because the next line dereferences the cast.
                ASSERT_NE (dynamic_cast<juce::AudioParameterChoice*> (p), nullptr);
                EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (p)->choices,
                           juce::StringArray ({ "LP", "BP", "HP", "Notch" }));
                break;
            case Bool:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
                break;
        }
    }

    // Skewed by its centre, not its default: 1600 sits past mid-travel.
    EXPECT_GT (param ("casA1.cutoff")->getNormalisableRange().convertTo0to1 (1600.0f), 0.55f);
    // JUCE maps a proportion p to p^skew. rtrA1.rate's centre of 0.5 on 0..10 is p = 0.05, so the
    // skew is ln 0.5 / ln 0.05 = 0.231378.
    EXPECT_NEAR (param ("rtrA1.rate")->getNormalisableRange().skew, 0.23137821f, 1e-6f);
}

// Within one instance the parameters come in the documented order, one
// channel after the other, with the per-instance rows last.
TEST_F (FilterParameterTest, RegistrationOrderAndCounts)
{
    struct Case { juce::String key; int channels; juce::StringArray perChannel; juce::StringArray perInstance; int instances; };
    // The Spectra instance has no channels; its 16 band levels and its q, response, tilt and level
    // are all per-instance rows.
    juce::StringArray bands;
    for (int b = 1; b <= 16; ++b)
        bands.add ("b" + juce::String (b));
    bands.addArray (juce::StringArray { "q", "response", "tilt", "level" });

    // For mixA, for example, the expected list is mixA1.level, mixA1.pan … mixA6.pan, then
    // mixA.gain and mixA.master: 14 ids.
    const Case cases[] {
        { "fltA", 3, { "freq", "q", "lev", "morph" }, {}, 24 },
        { "casA", 2, { "cutoff", "resonance", "drive", "cv", "level", "mode" }, {}, 24 },
        { "spcA", 0, {}, bands, 12 },
        { "mixA", 6, { "level", "pan" }, { "gain", "master" }, 24 },
        { "rtrA", 4, { "level", "angle", "radius", "rate", "dir" }, {}, 12 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        juce::StringArray expected;
        for (int ch = 1; ch <= c.channels; ++ch)
            for (auto& s : c.perChannel)
                expected.add (c.key + juce::String (ch) + "." + s);
        for (auto& s : c.perInstance)
            expected.add (c.key + "." + s);

        // Only the first index is looked up freely; every following id must sit exactly i places
        // after it.
        const int first = indexOf (expected[0]);
        ASSERT_GE (first, 0);
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_EQ (indexOf (expected[i]), first + i) << expected[i];

        // Every instance of the type carries the same set.
        const auto type = c.key.dropLastCharacters (1);
        // An id counts when the character right after the prefix is upper case (the instance
        // letter). This keeps out ids whose prefix merely continues in lower case.
        int count = 0;
        for (auto* p : host.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (ranged->getParameterID().startsWith (type)
                    && juce::CharacterFunctions::isUpperCase (ranged->getParameterID()[type.length()]))
                    ++count;
        // For fltA, the 3 channels × 4 rows give 12 ids per instance, and 24 instances give 288.
        EXPECT_EQ (count, c.instances * expected.size());
    }

    // The very last parameter of the layout is the second Rozezir channel's mode.
    const auto& all = host.getParameters();
    // The cast result is used without a null check, so the last parameter must be a
    // RangedAudioParameter.
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (all.getLast())->getParameterID(), juce::String ("casX2.mode"));
}
