#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace zorlin
{

// Compressed snapshots of the patch; the current entry is `index`.
struct PatchHistory
{
    std::vector<juce::MemoryBlock> snapshots;
    int index = -1;
    uint32_t revision = 0;
};

} // namespace zorlin
