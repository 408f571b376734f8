#pragma once

#include "panels/PanelTable.h"

namespace zorlin
{

// One face for the three newer sound sources, each a table filled by three
// builders (knobs, selectors with their captions, jacks):
// - "atl": the macro oscillator, 47 synthesis models on one selector;
// - "pdx": the twisted dual oscillator with its modulation oscillator, two
//   slots wide;
// - "cas": two independent ladder filters, filter B the same controls as
//   filter A 189 px lower.
// Knobs carry their parameter id as component name, selectors their label.
// The jacks here are 36 x 36.
class NewSoundPanel : public TablePanel
{
public:
    NewSoundPanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                   const juce::String& moduleKey, const juce::String& tag, const juce::String& type);

    // The table of a type; "cas" for any type but "atl" and "pdx".
    static const PanelTable& table (const juce::String& type);
    static const PanelTable& atlasTable();
    static const PanelTable& paradoxTable();
    static const PanelTable& cascadeTable();

    // The macro oscillator's model names, by model number.
    static const char* const modelNames[47];
};

} // namespace zorlin
