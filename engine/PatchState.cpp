#include "engine/PluginProcessor.h"
#include "engine/PatchXml.h"

#include "generator/Morpher.h"
#include "modules/MemoryCore.h"

#include <array>
#include <cmath>
#include <set>
#include <unordered_set>

namespace
{
    const juce::Identifier cablesTag ("CABLES");
    const juce::Identifier cableTag ("CABLE");
    const juce::Identifier loopsTag ("LOOPS");
    const juce::Identifier loopTag ("LOOP");
    const juce::Identifier paramTag ("PARAM");
    const juce::Identifier idKey ("id");
    const juce::Identifier valueKey ("value");

    struct StringHash
    {
        size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hash(); }
    };

    // A parameter value read from a file must be a plain finite number: text
    // that is not one would silently become 0 and overwrite the knob.
    bool isFiniteNumber (const juce::var& v)
    {
        if (v.isDouble() || v.isInt() || v.isInt64() || v.isBool())
            return std::isfinite ((double) v);

        if (! v.isString())
            return false;

        const auto text = v.toString().trim();
        if (text.isEmpty() || text.length() > 64)
            return false;

        const auto* start = text.toRawUTF8();
        char* end = nullptr;
        const auto value = std::strtod (start, &end);
        return end != start && *end == 0 && std::isfinite (value);
    }
} // namespace

// Numbers from files arrive as text of any size: read them as doubles and
// give `fallback` for anything that is not a finite number within the limits,
// rather than letting an int conversion overflow.
int ZorlinProcessor::readInt (const juce::var& v, int lo, int hi, int fallback)
{
    const auto d = v.isString() ? v.toString().trim().getDoubleValue() : (double) v;
    if (! std::isfinite (d))
        return fallback;
    return (int) juce::jlimit ((double) lo, (double) hi, std::trunc (d));
}

//==============================================================================
void ZorlinProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = createPatchXml())
        copyXmlToBinary (*xml, destData);
}

void ZorlinProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool ZorlinProcessor::restoreState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return false;

    // Host data is read with our own checks in front of JUCE's XML reader,
    // which trusts its input (see PatchXml.h).
    auto xml = zorlin::patchXml::fromBinary (data, sizeInBytes);
    return xml != nullptr && loadStateFromXml (*xml);
}

std::unique_ptr<juce::XmlElement> ZorlinProcessor::createPatchXml()
{
    writeCablesToState();
    writeLoopsToState();
    apvts.state.setProperty ("preset", currentProgram, nullptr);
    return apvts.copyState().createXml();
}

//==============================================================================
void ZorlinProcessor::writeCablesToState()
{
    auto cablesNode = apvts.state.getOrCreateChildWithName (cablesTag, nullptr);
    cablesNode.removeAllChildren (nullptr);

    for (const auto& c : graph.getCablesCopy())
    {
        const auto sk = keyForIndex (c.srcModule);
        const auto dk = keyForIndex (c.dstModule);
        if (sk.isEmpty() || dk.isEmpty())
            continue;

        juce::ValueTree cable (cableTag);
        cable.setProperty ("sk", sk, nullptr);
        cable.setProperty ("sp", c.srcPort, nullptr);
        cable.setProperty ("dk", dk, nullptr);
        cable.setProperty ("dp", c.dstPort, nullptr);
        cable.setProperty ("colourSlot", c.effectiveColour(), nullptr);
        cablesNode.appendChild (cable, nullptr);
    }
}

void ZorlinProcessor::rebuildCablesFromState()
{
    const auto cablesNode = apvts.state.getChildWithName (cablesTag);

    if (! cablesNode.isValid())
    {
        installDefaultPatch();
    }
    else
    {
        // The whole list is built first and committed once, so the audio
        // thread never plays a half-loaded patch. Each cable passes the same
        // checks as one added by hand.
        std::vector<zorlin::Cable> list;
        // Endpoints already taken, so a file with many cables is not checked
        // for duplicates against the whole list once per cable.
        std::set<std::array<int, 4>> endpoints;
        for (const auto& child : cablesNode)
        {
            if (! child.hasProperty ("sk"))
                continue;

            const int src = indexForKey (child["sk"].toString());
            const int dst = indexForKey (child["dk"].toString());
            if (src < 0 || dst < 0)
                continue;

            // Out-of-range ports become -1 and are refused like any bad port.
            auto port = [] (const juce::var& v)
            {
                const auto p = readInt (v, -1, 1 << 20, -1);
                return p >= (1 << 20) ? -1 : p;
            };
            zorlin::Cable c { src, port (child["sp"]), dst, port (child["dp"]),
                              child.hasProperty ("colourSlot") ? readInt (child["colourSlot"], -1, 1000, -1) : -1 };

            if (! graph.isValidCable (c) || ! endpoints.insert ({ c.srcModule, c.srcPort, c.dstModule, c.dstPort }).second)
                continue;

            c.colourSlot = c.effectiveColour();
            list.push_back (c);
        }

        if (list.empty() && cablesNode.getNumChildren() > 0)
        {
            installDefaultPatch();
        }
        else
        {
            const juce::ScopedLock edit (graph.editLock);
            graph.commit (std::move (list));
        }
    }

    notifyPatchChanged();
}

