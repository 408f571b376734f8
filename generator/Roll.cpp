/*
 * Shared helpers of a roll: bookkeeping of occupied case slots, lookup from a module type to the
 * graph indices of its placed instances, the one cable adder with its REPATCH per-input limit and
 * cable budget, and the split of a key into its type part. Cables and knob writes all go into the
 * roll's draft.
 */
#include "generator/Roll.h"

#include "engine/DraftCables.h"

#include "engine/ModuleTypes.h"
#include "engine/PatchGraph.h"
#include "generator/GuardedKnobs.h"

namespace zorlin::roll
{
namespace
{
    // Rows are six slots wide, and a module must fit within one row.
    constexpr int columns = 6;

    const ModuleType* rolledType (const juce::String& type)
    {
        // The preset computer belongs to the user's slots, never to a roll.
        if (type == "prg")
            return nullptr;
        return findModuleType (type);
    }
} // namespace

bool Slots::fits (juce::int64 slot, int width) const
{
    // Slot 10 with width 3 is refused: 10%6 = 4, and 4+3 = 7 exceeds 6.
    if (slot < 0 || slot + width > size || (slot % columns) + width > columns)
        return false;
    for (int k = 0; k < width; ++k)
        if (used.count ((int) slot + k) != 0)
            return false;
    return true;
}

int Slots::firstFit (int width) const
{
    // Only a few dozen slots are ever taken, so a fitting one turns up within
    // a few steps past them however large the case is.
    for (juce::int64 s = 0; s + width <= size; ++s)
        if (fits (s, width))
            return (int) s;
    return -1;
}

void Slots::mark (juce::int64 slot, int width)
{
    // Marking clips to 0..size-1, so an out-of-range span marks only its valid part.
    for (juce::int64 s = slot; s < slot + width && s < size; ++s)
        if (s >= 0)
            used.insert ((int) s);
}

Roll::Roll (ZorlinProcessor& p, int rollSeed, bool isRepatch)
    : processor (p), keys (p, draft), state (keys.tree()), knobs (p, draft), seed (rollSeed), rng (rollSeed),
      repatch (isRepatch)
{
}

void Roll::setParam (const juce::String& id, float value)
{
    // Only a REPATCH honours the locks; a RANDOM passes the empty set.
    guardedKnobs::write (knobs, id, value, repatch ? locks : noLocks);
}

juce::String Roll::instanceKey (const juce::String& type, int i)
{
    const auto* t = rolledType (type);
    if (t == nullptr)
        return {};
    // A single-key type always maps to instance 0, whatever i is.
    return t->instanceKey (t->keyStyle == ModuleType::KeyStyle::Single ? 0 : i);
}

int Roll::instanceIndex (const juce::String& type, int k) const
{
    const auto* t = rolledType (type);
    const auto it = placedByType.find (type);
    // placedByType holds instance numbers, and each one is checked against the type's instance
    // count before it is turned into a graph index.
    if (t == nullptr || it == placedByType.end() || k < 0 || k >= (int) it->second.size())
        return -1;
    const int instance = it->second[(size_t) k];
    return instance >= 0 && instance < t->instances ? t->graphIndex (instance) : -1;
}

std::vector<int> Roll::placedModules (const juce::String& type) const
{
    std::vector<int> modules;
    for (int k = 0; k < placedCount (type); ++k)
        modules.push_back (instanceIndex (type, k));
    return modules;
}

int Roll::placedCount (const juce::String& type) const
{
    const auto it = placedByType.find (type);
    return it == placedByType.end() ? 0 : (int) it->second.size();
}

void Roll::connect (int srcModule, int srcPort, int dstModule, int dstPort)
{
    const auto patch = view();
    const auto* src = patch.module (srcModule);
    const auto* dst = patch.module (dstModule);
    if (src == nullptr || dst == nullptr || srcPort < 0 || dstPort < 0
        || srcPort >= (int) src->outputs.size() || dstPort >= (int) dst->inputs.size())
        return;

    const bool srcAudio = src->outputs[(size_t) srcPort].kind == Port::Kind::Audio;
    const bool dstAudio = dst->inputs[(size_t) dstPort].kind == Port::Kind::Audio;
    if (srcAudio != dstAudio)
        return;

    const auto input = std::make_pair (dstModule, dstPort);
    if (repatch && ! dstAudio)
    {
        // Per-input limit for control inputs in a REPATCH: stack 0 gives 1, 0.5 gives 2 and 0.8
        // gives 3. Only cables made through this method are counted.
        const int limit = stack > 0.7f ? 3 : (stack > 0.0f ? 2 : 1);
        if (inputCount[input] >= limit)
            return;
    }

    // The graph meters 192 cables; a roll never makes more.
    DraftCables cables (processor, draft);
    if (cables.size() >= PatchGraph::meteredCables)
        return;

    if (! cables.add ({ srcModule, srcPort, dstModule, dstPort, -1 }))
        return;

    // The count rises only after the draft has accepted the cable.
    ++inputCount[input];
}

juce::String Roll::typeOf (const juce::String& key)
{
    // Strips trailing digits and capital letters, so "lpgB3" gives "lpg"; a key made only of such
    // characters gives an empty string.
    int end = key.length();
    while (end > 0)
    {
        const auto c = key[end - 1];
        if (! juce::CharacterFunctions::isDigit (c) && ! (c >= 'A' && c <= 'Z'))
            break;
        --end;
    }
    return key.substring (0, end);
}

} // namespace zorlin::roll
