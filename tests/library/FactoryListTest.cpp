/*
 * Checks the factory list from presets::factory() against a hand-written table of every row's
 * index, name, tempo and category, and against rules that follow from a row's index. listedRows
 * groups the expected rows by category, and onBuiltInLayout splits the indices into rows that use
 * one of the built-in racks and rows that bring placements and cables of their own. Single values
 * are read through last() from the factory fixtures, which returns a parameter's final occurrence
 * in a row, so a value written later in a row overrides an earlier one for the same id.
 */
#include "library/Presets.h"
#include "tests/library/FactoryFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace
{
using factory_testing::last;
using factory_testing::row;

// One expected row; the name must match exactly, while the tempo is compared within 1e-4.
struct Listed
{
    // Position in the factory list, 0 to 143; the table must name each index once, which
    // EveryRowHasItsNameAndTempo enforces with a set.
    int index;
    const char* name;
    float tempo;
};

// The rows filed under one category need not be contiguous: 104 sits under MIDI Instruments while
// 105 sits under Evolving Textures.
struct Category
{
    const char* name;
    std::vector<Listed> rows;
};

// Every row by its final category, with its tempo (0 for none).
const std::vector<Category>& listedRows()
{
    // A function-local static, built on the first call and shared by every test; its nine
    // categories hold 30 + 30 + 10 + 21 + 22 + 3 + 16 + 6 + 6 = 144 rows, one per factory row.
    static const std::vector<Category> categories {
        { "MIDI Instruments",
          { { 0, "Prime Emitter", 0 }, { 1, "Ion Injector", 0 }, { 2, "Impact Sensor", 0 }, { 3, "Quartz Chime", 0 },
            { 4, "Mass Driver", 0 }, { 5, "Air Scrubber", 0 }, { 6, "Alloy Horn", 0 }, { 7, "Telemetry Bell", 0 },
            { 8, "Plasma Lance", 0 }, { 9, "Thermal Coil", 0 }, { 10, "Regolith Organ", 0 }, { 11, "Inertial Damper", 0 },
            { 12, "Harmonic Manifold", 0 }, { 13, "Subspace Rumble", 0 }, { 14, "Observation Deck", 0 },
            { 15, "Servo Marimba", 0 }, { 96, "First Contact", 0 }, { 97, "Xeno Query", 0 }, { 98, "Hollow Greeting", 0 },
            { 99, "Diffraction Comb", 0 }, { 100, "Signal Decoder", 0 }, { 101, "Spectrograph", 0 },
            { 102, "Crystal Bank", 0 }, { 103, "Ballast Shelf", 0 }, { 104, "Chrome Sheen", 0 },
            { 106, "Scanner Sweep", 0 }, { 107, "Beam Splitter", 0 }, { 108, "Empty Hull", 0 },
            { 109, "Whisper Array", 0 }, { 110, "Metal Resonator", 0 } } },
        { "Melodic Sequences",
          { { 16, "Star Chart", 96 }, { 19, "Gyro Wheel", 88 }, { 21, "Hydroponics Bay", 76 }, { 24, "Decaying Orbit", 68 },
            { 26, "Nav Circuit", 72 }, { 27, "Slow Scanner", 82 }, { 29, "Spillway Rozezir", 94 }, { 32, "Frost Vent", 84 },
            { 33, "Flow Regulator", 102 }, { 34, "Marker Lights", 66 }, { 35, "Derelict Beacon", 126 },
            { 36, "Canyon Sounder", 42 }, { 37, "Watch Bell", 60 }, { 38, "Oxygen Reed", 90 }, { 39, "Copper Winding", 54 },
            { 40, "Observation Dome", 114 }, { 41, "Shuttle Run", 78 }, { 42, "Viewport Garden", 96 },
            { 43, "Woven Filament", 138 }, { 44, "Landing Steps", 72 }, { 45, "Atmosphere Probe", 108 },
            { 46, "Quiet Apogee", 48 }, { 47, "Homing Signal", 63 }, { 114, "Clockwork Melody", 104 },
            { 115, "Warm Orbit", 82 }, { 118, "Pulse Weave", 124 }, { 119, "Golden Circuit", 96 },
            { 121, "Glass Steps", 92 }, { 129, "Vowel Lanterns", 104 }, { 131, "Copper Rain", 88 } } },
        { "Melody & Beats",
          { { 17, "Trajectory Plotter", 112 }, { 18, "Autopilot", 124 }, { 20, "Salvage Rig", 103 },
            { 22, "Antigrav Lift", 118 }, { 23, "Fusion Engine", 128 }, { 25, "Coolant Leak", 132 },
            { 28, "Sensor Grid", 110 }, { 30, "Drift Compensator", 90 }, { 31, "Pulse Manifold", 138 },
            { 127, "Orbital Interlock", 116 } } },
        { "Rhythms & Percussion",
          { { 48, "Prime Actuator", 108 }, { 49, "Spiral Governor", 92 }, { 50, "Ratchet Assembly", 78 },
            { 51, "Odd Gearbox", 128 }, { 52, "Failing Gyro", 84 }, { 53, "Triplet Turbine", 116 },
            { 54, "Particle Density", 142 }, { 55, "Pendulum Rig", 96 }, { 56, "Clockwork Servos", 132 },
            { 57, "Power Coupling", 120 }, { 58, "Cracked Flywheel", 105 }, { 59, "Swing Arm", 88 },
            { 60, "Polyrhythm Lattice", 100 }, { 61, "Burst Thruster", 136 }, { 62, "Metric Slip", 74 },
            { 63, "Twin Chronometers", 112 }, { 112, "Copper Current", 98 }, { 116, "Glass Engine", 114 },
            { 117, "Fractured Bells", 91 }, { 124, "Memory Transit", 94 }, { 130, "Particle Exchange", 118 } } },
        { "Pads & Drones",
          { { 64, "Nebula Bank", 60 }, { 65, "Deep Field Array", 64 }, { 66, "Aurora Shield", 68 },
            { 67, "Tidal Generator", 72 }, { 68, "Cargo Hold", 76 }, { 69, "Slow Ignition", 80 }, { 70, "Ion Haze", 84 },
            { 71, "Iron Shroud", 88 }, { 72, "Cryo Bay", 0 }, { 73, "Comms Chorus", 0 }, { 74, "Dust Cloud", 0 },
            { 75, "Shield Shimmer", 0 }, { 76, "Dark Matter Vent", 0 }, { 77, "Cabin Static", 0 },
            { 78, "Choral Duct", 0 }, { 79, "Endless Corridor", 0 }, { 113, "Breathing Room", 64 },
            { 120, "Aurora Veil", 92 }, { 122, "Air Choir", 92 }, { 123, "Liquid Mirrors", 92 },
            { 125, "Resonant Tides", 92 }, { 128, "Phase Loom", 72 } } },
        { "Evolving Textures", { { 105, "Transponder", 0 }, { 111, "Star Spectrum", 0 }, { 126, "Notch Garden", 92 } } },
        { "Sound Effects",
          { { 80, "Ghost Transmission", 0 }, { 81, "Klaxon", 0 }, { 82, "Static Field", 0 }, { 83, "Plate Ping", 0 },
            { 84, "Airlock Cycle", 0 }, { 85, "Fuel Sputter", 0 }, { 86, "Proximity Alert", 0 }, { 87, "Breach Sheet", 0 },
            { 88, "Radiation Counter", 0 }, { 89, "Debris Impact", 0 }, { 90, "Feedback Rozezir", 0 },
            { 91, "Corroded Relay", 0 }, { 92, "Swarm Contact", 0 }, { 93, "Engine Room", 0 },
            { 94, "Launch Sequence", 0 }, { 95, "Detonation", 0 } } },
        { "Sorvane",
          { { 132, "Glass Estuary", 72 }, { 133, "Slope Garden", 81 }, { 134, "Chance Lanterns", 90 },
            { 135, "Folded Current", 99 }, { 136, "Orbiting Seeds", 108 }, { 137, "Soft Collision", 117 } } },
        { "Dunmere",
          { { 138, "Clockwork Canopy", 96 }, { 139, "Voltage Carousel", 103 }, { 140, "Ratchet Mosaic", 110 },
            { 141, "Filter Weather", 117 }, { 142, "Probability Engine", 124 }, { 143, "Resonant Grid", 131 } } },
    };
    return categories;
}

// Indices 0-15, 32-47 and 72-111 are on built-in layouts: 16 + 16 + 40 = 72 rows, the count
// RowsOnBuiltInLayoutsEndInTheirCategory expects, leaving the other 72 with a rack of their own.
bool onBuiltInLayout (int index)
{
    return index <= 15 || (index >= 32 && index <= 47) || (index >= 72 && index <= 111);
}
} // namespace

