#pragma once

#include <cstdint>
#include <set>

// The rules of slots in the case: rows of six, a module never crossing from
// one row into the next, no two modules on one slot. Slot numbers are 64-bit
// and the taken slots a set, because a case size or slot read from a file
// or an AI reply is not bounded.
namespace zorlin::caseSlots
{

constexpr int64_t columns = 6;

inline bool fitsRow (int64_t slot, int width)
{
    return (slot % columns) + width <= columns;
}

struct Occupancy
{
    std::set<int64_t> taken;

    bool free (int64_t slot, int width) const
    {
        for (int k = 0; k < width; ++k)
            if (taken.count (slot + k) != 0)
                return false;
        return true;
    }

    void mark (int64_t slot, int width)
    {
        for (int k = 0; k < width; ++k)
            taken.insert (slot + k);
    }
};

} // namespace zorlin::caseSlots
