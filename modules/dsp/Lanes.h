#pragma once

#include "modules/dsp/FastMath.h"

#include <cstdint>
#include <cstring>

#if defined (__SSE__)
 #include <xmmintrin.h>
#endif

namespace zorlin
{

// Four floats processed as one, for modules whose four channels run the same
// arithmetic (gates, envelopes, filters side by side). Built on the GCC/Clang
// vector extension, so it becomes SSE on x86 and NEON on ARM without
// intrinsics. Branches become selects: every lane computes both sides and
// keeps the one its mask picks.
namespace lanes
{

typedef float F4 __attribute__ ((vector_size (16)));
typedef std::int32_t I4 __attribute__ ((vector_size (16)));

inline F4 splat (float x) noexcept { return F4 { x, x, x, x }; }

// Four consecutive samples from or to a buffer of any alignment (port
// buffers are std::vectors, aligned only as the allocator pleases).
inline F4 load (const float* p) noexcept { F4 v; std::memcpy (&v, p, sizeof (v)); return v; }
inline void store (float* p, F4 v) noexcept { std::memcpy (p, &v, sizeof (v)); }

// mask lanes are all ones (true) or all zeros (false), as comparisons give.
inline F4 select (I4 mask, F4 a, F4 b) noexcept
{
    return (F4) ((mask & (I4) a) | (~mask & (I4) b));
}

// Lane for lane what std::min and std::max return, NaN included: the first
// argument unless the second is strictly smaller (larger). So clamp passes a
// NaN through as the scalar code it replaces does, and a NaN meant for an
// index must be caught before (finiteOrZero).
#if defined (__SSE__)
// minps (x, y) is x < y ? x : y and maxps (x, y) is x > y ? x : y, second
// operand on NaN: with the operands swapped that is exactly the rule above,
// in one instruction instead of a compare and a three-step select.
inline F4 min (F4 a, F4 b) noexcept { return _mm_min_ps (b, a); }
inline F4 max (F4 a, F4 b) noexcept { return _mm_max_ps (b, a); }
#else
inline F4 min (F4 a, F4 b) noexcept { return select (b < a, b, a); }
inline F4 max (F4 a, F4 b) noexcept { return select (a < b, b, a); }
#endif
inline F4 clamp (F4 x, F4 lo, F4 hi) noexcept { return min (max (x, lo), hi); }

// Zero where a lane is NaN or infinite.
inline F4 finiteOrZero (F4 x) noexcept
{
    const I4 exponent = (I4) x & I4 { 0x7f800000, 0x7f800000, 0x7f800000, 0x7f800000 };
    return select (exponent != I4 { 0x7f800000, 0x7f800000, 0x7f800000, 0x7f800000 }, x, splat (0.0f));
}

// True when any lane of a comparison's mask is set.
inline bool any (I4 mask) noexcept
{
#if defined (__SSE__)
    return _mm_movemask_ps ((__m128) mask) != 0;
#else
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}

// Truncation toward zero, as a float cast does for each lane.
inline I4 toInt (F4 x) noexcept { return __builtin_convertvector (x, I4); }
inline F4 toFloat (I4 x) noexcept { return __builtin_convertvector (x, F4); }

// Each lane's floor, for lanes within the int range.
inline F4 floor (F4 x) noexcept
{
    const F4 whole = toFloat (toInt (x));
    return select (whole > x, whole - 1.0f, whole);
}

} // namespace lanes

// The four-lane operations of the functions fastmath writes for a float or a
// vector of floats.
namespace fastmath
{
template <>
struct Ops<lanes::F4>
{
    using F4 = lanes::F4;
    using I4 = lanes::I4;
    using Int = I4;
    static I4 toInt (F4 x) noexcept { return lanes::toInt (x); }
    static F4 toFloat (I4 i) noexcept { return lanes::toFloat (i); }
    static F4 pick (I4 condition, F4 ifTrue, F4 ifFalse) noexcept { return lanes::select (condition, ifTrue, ifFalse); }
    static F4 clamp (F4 x, float lo, float hi) noexcept { return lanes::clamp (x, lanes::splat (lo), lanes::splat (hi)); }
    static F4 fromExponent (I4 e) noexcept { return (F4) (e << 23); }

    static F4 reduceTurns (F4 t) noexcept
    {
        const F4 r = t - lanes::floor (t);
        return lanes::select (r > 0.5f, r - 1.0f, r);
    }

    static F4 foldPhase (F4 t) noexcept { return lanes::select (t > 0.5f, t - 1.0f, t); }
};
} // namespace fastmath

namespace lanes
{

// The lane versions of fastmath::exp2 and fastmath::tanh: the same
// polynomials and so the same error bounds, for four values at once.
inline F4 exp2 (F4 x) noexcept { return fastmath::exp2 (x); }
inline F4 tanh (F4 x) noexcept { return fastmath::tanh (x); }

// The lane version of fastmath::tan (x in [0, 1.5]).
inline F4 tan (F4 x) noexcept { return fastmath::tanRatio (x); }

// The lane versions of fastmath::sin2pi and fastmath::sin2piPhase.
inline F4 sin2pi (F4 t) noexcept { return fastmath::sin2pi (t); }
inline F4 sin2piPhase (F4 t) noexcept { return fastmath::sin2piPhase (t); }

} // namespace lanes
} // namespace zorlin
