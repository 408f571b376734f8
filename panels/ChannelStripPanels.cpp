/*
 * Builds the three multi-channel panels, each from one strip table repeated per channel with
 * "{ch}" filled in and each copy placed a fixed step lower. Only the envelope panel adds
 * behaviour. Every PULSE button's onHold goes to setGate, which keeps raised and the module's
 * manualGate flag in step. Hiding or destroying the panel lowers what it raised.
 */
#include "panels/ChannelStripPanels.h"

#include "modules/ThrusterArray.h"

namespace zorlin
{

namespace
{
    // The frame every strip shares, 284 wide at 8, 46. Its height is left to each panel so that it
    // stays a few pixels under the repeat step, e.g. 92 within 96.
    PanelRow channelSection (int height) { return rows::section ("CH {ch}", 8, 46, 284, height); }
} // namespace

ThrusterArrayPanel::ThrusterArrayPanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index,
                                        const juce::String& key, ThrusterArray& envelopes, const juce::String& panelTag)
    : TablePanel (tree, cableHost, index, key, "env", "THRUSTER ARRAY", "FOUR INDEPENDENT ENVELOPES", panelTag, table()),
      module (envelopes)
{
    showBrand = false;
    // A strip without a button gives null and is skipped; the index is the one setGate uses for
    // both arrays.
    for (int i = 0; i < (int) raised.size(); ++i)
        if (auto* pulse = holdButton (i))
            pulse->onHold = [this, i] (bool down) { setGate (i, down); };
}

ThrusterArrayPanel::~ThrusterArrayPanel()
{
    // The buttons go with the base class, after this panel's state.
    for (int i = 0; i < (int) raised.size(); ++i)
        if (auto* pulse = holdButton (i))
            pulse->onHold = nullptr;
    // Only the flags in raised are lowered, so a manualGate flag this panel never raised is left
    // as it is.
    for (size_t i = 0; i < raised.size(); ++i)
        if (raised[i])
            module.manualGate[i].store (false);
}

void ThrusterArrayPanel::setGate (int channel, bool high)
{
    // A hidden panel (its module out of the case) raises nothing, even while
    // a drag that began on it still reports to its button.
    high = high && isVisible();
    // channel must be 0 to 3: it indexes both four-entry arrays unchecked.
    raised[(size_t) channel] = high;
    module.manualGate[(size_t) channel].store (high);
}

void ThrusterArrayPanel::releaseGates()
{
    for (int i = 0; i < (int) raised.size(); ++i)
    {
        // A held button is put back to normal so it no longer shows pressed; any flag still raised
        // is then lowered through setGate.
        if (auto* pulse = holdButton (i); pulse != nullptr && pulse->isDown())
            pulse->setState (juce::Button::buttonNormal);
        if (raised[(size_t) i])
            setGate (i, false);
    }
}

void ThrusterArrayPanel::visibilityChanged()
{
    TablePanel::visibilityChanged();
    // Only hiding releases; showing again raises nothing until a new press.
    if (! isVisible())
        releaseGates();
}

const PanelTable& ThrusterArrayPanel::table()
{
    static const PanelTable strip {
        channelSection (92),
        rows::hold ("PULSE", 16, 56, 46, 20),
        rows::input ("trig{ch}", "TRIG", 14, 84),
        rows::lamp (49, 96, 12, 12),
        rows::knob ("{ch}.attack", "ATTACK", 64, 54, 56, 80),
        rows::knob ("{ch}.decay", "DECAY", 122, 54, 56, 80),
        rows::modeBox ("{ch}.mode", { "TRANSIENT", "SUSTAINED", "CYCLIC" }, 182, 58, 102, 20),
        rows::input ("attack{ch}", "ATK", 180, 91),
        rows::input ("decay{ch}", "DEC", 218, 91),
        rows::output ("env{ch}", "OUT", 256, 91),
    };
    // Four copies, 96 px apart: the fourth strip's frame starts at 46 + 3 × 96 = 334 and, being 92
    // tall, ends at 426.
    static const PanelTable rowsTable = rows::repeat (strip, "{ch}", rows::numbered (4), 0, 96);
    return rowsTable;
}

//==============================================================================
IrisGatePanel::IrisGatePanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index,
                              const juce::String& key, const juce::String& panelTag)
    : TablePanel (tree, cableHost, index, key, "lpg", "IRIS GATE", "FOUR OPTOCOUPLER GATES", panelTag, table())
{
}

const PanelTable& IrisGatePanel::table()
{
    static const PanelTable strip {
        channelSection (92),
        rows::input ("in{ch}", "IN", 14, 82),
        rows::input ("cv{ch}", "CV", 52, 82),
        rows::knob ("{ch}.level", "LEVEL", 96, 52, 64, 84),
        rows::modeBox ("{ch}.mode", { "GATE", "COMBO", "FILTER" }, 166, 86, 76, 20),
        rows::output ("out{ch}", "OUT", 248, 82),
        rows::lamp (261, 51, 24, 24),
    };
    static const PanelTable rowsTable = rows::repeat (strip, "{ch}", rows::numbered (4), 0, 96);
    return rowsTable;
}

//==============================================================================
PrismPanel::PrismPanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index,
                        const juce::String& key, const juce::String& panelTag)
    : TablePanel (tree, cableHost, index, key, "flt", "PRISM", "TRIPLE MORPHING FILTER", panelTag, table())
{
    showBrand = false;
}

const PanelTable& PrismPanel::table()
{
    // The lamp sits over the legend of the MORPH sweep; both are meant there.
    static const PanelTable strip {
        channelSection (120),
        rows::caption ("LP - BP - HP", 190, 134, 60, 8, 7.0f, juce::Justification::centred),
        rows::knob ("{ch}.freq", "FREQ", 12, 52, 62, 84),
        rows::knob ("{ch}.q", "Q", 78, 56, 52, 76),
        rows::knob ("{ch}.lev", "LEVEL", 134, 56, 52, 76),
        rows::knob ("{ch}.morph", "MORPH", 190, 56, 52, 76),
        rows::lamp (226, 136, 22, 22),
        rows::input ("in{ch}", "IN", 252, 48),
        rows::input ("cv{ch}", "CV", 252, 88),
        rows::output ("out{ch}", "OUT", 252, 128),
    };
    // Three filter strips 124 px apart with 120-px frames: the last runs from 46 + 2 × 124 = 294
    // to 414.
    static const PanelTable rowsTable = rows::repeat (strip, "{ch}", rows::numbered (3), 0, 124);
    return rowsTable;
}

} // namespace zorlin
