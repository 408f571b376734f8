#include "engine/ModuleTypes.h"
#include "engine/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    juce::String keyOf (const char* typeKey, int i)
    {
        return zorlin::findModuleType (typeKey)->instanceKey (i);
    }

    // A knob's position is a float, and on a skewed range the value read back
    // through it carries float noise: 5 Hz reads 4.999998, and setting 5 Hz
    // again may move the position by a step. The value meant is the shortest
    // decimal, to the six places a preset file keeps, whose position lies
    // within two float steps of the knob's: no knob can tell the two apart.
    float plainValue (const juce::RangedAudioParameter& parameter)
    {
        const float position = parameter.getValue();
        const float value = parameter.convertFrom0to1 (position);
        const auto& range = parameter.getNormalisableRange();
        const float noise = 2.0f * std::numeric_limits<float>::epsilon() * position;
        double scale = 1.0;
        for (int places = 0; places <= 6; ++places, scale *= 10.0)
        {
            // Outside the range the conversion clamps onto the same position
            // (0 for a range from 0.0005): never a value the knob can show.
            const auto candidate = (float) (std::round ((double) value * scale) / scale);
            if (candidate >= range.start && candidate <= range.end
                && std::abs (parameter.convertTo0to1 (candidate) - position) <= noise)
                return candidate;
        }
        return value;
    }
} // namespace

juce::String ZorlinProcessor::oscPrefix (int i)  { return keyOf ("osc", i); }
juce::String ZorlinProcessor::seqPrefix (int i)  { return keyOf ("seq", i); }
juce::String ZorlinProcessor::kbdPrefix (int i)  { return keyOf ("kbd", i); }
juce::String ZorlinProcessor::envPrefix (int i)  { return keyOf ("env", i); }
juce::String ZorlinProcessor::lpgPrefix (int i)  { return keyOf ("lpg", i); }
juce::String ZorlinProcessor::dlyPrefix (int i)  { return keyOf ("dly", i); }
juce::String ZorlinProcessor::revPrefix (int i)  { return keyOf ("rev", i); }
juce::String ZorlinProcessor::souPrefix (int i)  { return keyOf ("sou", i); }
juce::String ZorlinProcessor::mixPrefix (int i)  { return keyOf ("mix", i); }
juce::String ZorlinProcessor::rtrPrefix (int i)  { return keyOf ("rtr", i); }
juce::String ZorlinProcessor::loopPrefix (int i) { return keyOf ("loop", i); }
juce::String ZorlinProcessor::twsPrefix (int i)  { return keyOf ("tws", i); }
juce::String ZorlinProcessor::shfPrefix (int i)  { return keyOf ("shf", i); }
juce::String ZorlinProcessor::fltPrefix (int i)  { return keyOf ("flt", i); }
juce::String ZorlinProcessor::penPrefix (int i)  { return keyOf ("pen", i); }
juce::String ZorlinProcessor::mmPrefix (int i)   { return keyOf ("mm", i); }
juce::String ZorlinProcessor::prgPrefix (int i)  { return keyOf ("prg", i); }
juce::String ZorlinProcessor::rotPrefix (int i)  { return keyOf ("rot", i); }
juce::String ZorlinProcessor::spcPrefix (int i)  { return keyOf ("spc", i); }
juce::String ZorlinProcessor::atlPrefix (int i)  { return keyOf ("atl", i); }
juce::String ZorlinProcessor::pdxPrefix (int i)  { return keyOf ("pdx", i); }
juce::String ZorlinProcessor::casPrefix (int i)  { return keyOf ("cas", i); }

void ZorlinProcessor::buildKeyMap()
{
    const auto count = graph.getNumModules();
    moduleKeys.assign ((size_t) count, juce::String());
    keyToIndex.clear();

    for (auto& type : zorlin::moduleTypes())
    {
        for (int i = 0; i < type.instances; ++i)
        {
            const auto index = type.graphIndex (i);
            if (index >= 0 && index < count)
            {
                const auto key = type.instanceKey (i);
                moduleKeys[(size_t) index] = key;
                keyToIndex[key] = index;
            }
        }
    }

    // The preset computers run even when unpatched and out of the case:
    // their slot counter drives the morpher.
    for (auto index : prgIndices)
        graph.setAlwaysOn (index);

    // Only the live processor, built on the message thread, follows slot
    // changes; an offline one built on a worker must not have a timer
    // firing into it from the message thread.
    createMorpher();
}

int ZorlinProcessor::indexForKey (const juce::String& key) const
{
    auto it = keyToIndex.find (key);
    return it == keyToIndex.end() ? -1 : it->second;
}

juce::String ZorlinProcessor::keyForIndex (int index) const
{
    if (index < 0 || index >= (int) moduleKeys.size())
        return {};
    return moduleKeys[(size_t) index];
}

juce::String ZorlinProcessor::ownerKeyForParam (const juce::String& parameterId) const
{
    // Keys can prefix each other (osc1 / osc12, seq / seq2): the longest key
    // that starts the id, and is shorter than it, owns it. Keys are letters
    // and digits, so it ends before the id's first dot, and trying the
    // prefixes from there down finds it in a lookup or two. Matching and
    // pasting module settings ask this for every line they read.
    const int dot = parameterId.indexOfChar ('.');
    for (int length = dot < 0 ? parameterId.length() - 1 : juce::jmin (dot, parameterId.length() - 1); length > 0; --length)
        if (const auto found = keyToIndex.find (parameterId.substring (0, length)); found != keyToIndex.end())
            return found->first;
    return {};
}

ZorlinProcessor::ModuleValues ZorlinProcessor::captureModule (const juce::String& key) const
{
    ModuleValues values;
    if (key.isEmpty())
        return values;

    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || ! ranged->getParameterID().startsWith (key))
            continue;

        const auto id = ranged->getParameterID();
        if (ownerKeyForParam (id) == key)
            values.emplace_back (id.substring (key.length()), plainValue (*ranged));
    }
    return values;
}

void ZorlinProcessor::applyModule (const juce::String& key, const ModuleValues& values)
{
    if (indexForKey (key) < 0)
        return;

    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& [suffix, value] = values[i];
        // A NaN passes the clamp below and would reach the module's DSP.
        if (! std::isfinite (value))
            continue;

        // A knob the settings name twice takes the last of its values, and
        // only that one: the audio thread may read it between two writes.
        const auto later = std::find_if (values.begin() + (std::ptrdiff_t) i + 1, values.end(), [&suffix] (const auto& entry)
                                         { return entry.first == suffix && std::isfinite (entry.second); });
        if (later != values.end())
            continue;

        // Values come from files and the clipboard, and a suffix can spell
        // another module's parameter: "0.coarse" on osc1 is osc10.coarse,
        // "2A.rate" on seq is seq2A.rate. Only the module's own are set.
        const auto id = key + suffix;
        auto* p = apvts.getParameter (id);
        if (p == nullptr || ownerKeyForParam (id) != key)
            continue;

        const auto& range = p->getNormalisableRange();
        const auto snapped = range.snapToLegalValue (juce::jlimit (range.start, range.end, value));
        p->setValueNotifyingHost (p->convertTo0to1 (snapped));
    }
}

void ZorlinProcessor::resetModule (const juce::String& key)
{
    if (key.isEmpty())
        return;

    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged != nullptr && ranged->getParameterID().startsWith (key) && ownerKeyForParam (ranged->getParameterID()) == key)
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
    }
}
