// The panels whose faces move with the sound: the filter bank's band lamps,
// the router's dots, the clock, utility-bay and mixer lamps and the preset
// computer's lit slot, and the tick's feeds that drive them from what the
// modules publish.

#include "editor/PanelFeedRows.h"
#include "modules/Bulkhead.h"
#include "modules/Conflux.h"
#include "modules/ContactPlate.h"
#include "modules/FlightComputer.h"
#include "modules/FlightPath.h"
#include "modules/MemoryCore.h"
#include "modules/Orbit.h"
#include "modules/Pulsar.h"
#include "modules/Spectra.h"
#include "modules/VectorField.h"
#include "panels/FieldPanels.h"
#include "panels/FlightComputerPanel.h"
#include "panels/PlayedPanels.h"
#include "panels/SequencerPanels.h"
#include "panels/UtilityPanels.h"
#include "tests/editor/EditorRig.h"
#include "tests/editor/RepaintLog.h"
#include "tests/panels/FaceCheck.h"

#include <gtest/gtest.h>

#include <limits>

using namespace panel_testing;
using zorlin::Jack;
using Kind = zorlin::Port::Kind;
using R = juce::Rectangle<int>;

namespace
{
// Broken inputs handed to the setters and feeds below; every expectation that uses them reads the
// stored or shown value as 0.
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

// Builds a rack panel through the factory rig and gives it the size the code sets for that type:
// 300 px for each unit of the module type's width by 432 px tall, so a width of 2 gives 600 by
// 432. A null from the factory is returned as it is, and each caller asserts on it before use.
std::unique_ptr<zorlin::TablePanel> shown (FactoryRig& rig, const char* type, int instance)
{
    auto panel = rig.make (type, instance);
    if (panel != nullptr)
    {
        panel->setSize (300 * zorlin::findModuleType (type)->width, 432);
        panel->setVisible (true);
    }
    return panel;
}

// Lamp levels in index order, so comparing with a vector checks both the lamp count and which lamp
// holds which value.
std::vector<float> lampLevels (const zorlin::TablePanel& panel)
{
    std::vector<float> out;
    for (int i = 0; i < panel.lampCount(); ++i)
        out.push_back (panel.lamp (i)->level);
    return out;
}

// The expected Spectra layout. Each of the 16 bands repeats at a 35 px pitch: band 16 (i = 15) has
// its slider at x 543, its lamp at x 546 and its caption at x 539, the caption ending at 575,
// inside the filter bank section that ends at 592.
Face spectra()
{
    Face f { "SPECTRA", "SIXTEEN-BAND FILTER BANK" };
    f.sections = { { "16 BAND FILTER BANK", { 8, 46, 584, 200 } }, { "RESPONSE", { 8, 256, 284, 100 } },
                   { "SIGNAL", { 300, 256, 292, 100 } } };
    f.knobs = { { ".q", "Q", { 18, 268, 58, 76 } }, { ".response", "RESPONSE", { 84, 268, 66, 76 } },
                { ".tilt", "TILT", { 158, 268, 58, 76 } }, { ".level", "LEVEL", { 224, 268, 58, 76 } } };
    // One caption per band in band order; the loop below reads exactly 16 of them.
    const char* labels[] { "35", "50", "75", "110", "160", "235", "350", "500",
                           "750", "1.1k", "1.6k", "2.3k", "3.5k", "5.0k", "7.5k", "11.0k" };
    for (int i = 0; i < 16; ++i)
    {
        f.sliders.push_back ({ ".b" + juce::String (i + 1), {}, { 18 + 35 * i, 84, 28, 150 } });
        f.lamps.push_back ({ 21 + 35 * i, 58, 22, 22 });
        f.captions.push_back ({ labels[i], { 14 + 35 * i, 236, 36, 8 }, 6.5f, juce::Justification::centred });
    }
    // Inputs and outputs are numbered apart, each from 0, so IN and ODD both carry index 0.
    f.jacks = { jackAt ("IN", Jack::Input, 0, Kind::Audio, 310, 268),    jackAt ("MOD", Jack::Input, 1, Kind::Audio, 350, 268),
                jackAt ("TILT", Jack::Input, 2, Kind::Cv, 390, 268),     jackAt ("ODD", Jack::Output, 0, Kind::Audio, 310, 318),
                jackAt ("EVEN", Jack::Output, 1, Kind::Audio, 350, 318), jackAt ("ALL", Jack::Output, 2, Kind::Audio, 390, 318) };
    return f;
}

Face vectorField()
{
    // Four channel strips 84 px apart. Port numbers run by role, not by strip: channel i has IN at
    // i, X at 4 + i and Y at 8 + i, so channel 3 (i = 2) has inputs 2, 6 and 10, and its strip
    // starts at y 214.
    Face f { "VECTOR FIELD", "QUAD SPATIAL ROUTER" };
    for (int i = 0; i < 4; ++i)
    {
        const juce::String n (i + 1);
        const auto a = 84 * i;
        f.sections.push_back ({ "CH " + n, { 8, 46 + a, 322, 80 } });
        f.knobs.push_back ({ n + ".level", "LEVEL", { 12, 50 + a, 50, 56 } });
        f.knobs.push_back ({ n + ".angle", "ANGLE", { 64, 52 + a, 46, 52 } });
        f.knobs.push_back ({ n + ".radius", "RADIUS", { 112, 52 + a, 46, 52 } });
        f.knobs.push_back ({ n + ".rate", "RATE", { 160, 52 + a, 46, 52 } });
        f.toggles.push_back ({ n + ".dir", "REV", { 210, 64 + a, 38, 20 } });
        f.jacks.push_back (jackAt ("IN", Jack::Input, i, Kind::Audio, 254, 48 + a));
        f.jacks.push_back (jackAt ("X", Jack::Input, 4 + i, Kind::Cv, 254, 88 + a));
        f.jacks.push_back (jackAt ("Y", Jack::Input, 8 + i, Kind::Cv, 292, 88 + a));
    }
    // The output block and the spatial field occur once, so they are added after the strips.
    f.sections.push_back ({ "QUAD OUTPUTS", { 338, 290, 246, 138 } });
    f.sections.push_back ({ "SPATIAL FIELD", { 344, 54, 234, 222 } });
    f.jacks.push_back (jackAt ("FRONT L", Jack::Output, 0, Kind::Audio, 340, 300));
    f.jacks.push_back (jackAt ("FRONT R", Jack::Output, 1, Kind::Audio, 386, 300));
    f.jacks.push_back (jackAt ("REAR L", Jack::Output, 2, Kind::Audio, 340, 360));
    f.jacks.push_back (jackAt ("REAR R", Jack::Output, 3, Kind::Audio, 386, 360));
    return f;
}

// Mode boxes list their choices in the order of the parameter's values.
Face pulsar()
{
    Face f { "PULSAR", "CLOCK + RATCHET" };
    f.sections = { { "PENDULUM", { 8, 46, 284, 148 } }, { "DIVIDERS", { 8, 200, 284, 100 } }, { "RATCHET", { 8, 306, 284, 104 } } };
    f.captions = { { "RULE", { 14, 314, 94, 9 }, 7.0f }, { "SET", { 134, 214, 62, 9 }, 7.0f } };
    f.knobs = { { ".rate", "RATE", { 14, 58, 62, 86 } },    { ".swing", "SWING", { 80, 60, 56, 82 } },
                { ".density", "DENSITY", { 140, 60, 56, 82 } }, { ".divA", "DIV A", { 14, 210, 56, 80 } },
                { ".divB", "DIV B", { 74, 210, 56, 80 } },  { ".limit", "LIMIT", { 116, 314, 58, 78 } } };
    f.toggles = { { ".run", "RUN", { 202, 64, 44, 22 } } };
    f.modes = { { ".set", {}, { 134, 226, 62, 20 }, { "ALL", "ODD", "EVEN", "PRIME", "TRIPLET", "FIB", "POW2" } },
                { ".rule", {}, { 14, 326, 94, 22 }, { "UP", "DOWN", "UP/DOWN", "RANDOM", "DRUNK" } } };
    f.jacks = { jackAt ("CLK", Jack::Input, 0, Kind::Pulse, 202, 94),     jackAt ("RAT IN", Jack::Input, 1, Kind::Pulse, 182, 320),
                jackAt ("TICK", Jack::Output, 0, Kind::Pulse, 240, 94),   jackAt ("DIV A", Jack::Output, 1, Kind::Pulse, 202, 210),
                jackAt ("DIV B", Jack::Output, 2, Kind::Pulse, 242, 210), jackAt ("RATCHET", Jack::Output, 3, Kind::Pulse, 222, 320),
                jackAt ("TOCK", Jack::Output, 4, Kind::Pulse, 240, 140) };
    f.lamps = { { 206, 146, 22, 22 }, { 206, 254, 22, 22 }, { 246, 254, 22, 22 }, { 258, 326, 22, 22 } };
    return f;
}

// Two CV bays over two audio bays, 96 px apart. Each bay takes inputs 2m and 2m + 1, and only IN
// and OUT follow the bay's kind, while MOD is CV in every bay. Bay 3 (m = 2) thus has an audio IN
// at input 4, the port the utility bay test patches an oscillator into.
Face bulkhead()
{
    Face f { "UTILITY BAY", "FOUR SWAPPABLE BAYS" };
    for (int m = 0; m < 4; ++m)
    {
        const juce::String n (m + 1);
        const auto a = 96 * m;
        const auto kind = m < 2 ? Kind::Cv : Kind::Audio;
        f.sections.push_back ({ "BAY " + n + (m < 2 ? "  CV" : "  AUDIO"), { 8, 46 + a, 284, 92 } });
        f.modes.push_back ({ n + ".type", {}, { 14, 56 + a, 76, 20 }, { "ATTEN", "SLEW", "AR", "VCA", "LFO" } });
        f.knobs.push_back ({ n + ".k1", "K1", { 96, 50 + a, 52, 76 } });
        f.knobs.push_back ({ n + ".k2", "K2", { 152, 50 + a, 52, 76 } });
        f.jacks.push_back (jackAt ("IN", Jack::Input, 2 * m, kind, 210, 50 + a));
        f.jacks.push_back (jackAt ("MOD", Jack::Input, 2 * m + 1, Kind::Cv, 210, 92 + a));
        f.jacks.push_back (jackAt ("OUT", Jack::Output, m, kind, 248, 50 + a));
        f.lamps.push_back ({ 252, 98 + a, 22, 22 });
    }
    return f;
}

// Six channel rows 52 px apart, then the preamp, master and two main lamps. Outputs are pushed as
// ENV (2), L (0), R (1); the index, not the push order, names each port. The lamps end up as six
// channel lamps followed by left and right, the eight levels the lamp feed test reads in that
// order.
Face conflux()
{
    Face f { "CONFLUX", "MIXER + PREAMP" };
    f.sections = { { "INPUTS", { 8, 40, 284, 324 } }, { "MAIN OUT", { 8, 372, 284, 56 } } };
    f.captions = { { "PAN CV 1-2", { 186, 44, 80, 8 }, 7.0f }, { "CH 1 GAIN", { 232, 110, 60, 8 }, 7.0f, juce::Justification::centred } };
    for (int i = 0; i < 6; ++i)
    {
        const juce::String n (i + 1);
        const auto a = 52 * i;
        f.jacks.push_back (jackAt (n, Jack::Input, i, Kind::Audio, 12, 54 + a));
        f.knobs.push_back ({ n + ".level", "LEVEL", { 52, 46 + a, 52, 56 } });
        f.knobs.push_back ({ n + ".pan", "PAN", { 108, 48 + a, 48, 52 } });
        f.lamps.push_back ({ 162, 56 + a, 20, 20 });
    }
    f.jacks.push_back (jackAt ("PAN 1", Jack::Input, 6, Kind::Cv, 190, 54));
    f.jacks.push_back (jackAt ("PAN 2", Jack::Input, 7, Kind::Cv, 190, 100));
    f.jacks.push_back (jackAt ("ENV", Jack::Output, 2, Kind::Cv, 238, 118));
    f.jacks.push_back (jackAt ("L", Jack::Output, 0, Kind::Audio, 20, 384));
    f.jacks.push_back (jackAt ("R", Jack::Output, 1, Kind::Audio, 60, 384));
    f.knobs.push_back ({ ".gain", "PREAMP", { 232, 48, 52, 60 } });
    f.knobs.push_back ({ ".master", "MASTER", { 190, 370, 56, 60 } });
    f.lamps.push_back ({ 104, 388, 20, 20 });
    f.lamps.push_back ({ 128, 388, 20, 20 });
    return f;
}

// The preset computer's jacks carry explicit 34 by 46 bounds instead of going through jackAt.
Face flightComputer()
{
    Face f { "FLIGHT COMPUTER", "8-SLOT PRESET COMPUTER" };
    f.sections = { { "PROGRAM", { 8, 40, 284, 150 } }, { "SLOTS", { 8, 200, 284, 156 } }, { "CONTROL", { 8, 358, 284, 66 } } };
    f.knobs = { { ".rate", "RATE", { 20, 56, 74, 84 } }, { ".slots", "SLOTS", { 104, 56, 74, 84 } },
                { ".morph", "MORPH", { 188, 56, 74, 84 } } };
    f.modes = { { ".order", {}, { 20, 158, 152, 22 }, { "FORWARD", "PING-PONG", "RANDOM" } } };
    f.toggles = { { ".run", "RUN", { 188, 158, 74, 22 } } };
    f.jacks = { { "ADV", Jack::Input, 0, Kind::Pulse, { 24, 372, 34, 46 } }, { "CHG", Jack::Output, 0, Kind::Pulse, { 232, 372, 34, 46 } } };
    return f;
}

// Builds the preset computer directly rather than through rig.make, keyed prgA at the first prg
// graph index with an empty tag; module may be null, which the lit slot test relies on.
std::unique_ptr<zorlin::FlightComputerPanel> computerPanel (FactoryRig& rig, zorlin::FlightComputer* module)
{
    auto panel = std::make_unique<zorlin::FlightComputerPanel> (rig.processor.apvts, rig.cables,
                                                                zorlin::findModuleType ("prg")->graphIndex (0), "prgA",
                                                                module, juce::String());
    panel->setSize (300, 440);
    panel->setVisible (true);
    return panel;
}

// The pixel the drawing looks at in a slot circle: 4 px in, at mid height.
juce::Colour slotPixel (const juce::Image& image, int slot)
{
    // Both lit-slot tests read their pixel through this, so they follow any change to slotSquare.
    const auto q = zorlin::FlightComputerPanel::slotSquare (slot).getPosition();
    return image.getPixelAt (q.x + 4, q.y + 13);
}
} // namespace

