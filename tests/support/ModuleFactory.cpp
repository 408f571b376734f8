#include "tests/support/ModuleFactory.h"

#include "modules/Bridge.h"

#include <set>

namespace testing_support
{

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

    return zorlin::findModuleType (typeKey)->make ({ state, signals }, key);
}

std::vector<juce::RangedAudioParameter*> parametersOf (juce::AudioProcessor& host, const juce::String& key)
{
    std::vector<juce::RangedAudioParameter*> owned;
    const auto found = zorlin::findInstance (key);
    if (! found)
        return owned;

    const auto ids = found.type->parameterIds (found.instance);
    const std::set<juce::String> wanted (ids.begin(), ids.end());

    // In the host's own order, which is the registration order.
    for (auto* p : host.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (wanted.count (ranged->getParameterID()) != 0)
                owned.push_back (ranged);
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
