/*
 * Builds the "osc" and "tws" faces from static tables that share their common rows through helper
 * functions. The helpers return fresh rows on each call, so moving a shared knob or section here
 * moves it on both faces at once. Each table is assembled once, on the first call, and reused
 * after that. The two faces differ in their timbre knobs, their mode boxes and their jacks.
 */
#include "panels/OscillatorPanels.h"

namespace zorlin
{

namespace
{
    // What the two oscillator faces have in common, row for row.
    PanelRow frequency() { return rows::knob (".coarse", "FREQUENCY", 14, 58, 92, 102); }
    PanelRow fine() { return rows::knob (".fine", "FINE", 112, 66, 60, 86); }
    PanelRow modFrequency() { return rows::knob (".modfreq", "FREQUENCY", 14, 294, 66, 80); }
    PanelRow modIndex() { return rows::knob (".modindex", "INDEX", 84, 296, 60, 78); }
    PanelRow primarySection() { return rows::section ("PRIMARY OSCILLATOR", 8, 46, 284, 226); }
    PanelRow modSection() { return rows::section ("MOD OSCILLATOR", 8, 282, 284, 98); }
    // A left-justified caption 9 px tall, used for the labels over the mode boxes, the steppers
    // and the CV jack groups.
    PanelRow label (const char* text, int x, int y, int w)
    {
        return rows::caption (text, x, y, w, 9, 7.5f, juce::Justification::centredLeft);
    }
} // namespace

// The type string and both header strings are fixed, and showBrand is cleared as on the other
// faces.
WaveformReactorPanel::WaveformReactorPanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index,
                                            const juce::String& key, const juce::String& panelTag)
    : TablePanel (tree, cableHost, index, key, "osc", "WAVEFORM REACTOR", "DUAL FOLDING OSCILLATOR", panelTag, table())
{
    showBrand = false;
}

const PanelTable& WaveformReactorPanel::table()
{
    // The primary section spans y 46 to 272, and the mod section spans y 282 to 380. Below them,
    // two small sections split the foot: MOD CV from x 8 to 124 and OUTPUTS from x 136 to 284. The
    // jacks at y 390 sit inside those two sections.
    static const PanelTable rowsTable {
        primarySection(),
        modSection(),
        rows::section ("OUTPUTS", 136, 386, 148, 44),
        rows::section ("MOD CV", 8, 386, 116, 44),
        label ("ORDER", 188, 74, 96),
        label ("TRANSPOSE", 188, 140, 96),
        label ("CV IN", 192, 156, 80),

        frequency(),
        fine(),
        rows::knob (".timbre", "TIMBRE", 14, 168, 76, 94),
        rows::knob (".sym", "SYMMETRY", 96, 172, 64, 88),
        modFrequency(),
        modIndex(),

        rows::modeBox (".order", { "FIRST", "HIGHER" }, 188, 86, 96, 20),
        rows::modeBox (".modwave", { "SINE", "TRIANGLE", "SAW", "SQUARE" }, 152, 296, 130, 20),
        rows::modeBox (".moddest", { "OFF", "> PITCH", "> TIMBRE", "> AMP" }, 152, 320, 130, 20),

        rows::stepper (".transpose", 188, 118, 96, 20),

        rows::input ("pitch", "PITCH", 186, 168),
        rows::input ("timbre", "TIMBRE", 226, 168),
        rows::input ("symmetry", "SYM", 206, 216),
        rows::input ("modfreq", "FREQ", 24, 390),
        rows::input ("modindex", "INDEX", 78, 390),
        rows::output ("final", "OUT", 234, 390),
        rows::output ("sine", "SINE", 188, 390),
        rows::output ("modosc", "MOD", 142, 390),

        rows::lamp (261, 341, 24, 24),
    };
    return rowsTable;
}

//==============================================================================
WarpCorePanel::WarpCorePanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index,
                              const juce::String& key, const juce::String& panelTag)
    : TablePanel (tree, cableHost, index, key, "tws", "WARP CORE", "WAVEFOLDING OSCILLATOR", panelTag, table())
{
    showBrand = false;
}

const PanelTable& WarpCorePanel::table()
{
    // Unlike the folding face, this one has a single mode box and only four jacks. Its OUTPUTS
    // section covers only x 180 to 284, which holds the MOD and OUT jacks at y 386.
    static const PanelTable rowsTable {
        primarySection(),
        modSection(),
        rows::section ("OUTPUTS", 180, 380, 104, 48),
        label ("TRANSPOSE", 188, 66, 96),
        label ("CV IN", 194, 164, 80),

        frequency(),
        fine(),
        rows::knob (".twist", "TWIST", 14, 172, 78, 94),
        rows::knob (".crush", "CRUSH", 100, 176, 66, 88),
        modFrequency(),
        modIndex(),

        rows::modeBox (".moddest", { "OFF", "> PITCH", "> TWIST", "> CRUSH" }, 152, 300, 130, 22),

        rows::stepper (".transpose", 188, 78, 96, 20),

        rows::input ("pitch", "1.2V/OCT", 190, 176),
        rows::input ("twist", "TWIST", 230, 176),
        rows::output ("final", "OUT", 238, 386),
        rows::output ("modosc", "MOD", 190, 386),

        rows::lamp (258, 336, 24, 24),
    };
    return rowsTable;
}

} // namespace zorlin
