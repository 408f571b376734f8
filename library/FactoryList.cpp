/*
 * Builds the factory preset list once and serves it by index. Each row comes from a section
 * builder chosen by its index range; rows outside those ranges take the listing's name and tempo
 * and then a rack recipe. A second pass finishes each row in a fixed order: effect returns for
 * rows without placements, extra finishing for songlines 32 to 47, then category, then theme and
 * cable route. The category step reads the row's finished values, so it has to follow the returns
 * and songline steps. factory() keeps the result in a function-local static, so the build runs on
 * first use.
 */
#include "library/FactoryRows.h"

#include <array>

namespace presets
{

namespace rows
{

// Returns the name and tempo for a row. Every caller must pass an index from 0 to count-1, because
// the table is read without a range check. The table is a function-local static, built on the
// first call and shared by every later one.
const Listing& listing (int index)
{
    // Songlines (32-47) take their tempo from their sequencer's rate; the
    // other rows on a built-in layout have none.
    static const std::array<Listing, count> table {{
        { "Prime Emitter", 0 },      { "Ion Injector", 0 },       { "Impact Sensor", 0 },      { "Quartz Chime", 0 },
        { "Mass Driver", 0 },        { "Air Scrubber", 0 },       { "Alloy Horn", 0 },         { "Telemetry Bell", 0 },
        { "Plasma Lance", 0 },       { "Thermal Coil", 0 },       { "Regolith Organ", 0 },     { "Inertial Damper", 0 },
        { "Harmonic Manifold", 0 },  { "Subspace Rumble", 0 },    { "Observation Deck", 0 },   { "Servo Marimba", 0 },

        { "Star Chart", 96 },        { "Trajectory Plotter", 112 }, { "Autopilot", 124 },      { "Gyro Wheel", 88 },
        { "Salvage Rig", 103 },      { "Hydroponics Bay", 76 },   { "Antigrav Lift", 118 },    { "Fusion Engine", 128 },
        { "Decaying Orbit", 68 },    { "Coolant Leak", 132 },     { "Nav Circuit", 72 },       { "Slow Scanner", 82 },
        { "Sensor Grid", 110 },      { "Spillway Rozezir", 94 },  { "Drift Compensator", 90 }, { "Pulse Manifold", 138 },

        { "Frost Vent", 0 },         { "Flow Regulator", 0 },     { "Marker Lights", 0 },      { "Derelict Beacon", 0 },
        { "Canyon Sounder", 0 },     { "Watch Bell", 0 },         { "Oxygen Reed", 0 },        { "Copper Winding", 0 },
        { "Observation Dome", 0 },   { "Shuttle Run", 0 },        { "Viewport Garden", 0 },    { "Woven Filament", 0 },
        { "Landing Steps", 0 },      { "Atmosphere Probe", 0 },   { "Quiet Apogee", 0 },       { "Homing Signal", 0 },

        { "Prime Actuator", 108 },   { "Spiral Governor", 92 },   { "Ratchet Assembly", 78 },  { "Odd Gearbox", 128 },
        { "Failing Gyro", 84 },      { "Triplet Turbine", 116 },  { "Particle Density", 142 }, { "Pendulum Rig", 96 },
        { "Clockwork Servos", 132 }, { "Power Coupling", 120 },   { "Cracked Flywheel", 105 }, { "Swing Arm", 88 },
        { "Polyrhythm Lattice", 100 }, { "Burst Thruster", 136 }, { "Metric Slip", 74 },       { "Twin Chronometers", 112 },

        { "Nebula Bank", 60 },       { "Deep Field Array", 64 },  { "Aurora Shield", 68 },     { "Tidal Generator", 72 },
        { "Cargo Hold", 76 },        { "Slow Ignition", 80 },     { "Ion Haze", 84 },          { "Iron Shroud", 88 },

        { "Cryo Bay", 0 },           { "Comms Chorus", 0 },       { "Dust Cloud", 0 },         { "Shield Shimmer", 0 },
        { "Dark Matter Vent", 0 },   { "Cabin Static", 0 },       { "Choral Duct", 0 },        { "Endless Corridor", 0 },

        { "Ghost Transmission", 0 }, { "Klaxon", 0 },             { "Static Field", 0 },       { "Plate Ping", 0 },
        { "Airlock Cycle", 0 },      { "Fuel Sputter", 0 },       { "Proximity Alert", 0 },    { "Breach Sheet", 0 },
        { "Radiation Counter", 0 },  { "Debris Impact", 0 },      { "Feedback Rozezir", 0 },   { "Corroded Relay", 0 },
        { "Swarm Contact", 0 },      { "Engine Room", 0 },        { "Launch Sequence", 0 },    { "Detonation", 0 },

        { "First Contact", 0 },      { "Xeno Query", 0 },         { "Hollow Greeting", 0 },    { "Diffraction Comb", 0 },
        { "Signal Decoder", 0 },     { "Spectrograph", 0 },       { "Crystal Bank", 0 },       { "Ballast Shelf", 0 },
        { "Chrome Sheen", 0 },       { "Transponder", 0 },        { "Scanner Sweep", 0 },      { "Beam Splitter", 0 },
        { "Empty Hull", 0 },         { "Whisper Array", 0 },      { "Metal Resonator", 0 },    { "Star Spectrum", 0 },

        { "Copper Current", 98 },    { "Breathing Room", 64 },    { "Clockwork Melody", 104 }, { "Warm Orbit", 82 },
        { "Glass Engine", 114 },     { "Fractured Bells", 91 },   { "Pulse Weave", 124 },      { "Golden Circuit", 96 },

        { "Aurora Veil", 92 },       { "Glass Steps", 92 },       { "Air Choir", 92 },         { "Liquid Mirrors", 92 },
        { "Memory Transit", 94 },    { "Resonant Tides", 92 },    { "Notch Garden", 92 },      { "Orbital Interlock", 116 },
        { "Phase Loom", 72 },        { "Vowel Lanterns", 104 },   { "Particle Exchange", 118 }, { "Copper Rain", 88 },

        { "Glass Estuary", 72 },     { "Slope Garden", 81 },      { "Chance Lanterns", 90 },   { "Folded Current", 99 },
        { "Orbiting Seeds", 108 },   { "Soft Collision", 117 },

        { "Clockwork Canopy", 96 },  { "Voltage Carousel", 103 }, { "Ratchet Mosaic", 110 },   { "Filter Weather", 117 },
        { "Probability Engine", 124 }, { "Resonant Grid", 131 },
    }};
    return table[(size_t) index];
}

// Builds a row on a built-in layout through mk, naming it from the listing entry for index. It
// attaches the idea text afterwards, since mk takes none.
Def layoutRow (const char* section, PatchLayout layout, const ValueList& shared, int index,
               std::initializer_list<Value> own, const char* idea)
{
    auto row = mk (section, listing (index).name, layout, shared, own);
    row.idea = idea;
    return row;
}

bool isRackRow (int index)
{
    // True for exactly the index ranges that buildRow leaves to addRackRecipe. For example, 64 is
    // a rack row, while 72 is not, because it goes to drone.
    return (index >= 16 && index <= 31) || (index >= 48 && index <= 71) || (index >= 112 && index <= 143);
}

} // namespace rows

//==============================================================================
float lastValue (const Def& def, const juce::String& id, float fallback)
{
    // Scans from the back so that the last entry for a repeated id wins, the same rule draftOf
    // follows when it applies values in list order. For example, values x=1 then x=3 give 3, and a
    // row with no x gives fallback.
    for (auto it = def.values.rbegin(); it != def.values.rend(); ++it)
        if (it->first == id)
            return it->second;
    return fallback;
}

bool playsByItself (const Def& def)
{
    // A row with its own cables counts as self-playing, whatever its layout.
    if (! def.cables.empty())
        return true;
    if (def.layout == Melodic)
        return false;
    // Spectral rows play by themselves only if the last envA1.mode value is 2. When envA1.mode is
    // absent, the fallback of -1 answers false.
    if (def.layout == Spectral)
        return lastValue (def, "envA1.mode", -1.0f) == 2.0f;
    // Every other layout counts as self-playing.
    return true;
}

namespace
{
    // The effect returns every row on a built-in layout ends with: the row's
    // own reverb and delay values where it has them, kept inside ranges that
    // suit the layouts, and values drawn from the row's index where it has
    // none, so that rows without their own settings still differ.
    void finishReturns (Def& row, int index)
    {
        // The seed depends only on the index, so a row draws the same values on every build. The
        // +17 keeps index 0 from starting at a zero seed.
        uint32_t state = (uint32_t) (index + 17) * 2654435769u;

        // Each value takes its draw whether or not the row overrides it, so a
        // row's own value never shifts the draws of the values after it.
        auto draw = [&state]
        {
            // This is a linear congruential step. The draw keeps bits 8 to 23 and scales them into
            // 0..1, so 0xFFFF maps to exactly 1.
            state = state * 1664525u + 1013904223u;
            return (float) ((state >> 8) & 0xFFFF) / 65535.0f;
        };

        // Only the row's own values count, not the ones appended here.
        const auto own = row.values.size();
        // Returns the row's own value for id, searching from the last entry first, and falls back
        // to the drawn value.
        auto ownValue = [&row, own] (const char* id, float drawn)
        {
            // Counting down with i-- > 0 also works when own is 0: the loop simply never runs.
            for (auto i = own; i-- > 0;)
                if (row.values[i].first == id)
                    return row.values[i].second;
            return drawn;
        };

        auto append = [&row] (const char* id, float value) { row.values.emplace_back (id, value); };

        const bool drone = row.layout == Atmospheric;

        // All nine draws are taken up front, even for rows without a delay, so each index always
        // gets the same sequence.
        const float r1 = draw(), r2 = draw(), r3 = draw(), r4 = draw(), r5 = draw();
        const float r6 = draw(), r7 = draw(), r8 = draw(), r9 = draw();

        // revA.mix is always written as 1 and ignores any own value. The same goes for pans 3 and
        // 4, which are fixed hard left and right below.
        append ("revA.mix", 1.0f);
        // Example: with r1 = 0.5, a drone gets 0.5*7+6 = 9.5 and any other layout gets 0.5*3.2+1.4
        // = 3.0. An own decay of 20 is clamped to 14.
        append ("revA.decay", juce::jlimit (0.8f, 14.0f, ownValue ("revA.decay", drone ? r1 * 7.0f + 6.0f : r1 * 3.2f + 1.4f)));
        append ("revA.size", juce::jlimit (0.6f, 1.5f, ownValue ("revA.size", r2 * 0.7f + 0.7f)));
        append ("revA.damp", juce::jlimit (2800.0f, 11000.0f, ownValue ("revA.damp", r3 * 4000.0f + 3500.0f)));
        append ("revA.diff", ownValue ("revA.diff", r4 * 0.25f + 0.4f));
        append ("revA.pre", ownValue ("revA.pre", r5 * 0.05f + 0.015f));

        // Drones default to a return one step louder. A row's own return levels are held within
        // 4.5 to 6.5.
        const float returnLevel = drone ? 6.0f : 5.0f;
        append ("out.lev3", juce::jlimit (4.5f, 6.5f, ownValue ("out.lev3", returnLevel)));
        append ("out.lev4", juce::jlimit (4.5f, 6.5f, ownValue ("out.lev4", returnLevel)));
        append ("out.pan3", -1.0f);
        append ("out.pan4", 1.0f);

        // Only these four layouts get delay returns. The others stop after the reverb and output
        // settings.
        const bool hasDelay = row.layout == Sequence || row.layout == Effects
                           || row.layout == OrbitSequence || row.layout == Rhythmic;
        if (! hasDelay)
            return;

        append ("dlyA.mix", 1.0f);
        append ("dlyA.fb", juce::jlimit (0.28f, 0.62f, ownValue ("dlyA.fb", r6 * 0.16f + 0.32f)));
        append ("dlyA.damp", juce::jlimit (2600.0f, 10000.0f, ownValue ("dlyA.damp", r7 * 3000.0f + 4200.0f)));
        append ("dlyA.timeA", ownValue ("dlyA.timeA", r8 * 0.32f + 0.19f));
        append ("dlyA.timeB", ownValue ("dlyA.timeB", r9 * 0.4f + 0.29f));
        // Ping-pong is on for every index divisible by 3 (0, 3, 6 and so on) unless the row sets
        // its own value.
        append ("dlyA.pingpong", ownValue ("dlyA.pingpong", index % 3 == 0 ? 1.0f : 0.0f));
        append ("dlyA.divA", ownValue ("dlyA.divA", 7.0f));
        append ("dlyA.divB", ownValue ("dlyA.divB", 5.0f));
    }

