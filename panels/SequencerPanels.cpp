/*
 * Builds the two sequencer panels from tables. FlightPath repeats one stage layout sixteen times
 * into a sequence, then repeats that sequence for rows A and B; Orbit places twelve stages on a
 * circle computed once. Both constructors then look the widgets up, by full parameter id or by
 * order among rows of their kind, and keep the pointers; a null pointer stands for a row that did
 * not resolve. setActiveStep lights the playing stage through lightOne, and both panels' mode
 * boxes share the root and scale lists.
 */
#include "panels/SequencerPanels.h"

#include "editor/Palette.h"

#include <cmath>

namespace zorlin
{

namespace
{
    // The tooltip has no token, so every copy shares it unchanged.
    const juce::String playTooltip { "On: play this step. Off: rest and hold the previous pitch." };

    PanelRow playToggle (const juce::String& ref, int x, int y, int w, int h)
    {
        // The "{n}" in the button text and name is filled by repeat(); a table built without
        // repeat, like the ring, must fill it itself.
        return rows::named (rows::toggle (ref, "{n}", x, y, w, h), "Step {n} play", playTooltip);
    }

    PanelRow smallCaption (const juce::String& text, int x, int y, int w, int h,
                           juce::Justification justification = juce::Justification::centredLeft)
    {
        // Captions at 7.0 text height, a little smaller than the 7.5 default.
        return rows::caption (text, x, y, w, h, 7.0f, justification);
    }

    // A stage lamp lights only on the stage now playing.
    template <size_t N>
    void lightOne (const std::array<Led*, N>& lamps, int step)
    {
        // A step out of range, such as -1, darkens every lamp; null entries for lamps that did not
        // resolve are skipped.
        for (size_t i = 0; i < N; ++i)
            if (lamps[i] != nullptr)
                lamps[i]->setLevel ((int) i == step ? 1.0f : 0.0f);
    }
} // namespace

const juce::StringArray& sequencerRoots()
{
    // Both panels' ROOT boxes use these as items. panelTableProblems checks mode box items against
    // the parameter's choices, so the order here must match them.
    static const juce::StringArray roots { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return roots;
}

const juce::StringArray& sequencerScales()
{
    // Shared by both panels' SCALE boxes; as with the roots, the order must match the parameter's
    // choices.
    static const juce::StringArray scales { "CHROMATIC", "MAJOR", "MINOR", "HARM MINOR", "MEL MINOR", "DORIAN",
                                            "PHRYGIAN", "LYDIAN", "MIXOLYDIAN", "LOCRIAN", "MAJ PENT", "MIN PENT",
                                            "BLUES", "WHOLE TONE", "HIRAJOSHI", "PHRYG DOM" };
    return scales;
}

//==============================================================================
FlightPathPanel::FlightPathPanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index,
                                  const juce::String& key, const juce::String& panelTag)
    : TablePanel (tree, cableHost, index, key, "seq", "FLIGHT PATH", "16-STAGE SEQUENCER", panelTag, table())
{
    showBrand = false;
    for (int r = 0; r < 2; ++r)
    {
        auto& row = rows[(size_t) r];
        // Rows 0 and 1 use "A" and "B", the marks that fill the table's "{ch}", so p + ".rate"
        // meets the "{ch}.rate" rows.
        const auto p = key + (r == 0 ? "A" : "B");
        row.gateLength = slider (p + ".gate");
        row.rate = knob (p + ".rate");
        row.glide = knob (p + ".glide");
        row.stages = knob (p + ".steps");
        row.run = toggle (p + ".run");
        row.quant = toggle (p + ".quant");
        row.root = modeBox (p + ".root");
        row.scale = modeBox (p + ".scale");
        // Each row has one clock input and a CV then a PULSE output, so row r uses input r and
        // outputs 2r and 2r + 1.
        row.clock = jack (Jack::Input, r);
        row.cv = jack (Jack::Output, 2 * r);
        row.pulse = jack (Jack::Output, 2 * r + 1);
        for (int n = 0; n < 16; ++n)
        {
            row.stageKnobs[(size_t) n] = miniKnob (p + ".s" + juce::String (n + 1));
            // Lamps count in table order: row A's sixteen first, then row B's, so stage n of row B
            // is lamp 16 + n.
            row.lamps[(size_t) n] = lamp (16 * r + n);
            row.play[(size_t) n] = toggle (p + ".play" + juce::String (n + 1));
        }
    }
}

void FlightPathPanel::setActiveStep (int rowIndex, int step)
{
    // A row index outside 0..1 is ignored; an out-of-range step darkens the whole row.
    if (juce::isPositiveAndBelow (rowIndex, 2))
        lightOne (rows[(size_t) rowIndex].lamps, step);
}

const PanelTable& FlightPathPanel::table()
{
    // The PULSE jack reaches 12 px into the ROOT selector and its caption;
    // it lies on top of them.
    static const PanelTable stage {
        rows::lamp (21, 130, 20, 20),
        rows::miniKnob ("{ch}.s{n}", 14, 152, 34, 34),
        playToggle ("{ch}.play{n}", 17, 188, 28, 16),
    };
    // The sequence's own rows come before its stages, so the stages draw over them. "{n}" is
    // filled here, while "{ch}" stays for the outer repeat.
    static const PanelTable sequence = rows::join ({
        { rows::section ("SEQUENCE {ch}", 8, 46, 584, 184),
          rows::caption ("GATE LENGTH", 218, 208, 78, 12, 7.0f, juce::Justification::centredRight),
          smallCaption ("ROOT", 368, 66, 52, 9),
          smallCaption ("SCALE", 424, 66, 108, 9),

          rows::knob ("{ch}.rate", "RATE", 14, 58, 58, 64),
          rows::knob ("{ch}.glide", "GLIDE", 76, 58, 58, 64),
          rows::knob ("{ch}.steps", "STAGES", 138, 58, 58, 64),
          rows::named (rows::slider ("{ch}.gate", 300, 204, 280, 20, "%"), "Gate length",
                       "Note gate length as a percentage of the step. Zero keeps the original 5 ms trigger."),
          rows::toggle ("{ch}.run", "RUN", 206, 78, 46, 22),
          rows::modeBox ("{ch}.root", sequencerRoots(), 368, 78, 52, 22),
          rows::modeBox ("{ch}.scale", sequencerScales(), 424, 78, 108, 22),
          rows::toggle ("{ch}.quant", "QUANT", 536, 78, 48, 22),
          rows::input ("clk{ch}", "CLK", 266, 68),
          rows::output ("cv{ch}", "CV", 306, 68),
          rows::output ("pulse{ch}", "PULSE", 346, 68) },
        rows::repeat (stage, "{n}", rows::numbered (16), 36, 0),
    });
    // Row B is row A moved 192 px down, so the SEQUENCE B box starts at y 238. Within a row, stage
    // 16's lamp lands at x 21 + 15 * 36 = 561.
    static const PanelTable rowsTable = rows::repeat (sequence, "{ch}", { "A", "B" }, 0, 192);
    return rowsTable;
}

//==============================================================================
OrbitPanel::OrbitPanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index,
                        const juce::String& key, const juce::String& panelTag)
    : TablePanel (tree, cableHost, index, key, "rot", "ORBIT", "TWELVE-STAGE CIRCULAR SEQUENCER", panelTag, table())
{
    showBrand = false;
    for (int i = 0; i < stageCount; ++i)
        lamps[(size_t) i] = lamp (i);
}

