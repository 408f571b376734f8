/*
 * Checks the voice modules' parameters as the shared ParameterHost builds them. The first test
 * walks a table of sampled ids and compares each one's display name, range ends, starting value
 * and parameter class with its row. The second test collects the ids of the ranged parameters in
 * registration order, then checks where each module family starts and how many ids it has. Each
 * test builds its own host, so no state passes between them.
 */
#include "modules/Bridge.h"
#include "modules/IrisGate.h"
#include "modules/ThrusterArray.h"
#include "modules/WaveformReactor.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Picks the parameter class a row must cast to and which extra checks the switch runs for it.
enum class Kind { Float, Int, Choice };

struct Expected
{
    const char* id;
    const char* name;
    Kind kind;
    // For Choice and Int rows these are index or integer bounds stored as floats. The default is
    // compared with a small relative tolerance.
    float min, max, def;
    float centre;            // > 0: sits mid-travel
    // Compared as a whole with the choice parameter's list, and only for Kind::Choice rows. Other
    // rows leave it empty.
    juce::StringArray choices;
};

// Keeps only the parameters that cast to RangedAudioParameter. Indices into the result therefore
// count ranged parameters in the processor's registration order, not raw parameter slots.
juce::StringArray idsOf (juce::AudioProcessor& p)
{
    juce::StringArray ids;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            ids.add (ranged->getParameterID());
    return ids;
}
} // namespace

TEST (VoiceParameters, IdsNamesRangesAndDefaultsAsTheLayoutBuildsThem)
{
    testing_support::ParameterHost host;

    // Rows sample the first, middle and last instances of each family. A centre of 0 makes the
    // Float check demand a linear range (skew 1).
    const Expected rows[] {
        { "osc1.coarse",    "Waveform Reactor A Frequency", Kind::Float, 27.5f, 3520.0f, 261.63f, 261.63f, {} },
        { "osc12.coarse",   "Waveform Reactor L Frequency", Kind::Float, 27.5f, 3520.0f, 261.63f, 261.63f, {} },
        { "osc24.fine",     "Waveform Reactor X Fine",      Kind::Float, -1.0f, 1.0f, 0.0f, 0.0f, {} },
        { "osc5.transpose", "Waveform Reactor E Transpose", Kind::Int, -24.0f, 24.0f, 0.0f, 0.0f, {} },
        { "osc1.timbre",    "Waveform Reactor A Timbre",    Kind::Float, 0.0f, 10.0f, 2.5f, 0.0f, {} },
        { "osc1.sym",       "Waveform Reactor A Symmetry",  Kind::Float, 0.0f, 10.0f, 5.0f, 0.0f, {} },
        { "osc1.order",     "Waveform Reactor A Order",     Kind::Choice, 0, 1, 0, 0, { "First", "Higher" } },
        { "osc2.modfreq",   "Waveform Reactor B Mod Freq",  Kind::Float, 0.05f, 1000.0f, 5.0f, 6.0f, {} },
        { "osc2.modwave",   "Waveform Reactor B Mod Wave",  Kind::Choice, 0, 3, 0, 0, { "Sine", "Triangle", "Saw", "Square" } },
        { "osc2.moddest",   "Waveform Reactor B Mod Dest",  Kind::Choice, 0, 3, 0, 0, { "Off", "Pitch", "Timbre", "Amp" } },
        { "osc2.modindex",  "Waveform Reactor B Mod Index", Kind::Float, 0.0f, 10.0f, 0.0f, 0.0f, {} },

        { "envB3.attack",   "Thruster Array B3 Attack",     Kind::Float, 0.0005f, 10.0f, 0.003f, 0.05f, {} },
        { "envB3.decay",    "Thruster Array B3 Decay",      Kind::Float, 0.002f, 10.0f, 0.35f, 0.3f, {} },
        { "envX4.mode",     "Thruster Array X4 Mode",       Kind::Choice, 0, 2, 1, 0, { "Transient", "Sustained", "Cyclic" } },

        { "lpgA1.level",    "Iris Gate A1 Level",           Kind::Float, 0.0f, 10.0f, 0.0f, 0.0f, {} },
        { "lpgX4.mode",     "Iris Gate X4 Mode",            Kind::Choice, 0, 2, 1, 0, { "Gate", "Combo", "Filter" } },

        { "out.lev1",       "Bridge 1 Level",               Kind::Float, 0.0f, 10.0f, 7.0f, 0.0f, {} },
        { "out.pan1",       "Bridge 1 Pan",                 Kind::Float, -1.0f, 1.0f, 0.0f, 0.0f, {} },
        { "out.lev2",       "Bridge 2 Level",               Kind::Float, 0.0f, 10.0f, 7.0f, 0.0f, {} },
        { "out.lev3",       "Bridge 3 Level",               Kind::Float, 0.0f, 10.0f, 5.0f, 0.0f, {} },
        { "out.pan3",       "Bridge 3 Pan",                 Kind::Float, -1.0f, 1.0f, -0.7f, 0.0f, {} },
        { "out.lev4",       "Bridge 4 Level",               Kind::Float, 0.0f, 10.0f, 5.0f, 0.0f, {} },
        { "out.pan4",       "Bridge 4 Pan",                 Kind::Float, -1.0f, 1.0f, 0.7f, 0.0f, {} },
        { "out.master",     "Bridge Master",                Kind::Float, 0.0f, 10.0f, 7.0f, 0.0f, {} },
    };

    for (const auto& r : rows)
    {
        auto* p = host.state.getParameter (r.id);
        // An assertion, because every later check dereferences p. A missing id ends the test here.
        ASSERT_NE (p, nullptr) << r.id;
        EXPECT_EQ (p->getName (100), juce::String (r.name)) << r.id;

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, r.min) << r.id;
        EXPECT_FLOAT_EQ (range.end, r.max) << r.id;
        // A skewed range stores its default through float arithmetic: equal
        // to a millionth, not to the last bit.
        EXPECT_NEAR (host.get (r.id), r.def, 1e-6f * (1.0f + std::abs (r.def))) << r.id << ": starts at its default";

        switch (r.kind)
        {
            case Kind::Float:
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr) << r.id;
                EXPECT_EQ (range.interval, 0.0f) << r.id << ": continuous";
                // A skewed range must map its centre to half travel. For example, coarse must map
                // 261.63 Hz, inside 27.5 to 3520, to 0.5 within 1e-5.
                if (r.centre > 0.0f)
                    EXPECT_NEAR (p->convertTo0to1 (r.centre), 0.5f, 1e-5f) << r.id << ": centre sits mid-travel";
                else
                    EXPECT_EQ (range.skew, 1.0f) << r.id << ": linear";
                break;
            case Kind::Int:
                EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (p), nullptr) << r.id;
                break;
            case Kind::Choice:
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p);
                ASSERT_NE (choice, nullptr) << r.id;
                EXPECT_EQ (choice->choices, r.choices) << r.id;
                break;
        }
    }

    // Pins the exact skew of one coarse range, a stricter check than the mid-travel tolerance
    // above.
    EXPECT_FLOAT_EQ (host.state.getParameter ("osc12.coarse")->getNormalisableRange().skew, 0.25648403f);
}