// Each case uses its own instance number, so the expected keys come from instanceKey for that
// instance; SCOPED_TRACE tags any failure with the key.
TEST (LivePanels, FacesAsDrawn)
{
    FactoryRig rig;
    const struct
    {
        const char* type;
        int instance;
        Face face;
    } cases[] { { "spc", 11, spectra() }, { "rtr", 0, vectorField() }, { "pen", 23, pulsar() },
                { "mm", 2, bulkhead() },  { "mix", 0, conflux() } };
    for (const auto& c : cases)
    {
        const auto key = zorlin::findModuleType (c.type)->instanceKey (c.instance);
        SCOPED_TRACE (key);
        auto panel = shown (rig, c.type, c.instance);
        ASSERT_NE (panel, nullptr);
        expectFace (*panel, key, c.face);
    }

    // The computer is checked apart because the factory does not make it; its table is also
    // checked against the parameter tree, and an empty problem list is expected.
    auto computer = computerPanel (rig, rig.processor.prgModules[0]);
    expectFace (*computer, "prgA", flightComputer());
    EXPECT_EQ (computer->knob ("prgA.morph")->slider.getProperties()["caprole"].toString(), "1") << "the red cap";
    EXPECT_TRUE (zorlin::panelTableProblems (computer->table(), "prg", "prgA", rig.processor.apvts).isEmpty());
}

