// The one face of the macro oscillator, the twisted dual oscillator and the
// dual ladder filter, against their drawings: 36 px jacks, captions over
// every selector, knobs named by their parameter ids.

#include "modules/Riraz.h"
#include "panels/NewSoundPanel.h"
#include "tests/panels/FaceCheck.h"

#include <gtest/gtest.h>

using namespace panel_testing;
using zorlin::Jack;
using Kind = zorlin::Port::Kind;

namespace
{
// Builds an expected jack whose box is always 36 by 36 at the given corner, so every jack on these
// faces has one size; NamesAndLayoutRules checks that height on every jack child of a built panel.
FaceJack jack36 (const juce::String& label, Jack::Dir dir, int port, Kind kind, int x, int y)
{
    return { label, dir, port, kind, { x, y, 36, 36 } };
}

// The caption box sits 11 px above the selector's top, is 9 px tall and is as wide as the box;
// e.g. a box at y 70 gives a caption from y 59 to 68.
FaceText caption (const juce::String& text, int x, int boxY, int w) { return { text, { x, boxY - 11, w, 9 } }; }

// The eight waveshape table names, shared by both table selectors of the twisted oscillator.
const juce::StringArray tables { "Sine", "Odd", "Even", "Glass", "Reed", "Memory A", "Memory B", "Memory C" };

// Expected face of the macro oscillator, one slot wide. Its model list is read from the engine, so
// the panel's list must match it item for item.
Face atlas()
{
    Face f { "ATLAS", "MACRO OSCILLATOR" };
    f.sections = { { "47 SYNTHESIS MODELS", { 8, 46, 284, 380 } } };
    // The model selector's items come from Riraz::modelNames, so a renamed or reordered model
    // fails this face as well as the model list test.
    f.modes = { { ".model", {}, { 18, 70, 264, 22 }, zorlin::Riraz::modelNames() } };
    f.captions = { caption ("MODEL", 18, 70, 264) };
    f.knobs = { { ".coarse", "FREQUENCY", { 18, 105, 100, 98 } }, { ".fine", "FINE", { 124, 116, 64, 78 } },
                { ".level", "LEVEL", { 214, 116, 64, 78 } },      { ".timbre", "TIMBRE", { 18, 235, 84, 90 } },
                { ".colour", "COLOUR", { 198, 235, 84, 90 } },    { ".timbreCv", "TIM CV", { 115, 232, 68, 67 } },
                { ".colourCv", "COL CV", { 115, 304, 68, 67 } },  { ".fm", "FM", { 15, 329, 64, 54 } } };
    f.steppers = { { ".transpose", {}, { 100, 204, 100, 22 } } };
    // Seven jacks: five CV inputs on ports 0 to 4 along the bottom row at y 387, 42 px apart, with
    // the trigger input raised to y 340 above the single audio output.
    f.jacks = { jack36 ("PITCH", Jack::Input, 0, Kind::Cv, 18, 387),  jack36 ("TIMBRE", Jack::Input, 1, Kind::Cv, 60, 387),
                jack36 ("COLOUR", Jack::Input, 2, Kind::Cv, 102, 387), jack36 ("FM", Jack::Input, 3, Kind::Cv, 144, 387),
                jack36 ("MODEL", Jack::Input, 4, Kind::Cv, 186, 387),  jack36 ("TRIG", Jack::Input, 5, Kind::Pulse, 230, 340),
                jack36 ("OUT", Jack::Output, 0, Kind::Audio, 230, 387) };
    return f;
}

// Expected face of the dual ladder filter: two identical units stacked, each built by the loop
// from its unit number.
Face cascade()
{
    Face f { "CASCADE", "DUAL LADDER FILTER" };
    for (int u = 0; u < 2; ++u)
    {
        // Parameter ids here carry the unit number, "1." or "2.", in front; the other faces' ids
        // start with a bare dot.
        const juce::String n (u + 1);
        // Unit B is drawn 189 px below unit A; e.g. its section top is 48 + 189 = 237 and its
        // jacks sit at 193 + 189 = 382.
        const auto dy = 189 * u;
        f.sections.push_back ({ juce::String ("FILTER ") + (u == 0 ? "A" : "B") + " / INDEPENDENT", { 8, 48 + dy, 284, 182 } });
        f.knobs.push_back ({ n + ".cutoff", "CUTOFF", { 16, 62 + dy, 86, 75 } });
        f.knobs.push_back ({ n + ".resonance", "RESONANCE", { 106, 62 + dy, 78, 75 } });
        f.knobs.push_back ({ n + ".drive", "DRIVE", { 196, 62 + dy, 78, 75 } });
        f.knobs.push_back ({ n + ".cv", "CV AMOUNT", { 127, 139 + dy, 64, 54 } });
        f.knobs.push_back ({ n + ".level", "LEVEL", { 208, 139 + dy, 64, 54 } });
        f.modes.push_back ({ n + ".mode", {}, { 18, 159 + dy, 100, 22 }, { "LP", "BP", "HP", "NOTCH" } });
        f.captions.push_back (caption ("FILTER TYPE", 18, 159 + dy, 100));
        // Input ports interleave by unit: u, 2+u, 4+u and 6+u give unit A ports 0, 2, 4, 6 and
        // unit B ports 1, 3, 5, 7. The outputs are ports 0 and 1.
        f.jacks.push_back (jack36 ("IN", Jack::Input, u, Kind::Audio, 16, 193 + dy));
        f.jacks.push_back (jack36 ("CUT", Jack::Input, 2 + u, Kind::Cv, 70, 193 + dy));
        f.jacks.push_back (jack36 ("RES", Jack::Input, 4 + u, Kind::Cv, 124, 193 + dy));
        f.jacks.push_back (jack36 ("DRIVE", Jack::Input, 6 + u, Kind::Cv, 178, 193 + dy));
        f.jacks.push_back (jack36 ("OUT", Jack::Output, u, Kind::Audio, 244, 193 + dy));
    }
    return f;
}

// Expected face of the twisted dual oscillator, two slots wide, with a principal section, a
// modulation oscillator section and a one-line patch bay.
Face paradox()
{
    Face f { "PARADOX", "TWISTED DUAL OSCILLATOR" };
    f.sections = { { "PRINCIPAL / TWO WAVESHAPE TABLES", { 8, 46, 286, 324 } },
                   { "MODULATION OSCILLATOR", { 304, 46, 288, 324 } },
                   { "PATCH BAY", { 8, 378, 584, 50 } } };
    f.knobs = { { ".coarse", "FREQUENCY", { 16, 60, 108, 108 } },  { ".fine", "FINE", { 135, 76, 64, 78 } },
                { ".level", "LEVEL", { 218, 76, 64, 78 } },        { ".warp", "WARP", { 18, 247, 88, 92 } },
                { ".morph", "MORPH", { 107, 247, 88, 92 } },       { ".fm", "FM / SCAN A", { 213, 257, 70, 80 } },
                { ".modfreq", "FREQUENCY", { 314, 59, 112, 110 } }, { ".index", "INDEX", { 434, 67, 82, 94 } },
                { ".modfm", "FM / SCAN B", { 517, 76, 66, 84 } } };
    f.steppers = { { ".transpose", {}, { 92, 171, 110, 22 } } };
    // One row per selector, holding its caption text, position and items. The loop below turns
    // each row into a mode box and a caption 11 px above it, so the two lists keep the same order.
    const struct
    {
        const char* suffix;
        const char* label;
        int x, y, w;
        juce::StringArray items;
    } boxes[] { { ".tableA", "TABLE A", 18, 212, 124, tables },
                { ".tableB", "TABLE B", 155, 212, 124, tables },
                { ".range", "RANGE", 316, 190, 76, { "AUDIO", "LOW" } },
                { ".modwave", "WAVE", 400, 190, 86, { "SINE", "TRIANGLE", "SQUARE" } },
                { ".track", "PITCH", 496, 190, 86, { "FREE", "TRACK" } },
                { ".sync", "SYNC TO PRINCIPAL", 316, 240, 132, { "OFF", "HARD", "SOFT" } },
                { ".pitchMod", "TO PITCH", 316, 307, 80, { "OFF", "ON" } },
                { ".warpMod", "TO WARP", 409, 307, 80, { "OFF", "ON" } },
                { ".morphMod", "TO MORPH", 502, 307, 80, { "OFF", "ON" } } };
    for (const auto& b : boxes)
    {
        f.modes.push_back ({ b.suffix, {}, { b.x, b.y, b.w, 22 }, b.items });
        f.captions.push_back (caption (b.label, b.x, b.y, b.w));
    }
    // Patch bay jacks, all on one row at y 387. Outputs are numbered in reverse of their
    // left-to-right order, with FINAL on port 0.
    const struct
    {
        const char* label;
        Jack::Dir dir;
        int port;
        Kind kind;
        int x;
    } jacks[] { { "PITCH", Jack::Input, 0, Kind::Cv, 16 },      { "WARP", Jack::Input, 1, Kind::Cv, 63 },
                { "MORPH", Jack::Input, 2, Kind::Cv, 110 },     { "MOD CV", Jack::Input, 3, Kind::Cv, 157 },
                { "INDEX", Jack::Input, 4, Kind::Cv, 204 },     { "FM A", Jack::Input, 5, Kind::Audio, 251 },
                { "FM B", Jack::Input, 6, Kind::Audio, 298 },   { "SYNC", Jack::Input, 7, Kind::Pulse, 345 },
                { "MOD", Jack::Output, 2, Kind::Audio, 438 },   { "SINE", Jack::Output, 1, Kind::Audio, 487 },
                { "FINAL", Jack::Output, 0, Kind::Audio, 545 } };
    for (const auto& j : jacks)
        f.jacks.push_back (jack36 (j.label, j.dir, j.port, j.kind, j.x, 387));
    return f;
}
} // namespace

