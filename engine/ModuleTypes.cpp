/*
 * Builds the module-type registry once, from a table of rows in pool order. Each row ties a module
 * class to its parameter and port tables and to a factory templated on that class. buildRegistry
 * gives each type its firstIndex as a running sum of instance counts, so graph indices run
 * unbroken through the pools, and moduleCount reads the end of the last pool. Lookups by type key,
 * by class or by instance key all search that same static vector. ModuleType's methods derive
 * instance keys, parameter ids and display names from the key and channel styles, and parameterIds
 * orders a type's runs by their layout steps.
 */
#include "engine/ModuleTypes.h"

#include "engine/ConnectionSignals.h"
#include "modules/Bridge.h"
#include "modules/Bulkhead.h"
#include "modules/Conflux.h"
#include "modules/ContactPlate.h"
#include "modules/Doppler.h"
#include "modules/FlightComputer.h"
#include "modules/FlightPath.h"
#include "modules/IrisGate.h"
#include "modules/MemoryCore.h"
#include "modules/Orbit.h"
#include "modules/Prism.h"
#include "modules/Pulsar.h"
#include "modules/Riraz.h"
#include "modules/Rozezir.h"
#include "modules/Spectra.h"
#include "modules/ThrusterArray.h"
#include "modules/TimeRift.h"
#include "modules/Translator.h"
#include "modules/UncertaintyDrive.h"
#include "modules/VectorField.h"
#include "modules/VoidChamber.h"
#include "modules/WarpCore.h"
#include "modules/WaveformReactor.h"
#include "modules/Zavaded.h"

#include <algorithm>
#include <map>
#include <type_traits>

namespace zorlin
{

namespace
{
    // The primary template answers false. The partial specialisation below is chosen only when the
    // expression naming a tempoRatio member of T is well formed.
    template <typename T, typename = void>
    struct FollowsTempo : std::false_type {};

    template <typename T>
    struct FollowsTempo<T, std::void_t<decltype (std::declval<T&>().tempoRatio)>> : std::true_type {};

    // One instance of T, built the way its constructor asks: from the signals
    // block (the translator), from the tree alone (the output module, whose
    // key is fixed) or from the tree and its key. A module with a tempo-ratio
    // pointer follows the processor's clock tempo.
    template <typename T>
    std::unique_ptr<Module> makeInstance (const ModuleContext& context, const juce::String& key)
    {
        std::unique_ptr<T> module;

        // The constructor forms are tested in this order, so a class that could be built from the
        // signals block takes that path even if it also accepts the tree. Without a signals block
        // such a class yields a null module rather than a half-built one.
        if constexpr (std::is_constructible_v<T, ConnectionSignals&>)
        {
            if (context.signals == nullptr)
                return nullptr;
            module = std::make_unique<T> (*context.signals);
        }
        else if constexpr (std::is_constructible_v<T, juce::AudioProcessorValueTreeState&, const juce::String&>)
        {
            module = std::make_unique<T> (context.state, key);
        }
        else
        {
            module = std::make_unique<T> (context.state);
        }

        // When there is no signals block the pointer is left as T's constructor set it.
        if constexpr (FollowsTempo<T>::value)
            if (context.signals != nullptr)
                module->tempoRatio = &context.signals->tempoRatio;

        return module;
    }

    using K = ModuleType::KeyStyle;
    using C = ModuleType::ChannelStyle;

    // Aggregate initialisation in the order ModuleType declares its fields, so firstIndex stays 0
    // here until buildRegistry fills it. The table, port and factory fields point at T's static
    // functions, and typeid yields an object of static lifetime, so every pointer stays valid.
    template <typename T>
    ModuleType row (const char* key, const char* displayPrefix, int instances, K keyStyle, int channels,
                    C channelStyle, int width, std::vector<int> layoutSteps)
    {
        return { key, displayPrefix, instances, keyStyle, channels, channelStyle, width, std::move (layoutSteps),
                 &T::parameterTable, &T::portTable, &makeInstance<T>, &typeid (T) };
    }

