/*
 * Builds the fixed layouts of the MIDI/OSC translator and of the output module as tables. Each
 * table is made once in a function-local static and handed to the TablePanel constructor. The
 * translator's jack columns come from jackGrid, and the output's four input strips from one strip
 * template with "{ch}" placeholders.
 */
#include "panels/SystemPanels.h"

namespace zorlin
{

namespace
{
    // One jack column pair: port k sits in column k mod 2 of row k / 2.
    PanelTable jackGrid (bool outputs, int leftX, const std::vector<std::pair<const char*, const char*>>& ports)
    {
        PanelTable grid;
        for (size_t k = 0; k < ports.size(); ++k)
        {
            // Port 5, for one, goes to column 1 of row 2: x is leftX + 64, y is 195.
            const auto x = leftX + 64 * (int) (k % 2);
            const auto y = 75 + 60 * (int) (k / 2);
            const auto& [port, label] = ports[k];
            grid.push_back (outputs ? rows::output (port, label, x, y) : rows::input (port, label, x, y));
        }
        return grid;
    }
} // namespace

// The translator passes no parameter tree, having only jacks, a lamp and captions.
TranslatorPanel::TranslatorPanel (CableHost& cableHost, int index)
    : TablePanel (cableHost, index, "midi", "midi", "TRANSLATOR", "MIDI + OSC / CONTROL VOLTAGE", {}, table())
{
}

const PanelTable& TranslatorPanel::table()
{
    // The output's gate is named "pulse" in the module, read "GATE" here. The
    // two columns differ: CLOCK and RUN are outputs 4, 5 but inputs 8, 9.
    static const PanelTable rowsTable = rows::join ({
        { rows::section ("FROM DEVICE / OUT", 8, 46, 136, 337),
          rows::section ("TO DEVICE / IN", 150, 46, 142, 337) },
        jackGrid (true, 20, { { "pitch", "PITCH" }, { "pulse", "GATE" }, { "vel", "VEL" }, { "cc", "CC" },
                              { "clock", "CLOCK" }, { "run", "RUN" }, { "osc 1", "OSC 1" }, { "osc 2", "OSC 2" },
                              { "osc 3", "OSC 3" }, { "osc 4", "OSC 4" } }),
        jackGrid (false, 160, { { "pitch", "PITCH" }, { "gate", "GATE" }, { "velocity", "VEL" }, { "cc", "CC" },
                                { "osc 1", "OSC 1" }, { "osc 2", "OSC 2" }, { "osc 3", "OSC 3" }, { "osc 4", "OSC 4" },
                                { "clock", "CLOCK" }, { "run", "RUN" } }),
        { rows::lamp (252, 20, 16, 16),
          rows::caption ("MIDI + OSC: SYSTEM / CONNECTIONS\nPITCH: C4 = 0 V / 1.2 V PER OCTAVE", 12, 388, 276, 32, 9.0f,
                         juce::Justification::centred, 2) },
    });
    return rowsTable;
}

//==============================================================================
BridgePanel::BridgePanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index)
    : TablePanel (tree, cableHost, index, "out", "out", "THE BRIDGE", "OUTPUT + MASTER", {}, table())
{
    showBrand = false;
}

const PanelTable& BridgePanel::table()
{
    // Each "{ch}" in an id or label is filled in for every copy the repeat below makes.
    static const PanelTable strip {
        rows::input ("in{ch}", "{ch}", 14, 70),
        rows::knob (".lev{ch}", "LEVEL", 56, 60, 60, 68),
        rows::knob (".pan{ch}", "PAN", 122, 64, 54, 62),
        rows::input ("level{ch}", "LEVEL", 190, 70),
        rows::input ("pan{ch}", "PAN", 244, 70),
    };
    static const PanelTable rowsTable = rows::join ({
        { rows::section ("INPUTS", 8, 46, 284, 304), rows::section ("OUTPUT", 8, 358, 284, 70) },
        rows::repeat (strip, "{ch}", rows::numbered (4), 0, 72),
        { rows::lamp (17, 369, 24, 24),
          rows::lamp (41, 369, 24, 24),
          rows::knob (".master", "MASTER", 106, 364, 68, 62),
          rows::caption ("L", 22, 390, 14, 9, 7.5f, juce::Justification::centred),
          rows::caption ("R", 46, 390, 14, 9, 7.5f, juce::Justification::centred) },
    });
    return rowsTable;
}

} // namespace zorlin
