// The eleven voice, effect and system faces against their drawings, typed in
// here row by row (not read from the panels' own tables), then against the
// engine: the ports the jacks name and the parameters the controls bind.

#include "tests/panels/FrontPanelsRig.h"

#include <gtest/gtest.h>

using namespace panel_testing;
using zorlin::Jack;
using Kind = zorlin::Port::Kind;
using R = juce::Rectangle<int>;

namespace
{
const auto left = juce::Justification::centredLeft;
// Used by captions drawn centred over or under a control; captions that leave justification out
// take Text's centredLeft default.
const auto centred = juce::Justification::centred;

// Only the top-left is typed; FacesAsDrawn adds the fixed 34 by 40 size when it compares bounds.
struct JackRow
{
    juce::String label;
    Jack::Dir dir;
    int port;
    Kind kind;
    juce::Point<int> at;
};

struct Control   // knobs, mode boxes, steppers, toggles: id after the module key
{
    juce::String suffix;
    juce::String label;   // knob label or button text; mode boxes: unused
    R bounds;
    // Compared only for mode boxes, item by item in box order; left empty for every other control.
    juce::StringArray items = {};
};

struct Text      // section boxes and painted captions
{
    juce::String text;
    R bounds;
    // Height and justification count only for captions; sections are compared on text and bounds
    // alone.
    float height = 7.5f;
    juce::Justification justification = juce::Justification::centredLeft;
};

// type and instance choose what the factory builds; the instance also fixes the id key and the tag
// letter, e.g. instance 2 shows tag C because the rig names it 'A' + 2.
struct Face
{
    juce::String type;
    int instance = 0;
    juce::String title, subtitle, tag;
    // Brace initialisation fills type, instance, title, subtitle, tag and brand in that order;
    // brand stays false when left out.
    bool brand = false;
    std::vector<Control> knobs, modes, steppers, toggles;
    // holds are the PULSE buttons in child order; lamps follow the panel's lamp index order.
    std::vector<R> holds, lamps;
    std::vector<JackRow> jacks;
    std::vector<Text> sections, captions;
};

Face translator()
{
    // Instance 0 with an empty tag and the maker's text shown.
    Face f { "midi", 0, "TRANSLATOR", "MIDI + OSC / CONTROL VOLTAGE", "", true };
    // Row k names output k and input k; from row 4 on the two columns differ, e.g. row 4 pairs the
    // CLOCK output with the OSC 1 input.
    const struct
    {
        const char* out;
        Kind outKind;
        const char* in;
        Kind inKind;
    } ports[] {
        { "PITCH", Kind::Cv, "PITCH", Kind::Cv },    { "GATE", Kind::Pulse, "GATE", Kind::Pulse },
        { "VEL", Kind::Cv, "VEL", Kind::Cv },        { "CC", Kind::Cv, "CC", Kind::Cv },
        { "CLOCK", Kind::Pulse, "OSC 1", Kind::Cv }, { "RUN", Kind::Pulse, "OSC 2", Kind::Cv },
        { "OSC 1", Kind::Cv, "OSC 3", Kind::Cv },    { "OSC 2", Kind::Cv, "OSC 4", Kind::Cv },
        { "OSC 3", Kind::Cv, "CLOCK", Kind::Pulse }, { "OSC 4", Kind::Cv, "RUN", Kind::Pulse },
    };
    for (int k = 0; k < 10; ++k)
    {
        // Two rows share a line: k = 0 and 1 sit at y 75, k = 4 and 5 at 135, and k = 9 at 75 + 60
        // * 4 = 315.
        const auto y = 75 + 60 * (k / 2);
        // Even k takes the left of each column pair (20 for outputs, 160 for inputs), odd k the
        // right (84, 224), so the ten rows give twenty jacks in four columns.
        f.jacks.push_back ({ ports[k].out, Jack::Output, k, ports[k].outKind, { k % 2 == 0 ? 20 : 84, y } });
        f.jacks.push_back ({ ports[k].in, Jack::Input, k, ports[k].inKind, { k % 2 == 0 ? 160 : 224, y } });
    }
    f.lamps = { { 252, 20, 16, 16 } };
    f.sections = { { "FROM DEVICE / OUT", { 8, 46, 136, 337 } }, { "TO DEVICE / IN", { 150, 46, 142, 337 } } };
    // One caption of two lines split by the newline, drawn 9 high and centred.
    f.captions = { { "MIDI + OSC: SYSTEM / CONNECTIONS\nPITCH: C4 = 0 V / 1.2 V PER OCTAVE", { 12, 388, 276, 32 }, 9.0f, centred } };
    return f;
}

Face bridge()
{
    // Instance 0, untagged and without the maker's text; four input strips, then the master.
    Face f { "out", 0, "THE BRIDGE", "OUTPUT + MASTER", "", false };
    for (int i = 0; i < 4; ++i)
    {
        const juce::String n (i + 1);
        // Strips are 72 apart: channel 3 (i = 2) has its audio jack at y 70 + 144 = 214.
        const auto y = 72 * i;
        f.jacks.push_back ({ n, Jack::Input, i, Kind::Audio, { 14, 70 + y } });
        f.knobs.push_back ({ ".lev" + n, "LEVEL", { 56, 60 + y, 60, 68 } });
        f.knobs.push_back ({ ".pan" + n, "PAN", { 122, 64 + y, 54, 62 } });
        // Inputs 0 to 3 take audio, 4 to 7 the level CVs and 8 to 11 the pan CVs, so channel 1's
        // pan CV is input 8.
        f.jacks.push_back ({ "LEVEL", Jack::Input, i + 4, Kind::Cv, { 190, 70 + y } });
        f.jacks.push_back ({ "PAN", Jack::Input, i + 8, Kind::Cv, { 244, 70 + y } });
    }
    // The lamps sit at x 17 and 41 and are 24 wide; the 14-wide L and R captions below start 5
    // pixels further in, at 22 and 46, which centres them.
    f.lamps = { { 17, 369, 24, 24 }, { 41, 369, 24, 24 } };
    f.knobs.push_back ({ ".master", "MASTER", { 106, 364, 68, 62 } });
    f.sections = { { "INPUTS", { 8, 46, 284, 304 } }, { "OUTPUT", { 8, 358, 284, 70 } } };
    f.captions = { { "L", { 22, 390, 14, 9 }, 7.5f, centred }, { "R", { 46, 390, 14, 9 }, 7.5f, centred } };
    return f;
}

Face waveformReactor()
{
    // Instance 2 is built under the key osc3, as FactoryBindsEachInstanceToItsOwnIds checks again,
    // and shows tag C.
    Face f { "osc", 2, "WAVEFORM REACTOR", "DUAL FOLDING OSCILLATOR", "C", false };
    f.knobs = { { ".coarse", "FREQUENCY", { 14, 58, 92, 102 } },   { ".fine", "FINE", { 112, 66, 60, 86 } },
                { ".timbre", "TIMBRE", { 14, 168, 76, 94 } },      { ".sym", "SYMMETRY", { 96, 172, 64, 88 } },
                { ".modfreq", "FREQUENCY", { 14, 294, 66, 80 } }, { ".modindex", "INDEX", { 84, 296, 60, 78 } } };
    // Mode boxes leave the label empty and list their items in the order the box offers them.
    f.modes = { { ".order", {}, { 188, 86, 96, 20 }, { "FIRST", "HIGHER" } },
                { ".modwave", {}, { 152, 296, 130, 20 }, { "SINE", "TRIANGLE", "SAW", "SQUARE" } },
                { ".moddest", {}, { 152, 320, 130, 20 }, { "OFF", "> PITCH", "> TIMBRE", "> AMP" } } };
    f.steppers = { { ".transpose", {}, { 188, 118, 96, 20 } } };
    f.lamps = { { 261, 341, 24, 24 } };
    // Port numbers, not list order, tie each entry to its jack: OUT is output 0 although it stands
    // rightmost, and SINE and MOD are outputs 1 and 2.
    f.jacks = { { "PITCH", Jack::Input, 0, Kind::Cv, { 186, 168 } },   { "TIMBRE", Jack::Input, 1, Kind::Cv, { 226, 168 } },
                { "SYM", Jack::Input, 2, Kind::Cv, { 206, 216 } },     { "FREQ", Jack::Input, 3, Kind::Cv, { 24, 390 } },
                { "INDEX", Jack::Input, 4, Kind::Cv, { 78, 390 } },    { "OUT", Jack::Output, 0, Kind::Audio, { 234, 390 } },
                { "SINE", Jack::Output, 1, Kind::Audio, { 188, 390 } }, { "MOD", Jack::Output, 2, Kind::Audio, { 142, 390 } } };
    f.sections = { { "PRIMARY OSCILLATOR", { 8, 46, 284, 226 } }, { "MOD OSCILLATOR", { 8, 282, 284, 98 } },
                   { "OUTPUTS", { 136, 386, 148, 44 } },          { "MOD CV", { 8, 386, 116, 44 } } };
    f.captions = { { "ORDER", { 188, 74, 96, 9 } }, { "TRANSPOSE", { 188, 140, 96, 9 } }, { "CV IN", { 192, 156, 80, 9 } } };
    return f;
}

Face warpCore()
{
    // Instance 23 shows tag X, since 'A' + 23 gives X.
    Face f { "tws", 23, "WARP CORE", "WAVEFOLDING OSCILLATOR", "X", false };
    f.knobs = { { ".coarse", "FREQUENCY", { 14, 58, 92, 102 } },   { ".fine", "FINE", { 112, 66, 60, 86 } },
                { ".twist", "TWIST", { 14, 172, 78, 94 } },        { ".crush", "CRUSH", { 100, 176, 66, 88 } },
                { ".modfreq", "FREQUENCY", { 14, 294, 66, 80 } }, { ".modindex", "INDEX", { 84, 296, 60, 78 } } };
    f.modes = { { ".moddest", {}, { 152, 300, 130, 22 }, { "OFF", "> PITCH", "> TWIST", "> CRUSH" } } };
    f.steppers = { { ".transpose", {}, { 188, 78, 96, 20 } } };
    f.lamps = { { 258, 336, 24, 24 } };
    f.jacks = { { "1.2V/OCT", Jack::Input, 0, Kind::Cv, { 190, 176 } }, { "TWIST", Jack::Input, 1, Kind::Cv, { 230, 176 } },
                { "OUT", Jack::Output, 0, Kind::Audio, { 238, 386 } },   { "MOD", Jack::Output, 1, Kind::Audio, { 190, 386 } } };
    f.sections = { { "PRIMARY OSCILLATOR", { 8, 46, 284, 226 } }, { "MOD OSCILLATOR", { 8, 282, 284, 98 } },
                   { "OUTPUTS", { 180, 380, 104, 48 } } };
    f.captions = { { "TRANSPOSE", { 188, 66, 96, 9 } }, { "CV IN", { 194, 164, 80, 9 } } };
    return f;
}

Face thrusterArray()
{
    // Per channel, ids join the instance key and the channel number, so channel 2 of instance 1
    // binds envB2.attack.
    Face f { "env", 1, "THRUSTER ARRAY", "FOUR INDEPENDENT ENVELOPES", "B", false };
    for (int i = 0; i < 4; ++i)
    {
        const juce::String n (i + 1);
        // Strips are 96 apart: channel 2's attack knob sits at y 54 + 96 = 150, which
        // FactoryBindsEachInstanceToItsOwnIds checks again.
        const auto d = 96 * i;
        // One PULSE button per channel, pushed in channel order; FacesAsDrawn expects the panel's
        // HoldButton children in that same order.
        f.holds.push_back ({ 16, 56 + d, 46, 20 });
        f.jacks.push_back ({ "TRIG", Jack::Input, i, Kind::Pulse, { 14, 84 + d } });
        f.lamps.push_back ({ 49, 96 + d, 12, 12 });
        f.knobs.push_back ({ n + ".attack", "ATTACK", { 64, 54 + d, 56, 80 } });
        f.knobs.push_back ({ n + ".decay", "DECAY", { 122, 54 + d, 56, 80 } });
        f.modes.push_back ({ n + ".mode", {}, { 182, 58 + d, 102, 20 }, { "TRANSIENT", "SUSTAINED", "CYCLIC" } });
        // TRIG takes inputs 0 to 3, ATK 4 to 7 and DEC 8 to 11, so channel 4's decay CV is input
        // 11; OUT is output i.
        f.jacks.push_back ({ "ATK", Jack::Input, i + 4, Kind::Cv, { 180, 91 + d } });
        f.jacks.push_back ({ "DEC", Jack::Input, i + 8, Kind::Cv, { 218, 91 + d } });
        f.jacks.push_back ({ "OUT", Jack::Output, i, Kind::Cv, { 256, 91 + d } });
        f.sections.push_back ({ "CH " + n, { 8, 46 + d, 284, 92 } });
    }
    return f;
}

Face irisGate()
{
    // Four channel strips 96 apart, as on the envelope face, with the maker's text shown.
    Face f { "lpg", 0, "IRIS GATE", "FOUR OPTOCOUPLER GATES", "A", true };
    for (int i = 0; i < 4; ++i)
    {
        const juce::String n (i + 1);
        const auto d = 96 * i;
        f.jacks.push_back ({ "IN", Jack::Input, i, Kind::Audio, { 14, 82 + d } });
        f.jacks.push_back ({ "CV", Jack::Input, i + 4, Kind::Cv, { 52, 82 + d } });
        f.knobs.push_back ({ n + ".level", "LEVEL", { 96, 52 + d, 64, 84 } });
        f.modes.push_back ({ n + ".mode", {}, { 166, 86 + d, 76, 20 }, { "GATE", "COMBO", "FILTER" } });
        f.jacks.push_back ({ "OUT", Jack::Output, i, Kind::Audio, { 248, 82 + d } });
        f.lamps.push_back ({ 261, 51 + d, 24, 24 });
        f.sections.push_back ({ "CH " + n, { 8, 46 + d, 284, 92 } });
    }
    return f;
}

Face prism()
{
    // Instance 4, tag E; three strips 124 apart, so channel 3's section starts at y 46 + 248 = 294
    // and ends at 414.
    Face f { "flt", 4, "PRISM", "TRIPLE MORPHING FILTER", "E", false };
    for (int i = 0; i < 3; ++i)
    {
        const juce::String n (i + 1);
        const auto d = 124 * i;
        f.knobs.push_back ({ n + ".freq", "FREQ", { 12, 52 + d, 62, 84 } });
        f.knobs.push_back ({ n + ".q", "Q", { 78, 56 + d, 52, 76 } });
        f.knobs.push_back ({ n + ".lev", "LEVEL", { 134, 56 + d, 52, 76 } });
        f.knobs.push_back ({ n + ".morph", "MORPH", { 190, 56 + d, 52, 76 } });
        // The lamp overlaps the legend below: both stay where they are drawn.
        f.lamps.push_back ({ 226, 136 + d, 22, 22 });
        f.jacks.push_back ({ "IN", Jack::Input, i, Kind::Audio, { 252, 48 + d } });
        f.jacks.push_back ({ "CV", Jack::Input, i + 3, Kind::Cv, { 252, 88 + d } });
        f.jacks.push_back ({ "OUT", Jack::Output, i, Kind::Audio, { 252, 128 + d } });
        f.sections.push_back ({ "CH " + n, { 8, 46 + d, 284, 120 } });
        // Drawn 7 high, below the 7.5 default, and centred.
        f.captions.push_back ({ "LP - BP - HP", { 190, 134 + d, 60, 8 }, 7.0f, centred });
    }
    return f;
}

Face timeRift()
{
    Face f { "dly", 0, "TIME RIFT", "DELAY", "A", true };
    // Each time knob shares its place with a division knob, e.g. timeA and divA both at 14, 58;
    // both are children and both are counted, whichever one is showing.
    f.knobs = { { ".timeA", "TIME A", { 14, 58, 86, 96 } },      { ".timeB", "TIME B", { 104, 58, 86, 96 } },
                { ".divA", "DIV A", { 14, 58, 86, 96 } },        { ".divB", "DIV B", { 104, 58, 86, 96 } },
                { ".fb", "FEEDBACK", { 196, 52, 86, 90 } },      { ".tempo", "TEMPO", { 200, 146, 78, 54 } },
                { ".xfeed", "X-FEED", { 14, 214, 64, 84 } },     { ".damp", "DAMP", { 82, 214, 64, 84 } },
                { ".modrate", "RATE", { 150, 214, 64, 84 } },    { ".moddepth", "DEPTH", { 218, 214, 64, 84 } },
                { ".mix", "MIX", { 14, 332, 56, 78 } } };
    // Looked up by id and required to flip their state on click; together with any PULSE buttons
    // they make up every TextButton child.
    f.toggles = { { ".sync", "SYNC", { 14, 160, 54, 20 } }, { ".pingpong", "PING-PONG", { 72, 160, 78, 20 } } };
    f.lamps = { { 167, 331, 22, 22 }, { 167, 377, 22, 22 } };
    f.jacks = { { "IN A", Jack::Input, 0, Kind::Audio, { 84, 332 } },   { "IN B", Jack::Input, 1, Kind::Audio, { 122, 332 } },
                { "CV A", Jack::Input, 2, Kind::Cv, { 84, 378 } },      { "CV B", Jack::Input, 3, Kind::Cv, { 122, 378 } },
                { "OUT A", Jack::Output, 0, Kind::Audio, { 206, 332 } }, { "OUT B", Jack::Output, 1, Kind::Audio, { 244, 332 } } };
    f.sections = { { "DELAY", { 8, 46, 284, 158 } }, { "CHARACTER", { 8, 204, 284, 110 } }, { "SIGNAL", { 8, 322, 284, 104 } } };
    f.captions = { { "TIME CV", { 84, 368, 72, 9 } } };
    return f;
}

Face voidChamber()
{
    // No captions, so the panel's table must hold no caption rows at all.
    Face f { "rev", 0, "VOID CHAMBER", "REVERB", "A", true };
    f.knobs = { { ".decay", "DECAY", { 14, 58, 96, 104 } },   { ".size", "SIZE", { 118, 62, 76, 96 } },
                { ".pre", "PRE-DLY", { 200, 62, 76, 96 } },   { ".damp", "DAMP", { 14, 224, 70, 82 } },
                { ".diff", "DIFFUSE", { 88, 224, 70, 82 } },  { ".mod", "MOD", { 162, 224, 64, 82 } },
                { ".mix", "MIX", { 14, 336, 56, 78 } } };
    f.lamps = { { 263, 217, 24, 24 } };
    f.jacks = { { "IN L", Jack::Input, 0, Kind::Audio, { 96, 344 } },    { "IN R", Jack::Input, 1, Kind::Audio, { 134, 344 } },
                { "OUT L", Jack::Output, 0, Kind::Audio, { 206, 344 } }, { "OUT R", Jack::Output, 1, Kind::Audio, { 244, 344 } } };
    f.sections = { { "SPACE", { 8, 46, 284, 160 } }, { "COLOR", { 8, 214, 284, 102 } }, { "SIGNAL", { 8, 326, 284, 100 } } };
    return f;
}

Face doppler()
{
    Face f { "shf", 0, "DOPPLER", "FREQUENCY SHIFTER", "A", false };
    f.knobs = { { ".shift", "SHIFT", { 50, 70, 200, 190 } }, { ".mix", "MIX", { 24, 292, 70, 90 } } };
    f.lamps = { { 250, 306, 24, 24 } };
    f.jacks = { { "IN", Jack::Input, 0, Kind::Audio, { 120, 300 } },     { "CV", Jack::Input, 1, Kind::Cv, { 160, 300 } },
                { "UP", Jack::Output, 0, Kind::Audio, { 120, 372 } },    { "DOWN", Jack::Output, 1, Kind::Audio, { 164, 372 } },
                { "RING", Jack::Output, 2, Kind::Audio, { 208, 372 } } };
    f.sections = { { "SHIFT  (HZ, ALL PARTIALS)", { 8, 46, 284, 232 } }, { "SIGNAL", { 8, 286, 284, 142 } } };
    f.captions = { { "SSB OUT", { 124, 360, 130, 9 } } };
    return f;
}

Face uncertaintyDrive()
{
    Face f { "sou", 0, "UNCERTAINTY DRIVE", "NOISE + RANDOM VOLTAGES", "A", false };
    f.knobs = { { ".rate1", "RATE 1", { 12, 124, 56, 62 } }, { ".rate2", "RATE 2", { 12, 188, 56, 62 } },
                { ".n", "N", { 12, 270, 56, 64 } },          { ".skew", "SKEW", { 12, 356, 56, 64 } } };
    f.lamps = { { 156, 128, 24, 24 }, { 156, 192, 24, 24 } };
    // Labels repeat (two CV inputs, three OUTs) without harm, since each jack is found by
    // direction and port before its label is compared.
    f.jacks = { { "WHITE", Jack::Output, 0, Kind::Audio, { 24, 58 } }, { "PINK", Jack::Output, 1, Kind::Audio, { 72, 58 } },
                { "RED", Jack::Output, 2, Kind::Audio, { 120, 58 } },  { "CV", Jack::Input, 0, Kind::Cv, { 76, 132 } },
                { "OUT", Jack::Output, 3, Kind::Cv, { 114, 132 } },    { "CV", Jack::Input, 1, Kind::Cv, { 76, 196 } },
                { "OUT", Jack::Output, 4, Kind::Cv, { 114, 196 } },    { "PULSE", Jack::Input, 2, Kind::Pulse, { 80, 276 } },
                { "OUT", Jack::Output, 5, Kind::Cv, { 124, 276 } },    { "IN 1", Jack::Input, 3, Kind::Pulse, { 76, 354 } },
                { "OUT 1", Jack::Output, 6, Kind::Cv, { 112, 354 } },  { "IN 2", Jack::Input, 4, Kind::Pulse, { 150, 354 } },
                { "OUT 2", Jack::Output, 7, Kind::Cv, { 186, 354 } } };
    f.sections = { { "NOISE", { 8, 46, 284, 64 } },          { "SMOOTH RANDOM", { 8, 116, 284, 140 } },
                   { "STEPPED RANDOM", { 8, 262, 284, 80 } }, { "HELD RANDOM", { 8, 348, 284, 80 } } };
    f.captions = { { "2^N STATES", { 152, 296, 66, 9 } } };
    return f;
}

std::vector<Face> faces()
{
    // The eleven faces, in the same type order as panelTypes, each at the instance its face names.
    return { translator(), bridge(), waveformReactor(), warpCore(), thrusterArray(), irisGate(),
             prism(), timeRift(), voidChamber(), doppler(), uncertaintyDrive() };
}

// The painted rows of one kind, as the panel draws them.
std::vector<Text> painted (const zorlin::TablePanel& panel, zorlin::PanelRow::Kind kind)
{
    // Keeps the table's order, so expected sections and captions follow the table, not their place
    // on the face.
    std::vector<Text> rows;
    for (const auto& row : panel.table())
        if (row.kind == kind)
            rows.push_back ({ row.label, row.bounds, row.textHeight, row.justification });
    return rows;
}

void expectTexts (const std::vector<Text>& actual, const std::vector<Text>& expected, bool withFont)
{
    // A size mismatch returns from this helper only; FacesAsDrawn then carries on with its next
    // check.
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (actual[i].text, expected[i].text);
        EXPECT_EQ (actual[i].bounds, expected[i].bounds) << expected[i].text;
        if (withFont)
        {
            EXPECT_FLOAT_EQ (actual[i].height, expected[i].height) << expected[i].text;
            EXPECT_EQ (actual[i].justification.getFlags(), expected[i].justification.getFlags()) << expected[i].text;
        }
    }
}

