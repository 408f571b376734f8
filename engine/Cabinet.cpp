/*
 * Keeps the case's layout in the state tree's CABINET child as a slot count and a comma-separated
 * text of key or key@slot entries, and resolves that text into placements by the row rules of
 * caseSlots. getCaseSize and getPlacements first make sure the child and both properties exist.
 * Placing and removing read the resolved placements, edit them and write the text back through
 * writePlacements, which also refreshes the graph's placed hints and notifies listeners;
 * clearSystem writes a fixed layout directly.
 */
#include "engine/PluginProcessor.h"

#include "engine/CaseSlots.h"
#include "engine/ModuleTypes.h"
#include "modules/MemoryCore.h"

#include <cstring>
#include <set>

namespace
{
    const juce::Identifier cabinetTag ("CABINET");
    const juce::Identifier sizeKey ("size");
    const juce::Identifier modulesKey ("modules");

    // A rack far larger than any real one is still resolved correctly, but a
    // file listing this many entries is not a rack: the rest is ignored so a
    // hostile file cannot make resolution quadratic in its length.
    constexpr int maxResolvedEntries = 2048;

    // The leading decimal integer of `text` (0 when there is none), saturated
    // to the int range so huge numbers cannot overflow.
    int64_t leadingInteger (const juce::String& text)
    {
        // Examples: " 12x" gives 12, "-7" gives -7, "x3" and "" give 0, and "99999999999" gives
        // 2147483647, because the digits after saturation are still consumed but no longer raise
        // the value.
        auto p = text.getCharPointer();
        while (p.isWhitespace())
            ++p;

        bool negative = false;
        if (*p == '-' || *p == '+')
        {
            negative = *p == '-';
            ++p;
        }

        int64_t value = 0;
        while (p.isDigit())
        {
            value = std::min<int64_t> (value * 10 + (*p - '0'), (int64_t) std::numeric_limits<int>::max());
            ++p;
        }
        return negative ? -value : value;
    }

    using zorlin::caseSlots::columns;
    using zorlin::caseSlots::fitsRow;
    using zorlin::caseSlots::Occupancy;
} // namespace

void ZorlinProcessor::ensureCabinetDefaults()
{
    // Only missing properties are filled, so a stored size or layout is never overwritten, and the
    // child fetched by name afterwards always exists.
    auto cabinet = apvts.state.getOrCreateChildWithName (cabinetTag, nullptr);
    if (! cabinet.hasProperty (sizeKey))
        cabinet.setProperty (sizeKey, 24, nullptr);
    if (! cabinet.hasProperty (modulesKey))
        cabinet.setProperty (modulesKey, defaultCabinetModules, nullptr);
}

int ZorlinProcessor::getCaseSize()
{
    ensureCabinetDefaults();
    return readInt (apvts.state.getChildWithName (cabinetTag)[sizeKey], std::numeric_limits<int>::min(),
                    std::numeric_limits<int>::max(), 24);
}

void ZorlinProcessor::setCaseSize (int slots)
{
    ensureCabinetDefaults();
    apvts.state.getChildWithName (cabinetTag).setProperty (sizeKey, slots, nullptr);
    notifyCabinetChanged();
}

int ZorlinProcessor::moduleWidth (const juce::String& key)
{
    // By the type key the module key starts with, so an entry outside the
    // pools (a stale file, a hand-edited one) takes its family's room too.
    const zorlin::ModuleType* family = nullptr;
    // The longest matching type key wins: if both "ab" and "abc" were type keys, "abc7" would take
    // the width of "abc". A key that matches no type is one slot wide.
    for (auto& type : zorlin::moduleTypes())
        if (key.startsWith (type.key) && (family == nullptr || std::strlen (type.key) > std::strlen (family->key)))
            family = &type;
    return family != nullptr ? family->width : 1;
}

ZorlinProcessor::Placements ZorlinProcessor::getPlacements()
{
    ensureCabinetDefaults();
    const int64_t n = getCaseSize();
    return resolvePlacements (apvts.state.getChildWithName (cabinetTag)[modulesKey].toString(), n);
}

juce::String ZorlinProcessor::placementsText (const Placements& placements)
{
    juce::StringArray entries;
    for (const auto& [key, slot] : placements)
        entries.add (key + "@" + juce::String (slot));
    return entries.joinIntoString (",");
}

// Entries are taken in text order, so an earlier entry keeps a contested slot and the later one
// moves. With n = 24 and widths of 1, "a@3,b@3,c" resolves to a at 3, b at 0 and c at 1.
ZorlinProcessor::Placements ZorlinProcessor::resolvePlacements (const juce::String& text, int64_t n)
{
    Placements result;
    Occupancy occupied;

    // Slots beyond the int range cannot be stored; they are unracked anyway.
    auto store = [] (int64_t s) { return (int) juce::jlimit<int64_t> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), s); };

    for (const auto& rawEntry : juce::StringArray::fromTokens (text, ",", {}))
    {
        const auto entry = rawEntry.trim();
        if (entry.isEmpty())
            continue;
        if ((int) result.size() >= maxResolvedEntries)
            break;

        const auto key = entry.upToFirstOccurrenceOf ("@", false, false).trim();
        const int w = moduleWidth (key);

        if (entry.containsChar ('@'))
        {
            const auto s = leadingInteger (entry.fromFirstOccurrenceOf ("@", false, false));
            if (s >= 0)
            {
                // A stated slot past the case's end is kept as it is and occupies nothing, so a
                // smaller case leaves the module out and a larger size may take it in again.
                if (s + w > n)
                {
                    result.emplace_back (key, store (s));
                    continue;
                }
                // A stated slot is honoured only if the module stays in its row and none of its
                // slots is taken. For example, width 2 at slot 5 would cross into the next row, so
                // it falls through to the search.
                if (fitsRow (s, w) && occupied.free (s, w))
                {
                    occupied.mark (s, w);
                    result.emplace_back (key, store (s));
                    continue;
                }
            }
        }

        // First free slot that fits its row. Only entries occupy slots, so a
        // free one turns up within a few steps of the taken ones.
        int64_t slot = n;
        for (int64_t i = 0; i + w <= n; ++i)
        {
            if (fitsRow (i, w) && occupied.free (i, w))
            {
                slot = i;
                occupied.mark (i, w);
                break;
            }
        }
        // When nothing fits, slot stays n, which lies past the case, so the entry is kept unracked
        // rather than dropped.
        result.emplace_back (key, store (slot));
    }
    return result;
}

