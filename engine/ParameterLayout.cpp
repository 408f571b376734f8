#include "engine/ModuleTypes.h"
#include "engine/PluginProcessor.h"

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
#include "modules/UncertaintyDrive.h"
#include "modules/VectorField.h"
#include "modules/VoidChamber.h"
#include "modules/WarpCore.h"
#include "modules/WaveformReactor.h"
#include "modules/Zavaded.h"

#include <cmath>

namespace zorlin
{

namespace
{
    const ParamTable& noParameters()
    {
        static const ParamTable none;
        return none;
    }
} // namespace

juce::String ModuleType::instanceKey (int i) const
{
    switch (keyStyle)
    {
        case KeyStyle::Single:    return key;
        case KeyStyle::Numbered:  return juce::String (key) + juce::String (i + 1);
        case KeyStyle::FirstBare: return i == 0 ? juce::String (key) : juce::String (key) + juce::String (i + 1);
        case KeyStyle::Lettered:  break;
    }
    return juce::String (key) + juce::String::charToString ((juce::juce_wchar) ('A' + i));
}

juce::String ModuleType::channelMark (int channel) const
{
    if (channelStyle == ChannelStyle::Rows)
        return juce::String::charToString ((juce::juce_wchar) ('A' + channel - 1));
    return juce::String (channel);
}

const std::vector<ModuleType>& moduleTypes()
{
    using K = ModuleType::KeyStyle;
    using C = ModuleType::ChannelStyle;

    static const std::vector<ModuleType> types {
        { "midi", "Translator",         1, K::Single,    0, C::None,     &noParameters },
        { "osc",  "Waveform Reactor ", 24, K::Numbered,  0, C::None,     &WaveformReactor::parameterTable },
        { "env",  "Thruster Array ",   24, K::Lettered,  4, C::Attached, &ThrusterArray::parameterTable },
        { "lpg",  "Iris Gate ",        24, K::Lettered,  4, C::Attached, &IrisGate::parameterTable },
        { "dly",  "Time Rift ",        24, K::Lettered,  0, C::None,     &TimeRift::parameterTable },
        { "rev",  "Void Chamber ",     24, K::Lettered,  0, C::None,     &VoidChamber::parameterTable },
        { "sou",  "Uncertainty Drive ",24, K::Lettered,  0, C::None,     &UncertaintyDrive::parameterTable },
        { "seq",  "Flight Path ",      12, K::FirstBare, 2, C::Rows,     &FlightPath::parameterTable },
        { "kbd",  "Contact Plate ",    12, K::FirstBare, 0, C::None,     &ContactPlate::parameterTable },
        { "mix",  "Conflux ",          24, K::Lettered,  6, C::Spaced,   &Conflux::parameterTable },
        { "rtr",  "Vector Field ",     12, K::Lettered,  4, C::Spaced,   &VectorField::parameterTable },
        { "loop", "Memory Core ",      12, K::Lettered,  0, C::None,     &MemoryCore::parameterTable },
        { "tws",  "Warp Core ",        24, K::Lettered,  0, C::None,     &WarpCore::parameterTable },
        { "shf",  "Doppler ",          24, K::Lettered,  0, C::None,     &Doppler::parameterTable },
        { "flt",  "Prism ",            24, K::Lettered,  3, C::Attached, &Prism::parameterTable },
        { "pen",  "Pulsar ",           24, K::Lettered,  0, C::None,     &Pulsar::parameterTable },
        { "mm",   "Bulkhead ",         24, K::Lettered,  4, C::Attached, &Bulkhead::parameterTable },
        { "prg",  "Flight Computer ",  24, K::Lettered,  0, C::None,     &FlightComputer::parameterTable },
        { "rot",  "Orbit ",            12, K::Lettered,  0, C::None,     &Orbit::parameterTable },
        { "spc",  "Spectra ",          12, K::Lettered,  0, C::None,     &Spectra::parameterTable },
        { "out",  "Bridge ",            1, K::Single,    4, C::Spaced,   &Bridge::parameterTable },
        { "atl",  "Riraz ",            24, K::Lettered,  0, C::None,     &Riraz::parameterTable },
        { "pdx",  "Zavaded ",          12, K::Lettered,  0, C::None,     &Zavaded::parameterTable },
        { "cas",  "Rozezir ",          24, K::Lettered,  2, C::Attached, &Rozezir::parameterTable },
    };
    return types;
}

const ModuleType* findModuleType (const juce::String& typeKey)
{
    for (auto& t : moduleTypes())
        if (typeKey == t.key)
            return &t;
    return nullptr;
}

namespace
{
    // The Bridge's defaults differ per channel: the first pair sits in the
    // middle, the second pair is quieter and spread apart.
    constexpr float levDef[4] { 7.0f, 7.0f, 5.0f, 5.0f };
    constexpr float panDef[4] { 0.0f, 0.0f, -0.7f, 0.7f };