    std::vector<ModuleType> buildRegistry()
    {
        // Pool order: the graph index of every module, and so every saved
        // cable, follows from it; a new type goes at the end. The steps place
        // each type's parameter runs in the processor's parameter order, the
        // order a patch writes its knobs in and whoever walks all parameters
        // (capture, reset, generator) meets them in; a new type takes the next
        // free step.
        std::vector<ModuleType> types {
            row<Translator>       ("midi", "Translator",          1, K::Single,    0, C::None,     1, {}),
            row<WaveformReactor>  ("osc",  "Waveform Reactor ",  24, K::Numbered,  0, C::None,     1, { 1 }),
            row<ThrusterArray>    ("env",  "Thruster Array ",    24, K::Lettered,  4, C::Attached, 1, { 2 }),
            row<IrisGate>         ("lpg",  "Iris Gate ",         24, K::Lettered,  4, C::Attached, 1, { 3 }),
            row<TimeRift>         ("dly",  "Time Rift ",         24, K::Lettered,  0, C::None,     1, { 4 }),
            row<VoidChamber>      ("rev",  "Void Chamber ",      24, K::Lettered,  0, C::None,     1, { 8 }),
            row<UncertaintyDrive> ("sou",  "Uncertainty Drive ", 24, K::Lettered,  0, C::None,     1, { 18 }),
            row<FlightPath>       ("seq",  "Flight Path ",       12, K::FirstBare, 2, C::Rows,     2, { 19, 21, 23 }),
            row<ContactPlate>     ("kbd",  "Contact Plate ",     12, K::FirstBare, 0, C::None,     2, { 9 }),
            row<Conflux>          ("mix",  "Conflux ",           24, K::Lettered,  6, C::Spaced,   1, { 10 }),
            row<VectorField>      ("rtr",  "Vector Field ",      12, K::Lettered,  4, C::Spaced,   2, { 14 }),
            row<MemoryCore>       ("loop", "Memory Core ",       12, K::Lettered,  0, C::None,     2, { 13 }),
            row<WarpCore>         ("tws",  "Warp Core ",         24, K::Lettered,  0, C::None,     1, { 11 }),
            row<Doppler>          ("shf",  "Doppler ",           24, K::Lettered,  0, C::None,     1, { 12 }),
            row<Prism>            ("flt",  "Prism ",             24, K::Lettered,  3, C::Attached, 1, { 15 }),
            row<Pulsar>           ("pen",  "Pulsar ",            24, K::Lettered,  0, C::None,     1, { 5 }),
            row<Bulkhead>         ("mm",   "Bulkhead ",          24, K::Lettered,  4, C::Attached, 1, { 6 }),
            row<FlightComputer>   ("prg",  "Flight Computer ",   24, K::Lettered,  0, C::None,     1, { 7 }),
            row<Orbit>            ("rot",  "Orbit ",             12, K::Lettered,  0, C::None,     2, { 16, 22, 24 }),
            row<Spectra>          ("spc",  "Spectra ",           12, K::Lettered,  0, C::None,     2, { 17 }),
            row<Bridge>           ("out",  "Bridge ",             1, K::Single,    4, C::Trailing, 1, { 20 }),
            row<Riraz>            ("atl",  "Riraz ",             24, K::Lettered,  0, C::None,     1, { 25 }),
            row<Zavaded>          ("pdx",  "Zavaded ",           12, K::Lettered,  0, C::None,     2, { 26 }),
            row<Rozezir>          ("cas",  "Rozezir ",           24, K::Lettered,  2, C::Attached, 1, { 27 }),
        };

        // Running sum over the pools: the Translator's single instance takes index 0, osc 1 to 24,
        // env starts at 25 and lpg at 49. Reordering or inserting rows shifts every later index.
        int next = 0;
        for (auto& type : types)
        {
            type.firstIndex = next;
            next += type.instances;
        }
        return types;
    }

