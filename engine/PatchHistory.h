#pragma once

#include <juce_core/juce_core.h>

#include <deque>

namespace zorlin
{

// The undo list: compressed host states, oldest first. `index` is the entry
// that stands for the current patch.
struct PatchHistory
{
    static constexpr size_t maxEntries = 100;

    std::deque<juce::MemoryBlock> snapshots;
    int index = -1;
    uint64_t revision = 0;

    // Stores the state before a change at the current entry and drops the redo tail.
    void beginChange (const juce::MemoryBlock& before);
    // Appends the state after the change and makes it current.
    void endChange (const juce::MemoryBlock& after);
    // Stores `current` at the current entry and returns the neighbour's state
    // (uncompressed), or an empty block when there is none.
    juce::MemoryBlock move (int direction, const juce::MemoryBlock& current);

    static juce::MemoryBlock pack (const juce::MemoryBlock& state);
    static juce::MemoryBlock unpack (const juce::MemoryBlock& packed);

private:
    // The uncompressed state of one entry, kept so that storing the same
    // state there again (the usual case: nothing changed since the last step
    // or edit) costs a comparison instead of a compression. -1: none.
    // The packed bytes are kept too, so an entry changed from outside is
    // never mistaken for the remembered one.
    juce::MemoryBlock plain, packed;
    int plainIndex = -1;

    void store (size_t entry, const juce::MemoryBlock& state);
    void remember (int entry, const juce::MemoryBlock& state);
};

} // namespace zorlin
