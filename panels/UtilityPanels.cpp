/*
 * Builds the fixed layouts of three utility panels, the clock, the four-bay utility and the mixer,
 * as tables that their TablePanel constructors receive. Each table is made once in a
 * function-local static. The bay and mixer tables repeat a template with "{ch}" placeholders and
 * join it with the panel's fixed rows; smallCaption gives the short labels one 7-point size.
 */
#include "panels/UtilityPanels.h"

namespace zorlin
{

namespace
{
    PanelRow smallCaption (const juce::String& text, int x, int y, int w, int h,
                           juce::Justification justification = juce::Justification::centredLeft)
    {
        // Centred left by default, so most small captions line up with the control under them.
        return rows::caption (text, x, y, w, h, 7.0f, justification);
    }
} // namespace

PulsarPanel::PulsarPanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index,
                          const juce::String& key, const juce::String& panelTag)
    : TablePanel (tree, cableHost, index, key, "pen", "PULSAR", "CLOCK + RATCHET", panelTag, table())
{
    // The brand is hidden on all three of these panels.
    showBrand = false;
}

const PanelTable& PulsarPanel::table()
{
    // TOCK is output 4 although it sits between TICK and the dividers.
    static const PanelTable rowsTable {
        rows::section ("PENDULUM", 8, 46, 284, 148),
        rows::section ("DIVIDERS", 8, 200, 284, 100),
        rows::section ("RATCHET", 8, 306, 284, 104),
        smallCaption ("RULE", 14, 314, 94, 9),
        smallCaption ("SET", 134, 214, 62, 9),

        rows::knob (".rate", "RATE", 14, 58, 62, 86),
        rows::knob (".swing", "SWING", 80, 60, 56, 82),
        rows::knob (".divA", "DIV A", 14, 210, 56, 80),
        rows::knob (".divB", "DIV B", 74, 210, 56, 80),
        rows::knob (".limit", "LIMIT", 116, 314, 58, 78),
        rows::knob (".density", "DENSITY", 140, 60, 56, 82),
        rows::modeBox (".rule", { "UP", "DOWN", "UP/DOWN", "RANDOM", "DRUNK" }, 14, 326, 94, 22),
        rows::modeBox (".set", { "ALL", "ODD", "EVEN", "PRIME", "TRIPLET", "FIB", "POW2" }, 134, 226, 62, 20),
        rows::toggle (".run", "RUN", 202, 64, 44, 22),
        rows::input ("clkIn", "CLK", 202, 94),
        rows::input ("ratIn", "RAT IN", 182, 320),
        rows::output ("tick", "TICK", 240, 94),
        rows::output ("tock", "TOCK", 240, 140),
        rows::output ("divA", "DIV A", 202, 210),
        rows::output ("divB", "DIV B", 242, 210),
        rows::output ("ratchet", "RATCHET", 222, 320),
        rows::lamp (206, 146, 22, 22),
        rows::lamp (206, 254, 22, 22),
        rows::lamp (246, 254, 22, 22),
        rows::lamp (258, 326, 22, 22),
    };
    return rowsTable;
}

//==============================================================================
BulkheadPanel::BulkheadPanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index,
                              const juce::String& key, const juce::String& panelTag)
    : TablePanel (tree, cableHost, index, key, "mm", "UTILITY BAY", "FOUR SWAPPABLE BAYS", panelTag, table())
{
    showBrand = false;
}

const PanelTable& BulkheadPanel::table()
{
    // The IN and OUT jacks take their kind from the module: control voltage
    // in bays 1 and 2, audio in bays 3 and 4.
    static const PanelTable bay {
        rows::modeBox ("{ch}.type", { "ATTEN", "SLEW", "AR", "VCA", "LFO" }, 14, 56, 76, 20),
        rows::knob ("{ch}.k1", "K1", 96, 50, 52, 76),
        rows::knob ("{ch}.k2", "K2", 152, 50, 52, 76),
        rows::input ("in{ch}", "IN", 210, 50),
        rows::input ("mod{ch}", "MOD", 210, 92),
        rows::output ("out{ch}", "OUT", 248, 50),
        rows::lamp (252, 98, 22, 22),
    };
    // The sections start 96 apart at y 46, 142, 238 and 334, matching the repeat's step of 96, so
    // every bay's box sits 10 px below its section's top.
    static const PanelTable rowsTable = rows::join ({
        { rows::section ("BAY 1  CV", 8, 46, 284, 92),
          rows::section ("BAY 2  CV", 8, 142, 284, 92),
          rows::section ("BAY 3  AUDIO", 8, 238, 284, 92),
          rows::section ("BAY 4  AUDIO", 8, 334, 284, 92) },
        rows::repeat (bay, "{ch}", rows::numbered (4), 0, 96),
    });
    return rowsTable;
}

//==============================================================================
ConfluxPanel::ConfluxPanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index,
                            const juce::String& key, const juce::String& panelTag)
    : TablePanel (tree, cableHost, index, key, "mix", "CONFLUX", "MIXER + PREAMP", panelTag, table())
{
    showBrand = false;
}

const PanelTable& ConfluxPanel::table()
{
    // Six copies 52 apart put the last channel's jack at y 54 + 5 * 52 = 314, inside the INPUTS
    // section, which ends at 364.
    static const PanelTable channel {
        rows::knob ("{ch}.level", "LEVEL", 52, 46, 52, 56),
        rows::knob ("{ch}.pan", "PAN", 108, 48, 48, 52),
        rows::input ("in{ch}", "{ch}", 12, 54),
        rows::lamp (162, 56, 20, 20),
    };
    // The preamp works on channel 1 only, hence its caption.
    static const PanelTable rowsTable = rows::join ({
        { rows::section ("INPUTS", 8, 40, 284, 324),
          rows::section ("MAIN OUT", 8, 372, 284, 56),
          smallCaption ("PAN CV 1-2", 186, 44, 80, 8),
          smallCaption ("CH 1 GAIN", 232, 110, 60, 8, juce::Justification::centred) },
        rows::repeat (channel, "{ch}", rows::numbered (6), 0, 52),
        { rows::input ("panCv1", "PAN 1", 190, 54),
          rows::input ("panCv2", "PAN 2", 190, 100),
          rows::output ("outL", "L", 20, 384),
          rows::output ("outR", "R", 60, 384),
          rows::output ("env", "ENV", 238, 118),
          rows::knob (".gain", "PREAMP", 232, 48, 52, 60),
          rows::knob (".master", "MASTER", 190, 370, 56, 60),
          rows::lamp (104, 388, 20, 20),
          rows::lamp (128, 388, 20, 20) },
    });
    return rowsTable;
}

} // namespace zorlin