void OrbitPanel::setActiveStep (int step)
{
    lightOne (lamps, step);
}

void OrbitPanel::paintPanel (juce::Graphics& g)
{
    TablePanel::paintPanel (g);
    // The guide circle the stages sit on.
    g.setColour (colours::boxLine);
    // The circle is centred on the ring's centre (370,226) with radius 92, just inside the play
    // toggles at radius 96.
    g.drawEllipse (278.0f, 134.0f, 184.0f, 184.0f, 1.2f);
}

const PanelTable& OrbitPanel::table()
{
    static const PanelTable rowsTable = []
    {
        // The ".gate" knob at (341,194), 58 by 66, is centred on the ring at (370,227).
        PanelTable t {
            rows::section ("STAGES", 132, 46, 460, 380),
            rows::knob (".rate", "RATE", 14, 54, 58, 66),
            rows::knob (".glide", "GLIDE", 14, 124, 58, 66),
            rows::knob (".steps", "STAGES", 14, 194, 58, 66),
            rows::knob (".gate", "GATE %", 341, 194, 58, 66),
            rows::toggle (".run", "RUN", 14, 266, 58, 22),
            rows::toggle (".quant", "QUANT", 14, 292, 58, 22),
            rows::modeBox (".root", sequencerRoots(), 14, 320, 58, 20),
            rows::modeBox (".scale", sequencerScales(), 14, 344, 108, 20),
            rows::input ("clk", "CLK", 14, 372),
            rows::output ("cv", "CV", 52, 372),
            rows::output ("pulse", "PULSE", 90, 372),
            rows::input ("rate", "RATE", 86, 66),
            rows::input ("glide", "GLIDE", 86, 136),
            rows::input ("stages", "STAGES", 86, 206),
        };

        // The ring in single precision, every coordinate truncated toward
        // zero before the half-size comes off: in double precision stages 6,
        // 11 and 12 land one pixel away.
        for (int i = 0; i < stageCount; ++i)
        {
            // Starting at minus a quarter turn puts stage 1 at the top; because screen y grows
            // downward, the stages then run clockwise.
            const float a = (float) i * 6.2831855f / 12.0f - 1.5707964f;
            const float c = std::cos (a);
            const float s = std::sin (a);
            const auto at = [c, s] (float radius, int axis) -> int
            {
                return axis == 0 ? (int) (radius * c + 370.0f) : (int) (radius * s + 226.0f);
            };
            const juce::String n (i + 1);
            // For example, stage 4 (a = 0) puts its mini knob's centre at (508,226), top-left
            // (491,209). Its lamp at radius 170 sits at (530,216) and its toggle at radius 96 at
            // (453,218).
            t.push_back (rows::miniKnob (".s" + n, at (138.0f, 0) - 17, at (138.0f, 1) - 17, 34, 34));
            t.push_back (rows::lamp (at (170.0f, 0) - 10, at (170.0f, 1) - 10, 20, 20));
            auto play = playToggle (".play" + n, at (96.0f, 0) - 13, at (96.0f, 1) - 8, 26, 16);
            // No repeat() runs over the ring, so the stage number is written into the label and
            // name here.
            play.label = n;
            play.name = play.name.replace ("{n}", n);
            t.push_back (play);
        }
        return t;
    }();
    return rowsTable;
}

} // namespace zorlin
