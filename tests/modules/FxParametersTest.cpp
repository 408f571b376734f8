/*
 * Checks the effect parameters in a ParameterHost's list. For one instance each of the delay,
 * reverb, shifter and noise types, checkRun finds the table's first ID and expects the whole table
 * to follow it as an unbroken run. Each entry is checked for ID, name, range, default, skew and
 * parameter class. A second test counts the parameters under each type's ID prefix against 24
 * instances and looks for an instance keyed "X".
 */
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

namespace
{
// One expected parameter: ID, display name, real range, default in real units, skew and class
// kind.
struct Expected
{
    const char* id;
    const char* name;
    float min, max, def;
    // A positive skew is compared exactly; zero or negative marks a float whose skew is only
    // required to be below 1.
    float skew;          // floats only; 0 for the other kinds
    const char* kind;    // "float", "bool", "choice"
};

// Every parameter of the delay, reverb, shifter and noise types for one
// instance each, in registration order.
const Expected delayA[] {
    { "dlyA.timeA", "Time Rift A Time A", 0.01f, 2.5f, 0.36f, 0.3223705f, "float" },
    { "dlyA.timeB", "Time Rift A Time B", 0.01f, 2.5f, 0.48f, 0.3223705f, "float" },
    { "dlyA.fb", "Time Rift A Feedback", 0.0f, 1.1f, 0.45f, 1.0f, "float" },
    { "dlyA.xfeed", "Time Rift A Cross Feed", 0.0f, 1.0f, 0.3f, 1.0f, "float" },
    { "dlyA.damp", "Time Rift A Damp", 500.0f, 16000.0f, 6000.0f, 0.5604529f, "float" },
    { "dlyA.modrate", "Time Rift A Mod Rate", 0.05f, 5.0f, 0.4f, 0.28906482f, "float" },
    { "dlyA.moddepth", "Time Rift A Mod Depth", 0.0f, 10.0f, 1.5f, 1.0f, "float" },
    { "dlyA.mix", "Time Rift A Mix", 0.0f, 1.0f, 1.0f, 1.0f, "float" },
    { "dlyA.sync", "Time Rift A Tempo Sync", 0.0f, 1.0f, 0.0f, 0.0f, "bool" },
    { "dlyA.pingpong", "Time Rift A Ping-Pong", 0.0f, 1.0f, 0.0f, 0.0f, "bool" },
    { "dlyA.tempo", "Time Rift A Tempo", 20.0f, 300.0f, 120.0f, 1.0f, "float" },
    { "dlyA.divA", "Time Rift A Division A", 0.0f, 12.0f, 8.0f, 0.0f, "choice" },
    { "dlyA.divB", "Time Rift A Division B", 0.0f, 12.0f, 5.0f, 0.0f, "choice" },
};

const Expected reverbC[] {
    { "revC.pre", "Void Chamber C Pre-Delay", 0.0f, 0.25f, 0.02f, 1.0f, "float" },
    { "revC.size", "Void Chamber C Size", 0.5f, 1.5f, 1.0f, 1.0f, "float" },
    { "revC.decay", "Void Chamber C Decay", 0.2f, 20.0f, 2.4f, 0.32197878f, "float" },
    { "revC.damp", "Void Chamber C Damp", 1000.0f, 16000.0f, 5500.0f, 0.52441394f, "float" },
    { "revC.diff", "Void Chamber C Diffusion", 0.0f, 0.7f, 0.55f, 1.0f, "float" },
    { "revC.mod", "Void Chamber C Mod", 0.0f, 1.0f, 0.35f, 1.0f, "float" },
    { "revC.mix", "Void Chamber C Mix", 0.0f, 1.0f, 1.0f, 1.0f, "float" },
};

const Expected shifterX[] {
    { "shfX.shift", "Doppler X Shift", 0.1f, 5000.0f, 50.0f, 0.17713943f, "float" },
    { "shfX.mix", "Doppler X Mix", 0.0f, 10.0f, 10.0f, 1.0f, "float" },
};

const Expected noiseB[] {
    { "souB.rate1", "Uncertainty Drive B Fluct Rate 1", 0.05f, 25.0f, 1.0f, -1.0f, "float" },
    { "souB.rate2", "Uncertainty Drive B Fluct Rate 2", 0.05f, 25.0f, 3.0f, -1.0f, "float" },
    { "souB.n", "Uncertainty Drive B Quantized N", 1.0f, 6.0f, 3.0f, 1.0f, "float" },
    { "souB.skew", "Uncertainty Drive B Stored Skew", 0.0f, 10.0f, 5.0f, 1.0f, "float" },
};

// Matches every row in order against the parameters that directly follow the first row's ID, so
// both a wrong order and an extra parameter in between fail.
template <size_t N>
void checkRun (const juce::Array<juce::AudioProcessorParameter*>& all, const Expected (&rows)[N])
{
    // Find the first row, then expect the rest to follow it directly.
    int start = -1;
    // The loop does not stop at a match, so start ends on the last parameter whose ID equals the
    // first row's ID.
    for (int i = 0; i < all.size(); ++i)
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]); p != nullptr && p->paramID == rows[0].id)
            start = i;
    // An ASSERT here only returns from checkRun; the calling test still runs its remaining
    // checkRun calls.
    ASSERT_GE (start, 0) << rows[0].id;

    for (size_t r = 0; r < N; ++r)
    {
        const auto& e = rows[r];
        SCOPED_TRACE (e.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[start + (int) r]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, juce::String (e.id));
        EXPECT_EQ (p->getName (100), juce::String (e.name));

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.min);
        EXPECT_FLOAT_EQ (range.end, e.max);
        // The default is stored normalised, so it is converted back to real units before
        // comparing.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), e.def);

        const juce::String kind (e.kind);
        if (kind == "float")
        {
            ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
            // Rows carrying -1 reach the else branch and are checked only for having some skew
            // below 1.
            if (e.skew > 0.0f)
                EXPECT_NEAR (range.skew, e.skew, 1e-6f);
            else
                EXPECT_LT (range.skew, 1.0f); // skewed by its centre
        }
        else if (kind == "bool")
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
        }
        else
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (p), nullptr);
        }
    }
}
} // namespace