    void setCategory (Def& row, int index)
    {
        // Later tests overwrite earlier ones. Indices outside every range keep the category their
        // builder gave them.
        if (index >= 32 && index <= 47)
            row.category = "Melodic Sequences";
        else if (index >= 72 && index <= 79)
            row.category = "Pads & Drones";
        else if (index >= 80 && index <= 95)
            row.category = "Sound Effects";
        else if (index == 105 || index == 111)
            row.category = "Evolving Textures";

        // A patch that waits for notes is filed with the instruments, whatever
        // its section.
        if (! playsByItself (row))
            row.category = "MIDI Instruments";
    }

    // Finish and cable colours follow the index, so neighbouring rows never
    // share a look and the list reads as one varied set.
    void setLook (Def& row, int index)
    {
        static constexpr int themes[17] { 4, 1, 8, 5, 0, 3, 9, 6, 2, 12, 7, 14, 10, 16, 11, 15, 13 };
        static constexpr int ways[17] { 5, 6, 1, 3, 4, 0, 6, 3, 1, 4, 5, 0, 3, 6, 4, 1, 5 };
        // Each theme from 0 to 16 appears exactly once in themes, so any 17 consecutive rows get
        // 17 different themes. The cable way is shifted by index/17. Index 0 gets theme 4 and way
        // 5, while index 17 has the same theme but way ways[1] = 6.
        row.theme = themes[index % 17];
        row.cableway = ways[(index + index / 17) % 17];
    }