    // Counts up from 'A' with no upper bound: instance 0 is "A" and instance 23, the last of a
    // 24-pool, is "X".
    juce::String letterOf (int instance)
    {
        return juce::String::charToString ((juce::juce_wchar) ('A' + instance));
    }
} // namespace

//==============================================================================
const std::vector<ModuleType>& moduleTypes()
{
    // A function-local static is initialised once, even with concurrent first callers, and lives
    // until exit. The pointers and references the lookups hand out rely on that lifetime.
    static const std::vector<ModuleType> types = buildRegistry();
    return types;
}

const ModuleType* findModuleType (const juce::String& typeKey)
{
    // Linear scan over about two dozen types, comparing the juce::String with each row's C-string
    // key.
    for (auto& t : moduleTypes())
        if (typeKey == t.key)
            return &t;
    return nullptr;
}

const ModuleType* findModuleType (const std::type_info& moduleClass)
{
    // Compares type_info objects with ==, not their addresses.
    for (auto& t : moduleTypes())
        if (*t.moduleClass == moduleClass)
            return &t;
    return nullptr;
}

int moduleCount()
{
    const auto& types = moduleTypes();
    // The last pool ends at the total count, and an empty registry gives 0.
    return types.empty() ? 0 : types.back().firstIndex + types.back().instances;
}

ModuleInstance findInstance (const juce::String& instanceKey)
{
    // Built on the first call from every type's instance keys. Later calls only search it.
    static const std::map<juce::String, ModuleInstance> byKey = []
    {
        std::map<juce::String, ModuleInstance> m;
        for (auto& type : moduleTypes())
            for (int i = 0; i < type.instances; ++i)
                m[type.instanceKey (i)] = { &type, i };
        return m;
    }();

    auto it = byKey.find (instanceKey);
    // An unknown key returns a default ModuleInstance, whose null type makes it test false, with
    // instance -1.
    return it == byKey.end() ? ModuleInstance {} : it->second;
}

//==============================================================================
juce::String ModuleType::instanceKey (int i) const
{
    // For instance 0, osc gives "osc1" and seq gives "seq". For instance 1, seq gives "seq2" and
    // env gives "envB". Lettered leaves the switch and shares the final return.
    switch (keyStyle)
    {
        case KeyStyle::Single:    return key;
        case KeyStyle::Numbered:  return juce::String (key) + juce::String (i + 1);
        case KeyStyle::FirstBare: return i == 0 ? juce::String (key) : juce::String (key) + juce::String (i + 1);
        case KeyStyle::Lettered:  break;
    }
    return juce::String (key) + letterOf (i);
}

juce::StringArray ModuleType::instanceKeys() const
{
    juce::StringArray keys;
    for (int i = 0; i < instances; ++i)
        keys.add (instanceKey (i));
    return keys;
}

juce::String ModuleType::channelMark (int channel) const
{
    // A row style turns channel 1 into "A" and 2 into "B". Every other style writes the number
    // itself.
    if (channelStyle == ChannelStyle::Rows)
        return letterOf (channel - 1);
    return juce::String (channel);
}

juce::String ModuleType::parameterId (const juce::String& instance, const ParamSpec& entry, int channel, int member) const
{
    // Channel 0 means a row kept once per instance, so it gets no mark.
    const auto mark = channel > 0 ? channelMark (channel) : juce::String();
    const bool trailing = channelStyle == ChannelStyle::Trailing;

    // Traced: instance "envB", channel 3, suffix "attack" gives "envB3.attack". Trailing on "out",
    // channel 4, suffix "pan" gives "out.pan4". A member number goes right after the suffix and
    // before any trailing mark.
    juce::String id = instance;
    if (! trailing)
        id << mark;
    id << "." << entry.suffix;
    if (member > 0)
        id << member;
    if (trailing)
        id << mark;
    return id;
}

juce::String ModuleType::parameterName (int instance, const ParamSpec& entry, int channel, int member) const
{
    // The instance letter (A even for osc1, seq and kbd) joined by the
    // attached channel or row; a spaced channel stands as a word of its own.
    // A single module has no letter.
    const auto mark = channel > 0 ? channelMark (channel) : juce::String();
    // Rows count as attached, so the row letter joins the instance letter: seq2 row B becomes the
    // word "BB".
    const bool attached = channelStyle == ChannelStyle::Attached || channelStyle == ChannelStyle::Rows;

    juce::String name = displayPrefix;
    // A Single type, such as the Bridge, skips the letter, so a trailing channel there reads
    // "Bridge 4 Pan".
    auto word = keyStyle == KeyStyle::Single ? juce::String() : letterOf (instance);
    if (attached)
        word << mark;
    if (word.isNotEmpty())
        name << word << " ";
    if (! attached && mark.isNotEmpty())
        name << mark << " ";

    // Only a series replaces "#" in its label with the member number, so "Stage #" with member 7
    // reads "Stage 7".
    name << (entry.count > 0 ? juce::String (entry.label).replace ("#", juce::String (member)) : juce::String (entry.label));
    return name;
}

void ModuleType::forEachParameter (int run, const ParameterVisitor& visit) const
{
    const auto& rows = table();

    auto members = [&] (const ParamSpec& entry, int channel)
    {
        // A row with count 0 is visited once with member 0. A series of n is visited for members 1
        // to n and never for member 0.
        if (entry.count == 0)
            visit (entry, channel, 0);
        for (int m = 1; m <= entry.count; ++m)
            visit (entry, channel, m);
    };

    // All per-channel rows of channel 1 come first, then those of channel 2 and so on, then the
    // once-per-instance rows with channel 0. This order must match how the processor registers
    // them, or ids and parameter order drift apart.
    for (int ch = 1; ch <= channels; ++ch)
        for (auto& entry : rows)
            if (entry.run == run && channelled (entry))
                members (entry, ch);

    for (auto& entry : rows)
        if (entry.run == run && ! channelled (entry))
            members (entry, 0);
}

juce::StringArray ModuleType::parameterIds (int instance) const
{
    // Runs register in the order of their steps, each for every instance, so
    // within one instance its runs follow each other in that order.
    std::vector<int> runs;
    // One run index per step. The stable sort keeps table order for equal steps, and steps { 5, 2
    // } would list run 1 before run 0.
    for (size_t r = 0; r < layoutSteps.size(); ++r)
        runs.push_back ((int) r);
    std::stable_sort (runs.begin(), runs.end(), [this] (int a, int b) { return layoutSteps[(size_t) a] < layoutSteps[(size_t) b]; });

    juce::StringArray ids;
    const auto k = instanceKey (instance);
    for (auto run : runs)
        forEachParameter (run, [&] (const ParamSpec& entry, int channel, int member)
                          { ids.add (parameterId (k, entry, channel, member)); });
    return ids;
}

} // namespace zorlin
