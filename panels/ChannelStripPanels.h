#pragma once

#include "panels/PanelTable.h"

#include <array>

namespace zorlin
{
class ThrusterArray;

// The multi-channel modules: one strip per channel, the same controls at the
// same offsets in every strip, each framed as "CH n".

// "env": four envelopes. Holding a strip's PULSE button is a hand-held gate
// on that envelope: it writes the module's manual gate flag directly, the
// one thing this panel does besides its table.
class ThrusterArrayPanel : public TablePanel
{
public:
    ThrusterArrayPanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                        const juce::String& moduleKey, ThrusterArray& module, const juce::String& tag);
    ~ThrusterArrayPanel() override;

    void visibilityChanged() override;

    static const PanelTable& table();

    ThrusterArray& module;

private:
    void setGate (int channel, bool high);
    // Lets go of every PULSE: a gate must not outlive the hand that holds it.
    void releaseGates();

    // The flags this panel raised, so that it lowers exactly those.
    std::array<bool, 4> raised {};
};

// "lpg": four low-pass gates.
class IrisGatePanel : public TablePanel
{
public:
    IrisGatePanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                   const juce::String& moduleKey, const juce::String& tag);

    static const PanelTable& table();
};

// "flt": three morphing filters.
class PrismPanel : public TablePanel
{
public:
    PrismPanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                const juce::String& moduleKey, const juce::String& tag);

    static const PanelTable& table();
};

} // namespace zorlin