TEST (LivePanels, SpectraBandsArePlainSlidersWithLabelledLamps)
{
    FactoryRig rig;
    auto panel = shown (rig, "spc", 0);
    // A dynamic_cast to a reference throws std::bad_cast if the factory built another class,
    // failing the test at this point.
    auto& spectra = dynamic_cast<zorlin::SpectraPanel&> (*panel);
    for (int n = 1; n <= 16; ++n)
    {
        auto* band = panel->slider ("spcA.b" + juce::String (n));
        ASSERT_NE (band, nullptr);
        // A null cast means the band is not an RClickSlider.
        EXPECT_EQ (dynamic_cast<zorlin::RClickSlider*> (band), nullptr) << "no opt-out, no touch lens";
        EXPECT_EQ (band->getSliderStyle(), juce::Slider::LinearVertical);
        EXPECT_EQ (band->getTextBoxPosition(), juce::Slider::NoTextBox);
    }
    // Setting the parameter through the rig must move the slider, which shows that the band is
    // attached to its parameter.
    rig.set ("spcA.b7", 2.0f);
    EXPECT_NEAR (panel->slider ("spcA.b7")->getValue(), 2.0, 1.0e-4);

    const struct
    {
        float hz;
        const char* label;
    } labels[] { { 750.0f, "750" }, { 2350.0f, "2.3k" }, { 11000.0f, "11.0k" }, { 35.0f, "35" }, { 5000.0f, "5.0k" } };
    // bandLabel gives whole hertz below a thousand and kilohertz with one decimal above, as each
    // row pins: 2350 Hz shows as 2.3k and 5000 Hz as 5.0k.
    for (const auto& l : labels)
        EXPECT_EQ (zorlin::SpectraPanel::bandLabel (l.hz), l.label) << l.hz;

    // setBandLevel holds a lamp to 0..1, so 1.5 lands on 1 and -2 on 0. A NaN sent after 0.7 must
    // leave 0, not keep 0.7.
    spectra.setBandLevel (3, 1.5f);
    EXPECT_EQ (panel->lamp (3)->level, 1.0f) << "lamp 4 holds 1";
    spectra.setBandLevel (3, -2.0f);
    EXPECT_EQ (panel->lamp (3)->level, 0.0f);
    spectra.setBandLevel (5, 0.7f);
    spectra.setBandLevel (5, notANumber);
    EXPECT_EQ (panel->lamp (5)->level, 0.0f) << "a NaN shows as 0";
    // Band numbers outside 0..15 must be ignored, and the render after them must still complete.
    for (const auto band : { -1, 16, 1 << 30 })
        spectra.setBandLevel (band, 1.0f);
    render (*panel);
}

