/*
 * Chooses once, at startup, between the AVX2+FMA loops and the baseline, and lets tests switch
 * later; the choice lives in a relaxed atomic that active() reads.
 */
#include "modules/dsp/InstructionSet.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace zorlin::isa
{

bool cpuHasAvx2Fma() noexcept
{
   #if TIDEWELL_HAS_VECTOR_BUILD
    // The CPU probe runs on the first call only and is cached.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }();
    return has;
   #else
    return false;
   #endif
}

namespace
{
    Set chosenAtStart() noexcept
    {
        const char* forced = std::getenv ("TIDEWELL_BASELINE");
        // Only the exact value "1" forces the baseline.
        if (forced != nullptr && std::strcmp (forced, "1") == 0)
            return Set::Baseline;
        return cpuHasAvx2Fma() ? Set::Avx2Fma : Set::Baseline;
    }

    // Decided while the program starts, before any audio thread exists:
    // the environment is never read from one.
    std::atomic<Set> current { chosenAtStart() };
} // namespace

Set active() noexcept
{
    return current.load (std::memory_order_relaxed);
}

Set use (Set wanted) noexcept
{
    // A request the CPU cannot run falls back to the baseline.
    const auto set = wanted == Set::Avx2Fma && cpuHasAvx2Fma() ? Set::Avx2Fma : Set::Baseline;
    current.store (set, std::memory_order_relaxed);
    return set;
}

const char* name (Set s) noexcept
{
    return s == Set::Avx2Fma ? "AVX2+FMA" : "baseline";
}

} // namespace zorlin::isa
