#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined (__unix__) || defined (__APPLE__)
 #include <sys/mman.h>
 #include <unistd.h>
 #define ZORLIN_ZEROED_PAGES 1
#else
 #define ZORLIN_ZEROED_PAGES 0
#endif

namespace zorlin
{

// A float buffer that starts as zeros without anybody writing them. Its
// memory comes straight from the system as zero-filled pages that cost
// nothing until they are first written: a processor's 24 delays and 24
// reverbs hold tens of MiB of lines, of which a patch uses one or two, and
// writing zeros into all of them made every preparation slow and every line
// resident. Where anonymous pages are not available, calloc stands in (it
// too hands out fresh pages for large blocks).
//
// A page is first written, and so mapped, by the audio thread unless
// something writes it earlier: touch() does that on the message thread for
// a buffer about to be played, without changing what it holds.
class ZeroedBuffer
{
public:
    ZeroedBuffer() noexcept = default;
    ~ZeroedBuffer() { release(); }

    ZeroedBuffer (const ZeroedBuffer&) = delete;
    ZeroedBuffer& operator= (const ZeroedBuffer&) = delete;

    ZeroedBuffer (ZeroedBuffer&& other) noexcept
        : ptr (std::exchange (other.ptr, nullptr)), count (std::exchange (other.count, 0)),
          bytes (std::exchange (other.bytes, 0)), mapped (other.mapped)
    {
    }

    ZeroedBuffer& operator= (ZeroedBuffer&& other) noexcept
    {
        if (this != &other)
        {
            release();
            ptr = std::exchange (other.ptr, nullptr);
            count = std::exchange (other.count, 0);
            bytes = std::exchange (other.bytes, 0);
            mapped = other.mapped;
        }
        return *this;
    }

    // n zeros, replacing what the buffer held. A buffer that already holds n
    // samples keeps its memory and is only cleared: a re-preparation at the
    // same rate and size then costs neither a mapping nor the page faults of
    // filling it in again. Otherwise the old pages go back to the system, so
    // a line emptied by a new preparation is not resident either. Throws
    // std::bad_alloc when the system refuses, like a vector would.
    void assignZeros (size_t n)
    {
        if (n == count && ptr != nullptr)
        {
            clear();
            return;
        }

        release();
        if (n == 0)
            return;

        const size_t size = n * sizeof (float);
       #if ZORLIN_ZEROED_PAGES
        // A short buffer would waste most of a mapping; calloc clears it in
        // less time than the system call takes.
        if (size >= mappedMinimum)
        {
            void* p = mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANON, -1, 0);
            if (p != MAP_FAILED)
            {
                ptr = static_cast<float*> (p);
                count = n;
                bytes = size;
                mapped = true;
                return;
            }
        }
       #endif
        ptr = static_cast<float*> (std::calloc (n, sizeof (float)));
        if (ptr == nullptr)
            throw std::bad_alloc();
        count = n;
        bytes = size;
        mapped = false;
    }

    // Writes every page once with the value it already holds, so the audio
    // thread never meets a page the system has yet to provide. Only for a
    // buffer nobody else reads or writes meanwhile.
    void touch() noexcept
    {
        if (ptr == nullptr)
            return;
       #if defined (__linux__)
        // One call asks the system for every page at once; a fault per page
        // costs far more, most of all on a virtual machine. Kernels before
        // 5.14 refuse the request, and the loop below does the same work.
        if (mapped && madvise (ptr, bytes, populateWrite) == 0)
            return;
       #endif
        const size_t step = pageSize() / sizeof (float);
        volatile float* v = ptr;
        for (size_t i = 0; i < count; i += step)
            v[i] = v[i];
        v[count - 1] = v[count - 1];
    }

    // Every sample back to zero, keeping the memory. Pages the system
    // holds are written with zeros; a page it does not hold (never written,
    // so still zero, or swapped out) is handed back instead of brought in,
    // so clearing a long, mostly unused line costs only what it had used.
    void clear() noexcept
    {
        if (ptr == nullptr)
            return;
       #if defined (__linux__)
        if (mapped)
        {
            const size_t page = pageSize();
            const size_t pages = (bytes + page - 1) / page;
            // One residency byte per page, a few at a time so nothing is
            // allocated here: 4096 pages is 16 MiB of line per call.
            constexpr size_t batch = 4096;
            unsigned char resident[batch];
            auto* base = reinterpret_cast<unsigned char*> (ptr);
            for (size_t first = 0; first < pages; first += batch)
            {
                const size_t inBatch = std::min (batch, pages - first);
                const size_t span = std::min (inBatch * page, bytes - first * page);
                if (mincore (base + first * page, span, resident) != 0)
                {
                    std::memset (base + first * page, 0, span);
                    continue;
                }
                for (size_t i = 0; i < inBatch;)
                {
                    const bool held = (resident[i] & 1) != 0;
                    size_t j = i + 1;
                    while (j < inBatch && ((resident[j] & 1) != 0) == held)
                        ++j;
                    auto* from = base + (first + i) * page;
                    const size_t length = std::min ((j - i) * page, bytes - (first + i) * page);
                    // A private anonymous page given back reads as zero.
                    if (held || madvise (from, length, MADV_DONTNEED) != 0)
                        std::memset (from, 0, length);
                    i = j;
                }
            }
            return;
        }
       #endif
        std::memset (ptr, 0, bytes);
    }

    float* data() noexcept { return ptr; }
    const float* data() const noexcept { return ptr; }
    size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    float& operator[] (size_t i) noexcept { return ptr[i]; }
    const float& operator[] (size_t i) const noexcept { return ptr[i]; }
    float* begin() noexcept { return ptr; }
    float* end() noexcept { return ptr + count; }
    const float* begin() const noexcept { return ptr; }
    const float* end() const noexcept { return ptr + count; }

private:
    float* ptr = nullptr;
    size_t count = 0, bytes = 0;
    bool mapped = false;

    static constexpr size_t mappedMinimum = 64 * 1024;
   #if defined (__linux__)
    // MADV_POPULATE_WRITE, named here for C libraries older than the kernels
    // that know it.
    static constexpr int populateWrite = 23;
   #endif

    static size_t pageSize() noexcept
    {
       #if ZORLIN_ZEROED_PAGES
        static const size_t size = (size_t) sysconf (_SC_PAGESIZE);
        return size > 0 ? size : 4096;
       #else
        return 4096;
       #endif
    }

    void release() noexcept
    {
        if (ptr == nullptr)
            return;
       #if ZORLIN_ZEROED_PAGES
        if (mapped)
            munmap (ptr, bytes);
        else
       #endif
            std::free (ptr);
        ptr = nullptr;
        count = bytes = 0;
    }
};

} // namespace zorlin