TEST (FxParameters, IdsNamesRangesAndOrderComeOutOfTheLayout)
{
    testing_support::ParameterHost host;
    const auto& all = host.getParameters();

    checkRun (all, delayA);
    checkRun (all, reverbC);
    checkRun (all, shifterX);
    checkRun (all, noiseB);

    // ".n" is the one stepped float of these types: whole numbers only.
    auto* n = host.state.getParameter ("souB.n");
    ASSERT_NE (n, nullptr);
    EXPECT_FLOAT_EQ (n->getNormalisableRange().interval, 1.0f);
    EXPECT_FLOAT_EQ (n->convertFrom0to1 (n->convertTo0to1 (4.4f)), 4.0f);
}

TEST (FxParameters, EveryInstanceHasItsOwnParameters)
{
    testing_support::ParameterHost host;
    struct Case { const char* prefix; int perInstance; };
    // Parameters per instance, matching the table sizes above: 13 delay, 7 reverb, 2 shifter and 4
    // noise.
    const Case cases[] { { "dly", 13 }, { "rev", 7 }, { "shf", 2 }, { "sou", 4 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.prefix);
        int count = 0;
        for (auto* p : host.getParameters())
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (p); r != nullptr && r->paramID.startsWith (c.prefix))
                ++count;
        // Every ID under a prefix is counted, so the total must equal 24 instances times the
        // per-instance count, for example 24 * 13 = 312 for the delay.
        EXPECT_EQ (count, 24 * c.perInstance);

        // The last instance is X.
        const auto lastKey = juce::String (c.prefix) + "X";
        bool found = false;
        for (auto* p : host.getParameters())
            if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (p); r != nullptr && r->paramID.startsWith (lastKey + "."))
                found = true;
        EXPECT_TRUE (found);
    }
}
