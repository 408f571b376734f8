#include "tests/support/ModuleFactory.h"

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

namespace testing_support
{

namespace
{
    using Maker = std::unique_ptr<zorlin::Module> (*) (juce::AudioProcessorValueTreeState&, const juce::String&);

    template <typename T>
    std::unique_ptr<zorlin::Module> keyed (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    {
        return std::make_unique<T> (state, key);
    }

    std::unique_ptr<zorlin::Module> bridge (juce::AudioProcessorValueTreeState& state, const juce::String&)
    {
        return std::make_unique<zorlin::Bridge> (state);
    }

    Maker makerFor (const juce::String& typeKey)
    {
        using namespace zorlin;
        struct Entry
        {
            const char* key;
            Maker make;
        };
        static const Entry entries[] {
            { "osc", &keyed<WaveformReactor> },  { "env", &keyed<ThrusterArray> },
            { "lpg", &keyed<IrisGate> },         { "dly", &keyed<TimeRift> },
            { "rev", &keyed<VoidChamber> },      { "sou", &keyed<UncertaintyDrive> },
            { "seq", &keyed<FlightPath> },       { "kbd", &keyed<ContactPlate> },
            { "mix", &keyed<Conflux> },          { "rtr", &keyed<VectorField> },
            { "loop", &keyed<MemoryCore> },      { "tws", &keyed<WarpCore> },
            { "shf", &keyed<Doppler> },          { "flt", &keyed<Prism> },
            { "pen", &keyed<Pulsar> },           { "mm", &keyed<Bulkhead> },
            { "prg", &keyed<FlightComputer> },   { "rot", &keyed<Orbit> },
            { "spc", &keyed<Spectra> },          { "out", &bridge },
            { "atl", &keyed<Riraz> },            { "pdx", &keyed<Zavaded> },
            { "cas", &keyed<Rozezir> },
        };

        for (auto& e : entries)
            if (typeKey == e.key)
                return e.make;
        return nullptr;
    }
} // namespace

juce::String instanceKey (const juce::String& typeKey, int instance)
{
    auto* type = zorlin::findModuleType (typeKey);
    if (type == nullptr || instance < 0 || instance >= type->instances)
        return {};
    return type->instanceKey (instance);
}

std::unique_ptr<zorlin::Module> makeModule (juce::AudioProcessorValueTreeState& state, const juce::String& typeKey,
                                            int instance, zorlin::ConnectionSignals* signals)
{
    const auto key = instanceKey (typeKey, instance);
    if (key.isEmpty())
        return nullptr;

    if (typeKey == "midi")
        return signals != nullptr ? std::make_unique<zorlin::Translator> (*signals) : nullptr;

    auto make = makerFor (typeKey);
    return make != nullptr ? make (state, key) : nullptr;
}

std::vector<juce::RangedAudioParameter*> parametersOf (juce::AudioProcessor& host, const juce::String& key)
{
    std::vector<juce::RangedAudioParameter*> owned;
    if (key.isEmpty())
        return owned;

    // Every key that is longer than this one and starts with it could own
    // some of the ids that this one prefixes.
    juce::StringArray longer;
    for (auto& type : zorlin::moduleTypes())
        for (int i = 0; i < type.instances; ++i)
        {
            const auto other = type.instanceKey (i);
            if (other.length() > key.length() && other.startsWith (key))
                longer.add (other);
        }

    for (auto* p : host.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        const auto id = ranged->getParameterID();
        if (id.length() <= key.length() || ! id.startsWith (key))
            continue;

        bool ownedByLonger = false;
        for (auto& other : longer)
            ownedByLonger = ownedByLonger || (id.length() > other.length() && id.startsWith (other));

        if (! ownedByLonger)
            owned.push_back (ranged);
    }
    return owned;
}

std::vector<OutputView> outputsOf (zorlin::Module& module)
{
    std::vector<OutputView> views;
    if (auto* b = dynamic_cast<zorlin::Bridge*> (&module))
    {
        views.push_back ({ "left", zorlin::Port::Kind::Audio, &b->left });
        views.push_back ({ "right", zorlin::Port::Kind::Audio, &b->right });
        return views;
    }

    for (auto& port : module.outputs)
        views.push_back ({ port.name, port.kind, &port.buffer });
    return views;
}

} // namespace testing_support