TEST (FactoryList, IsOneListOf144BuiltOnce)
{
    const auto& first = presets::factory();
    const auto& second = presets::factory();
    EXPECT_EQ (first.size(), 144u);
    // The same address on both calls shows the list is built once and handed out by reference
    // rather than rebuilt.
    EXPECT_EQ (&first, &second);
    EXPECT_EQ (first.data(), second.data());
}

TEST (FactoryList, EveryRowHasItsNameAndTempo)
{
    std::set<int> seen;
    for (const auto& category : listedRows())
    {
        for (const auto& listed : category.rows)
        {
            // insert().second is false when the index is already in the set, so a row named under
            // two categories stops the test here.
            ASSERT_TRUE (seen.insert (listed.index).second) << "row " << listed.index << " listed twice";
            // row() indexes the list without a bounds check, so every index in the table must stay
            // within 0 to 143.
            const auto& def = row (listed.index);
            EXPECT_EQ (def.name, listed.name) << "row " << listed.index;
            EXPECT_NEAR (def.tempo, listed.tempo, 1.0e-4f) << "row " << listed.index << " " << listed.name;
        }
    }
    // 144 distinct indices against a list of 144 rows means no row is left out of the table.
    EXPECT_EQ (seen.size(), 144u);
}

TEST (FactoryList, RowsOnBuiltInLayoutsEndInTheirCategory)
{
    int checked = 0;
    for (const auto& category : listedRows())
    {
        for (const auto& listed : category.rows)
        {
            if (! onBuiltInLayout (listed.index))
                continue;
            EXPECT_EQ (row (listed.index).category, category.name) << "row " << listed.index << " " << listed.name;
            ++checked;
        }
    }
    // Matches the 72 indices that onBuiltInLayout accepts, so a narrowed range or a missing table
    // entry shows up here.
    EXPECT_EQ (checked, 72);
}

