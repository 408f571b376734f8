#pragma once

#include "panels/PanelTable.h"

#include <functional>

namespace zorlin
{
class FlightComputer;

// The preset computer in its drawer (300 x 440): its controls, two jacks and
// the eight program slots as numbered circles, the active one lit. A click
// on a slot, with any button, asks for that slot's menu.
class FlightComputerPanel : public TablePanel
{
public:
    FlightComputerPanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                         const juce::String& moduleKey, FlightComputer* module, const juce::String& tag);

    void mouseDown (const juce::MouseEvent& e) override;
    void paintPanel (juce::Graphics& g) override;

    // Slot s's square (0..7): four to a row.
    static juce::Rectangle<int> slotSquare (int slot);
    // The slot whose square holds p (left and top edges in, right and bottom
    // out), or -1.
    static int slotAt (juce::Point<int> p);

    // The slot to light: the module's active slot held to 0..7, slot 1
    // without a module.
    int activeSlot() const;
    // Repaints when the active slot is no longer the one last lit; the
    // editor's tick calls it, so a new slot shows within one tick.
    void followActiveSlot();

    static const PanelTable& table();

    std::function<void (int slot)> onSlotMenu;
    FlightComputer* const module;
    int litSlot = 0;
};

} // namespace zorlin