    Def buildRow (int index)
    {
        // Section builders are chosen by index range. Rows 16 to 31, 48 to 71 and 112 upward fall
        // through to the rack recipe.
        if (index < 16)
            return rows::keyboardVoice (index);
        if (index >= 32 && index <= 47)
            return rows::songline (index);
        if (index >= 72 && index <= 79)
            return rows::drone (index);
        if (index >= 80 && index <= 95)
            return rows::soundEffect (index);
        if (index >= 96 && index <= 111)
            return rows::spectralVoice (index);

        Def row;
        // Rack rows take their name and tempo from the listing before their recipe is added.
        row.name = rows::listing (index).name;
        row.tempo = rows::listing (index).tempo;
        rows::addRackRecipe (row, index);
        return row;
    }
} // namespace

std::vector<Def> buildFactory()
{
    std::vector<Def> list;
    // Reserving count avoids reallocation while the rows are pushed.
    list.reserve (rows::count);

    for (int i = 0; i < rows::count; ++i)
        list.push_back (buildRow (i));

    for (int i = 0; i < rows::count; ++i)
    {
        auto& row = list[(size_t) i];
        // Rows without placements use a built-in layout and get generated effect returns. Rows
        // with their own placements are left as built.
        if (row.placements.empty())
            finishReturns (row, i);
        // Songline rows get their extra finishing after the returns and before the category is
        // decided.
        if (i >= 32 && i <= 47)
            rows::finishSongline (row, i);
        // Category comes after the earlier steps because playsByItself reads the row's final
        // cables and values.
        setCategory (row, i);
        setLook (row, i);
    }
    return list;
}

const std::vector<Def>& factory()
{
    // Built on the first call. C++ makes this static's initialisation thread-safe, and every
    // caller shares the same list.
    static const std::vector<Def> list = buildFactory();
    return list;
}

} // namespace presets