juce::StringArray ZorlinProcessor::getPlacedModules()
{
    juce::StringArray keys;
    for (const auto& [key, slot] : getPlacements())
    {
        juce::ignoreUnused (slot);
        keys.add (key);
    }
    return keys;
}

void ZorlinProcessor::writePlacements (const Placements& placements)
{
    apvts.state.getChildWithName (cabinetTag).setProperty (modulesKey, placementsText (placements), nullptr);
    refreshPlacedHints();
    notifyCabinetChanged();
}

void ZorlinProcessor::refreshPlacedHints()
{
    std::vector<int> indices;
    // Keys without a module index get no hint.
    for (const auto& key : getPlacedModules())
        if (const auto index = indexForKey (key); index >= 0)
            indices.push_back (index);
    graph.setPlacedHints (indices);
}

void ZorlinProcessor::placeModuleAt (const juce::String& key, int requestedSlot)
{
    auto placements = getPlacements();
    placements.erase (std::remove_if (placements.begin(), placements.end(),
                                      [&] (const auto& p) { return p.first == key; }),
                      placements.end());

    const int64_t n = getCaseSize();
    const int w = moduleWidth (key);

    Occupancy occupied;
    // Only the other entries that lie inside the case occupy slots; entries resolved past its end
    // block nothing.
    for (const auto& [otherKey, s] : placements)
    {
        const int ow = moduleWidth (otherKey);
        if (s >= 0 && (int64_t) s + ow <= n)
            occupied.mark (s, ow);
    }

    // An empty case takes nothing, and returning here leaves the stored layout, including the
    // key's old entry, untouched.
    if (n <= 0)
        return;

    // A negative request becomes 0; otherwise it is capped at n - w so the module ends inside the
    // case.
    int64_t s = requestedSlot < 0 ? 0 : std::min<int64_t> (requestedSlot, std::max<int64_t> (n - w, 0));
    // The column is then pulled left so the module stays in its row: with 6 columns and width 2,
    // slot 11 (row 1, column 5) becomes s0 = 10.
    const int64_t s0 = (s / columns) * columns + std::min<int64_t> (s % columns, columns - w);

    auto fits = [&] (int64_t c) { return c >= 0 && c + w <= n && (c % columns) <= columns - w && occupied.free (c, w); };

    // Nearer slots win; at equal distance the later one.
    for (int64_t k = 0; k < n; ++k)
    {
        // At k = 0 both candidates are s0; after that, s0 + k is tried before s0 - k. If s0 = 10
        // is taken and both 9 and 11 are free, the module lands on 11. If no candidate fits,
        // nothing is written and the module keeps whatever entry it had.
        for (const auto c : { s0 + k, s0 - k })
        {
            if (fits (c))
            {
                placements.emplace_back (key, (int) c);
                writePlacements (placements);
                return;
            }
        }
        // Beyond every taken slot on both sides nothing can become free.
        if (s0 - k < 0 && s0 + k + w > n)
            break;
    }
}

void ZorlinProcessor::removeFromCase (const juce::String& key)
{
    auto placements = getPlacements();
    const auto before = placements.size();
    placements.erase (std::remove_if (placements.begin(), placements.end(),
                                      [&] (const auto& p) { return p.first == key; }),
                      placements.end());
    // A key with no entry changes nothing: no cables are removed and no notice is sent.
    if (placements.size() == before)
        return;

    // The module's cables go with it, and the cable state is rewritten only if any were removed.
    if (const auto index = indexForKey (key); index >= 0)
        if (graph.removeCablesOf (index) > 0)
            writeCablesToState();

    writePlacements (placements);
    notifyPatchChanged();
}

void ZorlinProcessor::toggleModulePlacement (const juce::String& key)
{
    // An absent module goes to the nearest fit from slot 0, which is the first free fitting slot
    // in row order.
    if (getPlacedModules().contains (key))
        removeFromCase (key);
    else
        placeModuleAt (key, 0);
}

void ZorlinProcessor::clearSystem()
{
    graph.clearCables();

    for (auto* loop : loopModules)
        if (loop != nullptr)
            loop->clearLoop();

    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    if (preparedSampleRate > 0.0)
        graph.prepareModules (preparedSampleRate, preparedBlockSize);

    writeCablesToState();
    // The layout becomes only midi and out, each at the first free slot, while the case size is
    // left as it was.
    ensureCabinetDefaults();
    apvts.state.getChildWithName (cabinetTag).setProperty (modulesKey, "midi,out", nullptr);
    refreshPlacedHints();
    notifyCabinetChanged();
    reanchorAnimation();
    notifyPatchChanged();
}

void ZorlinProcessor::syncCabinet()
{
    // Republishes the hints and the change notice from the stored layout without rewriting it.
    refreshPlacedHints();
    notifyCabinetChanged();
}
