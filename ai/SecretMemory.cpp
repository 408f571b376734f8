/*
 * Holds secret bytes in heap memory that is locked against swap where the system allows and zeroed
 * before release, and turns off core dumps of the process. SecretBuffer owns one block; append
 * grows it by copying into a larger block and wiping the old one. wipe zeroes the whole capacity,
 * unlocks and frees the block. Moving transfers the block and leaves the source empty, so only one
 * buffer ever frees it.
 */
#if defined(__APPLE__)
 // Must come before the includes so that the C headers declare memset_s.
 #define __STDC_WANT_LIB_EXT1__ 1
#endif

#include "ai/SecretMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/resource.h>
#include <utility>

#if defined(__linux__)
 #include <sys/prctl.h>
#endif

namespace zorlin::ai
{

void wipeMemory (void* data, size_t count)
{
    if (data == nullptr || count == 0)
        return;
   #if defined(__GLIBC__) || defined(__APPLE__)
    // Both are guaranteed to be kept by the optimiser.
    #if defined(__APPLE__)
    memset_s (data, count, 0, count);
    #else
    explicit_bzero (data, count);
    #endif
   #else
    // Each volatile write must be performed, so the loop is not dropped as a dead store.
    auto* volatile p = static_cast<volatile unsigned char*> (data);
    for (size_t i = 0; i < count; ++i)
        p[i] = 0;
   #endif
}

SecretBuffer::~SecretBuffer()
{
    wipe();
}

SecretBuffer::SecretBuffer (SecretBuffer&& other) noexcept
    : bytes (std::exchange (other.bytes, nullptr)), used (std::exchange (other.used, 0)),
      capacity (std::exchange (other.capacity, 0))
{
}

SecretBuffer& SecretBuffer::operator= (SecretBuffer&& other) noexcept
{
    if (this != &other)
    {
        wipe();
        bytes = std::exchange (other.bytes, nullptr);
        used = std::exchange (other.used, 0);
        capacity = std::exchange (other.capacity, 0);
    }
    return *this;
}

bool SecretBuffer::append (const char* data, size_t count)
{
    if (count == 0)
        return true;
    // The extra byte keeps room for a terminating zero. Example: used 10, count 5 needs 16, so
    // wanted is max(64, 32) = 64.
    if (used + count + 1 > capacity)
    {
        const auto wanted = std::max<size_t> (64, (used + count + 1) * 2);
        auto* grown = static_cast<char*> (std::malloc (wanted));
        if (grown == nullptr)
            return false;
        // Locked pages never go to swap; a refusal (a low limit) only
        // means they might.
        ::mlock (grown, wanted);
        if (bytes != nullptr)
            std::memcpy (grown, bytes, used);
        // wipe resets used to zero, so the length is saved first and restored after.
        const auto kept = used;
        wipe();
        bytes = grown;
        used = kept;
        capacity = wanted;
    }
    std::memcpy (bytes + used, data, count);
    used += count;
    bytes[used] = 0;
    return true;
}

void SecretBuffer::wipe()
{
    if (bytes != nullptr)
    {
        wipeMemory (bytes, capacity);
        ::munlock (bytes, capacity);
        std::free (bytes);
    }
    bytes = nullptr;
    used = capacity = 0;
}

bool protectProcessMemory()
{
   #if defined(__linux__)
    // A non-dumpable process gets no core dump.
    return ::prctl (PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
   #else
    // A core-file size limit of zero stops core files from being written.
    const rlimit none { 0, 0 };
    return ::setrlimit (RLIMIT_CORE, &none) == 0;
   #endif
}

} // namespace zorlin::ai
