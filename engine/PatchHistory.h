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
    // What the entries may hold together, their long texts counted once
    // each: past it the oldest steps go, however few there are (the latest
    // edit always stays undoable). Patches of ordinary size never come near
    // it; a history of patches that each bring texts of megabytes would
    // otherwise grow to gigabytes.
    static constexpr size_t maxBytes = (size_t) 128 << 20;

    // One snapshot, its bytes compressed; the layout is shared with every
    // other snapshot of the same shape, and each long text with every entry
    // that holds the same text.
    struct Entry
    {
        juce::MemoryBlock packed;
        std::shared_ptr<const PatchSnapshot::Layout> layout;
        std::vector<PatchSnapshot::LongText> texts;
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

    // A long text equal to one of `neighbour`'s is stored as that one, so
    // the two entries share it even when the state made a new string of it.
    static Entry packSnapshot (const PatchSnapshot& snapshot, const Entry* neighbour = nullptr);
    static PatchSnapshot unpackSnapshot (const Entry& entry);

    // The bytes the entries hold: packed bytes, and each long text once
    // however many entries share it.
    size_t heldBytes() const;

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
    const Entry* neighbourOf (size_t entry) const;
    void remember (int entry, const PatchSnapshot& state);
};

} // namespace zorlin