TEST (FactoryList, EveryRowEndsInItsCategory)
{
    std::map<juce::String, int> counts;
    // The tally comes from the list itself, independent of the table, so a row filed under a
    // category the table does not list still changes the comparison below.
    for (const auto& def : presets::factory())
        ++counts[def.category];

    for (const auto& category : listedRows())
    {
        for (const auto& listed : category.rows)
            EXPECT_EQ (row (listed.index).category, category.name) << "row " << listed.index << " " << listed.name;
        // Together with the per-row check, an equal count means no row outside the table claims
        // this category.
        EXPECT_EQ (counts[category.name], (int) category.rows.size()) << category.name;
    }

    // The expected tally is written out as literals, so editing the table alone cannot make this
    // test pass.
    const std::map<juce::String, int> expected { { "MIDI Instruments", 30 }, { "Melodic Sequences", 30 },
                                                 { "Pads & Drones", 22 }, { "Rhythms & Percussion", 21 },
                                                 { "Sound Effects", 16 }, { "Melody & Beats", 10 }, { "Sorvane", 6 },
                                                 { "Dunmere", 6 }, { "Evolving Textures", 3 } };
    EXPECT_EQ (counts, expected);
}

TEST (FactoryList, RowsWithARackOfTheirOwnBringAllOfIt)
{
    for (int i = 0; i < 144; ++i)
    {
        if (onBuiltInLayout (i))
            continue;
        const auto& def = row (i);
        EXPECT_FALSE (def.placements.empty()) << i;
        EXPECT_FALSE (def.cables.empty()) << i;
        // A row with its own rack asks for one of exactly two case sizes.
        EXPECT_TRUE (def.caseSize == 12 || def.caseSize == 18) << i;
        EXPECT_TRUE (def.idea.isNotEmpty()) << i;
        // Every row with its own rack must play without input; the keyboard rows on built-in
        // layouts are not held to this.
        EXPECT_TRUE (presets::playsByItself (def)) << i;
    }
}

TEST (FactoryList, RowsOnBuiltInLayoutsHaveNoRackOfTheirOwn)
{
    for (int i = 0; i < 144; ++i)
    {
        if (! onBuiltInLayout (i))
            continue;
        const auto& def = row (i);
        EXPECT_TRUE (def.cables.empty()) << i;
        EXPECT_TRUE (def.placements.empty()) << i;
        // A case size of 0 marks a row that keeps whatever case the processor already has.
        EXPECT_EQ (def.caseSize, 0) << i;
        EXPECT_TRUE (def.idea.isNotEmpty()) << i;
    }
}