    float skewFor (float min, float max, float centre)
    {
        if (centre <= 0.0f)
            return 1.0f;
        return std::log (0.5f) / std::log ((centre - min) / (max - min));
    }

    struct Builder
    {
        std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

        void add (const ParamSpec& s, const juce::String& id, const juce::String& name, float def)
        {
            const juce::ParameterID pid { id, 1 };

            switch (s.kind)
            {
                case ParamSpec::Kind::Float:
                {
                    juce::NormalisableRange<float> range (s.min, s.max, s.interval, skewFor (s.min, s.max, s.centre));
                    params.push_back (std::make_unique<juce::AudioParameterFloat> (pid, name, range, def));
                    break;
                }
                case ParamSpec::Kind::Int:
                    params.push_back (std::make_unique<juce::AudioParameterInt> (pid, name, (int) s.min, (int) s.max, (int) def));
                    break;
                case ParamSpec::Kind::Choice:
                    params.push_back (std::make_unique<juce::AudioParameterChoice> (pid, name, s.choices, (int) def));
                    break;
                case ParamSpec::Kind::Bool:
                    params.push_back (std::make_unique<juce::AudioParameterBool> (pid, name, def > 0.5f));
                    break;
            }
        }

        // One spec of one instance (and channel), expanded over its series.
        void addSpec (const ModuleType& type, const ParamSpec& s, const juce::String& key, int instance, int channel)
        {
            const auto letter = juce::String::charToString ((juce::juce_wchar) ('A' + instance));
            const bool channelled = channel > 0;
            const auto mark = channelled ? type.channelMark (channel) : juce::String();

            juce::String namePrefix = type.displayPrefix + letter;
            if (channelled)
                namePrefix << (type.channelStyle == ModuleType::ChannelStyle::Spaced ? " " : "") << mark;
            namePrefix << " ";

            auto def = s.def + (channelled ? (float) (channel - 1) * s.defaultStepPerChannel : 0.0f);
            const int members = juce::jmax (1, s.count);

            for (int k = 1; k <= members; ++k)
            {
                auto label = juce::String (s.label);
                auto suffix = juce::String (s.suffix);
                if (s.count > 0)
                {
                    label = label.replace ("#", juce::String (k));
                    suffix << k;
                }
                add (s, key + mark + "." + suffix, namePrefix + label, def);
            }
        }

        // Every spec of one run, instance by instance, channels first.
        void addType (const ModuleType& type, int run)
        {
            const auto& table = type.table();

            for (int i = 0; i < type.instances; ++i)
            {
                const auto key = type.instanceKey (i);

                for (int ch = 1; ch <= type.channels; ++ch)
                    for (auto& s : table)
                        if (s.run == run && s.perChannel)
                            addSpec (type, s, key, i, ch);

                for (auto& s : table)
                    if (s.run == run && (type.channels == 0 || ! s.perChannel))
                        addSpec (type, s, key, i, 0);
            }
        }

        // The Bridge has no instance letter and puts the channel after the suffix.
        void addBridge (const ModuleType& type)
        {
            for (int ch = 1; ch <= type.channels; ++ch)
            {
                for (auto& s : type.table())
                {
                    if (! s.perChannel)
                        continue;
                    const juce::String suffix (s.suffix);
                    const float def = suffix == "lev" ? levDef[ch - 1] : suffix == "pan" ? panDef[ch - 1] : s.def;
                    add (s, "out." + suffix + juce::String (ch), type.displayPrefix + juce::String (ch) + " " + s.label, def);
                }
            }

            for (auto& s : type.table())
                if (! s.perChannel)
                    add (s, "out." + juce::String (s.suffix), type.displayPrefix + juce::String (s.label), s.def);
        }
    };
} // namespace

} // namespace zorlin

juce::AudioProcessorValueTreeState::ParameterLayout ZorlinProcessor::createLayout()
{
    using namespace zorlin;
    Builder b;
    b.params.reserve (5469);

    auto type = [] (const char* key) -> const ModuleType& { return *findModuleType (key); };

    // Registration order is part of the patch format's contract: whoever walks
    // all parameters (capture, reset, generator) meets them in this order.
    for (auto* key : { "osc", "env", "lpg", "dly", "pen", "mm", "prg", "rev", "kbd", "mix",
                       "tws", "shf", "loop", "rtr", "flt" })
        b.addType (type (key), 0);

    b.addType (type ("rot"), 0);
    b.addType (type ("spc"), 0);
    b.addType (type ("sou"), 0);
    b.addType (type ("seq"), 0);
    b.addBridge (type ("out"));
    b.addType (type ("seq"), 1);
    b.addType (type ("rot"), 1);
    b.addType (type ("seq"), 2);
    b.addType (type ("rot"), 2);
    b.addType (type ("atl"), 0);
    b.addType (type ("pdx"), 0);
    b.addType (type ("cas"), 0);

    return { std::make_move_iterator (b.params.begin()), std::make_move_iterator (b.params.end()) };
}
