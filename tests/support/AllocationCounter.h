#pragma once

#include <cstdint>

namespace testing_support
{

// Counts heap allocations and frees made on the calling thread while a
// Scope is alive. The test binary replaces the global allocation functions,
// so everything that reaches the heap is seen, from any library.
struct AllocationCounter
{
    struct Scope
    {
        Scope();
        ~Scope();
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;
    };

    static uint64_t allocations();
    static uint64_t frees();
    static void reset();
};

} // namespace testing_support