// Type keys whose first and last instances JacksAndControlsResolveOnTheEngine builds and checks.
const char* const panelTypes[] { "midi", "out", "osc", "tws", "env", "lpg", "flt", "dly", "rev", "shf", "sou" };
} // namespace

TEST (FrontPanels, FacesAsDrawn)
{
    FactoryRig rig;
    for (const auto& face : faces())
    {
        SCOPED_TRACE (face.title);
        // Built through the factory and sized 300 by 432 by the rig.
        auto panel = rig.make (face.type, face.instance);
        ASSERT_NE (panel, nullptr);
        // The same key the rig put in the panel's context, so each suffix here forms an id the
        // panel bound.
        const auto key = zorlin::findModuleType (face.type)->instanceKey (face.instance);

        EXPECT_EQ (panel->title, face.title);
        EXPECT_EQ (panel->subtitle, face.subtitle);
        EXPECT_EQ (panel->tag, face.tag);
        EXPECT_EQ (panel->showBrand, face.brand);

        // An ASSERT in the test body ends the whole test, so a miscounted face also skips every
        // face after it.
        ASSERT_EQ (childrenOf<Jack> (*panel).size(), face.jacks.size());
        for (const auto& j : face.jacks)
        {
            auto* jack = panel->jack (j.dir, j.port);
            ASSERT_NE (jack, nullptr) << j.label << " " << j.port;
            EXPECT_EQ (jack->label, j.label) << j.port;
            EXPECT_EQ (jack->kind, j.kind) << j.label;
            // Every jack is 34 by 40; only the top-left comes from the face.
            EXPECT_EQ (jack->getBounds(), R (j.at.x, j.at.y, 34, 40)) << j.label;
        }

        // Counts every knob child, hidden or shown, so the delay's time and division knobs are all
        // counted.
        ASSERT_EQ (childrenOf<zorlin::LabeledKnob> (*panel).size(), face.knobs.size());
        for (const auto& k : face.knobs)
        {
            auto* knob = panel->knob (key + k.suffix);
            ASSERT_NE (knob, nullptr) << k.suffix;
            EXPECT_EQ (knob->label.getText(), k.label) << k.suffix;
            EXPECT_EQ (knob->getBounds(), k.bounds) << k.suffix;
        }

        ASSERT_EQ (childrenOf<zorlin::ModeBox> (*panel).size(), face.modes.size());
        for (const auto& m : face.modes)
        {
            auto* mode = panel->modeBox (key + m.suffix);
            ASSERT_NE (mode, nullptr) << m.suffix;
            EXPECT_EQ (mode->getBounds(), m.bounds) << m.suffix;
            juce::StringArray items;
            for (int i = 0; i < mode->box.getNumItems(); ++i)
                items.add (mode->box.getItemText (i));
            EXPECT_EQ (items, m.items) << m.suffix;
        }

        ASSERT_EQ (childrenOf<zorlin::SemitoneStepper> (*panel).size(), face.steppers.size());
        for (const auto& s : face.steppers)
        {
            ASSERT_NE (panel->stepper (key + s.suffix), nullptr);
            EXPECT_EQ (panel->stepper (key + s.suffix)->getBounds(), s.bounds);
        }

        // Compared by index, so the face must list its PULSE buttons in child order.
        const auto holds = childrenOf<zorlin::HoldButton> (*panel);
        ASSERT_EQ (holds.size(), face.holds.size());
        for (size_t i = 0; i < holds.size(); ++i)
        {
            EXPECT_EQ (holds[i]->getButtonText(), "PULSE");
            EXPECT_EQ (holds[i]->getBounds(), face.holds[i]);
        }

        // This total holds only if each PULSE button is itself found as a TextButton and no other
        // TextButton is a child.
        ASSERT_EQ (childrenOf<juce::TextButton> (*panel).size(), face.toggles.size() + face.holds.size());
        for (const auto& t : face.toggles)
        {
            auto* button = panel->toggle (key + t.suffix);
            ASSERT_NE (button, nullptr) << t.suffix;
            EXPECT_EQ (button->getButtonText(), t.label);
            EXPECT_EQ (button->getBounds(), t.bounds);
            EXPECT_TRUE (button->getClickingTogglesState());
        }

        ASSERT_EQ (panel->lampCount(), (int) face.lamps.size());
        for (size_t i = 0; i < face.lamps.size(); ++i)
            EXPECT_EQ (panel->lamp ((int) i)->getBounds(), face.lamps[i]) << "lamp " << i;

        expectTexts (painted (*panel, zorlin::PanelRow::Kind::Section), face.sections, false);
        expectTexts (painted (*panel, zorlin::PanelRow::Kind::Caption), face.captions, true);
        // Reached only when every ASSERT above held for this face.
        render (*panel);
    }
}

