/*
 * Lays out the three effect panels as fixed tables whose parameter names are relative to the
 * module key, such as ".fb". The delay adds the only logic. Its SYNC and PING-PONG toggles both
 * call updateSyncVisibility, which reads the sync parameter and the ping-pong toggle and shows or
 * hides the time, division, tempo and cross-feed knobs to match. Each channel's free-time and
 * division knobs sit on the same rectangle, so at most one of the pair shows at a time.
 */
#include "panels/EffectPanels.h"

namespace zorlin
{

namespace
{
    // Places a knob on a shared rectangle, which lets TIME A and DIV A, and TIME B and DIV B, take
    // identical bounds.
    PanelRow knobIn (const char* ref, const char* label, juce::Rectangle<int> r)
    {
        return rows::knob (ref, label, r.getX(), r.getY(), r.getWidth(), r.getHeight());
    }

    // A 9-px line of 7.5-pt left-aligned text, for the small legends over jacks.
    PanelRow dimText (const char* text, int x, int y, int w)
    {
        return rows::caption (text, x, y, w, 9, 7.5f, juce::Justification::centredLeft);
    }

    // A control the table lacks comes back null and is skipped, so a missing knob never stops the
    // others from changing.
    void showIf (juce::Component* c, bool visible)
    {
        if (c != nullptr)
            c->setVisible (visible);
    }
} // namespace

TimeRiftPanel::TimeRiftPanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index,
                              const juce::String& key, const juce::String& panelTag)
    : TablePanel (tree, cableHost, index, key, "dly", "TIME RIFT", "DELAY", panelTag, table()),
      sync (tree.getParameter (key + ".sync"))
{
    // Both switches lead to the same update because the visible set depends on both; the call
    // after the loop matches the knobs to the parameters before any click.
    for (const auto* suffix : { ".sync", ".pingpong" })
        if (auto* button = toggle (key + suffix))
            button->onClick = [this] { updateSyncVisibility(); };
    updateSyncVisibility();
}

void TimeRiftPanel::updateSyncVisibility()
{
    // getValue is the normalised 0 to 1 value, so a switch parameter counts as on above half;
    // ping-pong is read from its toggle instead.
    const auto synced = sync != nullptr && sync->getValue() > 0.5f;
    const auto* pingPong = toggle (moduleKey + ".pingpong");
    const auto crossed = pingPong != nullptr && pingPong->getToggleState();

    showIf (knob (moduleKey + ".timeA"), ! synced);
    showIf (knob (moduleKey + ".timeB"), ! synced);
    showIf (knob (moduleKey + ".divA"), synced);
    showIf (knob (moduleKey + ".divB"), synced);
    showIf (knob (moduleKey + ".tempo"), synced);
    // Cross-feed is hidden while ping-pong is on, whatever SYNC is.
    showIf (knob (moduleKey + ".xfeed"), ! crossed);
    repaint();
}

