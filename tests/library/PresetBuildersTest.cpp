/*
 * Checks the preset builders that fill a presets::Def record. mk combines category, name, layout
 * and two value lists, and addStages writes seeded pitch stages. The row, voice-strip, output and
 * cable helpers append parameter values and cables. Values are an ordered list of id/value pairs
 * that may repeat an id, so the helpers below read the last write for an id, count repeats, or
 * match a cable by both ends and both ports.
 */
#include "library/PresetBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <tuple>

namespace
{
// Scans from the back, so it returns the value written most recently for id, which is the one that
// takes effect when an id repeats. It returns nullopt when id was never written.
std::optional<float> last (const presets::Def& def, const juce::String& id)
{
    for (auto it = def.values.rbegin(); it != def.values.rend(); ++it)
        if (it->first == id)
            return it->second;
    return std::nullopt;
}

// Counts every entry for id, duplicates included, which shows whether a builder appended values or
// merged them.
int occurrences (const presets::Def& def, const juce::String& id)
{
    int n = 0;
    for (const auto& v : def.values)
        n += v.first == id ? 1 : 0;
    return n;
}

// True only when a single cable matches all four of source, source port, destination and
// destination port.
bool hasCable (const presets::Def& def, const char* from, int fromPort, const char* to, int toPort)
{
    for (const auto& c : def.cables)
        if (c.from == from && c.fromPort == fromPort && c.to == to && c.toPort == toPort)
            return true;
    return false;
}

// Builds the stages into a fresh record and returns only the values, in write order, so different
// seeds or scales can be compared as plain vectors.
std::vector<float> stages (uint32_t seed, int scale, int count)
{
    presets::Def def;
    presets::addStages (def, seed, scale, "rotA.s", count);
    std::vector<float> v;
    for (const auto& [id, value] : def.values)
        v.push_back (value);
    return v;
}
} // namespace

TEST (PresetBuilders, MakeKeepsSharedAndOwnValuesInOrder)
{
    const presets::ValueList shared { { "envA1.attack", 2.5f }, { "osc1.timbre", 3 } };
    // The shared list is written first and the own list after it, with no de-duplication, which
    // gives three entries with envA1.attack twice.
    const auto def = presets::mk ("Drones", "Test", presets::Atmospheric, shared, { { "envA1.attack", 4 } });

    EXPECT_EQ (def.name, "Test");
    EXPECT_EQ (def.category, "Drones");
    EXPECT_EQ (def.layout, presets::Atmospheric);
    // Fields that mk is not given must come out at these values: no case size, no tempo, theme 4
    // and cableway 5.
    EXPECT_EQ (def.caseSize, 0);
    EXPECT_EQ (def.tempo, 0.0f);
    EXPECT_EQ (def.theme, 4);
    EXPECT_EQ (def.cableway, 5);
    EXPECT_TRUE (def.cables.empty() && def.placements.empty() && def.idea.isEmpty());

    ASSERT_EQ (def.values.size(), 3u);
    EXPECT_EQ (occurrences (def, "envA1.attack"), 2) << "nothing is merged";
    EXPECT_EQ (def.values[0].second, 2.5f);
    EXPECT_EQ (*last (def, "envA1.attack"), 4.0f) << "the own value comes last, so it wins";
}

TEST (PresetBuilders, StagesAreDegreeCentresFromTheSeed)
{
    presets::Def def;
    // Seed 0 and scale 0, the scale the chromatic check below reads, with four stages written as
    // seqA.s1 to seqA.s4.
    presets::addStages (def, 0, 0, "seqA.s", 4);
    ASSERT_EQ (def.values.size(), 4u);
    // Each value is a degree centre on 36 degrees over 10 V: 4.861111 x 3.6 - 0.5 = 17, and 1.25 x
    // 3.6 - 0.5 = 4.
    const float expected[4] { 4.861111f, 1.25f, 1.25f, 4.861111f };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (def.values[(size_t) i].first, "seqA.s" + juce::String (i + 1));
        EXPECT_NEAR (def.values[(size_t) i].second, expected[i], 1.0e-5f);
    }

    // Every stage sits mid-way in one of the lower 24 chromatic degrees.
    for (float v : stages (7, 0, 16))
    {
        // Inverts volts = (degree + 0.5) x 10 / 36; a whole-number result means the stage sits
        // exactly on a degree centre.
        const float degree = v * 36.0f / 10.0f - 0.5f;
        EXPECT_NEAR (degree, std::round (degree), 1.0e-4f);
        EXPECT_GE (degree, -1.0e-4f);
        EXPECT_LE (degree, 23.0001f);
    }

    // Only the low four bits choose the scale: 17 is the major scale and -1
    // the Phrygian dominant, both of seven notes.
    EXPECT_EQ (stages (3, 17, 12), stages (3, 1, 12));
    EXPECT_EQ (stages (3, -1, 12), stages (3, 15, 12));
    for (float v : stages (3, -1, 12))
    {
        // A seven-note scale gives 21 degrees over 10 V. The stages must still land on centres,
        // and only within degrees 0 to 13.
        const float degree = v * 21.0f / 10.0f - 0.5f;
        EXPECT_NEAR (degree, std::round (degree), 1.0e-4f);
        EXPECT_LE (degree, 13.0001f);
    }
    // A different seed alone must change the stages.
    EXPECT_NE (stages (3, 0, 12), stages (4, 0, 12));
}