namespace
{
// Where in the child order the first and the last child of one kind stand.
template <typename T>
std::pair<int, int> spanOf (const juce::Component& panel)
{
    // Both stay -1 when no child is of the kind; children knob, knob, mode, stepper, jack, lamp
    // give knobs (0, 1), modes (2, 2) and jacks (4, 4).
    int first = -1, last = -1;
    for (int i = 0; i < panel.getNumChildComponents(); ++i)
        if (dynamic_cast<T*> (panel.getChildComponent (i)) != nullptr)
        {
            // first is set once, at the first match; last moves on to every later match.
            first = first < 0 ? i : first;
            last = i;
        }
    return { first, last };
}
} // namespace

TEST (FrontPanels, OscillatorJacksAndLampLieAboveTheKnobs)
{
    FactoryRig rig;
    for (const auto* type : { "osc", "tws" })
    {
        auto panel = rig.make (type, 0);
        ASSERT_NE (panel, nullptr);
        // Knobs, mode boxes, stepper, jacks, lamp: each kind above the one before.
        EXPECT_LT (spanOf<zorlin::LabeledKnob> (*panel).second, spanOf<zorlin::ModeBox> (*panel).first) << type;
        EXPECT_LT (spanOf<zorlin::ModeBox> (*panel).second, spanOf<zorlin::SemitoneStepper> (*panel).first) << type;
        EXPECT_LT (spanOf<zorlin::SemitoneStepper> (*panel).second, spanOf<Jack> (*panel).first) << type;
        // The lamp must be the very last child, above even the jacks.
        EXPECT_EQ (panel->getChildren().getLast(), panel->lamp (0)) << type;
    }
}