// Reverb, delay and return values are added after a row's own values, so last() sees the finished
// value where both exist; the why texts give the reason for each expected number.
TEST (FactoryList, EffectReturnsAreFinishedFromTheRowIndex)
{
    // why is printed on failure; it is left empty where the entry above it already explains the
    // group.
    struct Expect { int row; const char* id; float value; const char* why; };
    const Expect cases[] {
        { 0, "revA.mix", 1.0f, "a row without reverb values of its own" },
        { 0, "revA.decay", 4.389010f, "" },
        { 0, "revA.size", 1.059426f, "" },
        { 0, "revA.damp", 4909.445f, "" },
        { 0, "revA.diff", 0.613138f, "" },
        { 0, "revA.pre", 0.0152747f, "" },
        { 0, "out.lev3", 5.0f, "" },
        { 0, "out.lev4", 5.0f, "" },
        { 0, "out.pan3", -1.0f, "" },
        { 0, "out.pan4", 1.0f, "" },
        { 32, "revA.decay", 1.945809f, "a songline: reverb and delay drawn" },
        { 32, "revA.size", 0.870452f, "" },
        { 32, "revA.damp", 6945.976f, "" },
        { 32, "dlyA.fb", 0.362208f, "" },
        { 32, "dlyA.damp", 5007.599f, "" },
        { 32, "dlyA.timeA", 0.332780f, "" },
        { 32, "dlyA.timeB", 0.612466f, "" },
        { 32, "dlyA.pingpong", 0.0f, "32 is not a multiple of 3" },
        { 33, "dlyA.pingpong", 1.0f, "33 is" },
        { 32, "out.lev3", 6.0f, "the songline's own return level" },
        { 1, "revA.damp", 2800.0f, "its own 1.5, raised to the floor" },
        { 72, "revA.decay", 14.0f, "its own 15, lowered to the ceiling" },
        { 74, "revA.damp", 2800.0f, "its own 1800" },
        { 80, "dlyA.fb", 0.62f, "its own 0.8" },
        { 90, "dlyA.fb", 0.62f, "its own 1.02" },
        { 73, "out.lev3", 6.0f, "drones return louder" },
        { 1, "revA.size", 0.944143f, "drawn after its own decay: the draw for decay is still taken" },
        { 1, "revA.pre", 0.0290444f, "" },
        { 72, "revA.diff", 0.440501f, "drawn after three values of its own" },
        { 72, "revA.pre", 0.0566930f, "" },
        { 80, "dlyA.divA", 7.0f, "" },
        { 80, "dlyA.divB", 5.0f, "" },
    };
    for (const auto& c : cases)
    {
        const auto value = last (row (c.row), c.id);
        ASSERT_TRUE (value.has_value()) << "row " << c.row << " " << c.id;
        // The tolerance scales with the value but never drops below 1e-4: for 4909.445 about 0.49
        // is allowed, for 0.0152747 only 1e-4.
        EXPECT_NEAR (*value, c.value, 1.0e-4f * std::max (1.0f, std::abs (c.value))) << "row " << c.row << " " << c.id << " " << c.why;
    }

    // Row 0 is the keyboard rack, so no value of its may name the delay.
    for (const auto& [id, value] : row (0).values)
        EXPECT_FALSE (id.startsWith ("dlyA")) << "the keyboard rack has no delay: " << id;
}

TEST (FactoryList, ThePlayedPatchesAreFiledAsInstruments)
{
    // 104 and 105 are told apart by playsByItself, and the category follows from that answer, as
    // the next lines check.
    EXPECT_EQ (row (104).category, "MIDI Instruments") << "its first envelope waits for a gate";
    EXPECT_EQ (row (105).category, "Evolving Textures") << "its first envelope cycles";
    EXPECT_FALSE (presets::playsByItself (row (104)));
    EXPECT_TRUE (presets::playsByItself (row (105)));
    EXPECT_FALSE (presets::playsByItself (row (0)));
    EXPECT_TRUE (presets::playsByItself (row (80)));
}

TEST (FactoryList, TheLookFollowsTheIndex)
{
    // Expected theme and cableway numbers for a sample of rows spread across the index range, from
    // 0 to 143.
    struct Look { int row, theme, cableway; };
    for (const auto& l : { Look { 0, 4, 5 }, Look { 16, 13, 5 }, Look { 17, 4, 6 }, Look { 72, 0, 1 },
                           Look { 105, 5, 4 }, Look { 143, 6, 1 } })
    {
        EXPECT_EQ (row (l.row).theme, l.theme) << "row " << l.row;
        EXPECT_EQ (row (l.row).cableway, l.cableway) << "row " << l.row;
    }
}

