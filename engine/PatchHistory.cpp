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
    // guess (a patch packs to about a sixth of its size), rather than
    // through a stream's own buffer.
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

void PatchHistory::remember (int entry, const juce::MemoryBlock& state)
{
    plain = state;
    packed = snapshots[(size_t) entry];
    plainIndex = entry;
}

void PatchHistory::store (size_t entry, const juce::MemoryBlock& state)
{
    // Compression is deterministic, so an unchanged state packs to the
    // bytes the entry already holds.
    if (plainIndex != (int) entry || plain != state || snapshots[entry] != packed)
    {
        snapshots[entry] = pack (state);
        remember ((int) entry, state);
    }
}

void PatchHistory::beginChange (const juce::MemoryBlock& before)
{
    if (snapshots.empty())
    {
        snapshots.push_back (pack (before));
        index = 0;
        remember (0, before);
        return;
    }

    index = juce::jlimit (0, (int) snapshots.size() - 1, index);
    store ((size_t) index, before);
    snapshots.erase (snapshots.begin() + index + 1, snapshots.end());
}

void PatchHistory::endChange (const juce::MemoryBlock& after)
{
    ++revision;
    snapshots.push_back (pack (after));
    while (snapshots.size() > maxEntries)
        snapshots.pop_front();
    index = (int) snapshots.size() - 1;
    remember (index, after);
}

juce::MemoryBlock PatchHistory::move (int direction, const juce::MemoryBlock& current)
{
    if ((direction != 1 && direction != -1) || index < 0)
        return {};

    const auto target = index + direction;
    if (target < 0 || target >= (int) snapshots.size())
        return {};

    store ((size_t) index, current);
    auto result = unpack (snapshots[(size_t) target]);

    if (result.getSize() > 0)
    {
        index = target;
        ++revision;
        remember (target, result);
    }
    return result;
}

} // namespace zorlin