// Against the engine, for the first and the last instance of every type: a
// jack names a port its module has, with the same kind; a control binds a
// parameter the tree has, and a mode box offers one item per choice.
TEST (FrontPanels, JacksAndControlsResolveOnTheEngine)
{
    FactoryRig rig;
    for (const auto* typeKey : panelTypes)
    {
        const auto* type = zorlin::findModuleType (typeKey);
        ASSERT_NE (type, nullptr);
        // First and last instance; for a type with a single instance both are 0 and the same panel
        // is built twice.
        for (const auto instance : { 0, type->instances - 1 })
        {
            const auto key = type->instanceKey (instance);
            SCOPED_TRACE (key);
            auto panel = rig.make (typeKey, instance);
            ASSERT_NE (panel, nullptr);

            // The engine module at the graph index that the panel's jacks must name.
            const auto* module = rig.processor.graph.getModule (type->graphIndex (instance));
            ASSERT_NE (module, nullptr);
            for (auto* jack : childrenOf<Jack> (*panel))
            {
                EXPECT_EQ (jack->module, type->graphIndex (instance));
                const auto& ports = jack->dir == Jack::Input ? module->inputs : module->outputs;
                // The port must lie in 0 to size - 1 on the jack's own side, checked before ports
                // is indexed below.
                ASSERT_TRUE (juce::isPositiveAndBelow (jack->port, (int) ports.size())) << jack->label;
                EXPECT_EQ (ports[(size_t) jack->port].kind, jack->kind) << jack->label << " " << jack->port;
                // Every jack must reach the rig's RecordingHost, the cable host passed in the
                // panel's context.
                EXPECT_EQ (&jack->host, static_cast<zorlin::CableHost*> (&rig.cables));
            }

            for (auto* knob : childrenOf<zorlin::LabeledKnob> (*panel))
            {
                // Catches a knob bound to another instance's id, e.g. an osc1 id on the osc3
                // panel.
                EXPECT_TRUE (knob->parameterId.startsWith (key)) << knob->parameterId;
                ASSERT_NE (knob->parameter, nullptr) << knob->parameterId;
                // The knob's parameter must be the tree's own object for that id.
                EXPECT_EQ (knob->parameter, rig.processor.apvts.getParameter (knob->parameterId));
                EXPECT_NE (knob->attachment, nullptr) << knob->parameterId;
            }
            for (auto* stepper : childrenOf<zorlin::SemitoneStepper> (*panel))
                EXPECT_NE (stepper->parameter, nullptr);

            // Row i of the table and widget(i) refer to the same control, so a Mode row's widget
            // is cast to ModeBox.
            const auto& rows = panel->table();
            for (size_t i = 0; i < rows.size(); ++i)
            {
                if (rows[i].kind == zorlin::PanelRow::Kind::Mode)
                {
                    // A row's ref is the suffix after the instance key; only a choice parameter
                    // has a choice list to compare the box with.
                    const auto* choice = dynamic_cast<juce::AudioParameterChoice*> (
                        rig.processor.apvts.getParameter (key + rows[i].ref));
                    ASSERT_NE (choice, nullptr) << rows[i].ref;
                    auto* mode = dynamic_cast<zorlin::ModeBox*> (panel->widget (i));
                    ASSERT_NE (mode, nullptr);
                    EXPECT_NE (mode->attachment, nullptr);
                    EXPECT_EQ (mode->box.getNumItems(), choice->choices.size()) << rows[i].ref;
                }
                // Toggle rows are checked only for a parameter existing under their id.
                if (rows[i].kind == zorlin::PanelRow::Kind::Toggle)
                    EXPECT_NE (rig.processor.apvts.getParameter (key + rows[i].ref), nullptr) << rows[i].ref;
            }
        }
    }
}

