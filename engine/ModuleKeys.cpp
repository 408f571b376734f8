#include "engine/ModuleTypes.h"
#include "engine/PluginProcessor.h"
#include "generator/Morpher.h"

namespace
{
    juce::String lettered (const char* type, int i)
    {
        return juce::String (type) + juce::String::charToString ((juce::juce_wchar) ('A' + i));
    }

    juce::String firstBare (const char* type, int i)
    {
        return i == 0 ? juce::String (type) : juce::String (type) + juce::String (i + 1);
    }
} // namespace

juce::String ZorlinProcessor::oscPrefix (int i)  { return "osc" + juce::String (i + 1); }
juce::String ZorlinProcessor::seqPrefix (int i)  { return firstBare ("seq", i); }
juce::String ZorlinProcessor::kbdPrefix (int i)  { return firstBare ("kbd", i); }
juce::String ZorlinProcessor::envPrefix (int i)  { return lettered ("env", i); }
juce::String ZorlinProcessor::lpgPrefix (int i)  { return lettered ("lpg", i); }
juce::String ZorlinProcessor::dlyPrefix (int i)  { return lettered ("dly", i); }
juce::String ZorlinProcessor::revPrefix (int i)  { return lettered ("rev", i); }
juce::String ZorlinProcessor::souPrefix (int i)  { return lettered ("sou", i); }
juce::String ZorlinProcessor::mixPrefix (int i)  { return lettered ("mix", i); }
juce::String ZorlinProcessor::rtrPrefix (int i)  { return lettered ("rtr", i); }
juce::String ZorlinProcessor::loopPrefix (int i) { return lettered ("loop", i); }
juce::String ZorlinProcessor::twsPrefix (int i)  { return lettered ("tws", i); }
juce::String ZorlinProcessor::shfPrefix (int i)  { return lettered ("shf", i); }
juce::String ZorlinProcessor::fltPrefix (int i)  { return lettered ("flt", i); }
juce::String ZorlinProcessor::penPrefix (int i)  { return lettered ("pen", i); }
juce::String ZorlinProcessor::mmPrefix (int i)   { return lettered ("mm", i); }
juce::String ZorlinProcessor::prgPrefix (int i)  { return lettered ("prg", i); }
juce::String ZorlinProcessor::rotPrefix (int i)  { return lettered ("rot", i); }
juce::String ZorlinProcessor::spcPrefix (int i)  { return lettered ("spc", i); }
juce::String ZorlinProcessor::atlPrefix (int i)  { return lettered ("atl", i); }
juce::String ZorlinProcessor::pdxPrefix (int i)  { return lettered ("pdx", i); }
juce::String ZorlinProcessor::casPrefix (int i)  { return lettered ("cas", i); }

void ZorlinProcessor::buildKeyMap()
{
    const auto count = graph.getNumModules();
    moduleKeys.assign ((size_t) count, juce::String());
    keyToIndex.clear();

    auto enter = [&] (const juce::String& key, int index)
    {
        if (index >= 0 && index < count)
        {
            moduleKeys[(size_t) index] = key;
            keyToIndex[key] = index;
        }
    };

    {
        auto pool = [&] (auto prefix, const auto& indices)
        {
            for (size_t i = 0; i < indices.size(); ++i)
                enter (prefix ((int) i), indices[i]);
        };

        enter ("midi", midiIndex);
        enter ("out", outIndex);
        pool (oscPrefix, oscIndices);
        pool (envPrefix, envIndices);
        pool (lpgPrefix, lpgIndices);
        pool (fltPrefix, fltIndices);
        pool (dlyPrefix, dlyIndices);
        pool (revPrefix, revIndices);
        pool (souPrefix, souIndices);
        pool (penPrefix, penIndices);
        pool (mmPrefix, mmIndices);
        pool (prgPrefix, prgIndices);

        // The preset computers run even when unpatched and out of the case:
        // their slot counter drives the morpher.
        for (auto index : prgIndices)
            graph.setAlwaysOn (index);

        // Only the live processor, built on the message thread, follows slot
        // changes; an offline one built on a worker must not have a timer
        // firing into it from the message thread.
        morpher.reset();
        morpher = std::make_unique<Morpher> (*this);
        if (isOnMessageThread())
            morpher->startTimerHz (30);

        pool (mixPrefix, mixIndices);
        pool (rtrPrefix, rtrIndices);
        pool (loopPrefix, loopIndices);
        pool (twsPrefix, twsIndices);
        pool (shfPrefix, shfIndices);
        pool (atlPrefix, atlIndices);
        pool (pdxPrefix, pdxIndices);
        pool (casPrefix, casIndices);
        pool (rotPrefix, rotIndices);
        pool (spcPrefix, spcIndices);
        pool (seqPrefix, seqIndices);
        pool (kbdPrefix, kbdIndices);
    }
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
    // that starts the id, and is shorter than it, owns it.
    juce::String best;
    for (const auto& [key, index] : keyToIndex)
    {
        juce::ignoreUnused (index);
        if (parameterId.length() > key.length() && parameterId.startsWith (key) && key.length() > best.length())
            best = key;
    }
    return best;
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
            values.emplace_back (id.substring (key.length()), ranged->convertFrom0to1 (ranged->getValue()));
    }
    return values;
}

void ZorlinProcessor::applyModule (const juce::String& key, const ModuleValues& values)
{
    if (indexForKey (key) < 0)
        return;

    for (const auto& [suffix, value] : values)
    {
        auto* p = apvts.getParameter (key + suffix);
        if (p == nullptr)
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