void ZorlinProcessor::writeLoopsToState()
{
    auto loopsNode = apvts.state.getOrCreateChildWithName (loopsTag, nullptr);
    loopsNode.removeAllChildren (nullptr);

    for (size_t i = 0; i < loopModules.size(); ++i)
    {
        if (loopModules[i] == nullptr)
            continue;

        const auto text = loopModules[i]->encode();
        if (text.isEmpty())
            continue;

        juce::ValueTree loop (loopTag);
        loop.setProperty ("key", loopPrefix ((int) i), nullptr);
        loop.setProperty ("ev", text, nullptr);
        loopsNode.appendChild (loop, nullptr);
    }
}

void ZorlinProcessor::readLoopsFromState()
{
    const auto loopsNode = apvts.state.getChildWithName (loopsTag);

    for (auto* loop : loopModules)
        if (loop != nullptr)
            loop->clearLoop();

    if (! loopsNode.isValid())
        return;

    for (const auto& child : loopsNode)
    {
        const auto key = child["key"].toString();
        for (size_t i = 0; i < loopModules.size(); ++i)
            if (loopModules[i] != nullptr && loopPrefix ((int) i) == key)
                loopModules[i]->decode (child["ev"].toString());
    }
}

void ZorlinProcessor::installDefaultPatch()
{
    struct End { const char* key; int port; };
    static const std::pair<End, End> defaults[] {
        { { "midi", 0 }, { "osc1", 0 } },  // pitch into the oscillator
        { { "midi", 1 }, { "envA", 0 } },  // gate into envelope 1
        { { "envA", 0 }, { "lpgA", 4 } },  // envelope opens gate channel 1
        { { "osc1", 0 }, { "lpgA", 0 } },  // oscillator through the gate
        { { "lpgA", 0 }, { "out", 0 } },
        { { "lpgA", 0 }, { "revA", 0 } },
        { { "revA", 0 }, { "out", 2 } },   // reverb left and right spread
        { { "revA", 1 }, { "out", 3 } },   // over the outer output pair
    };

    std::vector<zorlin::Cable> list;
    for (const auto& [src, dst] : defaults)
    {
        zorlin::Cable c { indexForKey (src.key), src.port, indexForKey (dst.key), dst.port, -1 };
        if (graph.isValidCable (c))
        {
            c.colourSlot = c.effectiveColour();
            list.push_back (c);
        }
    }

    {
        const juce::ScopedLock edit (graph.editLock);
        graph.commit (std::move (list));
    }
    writeCablesToState();
}

//==============================================================================
bool ZorlinProcessor::loadStateFromXml (const juce::XmlElement& xml)
{
    // Refused before anything changes: a foreign root would change the tree's
    // type, and a garbled value would silently zero a knob.
    if (! xml.hasTagName (apvts.state.getType().toString()))
        return false;

    // The tree is copied and written out recursively from here on; a patch
    // is never deep, and a deep element would exhaust the stack.
    if (zorlin::patchXml::depthOf (xml) > zorlin::patchXml::maxDepth)
        return false;

    auto tree = juce::ValueTree::fromXml (xml);
    if (! tree.isValid())
        return false;

    std::unordered_set<juce::String, StringHash> ids;
    ids.reserve ((size_t) tree.getNumChildren() + 64);
    for (const auto& child : tree)
    {
        if (! child.hasProperty (idKey))
            continue;
        ids.insert (child[idKey].toString());
        if (child.hasProperty (valueKey) && ! isFiniteNumber (child[valueKey]))
            return false;
    }

    stopAudition();

    // Patches saved before the sequencers had gate lengths and step switches
    // get those parameters' defaults rather than whatever was loaded last.
    auto addMissing = [&] (const juce::String& id, float value)
    {
        if (ids.insert (id).second)
        {
            juce::ValueTree param (paramTag);
            param.setProperty (idKey, id, nullptr);
            param.setProperty (valueKey, value, nullptr);
            tree.appendChild (param, nullptr);
        }
    };

    for (int i = 0; i < (int) seqModules.size(); ++i)
        for (auto row : { "A", "B" })
            addMissing (seqPrefix (i) + row + ".gate", 0.0f);
    for (int i = 0; i < (int) rotModules.size(); ++i)
        addMissing (rotPrefix (i) + ".gate", 0.0f);
    for (int i = 0; i < (int) seqModules.size(); ++i)
        for (auto row : { "A", "B" })
            for (int step = 1; step <= 16; ++step)
                addMissing (seqPrefix (i) + row + ".play" + juce::String (step), 1.0f);
    for (int i = 0; i < (int) rotModules.size(); ++i)
        for (int step = 1; step <= 12; ++step)
            addMissing (rotPrefix (i) + ".play" + juce::String (step), 1.0f);

    // Every other parameter the file lacks keeps its present value: it gets
    // a PARAM child holding that value before the tree is swapped in.
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            addMissing (ranged->getParameterID(), ranged->convertFrom0to1 (ranged->getValue()));

    apvts.replaceState (tree);

    const auto& state = apvts.state;
    const auto tempo = state.getProperty ("generationTempo", 0.0);
    const auto bpm = tempo.isString() ? tempo.toString().getDoubleValue() : (double) tempo;
    signals.generationTempo.store (std::isfinite (bpm) && bpm > 0.0 ? (float) bpm : 0.0f);

    if (! (bool) state.getProperty ("animOn", false))
        animator.reset();

    const auto programs = juce::jmax (1, getNumPrograms());
    currentProgram = readInt (state.getProperty ("preset", currentProgram), 0, programs - 1, currentProgram);

    rebuildCablesFromState();
    ensureCabinetDefaults();
    refreshPlacedHints();
    readLoopsFromState();
    reanchorAnimation();
    notifyCabinetChanged();
    return true;
}