TEST (FrontPanels, ModeBoxesOfferEveryChoice)
{
    // The choices each box stands for, as the engine counts them.
    const struct
    {
        const char* type;
        const char* id;
        // How many choices the engine's parameter holds; the box must offer exactly that many
        // items.
        int choices;
    } boxes[] { { "osc", "osc1.order", 2 },     { "osc", "osc1.modwave", 4 }, { "osc", "osc1.moddest", 4 },
                { "tws", "twsA.moddest", 4 },   { "env", "envA1.mode", 3 },   { "env", "envA4.mode", 3 },
                { "lpg", "lpgA3.mode", 3 } };
    FactoryRig rig;
    for (const auto& b : boxes)
    {
        auto panel = rig.make (b.type, 0);
        ASSERT_NE (panel, nullptr);
        auto* mode = panel->modeBox (b.id);
        ASSERT_NE (mode, nullptr) << b.id;
        EXPECT_EQ (mode->box.getNumItems(), b.choices) << b.id;

        // Choosing the last item sets the last choice, through the attachment.
        mode->box.setSelectedItemIndex (b.choices - 1, juce::sendNotificationSync);
        auto* parameter = rig.processor.apvts.getParameter (b.id);
        // convertFrom0to1 turns the stored 0 to 1 value back into a choice index: with 4 choices,
        // choosing item 3 must read back 3.0.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getValue()), (float) (b.choices - 1)) << b.id;
    }
}

