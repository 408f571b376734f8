/*
 * Builds the module rack for a Roll. buildRack sets the case size, then on a repatch keeps or
 * reorders the existing placements and records them. It then adds modules in stages: the direction
 * core, the recipe, and a weighted fill up to a rolled target, with the patch density rolled
 * between. Every addition goes through Roll::addModule, which swaps some types, applies option
 * filters and instance limits, keeps room for the output module and marks slots in slotUsed. On a
 * repatch addModule refuses every type, so the adding stages place nothing and only density and
 * fill target are rolled.
 */
#include "engine/ModuleTypes.h"
#include "generator/GenerationSettings.h"
#include "generator/Roll.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zorlin::roll
{
namespace
{
    namespace keys = generation::keys;
    using generation::read;

    // The weighted fill that tops a RANDOM rack up: a type is a candidate
    // while fewer than `limit` are placed, the more often the fewer there are.
    struct Fill
    {
        const char* type;
        int limit;
        int weight;
    };

    // Each row adds max(1, weight - placed) copies of its type to the candidate list. For example,
    // with 2 oscillators placed "osc" gets 3 copies; with 5 placed it gets 1; with 6 placed it is
    // left out.
    constexpr std::array<Fill, 22> rackFillTable {{
        { "osc", 6, 5 }, { "tws", 3, 2 }, { "atl", 3, 3 }, { "pdx", 2, 2 }, { "cas", 2, 3 },
        { "lpg", 3, 4 }, { "env", 3, 4 }, { "flt", 3, 3 }, { "sou", 2, 3 }, { "pen", 2, 2 },
        { "seq", 2, 2 }, { "mm", 2, 1 },  { "rot", 2, 2 }, { "rtr", 1, 1 }, { "shf", 1, 1 },
        { "spc", 1, 1 }, { "kbd", 1, 1 }, { "midi", 1, 1 }, { "loop", 1, 1 }, { "dly", 2, 1 },
        { "rev", 2, 1 }, { "mix", 1, 1 },
    }};

    // Signal-flow order: controllers, sources, processors, shapers,
    // effects, outputs.
    constexpr std::array<const char*, 23> flowOrder {
        "midi", "kbd", "seq", "rot", "pen", "sou", "osc", "tws", "atl", "pdx", "flt", "cas",
        "spc", "shf", "env", "lpg", "mm", "dly", "rev", "loop", "mix", "rtr", "out",
    };

    void rollCaseSize (Roll& r)
    {
        // Only a fresh roll with the random-size setting draws a new size into the draft; a
        // repatch keeps the stored size.
        if (! r.repatch && read (r.state, keys::randCaseSize))
            r.draft.caseSize = generation::rollSize (r.state, r.rng);

        // Clamped to at least one slot, so a zero or negative stored size still gives a usable
        // case.
        r.caseSize = juce::jmax (1, r.view().caseSize());
        // A fresh slot map of the case size; takeInventory marks the kept modules in it
        // afterwards.
        r.slotUsed = Slots {};
        r.slotUsed.size = r.caseSize;
    }

    // REPATCH: the rack as it stands, or reordered and placed afresh from
    // the first slot when every module finds room again.
    void keepOrReorder (Roll& r)
    {
        r.rack = r.view().placements();
        if (! read (r.state, keys::rpReorder))
            return;

        // The sort is stable, so modules of the same type keep their relative order, and types
        // missing from flowOrder rank 99 and go last.
        if (read (r.state, keys::rpFlowOrder))
            std::stable_sort (r.rack.begin(), r.rack.end(), [] (const auto& a, const auto& b)
                              { return Roll::flowRank (a.first) < Roll::flowRank (b.first); });
        else
            shuffle (r.rack, r.rng);

        Slots trial;
        trial.size = r.caseSize;
        // The trial runs on a copy, so a module that no longer fits leaves r.rack in its new order
        // but with its old slots.
        auto replaced = r.rack;
        for (auto& [key, slot] : replaced)
        {
            const int w = ZorlinProcessor::moduleWidth (key);
            // First-fit in the new order packs the modules from the first slot with no gaps left
            // by the old layout.
            const int s = trial.firstFit (w);
            if (s < 0)
                return; // keeps the reordered list on its old slots
            trial.mark (s, w);
            slot = s;
        }
        r.rack = std::move (replaced);
    }

    void takeInventory (Roll& r)
    {
        for (const auto& [key, slot] : r.rack)
        {
            r.slotUsed.mark (slot, ZorlinProcessor::moduleWidth (key));

            // Unknown keys and the preset computer take no part in the wiring.
            const auto instance = findInstance (key);
            if (instance && juce::String (instance.type->key) != "prg")
                r.placedByType[instance.type->key].push_back (instance.instance);
        }
    }

    void addAll (Roll& r, std::initializer_list<const char*> types)
    {
        for (auto* type : types)
            r.addModule (type);
    }

    void addDirectionCore (Roll& r)
    {
        // The core lists differ in order as well as content: an earlier type claims slots first,
        // so a later one may find no room.
        if (r.melodic)
            addAll (r, { "osc", "out", "rot", "env", "lpg" });
        else if (r.rhythmic)
            addAll (r, { "osc", "out", "env", "lpg", "rot" });
        else if (r.caseSize <= 7)
            addAll (r, { "osc", "lpg", "env", "out" });

        // The larger cases gain extra voices in tiers at 12, 18 and 24 slots, some of them left to
        // chance.
        if (r.direction > 0 && r.caseSize >= 12)
        {
            addAll (r, { "seq", "osc" });
            if (r.rhythmic)
            {
                if (! r.isPlaced ("rot"))
                    r.addModule ("rot");
                addAll (r, { "pen", "sou" });
            }
            if (r.delayAllowed)
                r.addModule ("dly");
            if (r.reverbAllowed)
                r.addModule ("rev");

            if (r.caseSize >= 18)
            {
                if (r.rng.nextFloat() < 0.65f)
                    r.addModule ("cas");
                addAll (r, { "osc", "seq", "osc" });
                if (r.caseSize >= 24)
                    addAll (r, { "env", "lpg", "seq", "osc", "osc" });
                if (r.rhythmic && r.rng.nextBool())
                    r.addModule ("pen");
            }
        }

        // Medium cases from 8 to 11 slots get rhythm sources only here, since the tiered block
        // above starts at 12.
        if (r.rhythmic && r.caseSize >= 8 && r.caseSize <= 11)
            addAll (r, { "pen", "sou" });
    }

    void addRecipe (Roll& r)
    {
        for (const auto& type : r.recipe->core)
            r.addModule (type);

        // Works on a copy, so shuffling does not reorder the recipe itself; each shuffled extra is
        // then kept with an 80% chance.
        std::vector<juce::String> extras (r.recipe->extras.begin(), r.recipe->extras.end());
        shuffle (extras, r.rng);
        for (const auto& type : extras)
            if (r.rng.nextFloat() < 0.8f)
                r.addModule (type);
    }

    void rollDensity (Roll& r)
    {
        // A density is a share of the possible cables: a stored bound outside
        // 0..1 (or an infinite one) means no more than its nearest end.
        double a = 0.05, b = 1.0;
        // A fresh roll draws between patchMin and patchMax, a repatch with random density draws
        // between 0.05 and 1, and a repatch with a fixed density uses repatchDensity for both
        // bounds.
        if (! r.repatch)
        {
            a = juce::jlimit (0.0, 1.0, r.patchMin);
            b = juce::jlimit (0.0, 1.0, r.patchMax);
        }
        else if (! r.densityRandom)
        {
            a = b = juce::jlimit (0.0, 1.0, r.repatchDensity);
        }

        const auto lo = juce::jmin (a, b);
        const auto span = std::abs (a - b);
        // Example: bounds 0.8 and 0.2 give lo 0.2 and span 0.6, so a draw of 0.5 yields 0.5, which
        // is "moderately patched".
        r.density = (float) (lo + r.rng.nextFloat() * span);
        r.densityLabel = r.density < 0.36f ? "lightly patched"
                       : r.density < 0.72f ? "moderately patched"
                                           : "densely patched";
    }

    void rollFillTarget (Roll& r)
    {
        r.fillTarget = r.caseSize;
        if (! r.caseVary)
            return;

        const auto lo = juce::jmin (r.caseMin, r.caseMax);
        const auto span = std::abs (r.caseMin - r.caseMax);
        // caseMin and caseMax are fractions of the case. Example: 12 slots, bounds 0.5 and 0.75
        // and a draw of 0.5 give 12 × 0.625 = 7.5, which rounds to 8.
        const auto n = std::round ((double) r.caseSize * (lo + r.rng.nextFloat() * span));
        // Not a number (two infinite bounds) counts as nothing to fill.
        r.fillTarget = ! (n > 0.0) ? 1 : (int) juce::jmin ((double) r.caseSize, n);
    }

    void fillRack (Roll& r)
    {
        // The 64-pass cap bounds the loop even if every pass adds a module.
        for (int pass = 0; pass < 64; ++pass)
        {
            // Stops once slotUsed.used holds fillTarget entries.
            if ((int) r.slotUsed.used.size() >= r.fillTarget)
                return;

            std::vector<const char*> candidates;
            for (const auto& row : rackFillTable)
            {
                const int n = r.placedCount (row.type);
                if (n < row.limit)
                    candidates.insert (candidates.end(), (size_t) juce::jmax (1, row.weight - n), row.type);
            }
            if (candidates.empty())
                return;

            // A uniform index into the weighted list, so types with more copies are picked more
            // often.
            if (r.addModule (candidates[(size_t) r.rng.nextInt ((int) candidates.size())]))
                continue;

            // The pick found no room: the first candidate that still fits.
            const bool placed = std::any_of (candidates.begin(), candidates.end(),
                                             [&r] (const char* type) { return r.addModule (type); });
            if (! placed)
                return;
        }
    }
} // namespace

bool Roll::addModule (juce::String type)
{
    // A repatch never adds modules, so each stage of buildRack leaves the kept rack unchanged.
    if (repatch)
        return false;

    if (type == "osc" && isPlaced ("osc"))
    {
        // Later oscillators are often macro or wavetable ones; the wavetable
        // oscillator is wide, so only a large, roomy case takes it.
        const auto f = rng.nextFloat();
        if (f < 0.2f && caseSize >= 18 && slotUsed.freeCount() >= 5)
            type = "pdx";
        else if (f < 0.65f)
            type = "atl";
    }
    // Half of all filter requests become a "cas" instead.
    if (type == "flt" && rng.nextFloat() < 0.5f)
        type = "cas";

    if ((type == "sou" && ! noiseAllowed)
        || (melodic && (type == "spc" || type == "shf"))
        || (! useMidi && (type == "midi" || type == "kbd"))
        || (! reverbAllowed && type == "rev")
        || (! delayAllowed && type == "dly"))
        return false;

    const auto* moduleType = findModuleType (type);
    const int n = placedCount (type);
    // Unknown types and types already at their instance limit are refused.
    if (moduleType == nullptr || n >= moduleType->instances)
        return false;
    const auto key = instanceKey (type, n);
    if (key.isEmpty())
        return false;
    const int w = ZorlinProcessor::moduleWidth (key);

    // Until the output module is in, the last free slot stays its own.
    if (type != "out" && ! isPlaced ("out") && slotUsed.freeCount() <= w)
        return false;

    if (w > caseSize)
        return false;
    const int slot = slotUsed.firstFit (w);
    if (slot < 0)
        return false;

    slotUsed.mark (slot, w);
    rack.emplace_back (key, slot);
    // Recording the instance index makes placedCount grow, so the next request of this type gets
    // the next instance key.
    placedByType[type].push_back (n);
    return true;
}

int Roll::flowRank (const juce::String& key)
{
    // The rank is the type's position in flowOrder; any type not listed ranks 99 and sorts after
    // all listed ones.
    const auto type = typeOf (key);
    for (size_t i = 0; i < flowOrder.size(); ++i)
        if (type == flowOrder[i])
            return (int) i;
    return 99;
}

void buildRack (Roll& r)
{
    // Must run first, since it resets slotUsed before takeInventory marks it and sets caseSize for
    // every later stage.
    rollCaseSize (r);
    if (r.repatch)
    {
        keepOrReorder (r);
        takeInventory (r);
    }
    addDirectionCore (r);
    addRecipe (r);
    rollDensity (r);
    // Sets fillTarget, which fillRack reads as its stopping point.
    rollFillTarget (r);
    fillRack (r);
}

} // namespace zorlin::roll
