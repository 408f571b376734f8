// The two step sequencers' faces: Flight Path's two rows of sixteen stages
// and Orbit's ring of twelve, their play toggles and gate length, and the
// stage lamps the editor's tick lights.

#include "panels/SequencerPanels.h"
#include "tests/editor/RepaintLog.h"
#include "tests/panels/FaceCheck.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using namespace panel_testing;
using zorlin::Jack;
using Kind = zorlin::Port::Kind;
using R = juce::Rectangle<int>;

namespace
{
// Root names in the order the root mode boxes list them; both sequencer faces expect the same
// twelve.
const juce::StringArray roots { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
// Sixteen scale names in the scale boxes' order, shared by both faces.
const juce::StringArray scales { "CHROMATIC", "MAJOR", "MINOR", "HARM MINOR", "MEL MINOR", "DORIAN", "PHRYGIAN",
                                 "LYDIAN", "MIXOLYDIAN", "LOCRIAN", "MAJ PENT", "MIN PENT", "BLUES", "WHOLE TONE",
                                 "HIRAJOSHI", "PHRYG DOM" };
// Every play toggle must carry exactly this tooltip: all 32 on Flight Path are checked, and
// Orbit's stage 12 as well.
const juce::String playTip { "On: play this step. Off: rest and hold the previous pitch." };

// Row B repeats row A's layout 192 px lower. Ids here omit the panel's own name, which expectFace
// is given separately, so "B.gate" is checked on seq2 as "seq2B.gate".
Face flightPath()
{
    Face f { "FLIGHT PATH", "16-STAGE SEQUENCER" };
    for (int r = 0; r < 2; ++r)
    {
        const juce::String p = r == 0 ? "A" : "B";
        // Worked example: row B's section starts at y 46 + 192 = 238 and its CLK jack at 68 + 192
        // = 260, which is the (266, 260) checked for seq2's input 1.
        const auto d = 192 * r;
        f.sections.push_back ({ "SEQUENCE " + p, { 8, 46 + d, 584, 184 } });
        f.captions.push_back ({ "GATE LENGTH", { 218, 208 + d, 78, 12 }, 7.0f, juce::Justification::centredRight });
        f.captions.push_back ({ "ROOT", { 368, 66 + d, 52, 9 }, 7.0f });
        f.captions.push_back ({ "SCALE", { 424, 66 + d, 108, 9 }, 7.0f });
        f.knobs.push_back ({ p + ".rate", "RATE", { 14, 58 + d, 58, 64 } });
        f.knobs.push_back ({ p + ".glide", "GLIDE", { 76, 58 + d, 58, 64 } });
        f.knobs.push_back ({ p + ".steps", "STAGES", { 138, 58 + d, 58, 64 } });
        f.toggles.push_back ({ p + ".run", "RUN", { 206, 78 + d, 46, 22 } });
        f.toggles.push_back ({ p + ".quant", "QUANT", { 536, 78 + d, 48, 22 } });
        f.modes.push_back ({ p + ".root", {}, { 368, 78 + d, 52, 22 }, roots });
        f.modes.push_back ({ p + ".scale", {}, { 424, 78 + d, 108, 22 }, scales });
        f.sliders.push_back ({ p + ".gate", {}, { 300, 204 + d, 280, 20 } });
        // Each row owns one clock input (index r) and two outputs (2r and 2r + 1), so row A's CV
        // and PULSE are outputs 0 and 1 and row B's are 2 and 3.
        f.jacks.push_back (jackAt ("CLK", Jack::Input, r, Kind::Pulse, 266, 68 + d));
        f.jacks.push_back (jackAt ("CV", Jack::Output, 2 * r, Kind::Cv, 306, 68 + d));
        f.jacks.push_back (jackAt ("PULSE", Jack::Output, 2 * r + 1, Kind::Pulse, 346, 68 + d));
        // Stages sit on a 36 px pitch: stage 16's mini knob spans x 554 to 588, inside the
        // section's right edge at 592.
        for (int i = 0; i < 16; ++i)
        {
            // The number text is 1-based, so ids run s1..s16 and play1..play16, while positions
            // use the 0-based i.
            const juce::String n (i + 1);
            // Lamps carry only a position. They are pushed in row order, so row A's sixteen come
            // before row B's, matching lamp indexes 0–15 and 16–31 used below.
            f.lamps.push_back ({ 21 + 36 * i, 130 + d, 20, 20 });
            f.miniKnobs.push_back ({ p + ".s" + n, {}, { 14 + 36 * i, 152 + d, 34, 34 } });
            f.toggles.push_back ({ p + ".play" + n, n, { 17 + 36 * i, 188 + d, 28, 16 } });
        }
    }
    return f;
}

// The ring's corners as listed for the drawing (knob; lamp; toggle).
const struct
{
    // Top-left corners of each stage's three controls, stage 1 at the top and going clockwise.
    // Stage 4's knob at (491, 209) has its 34 px centre at (508, 226), which is 138 px right of
    // the ring centre (370, 226).
    juce::Point<int> knob, lamp, toggle;
} ring[] {
    { { 353, 71 }, { 360, 46 }, { 357, 122 } },  { { 422, 89 }, { 445, 68 }, { 405, 134 } },
    { { 472, 140 }, { 507, 131 }, { 440, 170 } }, { { 491, 209 }, { 530, 216 }, { 453, 218 } },
    { { 472, 278 }, { 507, 301 }, { 440, 266 } }, { { 422, 328 }, { 444, 363 }, { 405, 301 } },
    { { 353, 347 }, { 360, 386 }, { 357, 314 } }, { { 284, 328 }, { 275, 363 }, { 309, 301 } },
    { { 233, 278 }, { 212, 301 }, { 273, 266 } }, { { 215, 209 }, { 190, 216 }, { 261, 218 } },
    { { 233, 139 }, { 212, 130 }, { 273, 169 } }, { { 284, 89 }, { 275, 68 }, { 309, 134 } },
};

// Orbit has a single sequence, so its ids start with the dot and take the panel name alone, such
// as "rotA.play12". Its gate is a knob rather than a slider. It adds three CV inputs beside the
// rate, glide and stages knobs.
Face orbit()
{
    Face f { "ORBIT", "TWELVE-STAGE CIRCULAR SEQUENCER" };
    f.sections = { { "STAGES", { 132, 46, 460, 380 } } };
    f.knobs = { { ".rate", "RATE", { 14, 54, 58, 66 } }, { ".glide", "GLIDE", { 14, 124, 58, 66 } },
                { ".steps", "STAGES", { 14, 194, 58, 66 } }, { ".gate", "GATE %", { 341, 194, 58, 66 } } };
    f.toggles = { { ".run", "RUN", { 14, 266, 58, 22 } }, { ".quant", "QUANT", { 14, 292, 58, 22 } } };
    f.modes = { { ".root", {}, { 14, 320, 58, 20 }, roots }, { ".scale", {}, { 14, 344, 108, 20 }, scales } };
    // Input 0 is the clock, and inputs 1 to 3 are the CVs. Each CV input sits 86 px in, 12 px
    // below the top of its knob (54, 124, 194).
    f.jacks = { jackAt ("CLK", Jack::Input, 0, Kind::Pulse, 14, 372),  jackAt ("CV", Jack::Output, 0, Kind::Cv, 52, 372),
                jackAt ("PULSE", Jack::Output, 1, Kind::Pulse, 90, 372), jackAt ("RATE", Jack::Input, 1, Kind::Cv, 86, 66),
                jackAt ("GLIDE", Jack::Input, 2, Kind::Cv, 86, 136),   jackAt ("STAGES", Jack::Input, 3, Kind::Cv, 86, 206) };
    for (int i = 0; i < 12; ++i)
    {
        const juce::String n (i + 1);
        // withPosition keeps each fixed size and moves it to the ring corner. Orbit's play toggles
        // are 26 px wide against Flight Path's 28.
        f.miniKnobs.push_back ({ ".s" + n, {}, R (34, 34).withPosition (ring[i].knob) });
        f.lamps.push_back (R (20, 20).withPosition (ring[i].lamp));
        f.toggles.push_back ({ ".play" + n, n, R (26, 16).withPosition (ring[i].toggle) });
    }
    return f;
}

// Reads lamp levels by the panel's lamp index, so callers must stay within the lamps the panel
// has.
std::vector<float> levels (const zorlin::TablePanel& panel, int first, int count)
{
    std::vector<float> out;
    for (int i = first; i < first + count; ++i)
        out.push_back (panel.lamp (i)->level);
    return out;
}

// Expected lamp levels with only the `lit` index at 1; a negative `lit` gives all zeros. For
// example, onlyLit (4, 2) is {0, 0, 1, 0}.
std::vector<float> onlyLit (int count, int lit)
{
    std::vector<float> out ((size_t) count, 0.0f);
    if (lit >= 0)
        out[(size_t) lit] = 1.0f;
    return out;
}
} // namespace

// Factory index 1 of "seq" yields the panel drawn as seq2 with tag "B", and index 11 of "rot"
// yields rotL.
TEST (SequencerPanels, FacesAsDrawn)
{
    FactoryRig rig;
    {
        SCOPED_TRACE ("seq2");
        auto panel = rig.make ("seq", 1);
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->tag, "B");
        expectFace (*panel, "seq2", flightPath());
        // Row B on seq2: its clock is input 1, its outputs 2 and 3.
        EXPECT_EQ (panel->jack (Jack::Input, 1)->getPosition(), juce::Point<int> (266, 260));
        // The gate slider shows its value with a "%" suffix.
        EXPECT_EQ (panel->slider ("seq2B.gate")->getTextValueSuffix(), "%");
    }
    {
        SCOPED_TRACE ("rotL");
        auto panel = rig.make ("rot", 11);
        ASSERT_NE (panel, nullptr);
        expectFace (*panel, "rotL", orbit());
    }
}