TEST (FrontPanels, FactoryBindsEachInstanceToItsOwnIds)
{
    FactoryRig rig;
    auto osc3 = rig.make ("osc", 2);
    ASSERT_NE (osc3, nullptr);
    auto* frequency = osc3->knob ("osc3.coarse");
    ASSERT_NE (frequency, nullptr);
    EXPECT_EQ (frequency->label.getText(), "FREQUENCY");
    EXPECT_EQ (osc3->tag, "C");
    // Set through the tree with notification; the knob's slider must follow to 440 through its
    // attachment.
    rig.set ("osc3.coarse", 440.0f);
    EXPECT_NEAR (frequency->slider.getValue(), 440.0, 0.01);
    // Ids of other instances are not found on this panel.
    EXPECT_EQ (osc3->knob ("osc1.coarse"), nullptr);

    auto envB = rig.make ("env", 1);
    ASSERT_NE (envB, nullptr);
    auto* attack = envB->knob ("envB2.attack");
    ASSERT_NE (attack, nullptr);
    EXPECT_EQ (attack->getBounds(), R (64, 54 + 96, 56, 80)) << "channel 2's strip";
    EXPECT_EQ (attack->parameter, rig.processor.apvts.getParameter ("envB2.attack"));

    // A delay division is a choice in the engine, turned as a knob.
    auto dly = rig.make ("dly", 0);
    ASSERT_NE (dly, nullptr);
    auto* division = dly->knob ("dlyA.divA");
    ASSERT_NE (division, nullptr);
    ASSERT_NE (division->attachment, nullptr);
    // Moving the slider to its top goes through the attachment and must select the last choice,
    // index choices.size() - 1.
    division->slider.setValue (division->slider.getMaximum(), juce::sendNotificationSync);
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (rig.processor.apvts.getParameter ("dlyA.divA"));
    ASSERT_NE (choice, nullptr);
    EXPECT_EQ (choice->getIndex(), choice->choices.size() - 1);
}

