#include "engine/PatchHistory.h"

#include <limits>

namespace zorlin
{

juce::MemoryBlock PatchHistory::pack (const juce::MemoryBlock& state)
{
    juce::MemoryOutputStream out;
    {
        // Level 1: undo snapshots are taken on every edit and must stay cheap.
        juce::GZIPCompressorOutputStream zip (out, 1);
        zip.write (state.getData(), state.getSize());
        zip.flush();
    }
    return out.getMemoryBlock();
}

juce::MemoryBlock PatchHistory::unpack (const juce::MemoryBlock& packed)
{
    juce::MemoryInputStream in (packed, false);
    juce::GZIPDecompressorInputStream unzip (&in, false, juce::GZIPDecompressorInputStream::zlibFormat);

    // Decompressed straight into the result, which grows by doubling from a
    // guess, rather than through a stream's own buffer.
    juce::MemoryBlock result (juce::jmax ((size_t) 65536, packed.getSize() * 8));
    size_t used = 0;
    for (;;)
    {
        if (used == result.getSize())
            result.setSize (used * 2);
        const auto room = (int) juce::jmin (result.getSize() - used, (size_t) std::numeric_limits<int>::max());
        const auto n = unzip.read (static_cast<char*> (result.getData()) + used, room);
        if (n <= 0)
            break;
        used += (size_t) n;
    }
    result.setSize (used);
    return result;
}

PatchHistory::Entry PatchHistory::packSnapshot (const PatchSnapshot& snapshot)
{
    return { pack (snapshot.toBytes()), snapshot.getLayout() };
}

PatchSnapshot PatchHistory::unpackSnapshot (const Entry& entry)
{
    return PatchSnapshot::fromBytes (unpack (entry.packed), entry.layout);
}

void PatchHistory::remember (int entry, const PatchSnapshot& state)
{
    plain = state;
    plainPacked = snapshots[(size_t) entry].packed;
    plainIndex = entry;
}

void PatchHistory::store (size_t entry, const PatchSnapshot& state)
{
    if (plainIndex != (int) entry || snapshots[entry].packed != plainPacked || ! plain.sameAs (state))
    {
        snapshots[entry] = packSnapshot (state);
        remember ((int) entry, state);
    }
}

void PatchHistory::beginChange (const PatchSnapshot& before)
{
    if (snapshots.empty())
    {
        snapshots.push_back (packSnapshot (before));
        index = 0;
        remember (0, before);
        return;
    }

    index = juce::jlimit (0, (int) snapshots.size() - 1, index);
    store ((size_t) index, before);
    snapshots.erase (snapshots.begin() + index + 1, snapshots.end());
}

void PatchHistory::endChange (const PatchSnapshot& after)
{
    ++revision;
    snapshots.push_back (packSnapshot (after));
    while (snapshots.size() > maxEntries)
        snapshots.pop_front();
    index = (int) snapshots.size() - 1;
    remember (index, after);
}

PatchSnapshot PatchHistory::move (int direction, const PatchSnapshot& current)
{
    if ((direction != 1 && direction != -1) || index < 0)
        return {};

    const auto target = index + direction;
    if (target < 0 || target >= (int) snapshots.size())
        return {};

    store ((size_t) index, current);
    auto result = unpackSnapshot (snapshots[(size_t) target]);

    if (! result.isEmpty())
    {
        index = target;
        ++revision;
        remember (target, result);
    }
    return result;
}

} // namespace zorlin
