#pragma once

#include "panels/PanelTable.h"

namespace zorlin
{

// The translator's face: every MIDI and OSC signal as a jack, the outputs on
// the left, the inputs on the right, and a lamp that lights with a held note.
class TranslatorPanel : public TablePanel
{
public:
    TranslatorPanel (CableHost& host, int moduleIndex);

    static const PanelTable& table();
};

// The output module: level and pan per input with their CV jacks, the
// master level and the left and right lamps (lamps 0 and 1).
class BridgePanel : public TablePanel
{
public:
    BridgePanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex);

    static const PanelTable& table();
};

} // namespace zorlin