TEST (FactoryList, SonglinesPlayTheirContour)
{
    // Row 32 is the first songline in the 32-47 range of built-in layouts, laid out as a Sequence.
    const auto& frost = row (32);
    EXPECT_EQ (frost.layout, presets::Sequence);
    EXPECT_FLOAT_EQ (frost.tempo, 84.0f);

    // Contour 5 over 8 steps of the major pentatonic: degrees 0, 2, rest, 4,
    // 6, rest, 4, rest, twice.
    const float stage[8] { 0.1667f, 1.5f, 0.1667f, 2.8333f, 4.1667f, 0.1667f, 2.8333f, 0.1667f };
    // 0 marks a rest step; the stage value at a rest is still written.
    const float play[8] { 1, 1, 0, 1, 1, 0, 1, 0 };
    // Sixteen stages play the eight-step pattern twice: stage 9 repeats stage 1 through u % 8.
    for (int u = 0; u < 16; ++u)
    {
        const auto n = juce::String (u + 1);
        EXPECT_NEAR (*last (frost, "seqA.s" + n), stage[u % 8], 1.0e-4f) << "stage " << n;
        EXPECT_EQ (*last (frost, "seqA.play" + n), play[u % 8]) << "stage " << n;
    }

    // The destination depends on whether the index is a multiple of 4, so row 33 gets 0.
    EXPECT_EQ (*last (frost, "osc1.moddest"), 3.0f) << "32 is a multiple of 4";
    EXPECT_EQ (*last (frost, "osc1.modfreq"), 390.0f);
    EXPECT_NEAR (*last (frost, "osc1.modindex"), 1.3f, 1.0e-6f);
    EXPECT_EQ (*last (row (33), "osc1.moddest"), 0.0f);
    EXPECT_EQ (*last (frost, "out.master"), 4.8f);
    EXPECT_EQ (*last (frost, "dlyA.sync"), 1.0f);
    EXPECT_EQ (*last (frost, "dlyA.tempo"), 84.0f);
    EXPECT_EQ (frost.idea, "Gentle 8-step C major pentatonic phrase on Flight Path, with stereo delay and reverb. "
                           "Authored call-and-response contour with rests and tempo-locked echoes.");

    // The tempo is the sequencer rate times 30 in single precision, and the
    // delay holds that same float.
    const float beacon = 4.2f * 30.0f;
    // The exact single-precision product is not 126.0f, as the next line checks, so the row must
    // hold the computed float and not the rounded tempo.
    EXPECT_EQ (row (35).tempo, beacon);
    EXPECT_NE (row (35).tempo, 126.0f);
    EXPECT_EQ (*last (row (35), "dlyA.tempo"), beacon);
    EXPECT_EQ (row (47).tempo, 2.1f * 30.0f);

    // The circular sequencer: 9 steps over its 12 stages, contour 1.
    const auto& landing = row (44);
    EXPECT_EQ (landing.layout, presets::OrbitSequence);
    EXPECT_EQ (*last (landing, "seqA.run"), 0.0f);
    EXPECT_EQ (*last (landing, "rotA.run"), 1.0f);
    EXPECT_FALSE (last (landing, "seqA.s1").has_value());
    // The circular sequencer has twelve stages, so no thirteenth is ever written.
    EXPECT_FALSE (last (landing, "rotA.s13").has_value());
    // Contour 1's first nine degrees, 0, rest, 0, 4, rest, 7, 4, rest, 3, in
    // the minor scale, then again from the start over stages 10 to 12.
    const float orbitStage[12] { 0.1190f, 0.1190f, 0.1190f, 2.0238f, 0.1190f, 3.4524f,
                            2.0238f, 0.1190f, 1.5476f, 0.1190f, 0.1190f, 0.1190f };
    // The nine-step pattern is laid over twelve stages: stages 10 to 12 repeat steps 1 to 3,
    // giving 1, 0, 1 again.
    const float orbitPlay[12] { 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1 };
    for (int u = 0; u < 12; ++u)
    {
        const auto id = juce::String (u + 1);
        EXPECT_NEAR (*last (landing, "rotA.s" + id), orbitStage[u], 1.0e-4f) << id;
        EXPECT_EQ (*last (landing, "rotA.play" + id), orbitPlay[u]) << id;
    }
    // The idea text names the step count, key and sequencer that the values above encode.
    EXPECT_TRUE (landing.idea.startsWith ("Gentle 9-step Bb minor phrase on Orbit,"));
}