TEST (LivePanels, RouterDotsFollowLevelAndPlace)
{
    FinishZero finish;
    FactoryRig rig;
    auto panel = shown (rig, "rtr", 0);
    auto& field = dynamic_cast<zorlin::VectorFieldPanel&> (*panel);
    using Dot = zorlin::VectorFieldPanel::Dot;
    // Channels 2 to 4 parked in far corners, out of channel 1's way.
    const auto park = [&]
    {
        // A Dot is level, x, y, so these put level 0 dots in the top-right, bottom-left and
        // bottom-right corners.
        field.dots[1] = { 0.0f, 1.0f, 1.0f };
        field.dots[2] = { 0.0f, -1.0f, -1.0f };
        field.dots[3] = { 0.0f, 1.0f, -1.0f };
    };

    // dotCentre maps x from -1..1 onto 350..572 and y from 1..-1 onto 60..270, so the middle (0,
    // 0) lands on (461, 165): 111 px per unit of x and 105 px per unit of y.
    EXPECT_EQ (zorlin::VectorFieldPanel::dotCentre ({ 0.0f, -1.0f, 1.0f }), juce::Point<float> (350.0f, 60.0f));
    EXPECT_EQ (zorlin::VectorFieldPanel::dotCentre ({ 0.0f, 1.0f, -1.0f }), juce::Point<float> (572.0f, 270.0f));
    EXPECT_EQ (zorlin::VectorFieldPanel::dotCentre ({ 0.0f, 0.0f, 0.0f }), juce::Point<float> (461.0f, 165.0f));

    // The plate where channel 1's dot will be, with the dot elsewhere.
    park();
    // Channel 1 sits in the top-left corner, so bare holds the plate alone around the centre.
    field.dots[0] = { 0.0f, -1.0f, 1.0f };
    const auto bare = render (field);
    const auto red = zorlin::colours::capRed;

    // Level 0 at the centre: radius 4 (a pixel 3 px left is in, 6 px left is
    // out) at alpha 0.25.
    field.dots[0] = { 0.0f, 0.0f, 0.0f };
    auto image = render (field);
    // The expected colour is cap red laid at a quarter over what the plate shows at that pixel.
    const auto quarter = bare.getPixelAt (458, 165).interpolatedWith (red, 0.25f);
    EXPECT_TRUE (near (image.getPixelAt (458, 165), quarter, 8)) << image.getPixelAt (458, 165).toDisplayString (false);
    EXPECT_TRUE (near (image.getPixelAt (455, 165), bare.getPixelAt (455, 165), 2));

    // Level 1: radius 9 at alpha 0.95, so 7 px left is all but the colour.
    field.dots[0] = { 1.0f, 0.0f, 0.0f };
    image = render (field);
    // x 454 is 7 px left of the centre, inside the radius 9 dot.
    EXPECT_TRUE (near (image.getPixelAt (454, 165), red, 16)) << image.getPixelAt (454, 165).toDisplayString (false);
    EXPECT_TRUE (near (image.getPixelAt (450, 165), bare.getPixelAt (450, 165), 2)) << "11 px left is outside";

    // The corners: x -1, y 1 at the top-left of the field.
    field.dots[0] = { 1.0f, -1.0f, 1.0f };
    image = render (field);
    EXPECT_TRUE (near (image.getPixelAt (355, 60), red, 16));
    // Channel 1 now takes the bottom-right corner where channel 4 was parked, so channel 4 moves
    // to the top-left and leaves the corner pixel to channel 1.
    field.dots[0] = { 1.0f, 1.0f, -1.0f };
    field.dots[3] = { 0.0f, -1.0f, 1.0f };
    image = render (field);
    EXPECT_TRUE (near (image.getPixelAt (567, 270), red, 16));

    // A finish change reaches the dots at the next paint.
    zorlin::applyTheme (3);
    // applyTheme changes the colours the paint reads, so the red checked after it is read again
    // from zorlin::colours.
    ASSERT_FALSE (near (zorlin::colours::capRed, red, 16)) << "the finish must differ for this to show anything";
    park();
    field.dots[0] = { 1.0f, 0.0f, 0.0f };
    image = render (field);
    EXPECT_TRUE (near (image.getPixelAt (454, 165), zorlin::colours::capRed, 16))
        << image.getPixelAt (454, 165).toDisplayString (false);
    // Channels 2 to 4 have their own colours; channel 1's cap red is the one checked by pixel
    // above.
    EXPECT_EQ (zorlin::VectorFieldPanel::dotColour (1), zorlin::colours::accent);
    EXPECT_EQ (zorlin::VectorFieldPanel::dotColour (2), juce::Colour (0xff5f9e6e));
    EXPECT_EQ (zorlin::VectorFieldPanel::dotColour (3), juce::Colour (0xffd0802e));

    // Values far outside the field, negative levels and non-numbers paint.
    for (const auto v : { 1.0e30f, -1.0e30f, inf, -inf, notANumber, -5.0f, 40.0f })
    {
        // Each value goes into all four channels, in different places and with different signs;
        // only that the paint completes is checked.
        field.dots = { { Dot { v, v, v }, Dot { -v, v, 0.0f }, Dot { 1.0f, v, -v }, Dot { v, 0.0f, 0.0f } } };
        render (field);
    }
}

