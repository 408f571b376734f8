#pragma once

#include "panels/PanelTable.h"

namespace zorlin
{

// "sou": noise colours and three kinds of random voltage, a section each.
// Lamps 0 and 1 follow the two smooth random levels. Several jacks share a
// label ("OUT", "CV"): cables know them by port, never by label.
class UncertaintyDrivePanel : public TablePanel
{
public:
    UncertaintyDrivePanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                           const juce::String& moduleKey, const juce::String& tag);

    static const PanelTable& table();
};

} // namespace zorlin
