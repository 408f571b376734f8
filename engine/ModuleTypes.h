#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

namespace zorlin
{
struct ConnectionSignals;

// What a module factory is handed besides the instance key.
struct ModuleContext
{
    juce::AudioProcessorValueTreeState& state;
    // The translator is built on it and the tempo-following modules read its
    // tempo ratio; without it the translator cannot be made and the others
    // run at a ratio of 1.
    ConnectionSignals* signals = nullptr;
};

// One module type of the rack: how its instances are keyed, channelled, named
// and sized, its knobs and jacks, and how to make one. The registry of these
// rows (moduleTypes) is the only list of module types: the parameter layout,
// the key map, the cabinet's widths, module creation and everything that walks
// the types without a processor (pool, generator, assistant) read it.
struct ModuleType
{
    enum class KeyStyle
    {
        Single,      // "midi", "out"
        Numbered,    // osc1..osc24
        FirstBare,   // seq, seq2..seq12
        Lettered     // envA..envX
    };

    // Where the channel (or row) stands in ids and display names.
    enum class ChannelStyle
    {
        None,        // osc1.coarse         "Waveform Reactor A Frequency"
        Attached,    // envB3.attack        "Thruster Array B3 Attack"
        Spaced,      // mixA2.pan           "Conflux A 2 Pan"
        Rows,        // seq2B.s7            "Flight Path BB Stage 7"
        Trailing     // out.pan4            "Bridge 4 Pan"
    };

    using Factory = std::unique_ptr<Module> (*) (const ModuleContext&, const juce::String& key);

    const char* key;                 // type key, e.g. "env"
    const char* displayPrefix;       // start of every display name, e.g. "Thruster Array "
    int instances;                   // pool size
    KeyStyle keyStyle;
    int channels;                    // 0 when the type has none; rows count 2
    ChannelStyle channelStyle;
    int width;                       // rack slots
    // Where the type's parameters stand in the processor's parameter order:
    // one registration step per run of its table (ParamSpec::run), earlier
    // steps first. Empty for a type without parameters.
    std::vector<int> layoutSteps;
    const ParamTable& (*table)();
    const PortTable& (*ports)();
    Factory make;                    // null only where the context lacks what it needs
    const std::type_info* moduleClass;
    int firstIndex = 0;              // graph index of instance 0; the pools follow registry order

    //==============================================================================
    // Instances (0-based, in pool order). instanceKey does not check i.
    juce::String instanceKey (int i) const;
    juce::StringArray instanceKeys() const;
    int graphIndex (int i) const noexcept { return firstIndex + i; }

    // Channel 1.. as ids and names show it: "3", or the row letter "B".
    juce::String channelMark (int channel) const;
    // Whether a table row is repeated per channel.
    bool channelled (const ParamSpec& entry) const noexcept { return channels > 0 && entry.perChannel; }

    // The id and display name of one parameter: channel 0 for a row that is
    // not repeated per channel, member 0 for a row that is not a series.
    juce::String parameterId (const juce::String& instanceKey, const ParamSpec& entry, int channel, int member) const;
    juce::String parameterName (int instance, const ParamSpec& entry, int channel, int member) const;

    // The parameters one instance registers in one run, in registration
    // order: the channels in turn with their rows, then the rows kept once
    // per instance; a series member by member. The same for every instance.
    using ParameterVisitor = std::function<void (const ParamSpec&, int channel, int member)>;
    void forEachParameter (int run, const ParameterVisitor& visit) const;

    // The ids of one instance in the processor's parameter order.
    juce::StringArray parameterIds (int instance) const;
};

// Every type in pool (graph index) order.
const std::vector<ModuleType>& moduleTypes();
const ModuleType* findModuleType (const juce::String& typeKey);
// The registered type whose modules are of class T, or null.
const ModuleType* findModuleType (const std::type_info& moduleClass);
// All instances of all types.
int moduleCount();

// An instance key resolved to its type and instance number.
struct ModuleInstance
{
    const ModuleType* type = nullptr;
    int instance = -1;

    explicit operator bool() const noexcept { return type != nullptr; }
};

// Exact and case-sensitive: "seq2" is the second Flight Path, "seq1", "oscA"
// and "envY" are nothing.
ModuleInstance findInstance (const juce::String& instanceKey);

} // namespace zorlin