TEST (VoiceParameters, RegistrationOrderAndCounts)
{
    testing_support::ParameterHost host;
    const auto ids = idsOf (host);

    // Returns up to length ids starting at first. If first is missing, indexOf gives -1 and the
    // guard leaves the result empty. If the list ends early, the result is shorter.
    auto run = [&ids] (const juce::String& first, int length) {
        juce::StringArray out;
        const int at = ids.indexOf (first);
        for (int i = at; at >= 0 && i < at + length && i < ids.size(); ++i)
            out.add (ids[i]);
        return out;
    };

    EXPECT_EQ (ids[0], "osc1.coarse") << "the layout opens with the oscillators";
    // Eleven ids, so the run crosses into osc2 and shows that each oscillator registers ten
    // parameters back to back.
    EXPECT_EQ (run ("osc1.coarse", 11),
               juce::StringArray ({ "osc1.coarse", "osc1.fine", "osc1.transpose", "osc1.timbre", "osc1.sym", "osc1.order",
                                    "osc1.modfreq", "osc1.modwave", "osc1.moddest", "osc1.modindex", "osc2.coarse" }));
    EXPECT_EQ (run ("envA1.attack", 7),
               juce::StringArray ({ "envA1.attack", "envA1.decay", "envA1.mode", "envA2.attack", "envA2.decay", "envA2.mode", "envA3.attack" }));
    // These adjacency checks tie each family's first id to the previous family's last one. No
    // other ranged parameter may sit between the families.
    EXPECT_EQ (ids.indexOf ("envA1.attack"), ids.indexOf ("osc24.modindex") + 1) << "envelopes follow the oscillators";
    EXPECT_EQ (ids.indexOf ("envB1.attack"), ids.indexOf ("envA4.mode") + 1);
    EXPECT_EQ (run ("lpgA1.level", 5),
               juce::StringArray ({ "lpgA1.level", "lpgA1.mode", "lpgA2.level", "lpgA2.mode", "lpgA3.level" }));
    EXPECT_EQ (ids.indexOf ("lpgA1.level"), ids.indexOf ("envX4.mode") + 1) << "gates follow the envelopes";
    EXPECT_EQ (run ("out.lev1", 9),
               juce::StringArray ({ "out.lev1", "out.pan1", "out.lev2", "out.pan2", "out.lev3", "out.pan3",
                                    "out.lev4", "out.pan4", "out.master" }));

    // Counts ids that start with the prefix and contain a dot. The counts match the runs above: 24
    // oscillators × 10 = 240, 96 envelopes (A1 to X4) × 3 = 288, 96 gates × 2 = 192, and 9 bridge
    // ids.
    auto count = [&ids] (const char* prefix, const char* contains) {
        int n = 0;
        for (auto& id : ids)
            n += id.startsWith (prefix) && id.contains (contains) ? 1 : 0;
        return n;
    };
    EXPECT_EQ (count ("osc", "."), 240);
    EXPECT_EQ (count ("env", "."), 288);
    EXPECT_EQ (count ("lpg", "."), 192);
    EXPECT_EQ (count ("out.", "."), 9);
}