TEST (LivePanels, RouterFeedStoresUnclampedAndRepaintsOnlyWhereADotWasAndIs)
{
    FactoryRig rig;
    auto panel = shown (rig, "rtr", 1);
    auto& field = dynamic_cast<zorlin::VectorFieldPanel&> (*panel);
    auto& module = *rig.processor.rtrModules[1];
    auto& log = editor_testing::RepaintLog::on (field);
    // publish stores one channel's values in the module's atomics, clears the log and runs one
    // feed, so each check sees only that feed's repaints.
    const auto publish = [&] (int channel, float level, float x, float y)
    {
        module.levels[(size_t) channel].store (level);
        module.xs[(size_t) channel].store (x);
        module.ys[(size_t) channel].store (y);
        log.areas.clear();
        zorlin::feeds::feedVectorField (field, module);
    };

    // Changes this small from a resting dot (level 0.02, x 0.01, y -0.01) make no repaint and are
    // not stored: dot 3 keeps level 0 although 0.02 was published.
    for (const auto& [level, x, y] : { std::tuple { 0.02f, 0.0f, 0.0f }, std::tuple { 0.0f, 0.01f, 0.0f },
                                       std::tuple { 0.0f, 0.0f, -0.01f } })
    {
        publish (2, level, x, y);
        EXPECT_TRUE (log.areas.empty()) << level << " " << x << " " << y;
        EXPECT_EQ (field.dots[2].level, 0.0f);
    }

    // Only around the dot that moved, where it was and where it is: a level
    // 0 dot is 8 px across, its ring and number a little more.
    const auto around = [&] (juce::Point<int> centre, const char* what)
    {
        // around wants exactly one repaint area, covering the 11 by 11 square about the dot's
        // centre but no more than 400 px².
        ASSERT_EQ (log.areas.size(), 1u) << what;
        const auto a = log.areas[0];
        EXPECT_TRUE (a.contains (R (centre.x - 5, centre.y - 5, 11, 11))) << what << ": " << a.toString();
        EXPECT_LE (a.getWidth() * a.getHeight(), 20 * 20) << what << ": " << a.toString();
    };
    publish (2, 0.03f, 0.0f, 0.0f);
    around ({ 461, 165 }, "a level that grew");
    EXPECT_FLOAT_EQ (field.dots[2].level, 0.03f);
    // A y of 0.011 moves channel 1's dot up by 0.011 × 105 ≈ 1.2 px, from y 165 to about 164,
    // which passes the threshold that a y of -0.01 on channel 3 did not.
    publish (0, 0.0f, 0.0f, 0.011f);
    around ({ 461, 164 }, "a dot that moved up");

    // A jump across the field repaints the two places, not the field
    // between them.
    publish (1, 0.0f, -1.0f, 1.0f);
    // Channel 2 jumps from the centre to (-1, 1). The first area is the square about its old place
    // (461, 165) and the second the square about its new one (350, 60).
    ASSERT_EQ (log.areas.size(), 2u);
    EXPECT_TRUE (log.areas[0].contains (R (456, 160, 11, 11))) << log.areas[0].toString();
    EXPECT_TRUE (log.areas[1].contains (R (345, 55, 11, 11))) << log.areas[1].toString();

    // The feed stores values outside the field as they are; only non-finite ones are replaced, as
    // the next step shows.
    publish (3, 2.5f, -3.0f, 7.0f);
    EXPECT_FLOAT_EQ (field.dots[3].level, 2.5f) << "not clamped";
    EXPECT_FLOAT_EQ (field.dots[3].x, -3.0f);
    EXPECT_FLOAT_EQ (field.dots[3].y, 7.0f);

    // NaN and both infinities each become 0.
    publish (3, notANumber, inf, -inf);
    EXPECT_EQ (field.dots[3].level, 0.0f) << "a broken value reads as 0";
    EXPECT_EQ (field.dots[3].x, 0.0f);
    EXPECT_EQ (field.dots[3].y, 0.0f);
}

