/*
 * Keeps the undo history as zlib-packed snapshots in a deque, with index marking the entry for the
 * current patch. beginChange saves the state before an edit at index and cuts off the redo tail,
 * endChange appends the state after it and drops the oldest entries by count and by held bytes,
 * and move saves the current state before stepping one entry either way. Long texts sit beside the
 * packed bytes and take the storage of an equal text in a neighbouring entry, so heldBytes counts
 * a shared string once. A cached copy of the last state packed or unpacked lets an unchanged state
 * skip recompression.
 */
#include "engine/PatchHistory.h"

#include <limits>
#include <set>

namespace zorlin
{

juce::MemoryBlock PatchHistory::pack (const juce::MemoryBlock& state)
{
    juce::MemoryOutputStream out;
    {
        // Level 1: undo snapshots are taken on every edit and must stay cheap.
        juce::GZIPCompressorOutputStream zip (out, 1);
        zip.write (state.getData(), state.getSize());
        // Flushed so every compressed byte has reached out before the inner scope ends and the
        // block is taken.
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
        // A full buffer doubles: 65536 bytes become 131072.
        if (used == result.getSize())
            result.setSize (used * 2);
        // read takes an int count, so one call asks for at most the int maximum.
        const auto room = (int) juce::jmin (result.getSize() - used, (size_t) std::numeric_limits<int>::max());
        const auto n = unzip.read (static_cast<char*> (result.getData()) + used, room);
        if (n <= 0)
            break;
        used += (size_t) n;
    }
    // Trimmed from the doubled capacity to the bytes actually decompressed.
    result.setSize (used);
    return result;
}

namespace
{
    const void* storageOf (const juce::var& text)
    {
        // Two vars holding one shared string give the same address, which heldBytes and
        // packSnapshot use as the text's identity.
        return text.toString().getCharPointer().getAddress();
    }
} // namespace

PatchHistory::Entry PatchHistory::packSnapshot (const PatchSnapshot& snapshot, const Entry* neighbour)
{
    Entry entry;
    entry.packed = pack (snapshot.toBytes (&entry.texts));
    entry.layout = snapshot.getLayout();
    if (neighbour != nullptr)
        for (auto& mine : entry.texts)
            for (const auto& theirs : neighbour->texts)
                if (storageOf (mine.text) == storageOf (theirs.text)
                    || mine.text.toString() == theirs.text.toString())
                {
                    // Taking the neighbour's var makes both entries hold one string instead of two
                    // equal copies.
                    mine.text = theirs.text;
                    break;
                }
    return entry;
}

PatchSnapshot PatchHistory::unpackSnapshot (const Entry& entry)
{
    return PatchSnapshot::fromBytes (unpack (entry.packed), entry.layout, entry.texts);
}

size_t PatchHistory::heldBytes() const
{
    size_t bytes = 0;
    std::set<const void*> counted;
    for (const auto& entry : snapshots)
    {
        bytes += entry.packed.getSize();
        for (const auto& text : entry.texts)
            if (counted.insert (storageOf (text.text)).second)
                bytes += text.text.toString().getNumBytesAsUTF8();
    }
    return bytes;
}

const PatchHistory::Entry* PatchHistory::neighbourOf (size_t entry) const
{
    // Prefers the entry before, then the one after; a lone entry has no neighbour.
    if (entry > 0 && entry - 1 < snapshots.size())
        return &snapshots[entry - 1];
    if (entry + 1 < snapshots.size())
        return &snapshots[entry + 1];
    return nullptr;
}

void PatchHistory::remember (int entry, const PatchSnapshot& state)
{
    plain = state;
    plainPacked = snapshots[(size_t) entry].packed;
    plainIndex = entry;
}

void PatchHistory::store (size_t entry, const PatchSnapshot& state)
{
    // Recompresses unless the cache holds this very entry, its packed bytes are unchanged and the
    // state equals the cached one.
    if (plainIndex != (int) entry || snapshots[entry].packed != plainPacked || ! plain.sameAs (state))
    {
        snapshots[entry] = packSnapshot (state, neighbourOf (entry));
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
    // Drops the redo tail: with index 2 of 5 entries, entries 3 and 4 go.
    snapshots.erase (snapshots.begin() + index + 1, snapshots.end());
}

void PatchHistory::endChange (const PatchSnapshot& after)
{
    ++revision;
    auto entry = packSnapshot (after, snapshots.empty() ? nullptr : &snapshots.back());
    snapshots.push_back (std::move (entry));
    // At least two entries survive the byte limit, so the latest edit stays undoable however large
    // its texts.
    while (snapshots.size() > maxEntries || (snapshots.size() > 2 && heldBytes() > maxBytes))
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

    // An empty unpack leaves index, revision and the cache as they were, and the caller gets the
    // empty snapshot.
    if (! result.isEmpty())
    {
        index = target;
        ++revision;
        remember (target, result);
    }
    return result;
}

} // namespace zorlin