// Builds each listed module through the factory, checks that it is a NewSoundPanel, sizes it at
// 300 px per slot by 432 and compares it with its expected face.
TEST (NewSoundPanel, FacesAsDrawn)
{
    FactoryRig rig;
    const struct
    {
        const char* type;
        int instance;
        Face face;
    } cases[] { { "atl", 0, atlas() }, { "atl", 23, atlas() }, { "cas", 1, cascade() }, { "pdx", 11, paradox() } };
    for (const auto& c : cases)
    {
        // The instance key labels every failure through SCOPED_TRACE and is handed to expectFace
        // with the face.
        const auto key = zorlin::findModuleType (c.type)->instanceKey (c.instance);
        SCOPED_TRACE (key);
        auto panel = rig.make (c.type, c.instance);
        ASSERT_NE (dynamic_cast<zorlin::NewSoundPanel*> (panel.get()), nullptr);
        // Width is the type's slot count times 300 px; the twisted oscillator, two slots wide,
        // gets 600.
        panel->setSize (300 * zorlin::findModuleType (c.type)->width, 432);
        expectFace (*panel, key, c.face);
    }
}

TEST (NewSoundPanel, ModelListIsTheOscillatorsOwn)
{
    const auto& engine = zorlin::Riraz::modelNames();
    // The engine must list exactly 47 models, the number in the macro oscillator's section title.
    ASSERT_EQ (engine.size(), 47);
    for (int i = 0; i < 47; ++i)
        EXPECT_EQ (juce::String (zorlin::NewSoundPanel::modelNames[i]), engine[i]) << i;
    // Checking the first, a middle and the last entry pins the order, not just the length.
    EXPECT_STREQ (zorlin::NewSoundPanel::modelNames[0], "CS Saw");
    EXPECT_STREQ (zorlin::NewSoundPanel::modelNames[28], "Plucked");
    EXPECT_STREQ (zorlin::NewSoundPanel::modelNames[46], "Digital Mod");

    // Choosing model 28 on the panel selects it in the engine.
    FactoryRig rig;
    auto panel = rig.make ("atl", 2);
    // Instance 2 of the macro oscillator answers to the prefix atlC, so its selector and its
    // parameter share the id atlC.model.
    auto* model = panel->modeBox ("atlC.model");
    ASSERT_NE (model, nullptr);
    // A synchronous notification makes the box write through to the parameter before the check
    // below reads it.
    model->box.setSelectedItemIndex (28, juce::sendNotificationSync);
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (rig.processor.apvts.getParameter ("atlC.model"));
    ASSERT_NE (choice, nullptr);
    EXPECT_EQ (choice->getIndex(), 28);
}