// The kept face shows what a fresh paint shows after the dots move: a dot
// on the field's edge reaches past it, and leaving that edge it must take
// all of its pixels along.
TEST (LivePanels, RouterDotsLeaveNothingBehindOnTheKeptFace)
{
    FinishZero finish;
    FactoryRig rig;
    auto panel = shown (rig, "rtr", 0);
    auto& field = dynamic_cast<zorlin::VectorFieldPanel&> (*panel);
    auto& module = *rig.processor.rtrModules[0];
    // differsFromFresh compares the face the rack keeps across feeds with a fresh paint over an
    // area; 0 is expected, meaning the two agree there.
    KeptFaceRack kept (field);
    // All four channels are stored before the single feed call, so each step moves every dot at
    // once.
    const auto publish = [&] (std::array<std::array<float, 3>, 4> dots)
    {
        for (size_t i = 0; i < 4; ++i)
        {
            module.levels[i].store (dots[i][0]);
            module.xs[i].store (dots[i][1]);
            module.ys[i].store (dots[i][2]);
        }
        zorlin::feeds::feedVectorField (field, module);
    };

    // Loud dots on each edge and a corner, then all of them into the middle
    // and on to the other side.
    const std::vector<std::array<std::array<float, 3>, 4>> steps {
        { { { 1.0f, -1.0f, 0.0f }, { 1.0f, 1.0f, 0.3f }, { 1.0f, 0.2f, 1.0f }, { 1.0f, -1.0f, -1.0f } } },
        { { { 0.5f, 0.0f, 0.0f }, { 0.5f, 0.1f, 0.0f }, { 0.5f, 0.0f, 0.1f }, { 0.5f, 0.1f, 0.1f } } },
        { { { 1.0f, 1.0f, -0.5f }, { 0.0f, -1.0f, -0.2f }, { 1.0f, -0.4f, -1.0f }, { 1.0f, 1.0f, 1.0f } } },
    };
    // The checked area is the field grown by 12 px on each side, more than the 9 px radius of a
    // level 1 dot, so pixels that a dot on the edge leaves outside the field are checked too.
    for (size_t k = 0; k < steps.size(); ++k)
    {
        publish (steps[k]);
        // The field with a dot's reach around it.
        EXPECT_EQ (kept.differsFromFresh (zorlin::VectorFieldPanel::fieldArea().expanded (12)), 0) << "step " << k;
    }
}