TEST (PresetBuilders, SequencerRowRepeatsItsPatternWithRests)
{
    presets::Def def;
    const int pattern[5] { 0, 2, -1, 4, 1 };
    // Row 1 writes its values under seqB and leaves seqA alone. The pattern repeats every five
    // stages, and -1 marks a rest.
    presets::addSequencerRow (def, 1, "atlA", 2, 9, 1, 3.5f, 5, pattern, 40.0f, 0.05f);

    EXPECT_EQ (*last (def, "seqB.run"), 1.0f);
    EXPECT_EQ (*last (def, "seqB.rate"), 3.5f);
    EXPECT_EQ (*last (def, "seqB.steps"), 5.0f);
    EXPECT_EQ (*last (def, "seqB.quant"), 1.0f);
    EXPECT_EQ (*last (def, "seqB.root"), 9.0f);
    EXPECT_EQ (*last (def, "seqB.scale"), 1.0f);
    EXPECT_EQ (*last (def, "seqB.gate"), 40.0f);
    EXPECT_EQ (*last (def, "seqB.glide"), 0.05f);
    EXPECT_FALSE (last (def, "seqA.run").has_value());

    // Degrees of the seven-note scale: three octaves over 10 V.
    const float degree0 = 0.25f * 10.0f / 21.0f;
    // Pattern degree d becomes (d + 0.25) x 10 / 21 V, so 2 gives 2.25 x 10 / 21 = 1.071 V. The
    // rest at index 2 keeps degree 0's voltage.
    const float volts[5] { degree0, 2.25f * 10.0f / 21.0f, degree0, 4.25f * 10.0f / 21.0f, 1.25f * 10.0f / 21.0f };
    for (int u = 1; u <= 16; ++u)
    {
        const auto n = juce::String (u);
        // Stage u reads pattern[(u - 1) % 5], so the -1 falls on stages 3, 8 and 13, and those get
        // play 0.
        const bool rest = u == 3 || u == 8 || u == 13;
        EXPECT_EQ (*last (def, "seqB.play" + n), rest ? 0.0f : 1.0f) << "stage " << u;
        EXPECT_NEAR (*last (def, "seqB.s" + n), volts[(u - 1) % 5], 1.0e-6f) << "stage " << u;
    }

    // Row 1 uses sequencer outputs 2 (pitch) and 3 (pulse). The envelope input is 2 here, the
    // argument after the oscillator key.
    EXPECT_TRUE (hasCable (def, "seq", 2, "atlA", 0)) << "row B's pitch";
    EXPECT_TRUE (hasCable (def, "seq", 3, "envA", 2)) << "row B's pulse opens the envelope";
    EXPECT_TRUE (hasCable (def, "seq", 3, "atlA", 5)) << "and strikes the macro oscillator";
    EXPECT_EQ (def.cables.size(), 3u);

    presets::Def twisted;
    // Row 0 uses sequencer outputs 0 and 1, and envelope input 0 from its argument.
    presets::addSequencerRow (twisted, 0, "pdxA", 0, 0, 0, 2.0f, 5, pattern, 0.0f, 0.0f);
    EXPECT_EQ (twisted.cables.size(), 2u) << "a twisted oscillator has no strike input";
    EXPECT_TRUE (hasCable (twisted, "seq", 0, "pdxA", 0));
    EXPECT_TRUE (hasCable (twisted, "seq", 1, "envA", 0));
}