TEST (SequencerPanels, PlayTogglesAreNamedAndWriteTheirStage)
{
    FactoryRig rig;
    auto panel = rig.make ("seq", 0);
    ASSERT_NE (panel, nullptr);
    // The rows are reachable only through the concrete FlightPathPanel type.
    auto* fp = dynamic_cast<zorlin::FlightPathPanel*> (panel.get());
    ASSERT_NE (fp, nullptr);
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 16; ++i)
        {
            // play is indexed from 0, so play[2] is stage 3, whose id is "seqA.play3".
            auto* play = fp->row (row).play[(size_t) i];
            ASSERT_NE (play, nullptr);
            EXPECT_EQ (play->getName(), "Step " + juce::String (i + 1) + " play");
            EXPECT_EQ (play->getTooltip(), playTip);
        }

    auto* stage3 = fp->row (0).play[2];
    auto* parameter = rig.processor.apvts.getParameter ("seqA.play3");
    // The toggle found by id must be the very object held in row 0, which ties row 0 to the "A"
    // ids.
    ASSERT_EQ (stage3, panel->toggle ("seqA.play3"));
    ASSERT_FLOAT_EQ (parameter->getValue(), 1.0f) << "every stage plays at first";
    // triggerClick does not change the parameter at once; the value moves only after the posted
    // message is flushed, and the flush itself must succeed.
    stage3->triggerClick();
    // The click is a posted message.
    ASSERT_TRUE (testing_support::flushMessages());
    EXPECT_FLOAT_EQ (parameter->getValue(), 0.0f);
    // The same stage number in row B is a separate parameter and stays on.
    EXPECT_FLOAT_EQ (rig.processor.apvts.getParameter ("seqB.play3")->getValue(), 1.0f) << "row B keeps its own";
    stage3->triggerClick();
    // The click is a posted message.
    ASSERT_TRUE (testing_support::flushMessages());
    // A second click turns the stage back on, so the toggle flips rather than only clearing.
    EXPECT_FLOAT_EQ (parameter->getValue(), 1.0f);

    // Orbit's toggles read the same.
    auto orbitPanel = rig.make ("rot", 0);
    // Orbit uses the same name and tooltip pattern for its last stage, number 12.
    auto* play12 = orbitPanel->toggle ("rotA.play12");
    ASSERT_NE (play12, nullptr);
    EXPECT_EQ (play12->getName(), "Step 12 play");
    EXPECT_EQ (play12->getTooltip(), playTip);
}

