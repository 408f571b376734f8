/*
 * Replaces the global operator new and delete forms below with versions built on malloc,
 * posix_memalign and free, so a test can count heap traffic. Counting is switched on per thread:
 * each live AllocationCounter::Scope raises a thread-local depth, and only calls made on a thread
 * whose depth is above zero bump the two shared atomic totals. A test opens a Scope, calls reset,
 * runs the code under test and reads allocations and frees.
 */
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
    // Nested Scopes stack, so counting stays on until the outermost one ends.
    thread_local int countingDepth = 0;
    std::atomic<uint64_t> allocationCount { 0 };
    std::atomic<uint64_t> freeCount { 0 };

    void* allocate (std::size_t size, std::size_t alignment = 0)
    {
        // The count is taken before the allocation is tried, so a request that fails and throws
        // bad_alloc is still counted.
        if (countingDepth > 0)
            allocationCount.fetch_add (1, std::memory_order_relaxed);

        // A zero-byte request is raised to one byte, so new returns a distinct pointer instead of
        // one malloc may give as null.
        if (size == 0)
            size = 1;

        void* p = nullptr;
        // Alignments no larger than max_align_t are already met by malloc, so only over-aligned
        // requests take the posix_memalign path.
        if (alignment > alignof (std::max_align_t))
        {
            if (posix_memalign (&p, alignment, size) != 0)
                p = nullptr;
        }
        else
        {
            p = std::malloc (size);
        }
        return p;
    }

    void release (void* p) noexcept
    {
        if (p == nullptr)
            return;
        // A free counts whenever the freeing thread is counting, even if the block was allocated
        // outside any Scope, so the two totals need not match.
        if (countingDepth > 0)
            freeCount.fetch_add (1, std::memory_order_relaxed);
        std::free (p);
    }
} // namespace

namespace testing_support
{
AllocationCounter::Scope::Scope()  { ++countingDepth; }
AllocationCounter::Scope::~Scope() { --countingDepth; }
uint64_t AllocationCounter::allocations() { return allocationCount.load(); }
uint64_t AllocationCounter::frees()       { return freeCount.load(); }
// Both totals are shared by all threads, so a reset also clears counts taken on any other counting
// thread.
void AllocationCounter::reset()           { allocationCount = 0; freeCount = 0; }
} // namespace testing_support

void* operator new (std::size_t size)
{
    if (auto* p = allocate (size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    if (auto* p = allocate (size))
        return p;
    throw std::bad_alloc();
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }

void* operator new (std::size_t size, std::align_val_t a)
{
    if (auto* p = allocate (size, (std::size_t) a))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t a)
{
    if (auto* p = allocate (size, (std::size_t) a))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept                              { release (p); }
void operator delete[] (void* p) noexcept                            { release (p); }
// The size and alignment arguments are dropped, since free releases blocks from both malloc and
// posix_memalign.
void operator delete (void* p, std::size_t) noexcept                 { release (p); }
void operator delete[] (void* p, std::size_t) noexcept               { release (p); }
void operator delete (void* p, std::align_val_t) noexcept            { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept          { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept   { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