TEST (FrontPanels, TranslatorBindsNothingAndTellsItsColumnsApart)
{
    FactoryRig rig;
    auto panel = rig.make ("midi", 0);
    ASSERT_NE (panel, nullptr);
    // No parameter tree: the translator binds no parameter, so it carries only jacks and painted
    // text.
    EXPECT_EQ (panel->tree, nullptr);
    EXPECT_TRUE (childrenOf<zorlin::LabeledKnob> (*panel).empty());
    EXPECT_TRUE (panel->presetBoxBounds().isEmpty()) << "no preset box without its hook";

    // CLOCK and RUN: outputs 4 and 5, inputs 8 and 9; the output's gate is the
    // module's "pulse" port.
    const auto& outputs = rig.processor.graph.getModule (panel->moduleIndex)->outputs;
    EXPECT_EQ (panel->jack (Jack::Output, 4)->label, "CLOCK");
    EXPECT_EQ (panel->jack (Jack::Input, 8)->label, "CLOCK");
    EXPECT_EQ (panel->jack (Jack::Output, 5)->label, "RUN");
    EXPECT_EQ (panel->jack (Jack::Input, 9)->label, "RUN");
    EXPECT_EQ (panel->jack (Jack::Output, 1)->label, "GATE");
    // The engine names output 1 pulse while the panel labels it GATE; the jack ties to the port by
    // number, not by name.
    EXPECT_EQ (outputs[1].name, "pulse");
}

