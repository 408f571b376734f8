#pragma once

#include "panels/PanelTable.h"

namespace zorlin
{

// The audio effects, each ending in a SIGNAL section with MIX and the jacks.

// "dly": the stereo delay. SYNC swaps the free times for tempo divisions in
// the same places, and PING-PONG, which crosses the channels itself, hides
// the cross-feed. Lamps 0 and 1 are channels A and B.
class TimeRiftPanel : public TablePanel
{
public:
    TimeRiftPanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                   const juce::String& moduleKey, const juce::String& tag);

    // Shows the time controls that fit the SYNC and PING-PONG switches. The
    // switches call it whenever their state changes, by a click or because
    // the parameter changed (a patch load, a generator roll), so what shows
    // always follows the parameters; nothing of it is stored.
    void updateSyncVisibility();

    static const PanelTable& table();

    // Null for a delay without the switch: it counts as not synced.
    juce::RangedAudioParameter* const sync;
};

// "rev": the reverb.
class VoidChamberPanel : public TablePanel
{
public:
    VoidChamberPanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                      const juce::String& moduleKey, const juce::String& tag);

    static const PanelTable& table();
};

// "shf": the frequency shifter, one big SHIFT knob and three outputs.
class DopplerPanel : public TablePanel
{
public:
    DopplerPanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                  const juce::String& moduleKey, const juce::String& tag);

    static const PanelTable& table();
};

} // namespace zorlin
