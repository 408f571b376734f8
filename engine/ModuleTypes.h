#pragma once

#include "engine/ParamSpec.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace zorlin
{

// How a module type's instances are keyed, channelled and named. The type
// table is the one place that knows pool sizes and naming schemes; the
// parameter layout, the key map and the editor's pool read it.
struct ModuleType
{
    enum class KeyStyle
    {
        Single,      // "midi", "out"
        Numbered,    // osc1..osc24
        FirstBare,   // seq, seq2..seq12
        Lettered     // envA..envX
    };

    enum class ChannelStyle
    {
        None,        // "Waveform Reactor A Frequency"
        Attached,    // "Thruster Array B3 Attack"
        Spaced,      // "Conflux A 2 Pan"
        Rows         // "Flight Path AB Stage 7"
    };

    const char* key;
    const char* displayPrefix;
    int instances;
    KeyStyle keyStyle;
    int channels;            // 0 when the type has none; rows count 2
    ChannelStyle channelStyle;
    const ParamTable& (*table)();

    juce::String instanceKey (int i) const;
    juce::String channelMark (int channel) const; // 1-based
};

// Every type in pool (graph index) order.
const std::vector<ModuleType>& moduleTypes();
const ModuleType* findModuleType (const juce::String& typeKey);

} // namespace zorlin
