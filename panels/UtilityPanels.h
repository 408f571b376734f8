#pragma once

#include "panels/PanelTable.h"

namespace zorlin
{

// "pen": the swing clock with two dividers, a random TOCK and the ratchets.
// Lamps 0..3 show TICK, DIV A, DIV B and RATCHET.
class PulsarPanel : public TablePanel
{
public:
    PulsarPanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                 const juce::String& moduleKey, const juce::String& tag);

    static const PanelTable& table();
};

// "mm": four bays, each ATTEN, SLEW, AR, VCA or LFO; bays 1 and 2 carry
// control voltages, bays 3 and 4 audio. K1 and K2 keep their names whatever
// the bay does. Lamp n - 1 shows bay n's output.
class BulkheadPanel : public TablePanel
{
public:
    BulkheadPanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                   const juce::String& moduleKey, const juce::String& tag);

    static const PanelTable& table();
};

// "mix": six channels with level and pan, a preamp on channel 1, the master
// and an envelope follower. Lamps 0..5 are the channels, 6 and 7 the left and
// right outputs.
class ConfluxPanel : public TablePanel
{
public:
    ConfluxPanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                  const juce::String& moduleKey, const juce::String& tag);

    static const PanelTable& table();
};

} // namespace zorlin
