/*
 * Looks up module types by key through zorlin::findModuleType and findInstance, then builds one
 * instance of a type, lists the host parameters an instance owns, and exposes a module's outputs
 * and per-channel inputs to tests. makeModule goes through instanceKey, so that function's range
 * check on the instance number also guards the make call. The views that outputsOf returns hold
 * pointers into the module, so they are valid only while it lives.
 */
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
    // An empty key covers both an unknown type and an instance out of range, so the second
    // findModuleType below cannot return null.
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
    // The id list serves only for membership tests; the loop below sets the order.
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
    // The output module's signals are its device buffers rather than ports, so it gets two fixed
    // audio views and its outputs list is skipped.
    if (auto* b = dynamic_cast<zorlin::Bridge*> (&module))
    {
        views.push_back ({ "left", zorlin::Port::Kind::Audio, { nullptr, &b->left } });
        views.push_back ({ "right", zorlin::Port::Kind::Audio, { nullptr, &b->right } });
        return views;
    }

    for (auto& port : module.outputs)
        views.push_back ({ port.name, port.kind, { &port.buffer, nullptr } });
    return views;
}

namespace
{
    // The channel mark at the end of a port name ("out2" -> '2', "outB" ->
    // 'B'), or 0 for a name without one.
    juce::juce_wchar channelMark (const juce::String& name)
    {
        const auto c = name.getLastCharacter();
        // Digits and the letters A to H count as marks: "outB" gives 'B', while "outZ" or "out"
        // give 0.
        return (juce::CharacterFunctions::isDigit (c) || (c >= 'A' && c <= 'H')) ? c : 0;
    }
} // namespace

std::vector<bool> channelInputsOf (const zorlin::Module& module, int outputPort)
{
    std::vector<bool> own (module.inputs.size(), false);
    if (outputPort < 0 || outputPort >= (int) module.outputs.size())
        return own;
    const auto mark = channelMark (module.outputs[(size_t) outputPort].name);
    if (mark == 0)
        return own;
    // An input matches by its last character alone: for output "out2", both "in2" and "cv2" are
    // marked, and so is "in12".
    for (size_t in = 0; in < own.size(); ++in)
        own[in] = channelMark (module.inputs[in].name) == mark;
    return own;
}

} // namespace testing_support
