#pragma once

#include "panels/PanelBase.h"
#include "panels/PanelTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

class ZorlinProcessor;

namespace zorlin
{
class CableHost;

// Everything a panel maker may hand to its panel's constructor.
struct PanelContext
{
    juce::AudioProcessorValueTreeState& tree;
    CableHost& host;
    // The envelope, loop and touch-key panels take their module from the
    // processor's tables by instance number.
    ZorlinProcessor& processor;
    int moduleIndex = -1;   // graph index
    int instance = 0;       // 0-based within the type
    juce::String key;       // module key: osc3, envB, seq2
    juce::String letter;    // 'A' + instance, for every type: osc3 gets C
    juce::String type;      // type key
    // Empties this instance's loop recording as one undo step: the loop
    // recorder's CLEAR.
    std::function<void()> clearLoop;
};

// One row of the panel factory: the panel class of a module type.
struct PanelMaker
{
    const char* type;
    std::unique_ptr<PanelBase> (*make) (const PanelContext&);
    // The panel's coordinate table, which a test resolves for every instance;
    // null for a panel drawn without one.
    const PanelTable& (*table)();
};

// The panel classes the rack can build. A type without a row has no panel
// class yet: the rack leaves its slots free.
const std::vector<PanelMaker>& panelMakers();
const PanelMaker* findPanelMaker (const juce::String& type);

} // namespace zorlin
