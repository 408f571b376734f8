#pragma once

#include "panels/PanelTable.h"

namespace zorlin
{

// The two self-oscillating voices share one face: the primary oscillator with
// its big FREQUENCY knob on top, the mod oscillator below, the outputs at the
// foot. Knobs come first among the children, so jacks and the lamp lie above.

// "osc": the dual folding oscillator.
class WaveformReactorPanel : public TablePanel
{
public:
    WaveformReactorPanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                          const juce::String& moduleKey, const juce::String& tag);

    static const PanelTable& table();
};

// "tws": the wavefolding oscillator.
class WarpCorePanel : public TablePanel
{
public:
    WarpCorePanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                   const juce::String& moduleKey, const juce::String& tag);

    static const PanelTable& table();
};

} // namespace zorlin