// A lamp, meter or live drawing repaints a small box of its panel, and the
// panel's paint then skips what lies wholly outside the box. Painted box by
// box, in boxes of every size that cut across outlines, captions, section
// labels, screws and the header, every panel type shows what one paint of
// the whole face shows. (Where a box starts inside an anti-aliased stroke,
// the renderer shades the run's first pixel a level apart, more where
// several translucent strokes lie on each other: a few levels are allowed.
// Anything left out shows by tens of levels.)
TEST (FrontPanels, PaintedBoxByBoxShowsWhatAWholePaintShows)
{
    // True when red, green, blue or alpha differ by more than 8 levels; up to 8 counts as the same
    // pixel.
    const auto apart = [] (juce::Colour a, juce::Colour b)
    {
        constexpr int levels = 8;
        return std::abs ((int) a.getRed() - (int) b.getRed()) > levels || std::abs ((int) a.getGreen() - (int) b.getGreen()) > levels
            || std::abs ((int) a.getBlue() - (int) b.getBlue()) > levels || std::abs ((int) a.getAlpha() - (int) b.getAlpha()) > levels;
    };

    panel_testing::FactoryRig rig;
    auto tested = 0;
    // Every module type, not only the eleven above; a type for which the factory builds no
    // TablePanel gives nullptr and is skipped.
    for (const auto& type : zorlin::moduleTypes())
    {
        auto panel = rig.make (type.key, 0);
        if (panel == nullptr)
            continue;
        ++tested;
        SCOPED_TRACE (type.key);
        // A type of width 2 gets a 600 by 432 panel.
        panel->setSize (300 * type.width, 432);
        const auto w = panel->getWidth(), h = panel->getHeight();

        // Starts fully transparent, like boxed below, so pixels that neither pass paints compare
        // equal.
        juce::Image whole (juce::Image::ARGB, w, h, true);
        {
            // Destroyed at the end of this block, before the image is read.
            juce::Graphics g (whole);
            panel->paint (g);
        }

        // Uneven boxes: runs of 7, 13 and 29 pixels across and down tile the
        // face, so that box edges fall everywhere on it.
        juce::Image boxed (juce::Image::ARGB, w, h, true);
        const int steps[] = { 7, 13, 29 };
        int boxes = 0;
        // Each row's height is steps[row % 3] and its boxes start with width steps[row % 3], so
        // row 0 runs widths 7, 13, 29 and row 1 runs 13, 29, 7; rows start at y 0, 7, 20, 49.
        for (int y = 0, row = 0; y < h; y += steps[row++ % 3])
        {
            for (int x = 0, column = row; x < w; x += steps[column++ % 3], ++boxes)
            {
                juce::Graphics g (boxed);
                // A fresh Graphics per box, clipped to that box alone, so each paint call reaches
                // only its own box.
                g.reduceClipRegion ({ x, y, steps[column % 3], steps[row % 3] });
                panel->paint (g);
            }
        }

        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                differing += apart (whole.getPixelAt (x, y), boxed.getPixelAt (x, y));
        // The box count is printed so a failure shows how finely the face was cut.
        EXPECT_EQ (differing, 0) << "in " << boxes << " boxes";
    }
    // Fails if every type was skipped and nothing was compared.
    EXPECT_GT (tested, 0);
}