// Builds each of the three types at instance 0 and checks naming and caption rules on the built
// panel rather than against a drawn face.
TEST (NewSoundPanel, NamesAndLayoutRules)
{
    FactoryRig rig;
    for (const auto* type : { "atl", "pdx", "cas" })
    {
        auto panel = rig.make (type, 0);
        ASSERT_NE (panel, nullptr) << type;
        // Knobs and their sliders answer to the parameter id, selectors (box
        // and combo, and the combo's tooltip) to their label.
        for (auto* knob : childrenOf<zorlin::LabeledKnob> (*panel))
        {
            EXPECT_EQ (knob->getName(), knob->parameterId);
            EXPECT_EQ (knob->slider.getName(), knob->parameterId);
        }
        // Captions come from the painted rows and boxes from the child components. Pairing them by
        // index assumes both lists are in the same order, and the size check guards against a
        // selector without a caption.
        const auto captions = paintedRows (*panel, zorlin::PanelRow::Kind::Caption);
        const auto boxes = childrenOf<zorlin::ModeBox> (*panel);
        ASSERT_EQ (captions.size(), boxes.size()) << type;
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            EXPECT_EQ (boxes[i]->getName(), captions[i].text);
            EXPECT_EQ (boxes[i]->box.getName(), captions[i].text);
            EXPECT_EQ (boxes[i]->box.getTooltip(), captions[i].text);
            // Each caption 11 px above its box, as wide.
            EXPECT_EQ (captions[i].bounds, boxes[i]->getBounds().withY (boxes[i]->getY() - 11).withHeight (9));
        }
        // Every jack child must be 36 px tall, whatever the module.
        for (auto* jack : childrenOf<Jack> (*panel))
            EXPECT_EQ (jack->getBounds().getHeight(), 36) << type;
    }
    // The twisted oscillator is two slots wide and its patch bay one line.
    EXPECT_EQ (zorlin::findModuleType ("pdx")->width, 2);
}
