#pragma once

#include "engine/PatchSnapshot.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <memory>

namespace zorlin
{

// The undo list: compressed snapshots of the whole state, oldest first.
// `index` is the entry that stands for the current patch.
struct PatchHistory
{
    static constexpr size_t maxEntries = 100;

    // One snapshot, its bytes compressed; the layout is shared with every
    // other snapshot of the same shape.
    struct Entry
    {
        juce::MemoryBlock packed;
        std::shared_ptr<const PatchSnapshot::Layout> layout;
    };

    std::deque<Entry> snapshots;
    int index = -1;
    uint64_t revision = 0;

    // Stores the state before a change at the current entry and drops the redo tail.
    void beginChange (const PatchSnapshot& before);
    // Appends the state after the change and makes it current.
    void endChange (const PatchSnapshot& after);
    // Stores `current` at the current entry and returns the neighbour's
    // state, or an empty snapshot when there is none.
    PatchSnapshot move (int direction, const PatchSnapshot& current);

    static Entry packSnapshot (const PatchSnapshot& snapshot);
    static PatchSnapshot unpackSnapshot (const Entry& entry);

    // zlib at level 1, and back.
    static juce::MemoryBlock pack (const juce::MemoryBlock& state);
    static juce::MemoryBlock unpack (const juce::MemoryBlock& packed);

private:
    // The snapshot of one entry as it was packed or unpacked, kept so that
    // storing the same state there again (the usual case: nothing changed
    // since the last step or edit) costs a comparison instead of a
    // compression. -1: none. The packed bytes are kept too, so an entry
    // changed from outside is never mistaken for the remembered one.
    PatchSnapshot plain;
    juce::MemoryBlock plainPacked;
    int plainIndex = -1;

    void store (size_t entry, const PatchSnapshot& state);
    void remember (int entry, const PatchSnapshot& state);
};

} // namespace zorlin
