#pragma once

// Which instruction set the hot per-sample loops run on. Each such loop is
// compiled twice from one body: once for the baseline every x86-64 CPU has
// (SSE2), once for AVX2 with fused multiply-add, and the second is taken only
// where the CPU has both, so one binary runs everywhere and uses what it
// finds. The choice is made once, at start; on other architectures (arm64,
// where NEON is the baseline) there is only the one build.
//
// TIDEWELL_BASELINE=1 in the environment keeps the baseline loops on a CPU
// that has more, and tests switch between the two to run the same inputs
// through both.

#if (defined (__x86_64__) || defined (__i386__)) && (defined (__GNUC__) || defined (__clang__))
 #define TIDEWELL_HAS_VECTOR_BUILD 1
 // A function built for AVX2 + FMA. The body it inlines (a template marked
 // always-inline, instantiated for it alone) is compiled for that set too;
 // anything it calls without inlining stays the baseline's, which is safe.
 #define TIDEWELL_VECTOR_TARGET __attribute__ ((target ("avx2,fma")))
 #define TIDEWELL_INLINE_BODY inline __attribute__ ((always_inline))
#else
 #define TIDEWELL_HAS_VECTOR_BUILD 0
 #define TIDEWELL_VECTOR_TARGET
 #define TIDEWELL_INLINE_BODY inline
#endif

namespace zorlin::isa
{

enum class Set
{
    Baseline,
    Avx2Fma
};

// The set in use. Cheap enough to read once per block.
Set active() noexcept;

// True when the AVX2 + FMA loops run.
inline bool vector() noexcept { return active() == Set::Avx2Fma; }

// What the CPU could run, whatever is in use.
bool cpuHasAvx2Fma() noexcept;

// For tests: runs the chosen set from now on, if the CPU has it (the
// baseline always). Returns the set now in use. Not for the audio thread.
Set use (Set wanted) noexcept;

const char* name (Set s) noexcept;

} // namespace zorlin::isa