TEST (SequencerPanels, GateLengthShowsWholePercentsAndTakesTypedValues)
{
    FactoryRig rig;
    auto panel = rig.make ("seq", 0);
    auto* slider = panel->slider ("seqA.gate");
    ASSERT_NE (slider, nullptr);
    // The slider's name and tooltip are checked word for word.
    EXPECT_EQ (slider->getName(), "Gate length");
    EXPECT_EQ (slider->getTooltip(), "Note gate length as a percentage of the step. Zero keeps the original 5 ms trigger.");
    EXPECT_EQ (slider->getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_TRUE (slider->isTextBoxEditable());

    // 37.6 shows as "38%", so the text is rounded to a whole percent.
    rig.set ("seqA.gate", 37.6f);
    EXPECT_EQ (slider->getTextFromValue (slider->getValue()), "38%");

    // A typed value, with or without its unit, becomes the parameter's.
    for (const auto* typed : { "62%", "62" })
    {
        // Resetting to 0 first means a typed value has to move the parameter; a 62 left over from
        // the previous pass cannot pass the check.
        rig.set ("seqA.gate", 0.0f);
        slider->setValue (slider->getValueFromText (typed), juce::sendNotificationSync);
        auto* parameter = rig.processor.apvts.getParameter ("seqA.gate");
        // The parameter holds a normalised value; convertFrom0to1 turns it back into percent so it
        // can be compared with 62.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), 62.0f, 0.01f) << typed;
    }
}

TEST (SequencerPanels, ActiveStepLightsOneLampAndRepaintsOnlyChanges)
{
    FactoryRig rig;
    auto panel = rig.make ("seq", 0);
    auto& fp = dynamic_cast<zorlin::FlightPathPanel&> (*panel);
    // One repaint log per Flight Path lamp, indexes 0–31, records the areas each lamp asks to
    // repaint.
    std::vector<editor_testing::RepaintLog*> logs;
    for (int i = 0; i < 32; ++i)
        logs.push_back (&editor_testing::RepaintLog::on (*panel->lamp (i)));
    // Returns the indexes of lamps repainted since the last call and then clears every log, so
    // each check sees only the latest setActiveStep.
    const auto repainted = [&]
    {
        std::vector<int> lamps;
        for (int i = 0; i < 32; ++i)
            if (! logs[(size_t) i]->areas.empty())
                lamps.push_back (i);
        for (auto* log : logs)
            log->areas.clear();
        return lamps;
    };

    fp.setActiveStep (0, 5);
    EXPECT_EQ (levels (*panel, 0, 16), onlyLit (16, 5));
    EXPECT_EQ (levels (*panel, 16, 16), onlyLit (16, -1)) << "row B untouched";
    // Only lamp 5 repaints, because the other fifteen were already dark.
    EXPECT_EQ (repainted(), std::vector<int> { 5 });
    fp.setActiveStep (0, 5);
    // Repeating the same step repaints nothing.
    EXPECT_TRUE (repainted().empty()) << "the same stage again";
    fp.setActiveStep (0, 6);
    // Moving from 5 to 6 repaints both the lamp going dark and the lamp lighting.
    EXPECT_EQ (repainted(), (std::vector<int> { 5, 6 }));
    fp.setActiveStep (1, 15);
    // Row 1, step 15 maps to lamp 16 + 15 = 31.
    EXPECT_EQ (repainted(), std::vector<int> { 31 });

    // Steps outside the row, and rows that are none, light nothing.
    for (const auto step : { 16, -1, 1 << 30, std::numeric_limits<int>::min() })
    {
        // Step 3 is lit first so that each out-of-range step has to darken a lit lamp, not merely
        // leave an already dark row unchanged.
        fp.setActiveStep (0, 3);
        fp.setActiveStep (0, step);
        EXPECT_EQ (levels (*panel, 0, 16), onlyLit (16, -1)) << step;
    }
    // Invalid rows change nothing, so row B still shows step 15 from the earlier call.
    for (const auto row : { -1, 2, 99 })
        fp.setActiveStep (row, 4);
    EXPECT_EQ (levels (*panel, 16, 16), onlyLit (16, 15));
    // Paints the whole panel with these lamp levels, so drawing runs once in this state.
    render (*panel);

    auto orbitPanel = rig.make ("rot", 0);
    auto& orbit = dynamic_cast<zorlin::OrbitPanel&> (*orbitPanel);
    // Orbit's setActiveStep takes only a step, since it has a single ring.
    orbit.setActiveStep (11);
    EXPECT_EQ (levels (*orbitPanel, 0, 12), onlyLit (12, 11));
    for (const auto step : { 12, -1, 1 << 30 })
    {
        // As with Flight Path, a lit stage must go dark when the step leaves 0–11.
        orbit.setActiveStep (0);
        orbit.setActiveStep (step);
        EXPECT_EQ (levels (*orbitPanel, 0, 12), onlyLit (12, -1)) << step;
    }
}

TEST (SequencerPanels, OrbitStagesSitOnTheirRing)
{
    FactoryRig rig;
    auto panel = rig.make ("rot", 0);
    // Stage 4 lies on the horizontal through the ring's centre.
    EXPECT_EQ (panel->miniKnob ("rotA.s4")->getBounds().getCentreY(), 226);
    // Lamp 3 is stage 4's lamp; its 20 px box at y 216 also centres on 226.
    EXPECT_EQ (panel->lamp (3)->getBounds().getCentreY(), 226);
    // Every stage keeps its distance from the centre (370, 226), to the pixel.
    for (int i = 0; i < 12; ++i)
    {
        const auto c = panel->miniKnob ("rotA.s" + juce::String (i + 1))->getBounds().getCentre().toFloat();
        // A radius of 138, within 1.5 px, covers the rounding of the integer corners in the ring
        // table.
        EXPECT_NEAR (c.getDistanceFrom ({ 370.0f, 226.0f }), 138.0f, 1.5f) << "stage " << i + 1;
    }
}