TEST (PresetBuilders, VoiceStripsRouteThroughTheirChannels)
{
    presets::Def def;
    // Voice index 1 selects the envA2, lpgA2 and casA2 parameters and lpgA channel 1.
    presets::addVoiceStrip (def, "atlB", 1, 34, 145.0f, 4.5f, 3.2f, 0.01f, 0.6f, true, 1600.0f);
    EXPECT_EQ (*last (def, "atlB.coarse"), 145.0f);
    // Level comes out as 6, which is none of the arguments passed here.
    EXPECT_EQ (*last (def, "atlB.level"), 6.0f);
    EXPECT_EQ (*last (def, "atlB.model"), 34.0f);
    EXPECT_EQ (*last (def, "atlB.colour"), 3.2f);
    // The true argument gives envelope mode 2; false gives mode 0, as the third voice shows.
    EXPECT_EQ (*last (def, "envA2.mode"), 2.0f) << "looping";
    EXPECT_EQ (*last (def, "envA2.decay"), 0.6f);
    EXPECT_EQ (*last (def, "lpgA2.mode"), 0.0f);
    EXPECT_EQ (*last (def, "casA2.cutoff"), 1600.0f);
    EXPECT_EQ (*last (def, "casA2.level"), 8.5f);
    // No table parameter is written for this oscillator.
    EXPECT_FALSE (last (def, "atlB.tableA").has_value());
    // Oscillator to lpgA channel 1, then casA channel 1, then out, delay and reverb. envA output 1
    // drives lpgA port 5 and casA port 3.
    for (const auto& c : { std::make_tuple ("atlB", 0, "lpgA", 1), std::make_tuple ("envA", 1, "lpgA", 5),
                           std::make_tuple ("lpgA", 1, "casA", 1), std::make_tuple ("envA", 1, "casA", 3),
                           std::make_tuple ("casA", 1, "out", 1), std::make_tuple ("casA", 1, "dlyA", 1),
                           std::make_tuple ("casA", 1, "revA", 1) })
        EXPECT_TRUE (hasCable (def, std::get<0> (c), std::get<1> (c), std::get<2> (c), std::get<3> (c)))
            << std::get<0> (c) << ":" << std::get<1> (c) << " -> " << std::get<2> (c) << ":" << std::get<3> (c);
    // Exactly seven cables, so the strip adds nothing beyond these.
    EXPECT_EQ (def.cables.size(), 7u);

    // The third voice has no filter: lpgA channel 3 goes straight out.
    presets::Def third;
    // With false the filter is dropped entirely: no casA value at all, and lpgA feeds out and revA
    // directly.
    presets::addVoiceStrip (third, "pdxA", 2, 0, 220.0f, 6.0f, 9.0f, 0.2f, 1.5f, false, 900.0f);
    for (const auto& [id, value] : third.values)
        EXPECT_FALSE (id.startsWith ("casA")) << id;
    // Table B is set to 3 for table 0, and morph takes the 6.0 argument.
    EXPECT_EQ (*last (third, "pdxA.tableB"), 3.0f) << "table 0 pairs with 3";
    EXPECT_EQ (*last (third, "pdxA.morph"), 6.0f);
    EXPECT_EQ (*last (third, "envA3.mode"), 0.0f);
    EXPECT_TRUE (hasCable (third, "pdxA", 0, "lpgA", 2));
    EXPECT_TRUE (hasCable (third, "envA", 2, "lpgA", 6));
    EXPECT_TRUE (hasCable (third, "lpgA", 2, "out", 0));
    EXPECT_TRUE (hasCable (third, "lpgA", 2, "revA", 0));
    // Four cables: pitch and envelope into lpgA, plus the out and reverb sends. There is no delay
    // send.
    EXPECT_EQ (third.cables.size(), 4u);
}

TEST (PresetBuilders, OutputAndEffectsFollowTheRecord)
{
    presets::Def untimed;
    // Decay 5.5 is above 5, so reverb size is 1.3. divA is 7 and divB is 7 - 2 = 5, and out.lev3
    // takes the last argument.
    presets::addOutputAndEffects (untimed, 5.5f, 0.3f, 7, 5.5f);
    // Tempo is copied from the record at call time, so it is 0 while the record has none.
    EXPECT_EQ (*last (untimed, "dlyA.tempo"), 0.0f) << "written before the row has a tempo";
    EXPECT_EQ (*last (untimed, "revA.size"), 1.3f);
    EXPECT_EQ (*last (untimed, "dlyA.divA"), 7.0f);
    EXPECT_EQ (*last (untimed, "dlyA.divB"), 5.0f);
    EXPECT_EQ (*last (untimed, "out.lev3"), 5.5f);
    EXPECT_EQ (*last (untimed, "out.pan4"), 1.0f);

    presets::Def timed;
    timed.tempo = 96.0f;
    presets::addOutputAndEffects (timed, 5.0f, 0.3f, 9, 6.0f);
    EXPECT_EQ (*last (timed, "dlyA.tempo"), 96.0f);
    // At exactly 5.0 the smaller reverb size applies, and divB is 9 - 2 = 7.
    EXPECT_EQ (*last (timed, "revA.size"), 0.95f) << "decay 5 is not above 5";
    EXPECT_EQ (*last (timed, "dlyA.divB"), 7.0f);

    ASSERT_EQ (timed.cables.size(), 4u);
    // Delay then reverb into out port 2, then the same pair into port 3, in exactly that order.
    const char* order[4][2] { { "dlyA", "out" }, { "revA", "out" }, { "dlyA", "out" }, { "revA", "out" } };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (timed.cables[i].from, order[i][0]);
        EXPECT_EQ (timed.cables[i].toPort, i < 2 ? 2 : 3);
    }
}

TEST (PresetBuilders, CableAddersAppendToTheirRecord)
{
    presets::Def a, b;
    // CableAdder holds a reference to a and appends a cable on each call, as addCable does for b.
    // Neither writes any value.
    presets::CableAdder cable { a };
    cable ("penA", 0, "seq", 0);
    presets::addCable (b, "osc1", 0, "out", 1);
    ASSERT_EQ (a.cables.size(), 1u);
    EXPECT_EQ (a.cables[0].from, "penA");
    EXPECT_EQ (a.cables[0].to, "seq");
    EXPECT_TRUE (b.values.empty() && a.values.empty());
    ASSERT_EQ (b.cables.size(), 1u);
    EXPECT_EQ (b.cables[0].toPort, 1);
}