TEST (LivePanels, LampFeedsFollowTheirModules)
{
    FactoryRig rig;
    auto pen = shown (rig, "pen", 1);
    auto mm = shown (rig, "mm", 1);
    auto mix = shown (rig, "mix", 1);
    auto kbd = shown (rig, "kbd", 1);
    auto spc = shown (rig, "spc", 1);
    auto& pulsar = *rig.processor.penModules[1];
    auto& bays = *rig.processor.mmModules[1];
    auto& mixer = *rig.processor.mixModules[1];
    auto& plate = *rig.processor.kbdModules[1];
    auto& bank = *rig.processor.spcModules[1];

    // The published values include out-of-range and non-finite ones, to see what each feed holds
    // them to.
    const std::array<float, 4> ticks { 1.0f, 0.0f, 1.0f, 1.0f };
    for (size_t i = 0; i < 4; ++i)
        pulsar.lampLevels[i].store (ticks[i]);
    const std::array<float, 4> meters { 0.5f, 1.7f, -0.3f, notANumber };
    for (size_t i = 0; i < 4; ++i)
        bays.bayMeters[i].store (meters[i]);
    for (size_t i = 0; i < 6; ++i)
        mixer.channelMeters[i].store (0.1f * (float) (i + 1));
    mixer.leftMeter.store (0.9f);
    mixer.rightMeter.store (inf);
    plate.lamp.store (1.0f);
    bank.bandLevels[15].store (0.8f);

    // Through the rows the tick walks, by type and instance.
    for (const auto& [type, panel] : { std::pair { "pen", pen.get() }, std::pair { "mm", mm.get() },
                                       std::pair { "mix", mix.get() }, std::pair { "kbd", kbd.get() },
                                       std::pair { "spc", spc.get() } })
    {
        // Each type's row is looked up by name and given the panel, the processor and instance 1,
        // the way the tick walks them.
        auto feed = zorlin::feeds::findRackPanelFeed (type);
        ASSERT_NE (feed, nullptr) << type;
        feed (*panel, rig.processor, 1);
    }
    EXPECT_EQ (lampLevels (*pen), (std::vector<float> { 1.0f, 0.0f, 1.0f, 1.0f }));
    EXPECT_EQ (lampLevels (*mm), (std::vector<float> { 0.5f, 1.0f, 0.0f, 0.0f })) << "held to 0..1, NaN as 0";
    const auto mixLevels = lampLevels (*mix);
    ASSERT_EQ (mixLevels.size(), 8u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ (mixLevels[i], 0.1f * (float) (i + 1)) << "channel " << i + 1;
    EXPECT_FLOAT_EQ (mixLevels[6], 0.9f) << "left";
    EXPECT_FLOAT_EQ (mixLevels[7], 0.0f) << "right: infinity reads as 0";
    EXPECT_EQ (kbd->lamp (0)->level, 1.0f) << "the gate lamp";
    EXPECT_FLOAT_EQ (spc->lamp (15)->level, 0.8f);

    // A lamp fed 0.01 after 0 does not repaint.
    auto& log = editor_testing::RepaintLog::on (*mix->lamp (0));
    auto& quiet = dynamic_cast<zorlin::ConfluxPanel&> (*mix);
    // The log watches channel 1's lamp. The feed first sets that lamp to 0; a step of only 0.01 is
    // then not passed on, so the lamp neither repaints nor changes level.
    mixer.channelMeters[0].store (0.0f);
    zorlin::feeds::feedConflux (quiet, mixer);
    log.areas.clear();
    mixer.channelMeters[0].store (0.01f);
    zorlin::feeds::feedConflux (quiet, mixer);
    EXPECT_TRUE (log.areas.empty());
    EXPECT_EQ (mix->lamp (0)->level, 0.0f);

    // A panel of another class, or an instance beyond the table, is skipped.
    zorlin::feeds::findRackPanelFeed ("pen") (*mm, rig.processor, 1);
    zorlin::feeds::findRackPanelFeed ("mm") (*mm, rig.processor, 99);
    // A pen row given a utility bay panel and an mm row asked for instance 99 must both leave the
    // panel alone, so the bay lamps keep the levels set earlier.
    EXPECT_EQ (lampLevels (*mm), (std::vector<float> { 0.5f, 1.0f, 0.0f, 0.0f }));
    EXPECT_EQ (zorlin::feeds::findRackPanelFeed ("atl"), nullptr) << "the sound sources show nothing live";
}

TEST (LivePanels, StageAndTransportFeeds)
{
    FactoryRig rig;
    auto seq = shown (rig, "seq", 2);
    auto rot = shown (rig, "rot", 2);
    auto loop = shown (rig, "loop", 2);
    rig.processor.seqModules[2]->activeSteps[0].store (3);
    rig.processor.seqModules[2]->activeSteps[1].store (15);
    rig.processor.rotModules[2]->activeStep.store (11);
    auto& memory = *rig.processor.loopModules[2];
    memory.publishedPosition.store (0.25f);
    memory.publishedCount.store (5);
    memory.recordingFlag.store (true);

    for (const auto& [type, panel] : { std::pair { "seq", seq.get() }, std::pair { "rot", rot.get() },
                                       std::pair { "loop", loop.get() } })
        zorlin::feeds::findRackPanelFeed (type) (*panel, rig.processor, 2);

    // The sequencer shows two rows of 16 lamps, the second row after the first, so active steps 3
    // and 15 light lamps 3 and 16 + 15 = 31. The ring has 12 lamps, and step 11 lights the last of
    // them.
    auto lit = lampLevels (*seq);
    std::vector<float> expected (32, 0.0f);
    expected[3] = expected[16 + 15] = 1.0f;
    EXPECT_EQ (lit, expected);
    std::vector<float> ring (12, 0.0f);
    ring[11] = 1.0f;
    EXPECT_EQ (lampLevels (*rot), ring);
    // The loop panel's feed copies position, note count and recording flag into plain fields
    // rather than lamps.
    auto& transport = dynamic_cast<zorlin::MemoryCorePanel&> (*loop);
    EXPECT_FLOAT_EQ (transport.loopPhase, 0.25f);
    EXPECT_EQ (transport.noteCount, 5);
    EXPECT_TRUE (transport.recording);

    // A NaN position reaches the panel as phase 0.
    memory.publishedPosition.store (notANumber);
    zorlin::feeds::feedMemoryCore (transport, memory);
    EXPECT_EQ (transport.loopPhase, 0.0f);
}

TEST (LivePanels, ComputerSlotsOpenTheirMenuWithAnyButton)
{
    FactoryRig rig;
    auto panel = computerPanel (rig, rig.processor.prgModules[0]);
    std::vector<int> menus;
    int contextMenus = 0;
    // Counts the panel's own context menu. With onSlotMenu still unset, the right click below
    // lands where slot 1 lies and still raises that menu.
    panel->onContextMenu = [&] (zorlin::PanelBase*) { ++contextMenus; };

    // Without the hook a slot is bare panel: a right click there is the
    // panel's context menu.
    panel->mouseDown (mouseAt (*panel, { 30, 230 }, right));
    EXPECT_EQ (contextMenus, 1);

    panel->onSlotMenu = [&] (int slot) { menus.push_back (slot); };
    const struct
    {
        juce::Point<float> at;
        juce::ModifierKeys button;
        int slot;   // -1: the base rules
    } clicks[] { { { 26, 226 }, left, 0 },   { { 52, 226 }, left, -1 },  { { 51, 251 }, left, 0 },
                 { { 212, 288 }, left, 7 }, { { 100, 300 }, right, 5 }, { { 150, 226 }, left, 2 },
                 { { 26, 252 }, right, -1 } };
    // On a slot, either button raises the slot menu alone, with slots indexed from 0, so a right
    // click at (100, 300) gives slot 5. Off a slot, a left click does nothing and a right click
    // raises the context menu.
    for (const auto& c : clicks)
    {
        menus.clear();
        contextMenus = 0;
        panel->mouseDown (mouseAt (*panel, c.at, c.button));
        if (c.slot >= 0)
        {
            EXPECT_EQ (menus, std::vector<int> (1, c.slot)) << c.at.toString();
            EXPECT_EQ (contextMenus, 0) << c.at.toString();
        }
        else
        {
            EXPECT_TRUE (menus.empty()) << c.at.toString();
            EXPECT_EQ (contextMenus, c.button == right ? 1 : 0) << c.at.toString();
        }
    }
}

TEST (LivePanels, ComputerLightsTheActiveSlot)
{
    FinishZero finish;
    FactoryRig rig;
    auto& module = *rig.processor.prgModules[0];
    auto panel = computerPanel (rig, &module);
    const auto accent = zorlin::colours::accent;

    const struct
    {
        int active, lit;
    } cases[] { { 0, 0 }, { 4, 4 }, { 9, 7 }, { -1, 0 }, { 1 << 30, 7 } };
    // shownSlot is held to 0..7: 9 and 1 << 30 light index 7, and -1 lights index 0.
    for (const auto& c : cases)
    {
        module.shownSlot.store (c.active);
        const auto image = render (*panel);
        // Nearness to the accent within 3 counts as lit, and in each case only the expected slot
        // may pass.
        for (int s = 0; s < 8; ++s)
            EXPECT_EQ (near (slotPixel (image, s), accent, 3), s == c.lit) << "active " << c.active << " slot " << s;
    }

    // With no module, the panel lights index 0.
    auto orphan = computerPanel (rig, nullptr);
    const auto image = render (*orphan);
    EXPECT_TRUE (near (slotPixel (image, 0), accent, 3)) << "no module: slot 1";
    EXPECT_FALSE (near (slotPixel (image, 1), accent, 3));
}

TEST (LivePanels, EditorTickFollowsTheComputersSlot)
{
    FinishZero finish;
    editor_testing::EditorRig rig ({ { "opened", true }, { "sysOpen", true } }, { 6, "osc1@0,out@5" });
    auto& e = *rig.editor;
    // The editor makes one preset computer panel inside its drawer content, bound to the
    // processor's first prg module and graph index. findJack finds its jacks as it finds a rack
    // panel's.
    ASSERT_NE (e.computerPanel, nullptr);
    auto& panel = *e.computerPanel;
    EXPECT_EQ (panel.getParentComponent(), &e.computerDrawerContent);
    EXPECT_EQ (panel.getBounds(), R (0, 0, 300, 440));
    EXPECT_EQ (panel.moduleKey, "prgA");
    EXPECT_EQ (panel.tag, "");
    EXPECT_EQ (panel.module, rig.processor.prgModules[0]);
    EXPECT_EQ (panel.moduleIndex, rig.processor.prgIndices[0]);
    EXPECT_NE (e.findJack (panel.moduleIndex, 0, Jack::Output), nullptr) << "its jacks take part in patching";

    auto& module = *rig.processor.prgModules[0];
    module.shownSlot.store (2);
    // After a paint, litSlot holds the slot shown, so 2 is the panel's known slot before the feed
    // runs.
    render (panel);
    ASSERT_EQ (panel.litSlot, 2);

    // The morpher moves on to slot 6: one tick's feed repaints the panel.
    module.shownSlot.store (5);
    auto& log = editor_testing::RepaintLog::on (panel);
    // shownSlot 5 is the sixth slot counted from 0. The feed sees that it differs from litSlot and
    // asks for one repaint of the whole panel.
    zorlin::feeds::feedFlightComputer (panel);
    EXPECT_EQ (log.areas, std::vector<R> (1, panel.getLocalBounds()));
    panel.setCachedComponentImage (nullptr);
    const auto image = render (panel);
    EXPECT_TRUE (near (slotPixel (image, 5), zorlin::colours::accent, 3));
    EXPECT_FALSE (near (slotPixel (image, 2), zorlin::colours::accent, 3));

    // Nothing moved: no repaint.
    auto& quiet = editor_testing::RepaintLog::on (panel);
    // shownSlot is still 5 after the paint above, so the feed finds nothing changed.
    zorlin::feeds::feedFlightComputer (panel);
    EXPECT_TRUE (quiet.areas.empty());
    panel.setCachedComponentImage (nullptr);
}

TEST (LivePanels, UtilityBayJacksTakeTheirBaysSignal)
{
    FactoryRig rig;
    auto panel = shown (rig, "mm", 0);
    // Graph indices of the first oscillator and the first utility bay, used to build cables by
    // hand.
    const auto osc1 = zorlin::findModuleType ("osc")->graphIndex (0);
    const auto mmA = zorlin::findModuleType ("mm")->graphIndex (0);
    EXPECT_EQ (panel->jack (Jack::Input, 4)->label, "IN");
    EXPECT_EQ (panel->jack (Jack::Input, 4)->kind, Kind::Audio);
    EXPECT_EQ (panel->jack (Jack::Input, 0)->kind, Kind::Cv);
    // Output 0 of the oscillator fits bay 3's audio IN (input 4) but not bay 1's CV IN (input 0),
    // so each bay's kind reaches the graph's cable check.
    EXPECT_TRUE (rig.processor.graph.isValidCable ({ osc1, 0, mmA, 4, -1 })) << "audio into bay 3";
    EXPECT_FALSE (rig.processor.graph.isValidCable ({ osc1, 0, mmA, 0, -1 })) << "audio into bay 1";

    // An LFO bay keeps its knobs' names.
    rig.set ("mmA2.type", 4.0f);
    // Value 4 picks LFO, the fifth choice in the bays' mode list, and the K1 and K2 labels are
    // expected to stay as they are under it.
    EXPECT_EQ (panel->modeBox ("mmA2.type")->box.getText(), "LFO");
    EXPECT_EQ (panel->knob ("mmA2.k1")->label.getText(), "K1");
    EXPECT_EQ (panel->knob ("mmA2.k2")->label.getText(), "K2");
}