const PanelTable& TimeRiftPanel::table()
{
    // A division takes the place of its free time. The divisions are choices
    // in the engine, turned here like any knob.
    const juce::Rectangle<int> placeA { 14, 58, 86, 96 }, placeB { 104, 58, 86, 96 };
    // Built on the first call only; every later call returns the same table.
    static const PanelTable rowsTable {
        rows::section ("DELAY", 8, 46, 284, 158),
        rows::section ("CHARACTER", 8, 204, 284, 110),
        rows::section ("SIGNAL", 8, 322, 284, 104),
        dimText ("TIME CV", 84, 368, 72),

        knobIn (".timeA", "TIME A", placeA),
        knobIn (".timeB", "TIME B", placeB),
        knobIn (".divA", "DIV A", placeA),
        knobIn (".divB", "DIV B", placeB),
        rows::knob (".fb", "FEEDBACK", 196, 52, 86, 90),
        rows::toggle (".sync", "SYNC", 14, 160, 54, 20),
        rows::toggle (".pingpong", "PING-PONG", 72, 160, 78, 20),
        rows::knob (".tempo", "TEMPO", 200, 146, 78, 54),
        rows::knob (".xfeed", "X-FEED", 14, 214, 64, 84),
        rows::knob (".damp", "DAMP", 82, 214, 64, 84),
        rows::knob (".modrate", "RATE", 150, 214, 64, 84),
        rows::knob (".moddepth", "DEPTH", 218, 214, 64, 84),
        rows::knob (".mix", "MIX", 14, 332, 56, 78),
        rows::lamp (167, 331, 22, 22),
        rows::lamp (167, 377, 22, 22),

        rows::input ("inA", "IN A", 84, 332),
        rows::input ("inB", "IN B", 122, 332),
        rows::input ("tcvA", "CV A", 84, 378),
        rows::input ("tcvB", "CV B", 122, 378),
        rows::output ("outA", "OUT A", 206, 332),
        rows::output ("outB", "OUT B", 244, 332),
    };
    return rowsTable;
}

//==============================================================================
VoidChamberPanel::VoidChamberPanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index,
                                    const juce::String& key, const juce::String& panelTag)
    : TablePanel (tree, cableHost, index, key, "rev", "VOID CHAMBER", "REVERB", panelTag, table())
{
}

const PanelTable& VoidChamberPanel::table()
{
    // Stereo in and out for the reverb; its one lamp sits in the COLOR section's top right corner,
    // beside MOD.
    static const PanelTable rowsTable {
        rows::section ("SPACE", 8, 46, 284, 160),
        rows::section ("COLOR", 8, 214, 284, 102),
        rows::section ("SIGNAL", 8, 326, 284, 100),

        rows::knob (".decay", "DECAY", 14, 58, 96, 104),
        rows::knob (".size", "SIZE", 118, 62, 76, 96),
        rows::knob (".pre", "PRE-DLY", 200, 62, 76, 96),
        rows::knob (".damp", "DAMP", 14, 224, 70, 82),
        rows::knob (".diff", "DIFFUSE", 88, 224, 70, 82),
        rows::knob (".mod", "MOD", 162, 224, 64, 82),
        rows::lamp (263, 217, 24, 24),
        rows::knob (".mix", "MIX", 14, 336, 56, 78),
        rows::input ("inL", "IN L", 96, 344),
        rows::input ("inR", "IN R", 134, 344),
        rows::output ("outL", "OUT L", 206, 344),
        rows::output ("outR", "OUT R", 244, 344),
    };
    return rowsTable;
}

//==============================================================================
DopplerPanel::DopplerPanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index,
                            const juce::String& key, const juce::String& panelTag)
    : TablePanel (tree, cableHost, index, key, "shf", "DOPPLER", "FREQUENCY SHIFTER", panelTag, table())
{
    showBrand = false;
}

// One channel only: SHIFT takes most of the 232-px upper section, leaving the jacks and the lamp
// to SIGNAL, which runs from 286 to 428.
const PanelTable& DopplerPanel::table()
{
    // SHIFT is 200 px wide: room for five scale numbers round it.
    static const PanelTable rowsTable {
        rows::section ("SHIFT  (HZ, ALL PARTIALS)", 8, 46, 284, 232),
        rows::section ("SIGNAL", 8, 286, 284, 142),
        dimText ("SSB OUT", 124, 360, 130),

        rows::knob (".shift", "SHIFT", 50, 70, 200, 190),
        rows::knob (".mix", "MIX", 24, 292, 70, 90),
        rows::input ("in", "IN", 120, 300),
        rows::input ("cv", "CV", 160, 300),
        rows::lamp (250, 306, 24, 24),
        rows::output ("up", "UP", 120, 372),
        rows::output ("down", "DOWN", 164, 372),
        rows::output ("ring", "RING", 208, 372),
    };
    return rowsTable;
}

} // namespace zorlin
