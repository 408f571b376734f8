/*
 * Defines the "sou" face as a single static table written out row by row, with no builder. Four
 * sections are stacked down a 284-wide plate, 6 px apart. Each section's knobs sit at the left
 * edge, with its jacks to their right. Both the title and the subtitle are fixed strings handed to
 * TablePanel.
 */
#include "panels/NoisePanel.h"

namespace zorlin
{

UncertaintyDrivePanel::UncertaintyDrivePanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index,
                                              const juce::String& key, const juce::String& panelTag)
    : TablePanel (tree, cableHost, index, key, "sou", "UNCERTAINTY DRIVE", "NOISE + RANDOM VOLTAGES", panelTag, table())
{
    showBrand = false;
}

const PanelTable& UncertaintyDrivePanel::table()
{
    // Jacks here go in at their default size, because nothing wraps them in rows::sized. The "2^N
    // STATES" caption at y 296 falls inside the STEPPED RANDOM section, beside the N knob.
    static const PanelTable rowsTable {
        rows::section ("NOISE", 8, 46, 284, 64),
        rows::section ("SMOOTH RANDOM", 8, 116, 284, 140),
        rows::section ("STEPPED RANDOM", 8, 262, 284, 80),
        rows::section ("HELD RANDOM", 8, 348, 284, 80),
        rows::caption ("2^N STATES", 152, 296, 66, 9, 7.5f, juce::Justification::centredLeft),

        rows::knob (".rate1", "RATE 1", 12, 124, 56, 62),
        rows::lamp (156, 128, 24, 24),
        rows::knob (".rate2", "RATE 2", 12, 188, 56, 62),
        rows::lamp (156, 192, 24, 24),
        rows::knob (".n", "N", 12, 270, 56, 64),
        rows::knob (".skew", "SKEW", 12, 356, 56, 64),

        rows::output ("white", "WHITE", 24, 58),
        rows::output ("pink", "PINK", 72, 58),
        rows::output ("red", "RED", 120, 58),
        rows::input ("rateCv1", "CV", 76, 132),
        rows::output ("fluct1", "OUT", 114, 132),
        rows::input ("rateCv2", "CV", 76, 196),
        rows::output ("fluct2", "OUT", 114, 196),
        rows::input ("qrvPulse", "PULSE", 80, 276),
        rows::output ("qrv", "OUT", 124, 276),
        rows::input ("srvPulse1", "IN 1", 76, 354),
        rows::output ("srv1", "OUT 1", 112, 354),
        rows::input ("srvPulse2", "IN 2", 150, 354),
        rows::output ("srv2", "OUT 2", 186, 354),
    };
    return rowsTable;
}

} // namespace zorlin
