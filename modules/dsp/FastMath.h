#pragma once

#include <cstdint>
#include <cstring>

namespace zorlin
{

// Cheap stand-ins for the libm calls that sit on per-sample paths (a cutoff
// CV moving every sample means a tan, an exp2 and a saturating tanh each
// time). Each is written as straight-line float arithmetic so the compiler
// can inline it and vectorise loops around it; the error bounds below were
// measured against the double-precision functions over the whole stated
// domain and are at the level of float rounding, far below anything the ear
// or a pitch, level or spectrum measurement can resolve.
namespace fastmath
{

// std::floor and std::round (halves away from zero) without the long
// instruction sequence a compiler emits for them when the target has no
// rounding instruction (baseline x86-64). Exact for every float: beyond
// 2^23 a float is already whole and is returned as it is, as are NaN and
// the infinities.
inline float floor (float x) noexcept
{
    if (! (x < 8388608.0f && x > -8388608.0f))
        return x;
    const float whole = (float) (int) x;
    // Arithmetic on the comparison rather than a branch: audio makes the
    // outcome unpredictable, and a mispredicted branch costs more than this.
    return whole - (float) (whole > x);
}

inline float round (float x) noexcept
{
    if (! (x < 8388608.0f && x > -8388608.0f))
        return x;
    const float whole = (float) (int) x; // toward zero
    const float rest = x - whole;         // exact
    return whole + ((float) (rest >= 0.5f) - (float) (rest <= -0.5f));
}

// What the functions below written for "a float or a vector of floats" need
// of their argument type beyond arithmetic: conversions to and from whole
// numbers, a clamp, a float built from its exponent bits, a choice between
// two computed values, and the sines' reductions of a phase. This is the
// float version; Lanes.h gives the four-lane one, which does exactly what
// this one does in every lane, so the lanes of a function agree with its
// scalar form bit for bit. The reductions are written per type on purpose:
// for a float they are branches that the predictor gets right (a phase
// rarely wraps), for lanes they must be selects.
template <typename T>
struct Ops;

template <>
struct Ops<float>
{
    using Int = int;
    static int toInt (float x) noexcept { return (int) x; } // toward zero
    static float toFloat (int i) noexcept { return (float) i; }
    static float pick (bool condition, float ifTrue, float ifFalse) noexcept { return condition ? ifTrue : ifFalse; }
    // A NaN passes through, as the comparisons leave it.
    static float clamp (float x, float lo, float hi) noexcept { return x < lo ? lo : (x > hi ? hi : x); }

    // The float whose exponent field holds e (1..254) and whose mantissa is
    // zero: 2^(e - 127).
    static float fromExponent (int e) noexcept
    {
        const std::uint32_t bits = (std::uint32_t) e << 23;
        float f;
        std::memcpy (&f, &bits, sizeof f);
        return f;
    }

    // t turns (|t| < 2^30) as the same angle in [-0.5, 0.5] turns, exactly.
    static float reduceTurns (float t) noexcept
    {
        float whole = (float) (int) t;
        whole = whole > t ? whole - 1.0f : whole; // floor
        const float r = t - whole;                  // exact, in [0, 1)
        return r > 0.5f ? r - 1.0f : r;
    }

    // A phase in [0, 1] as the same angle in [-0.5, 0.5] turns.
    static float foldPhase (float t) noexcept { return t > 0.5f ? t - 1.0f : t; }
};

// 2^x for x in [-126, 126] (clamped outside). The integer part goes straight
// into the exponent bits; the fraction, centred on zero, goes through a
// polynomial 1 + f q(f) fitted to 2^f on [-0.5, 0.5] (whole x give exact
// powers of two). Relative error below 3e-7 (0.0005 cents as a pitch). For
// a float or a vector of floats.
template <typename T>
inline T exp2 (T x) noexcept
{
    using O = Ops<T>;
    x = O::clamp (x, -126.0f, 126.0f);
    // x + 126.5 is positive, so truncation is floor: n = round (x).
    const typename O::Int biased = O::toInt (x + 126.5f);
    const T f = x - O::toFloat (biased - 126);

    const T p = 1.0f
              + f * (0.69314685594f
              + f * (0.24022238003f
              + f * (0.055508929525f
              + f * (0.0096716979384f
              + f * 0.0013218672482f))));

    return p * O::fromExponent (biased + 1);
}

// e^x through exp2; same relative error.
inline float exp (float x) noexcept
{
    return exp2 (x * 1.44269504f);
}

// tanh (x) for any finite x. Near zero an odd series keeps the small-signal
// gain exact (the exponential form cancels there); elsewhere
// (e - 1) / (e + 1) with e = e^(2x). Beyond |x| = 9 tanh is 1 in float.
// Absolute error below 2e-7 everywhere, relative below 2e-7 for |x| < 0.1
// and below 1e-6 beyond. For a float or a vector of floats.
template <typename T>
inline T tanh (T x) noexcept
{
    const T c = Ops<T>::clamp (x, -9.0f, 9.0f);
    const T e = exp2 (c * 2.88539008f);
    const T big = (e - 1.0f) / (e + 1.0f);
    const T x2 = c * c;
    const T small = c * (1.0f + x2 * (-0.333333333f + x2 * (0.133333333f + x2 * -0.0539682540f)));
    return Ops<T>::pick (x2 < 0.01f, small, big);
}

// tan (x) for x in [0, 1.5] (a prewarped cutoff up to about 0.477 of the
// sample rate) as sin / cos, each a polynomial in x^2 fitted over [0, pi/2].
// Relative error below 6e-7 up to x = 1.42 (0.45 of the sample rate), and
// below 3e-6 at 1.5.
// The polynomials of tan, for a float or a vector of floats.
template <typename T>
struct Ratio
{
    T num, den;
};

// The two polynomials undivided, for a caller that folds the division into
// one of its own.
template <typename T>
inline Ratio<T> tanTerms (T x) noexcept
{
    const T t = x * x;
    const T s = x * (0.9999999957f
              + t * (-0.1666665797f
              + t * (0.008333050617f
              + t * (-1.980904631e-4f
              + t * 2.605166182e-6f))));
    const T c = 0.9999999998f
              + t * (-0.4999999936f
              + t * (0.04166663632f
              + t * (-0.001388836207f
              + t * (2.476019192e-5f
              + t * -2.605198347e-7f))));
    return { s, c };
}

template <typename T>
inline T tanRatio (T x) noexcept
{
    const auto r = tanTerms (x);
    return r.num / r.den;
}

inline float tan (float x) noexcept { return tanRatio (x); }

// sin (2 pi t) for |t| < 2^30: t is reduced exactly to [-0.5, 0.5] turns,
// then an odd degree-13 polynomial fitted to sin (2 pi r). Absolute error
// below 6e-7 (about -124 dB against a full-scale sine). For a float or a
// vector of floats.
template <typename T>
inline T sin2pi (T t) noexcept
{
    const T r = Ops<T>::reduceTurns (t);
    const T r2 = r * r;
    return r * (6.2831852736f
         + r2 * (-41.341697162f
         + r2 * (81.605027548f
         + r2 * (-76.701590772f
         + r2 * (42.016427066f
         + r2 * (-14.869439930f
         + r2 * 3.2007067284f))))));
}

// sin (x) in radians through sin2pi; the turn conversion adds rounding that
// grows with |x|: below 2e-6 absolute for |x| <= 20.
inline float sin (float x) noexcept
{
    return sin2pi (x * 0.159154943f);
}

// sin (2 pi r) for r already reduced to [-0.5, 0.5] turns: the polynomial of
// sin2pi, evaluated in Estrin's order (powers of r^2 formed side by side
// instead of one long Horner chain). Where each result feeds the next, as in
// an oscillator modulating its own clock, the dependency chain is what costs:
// this one is about half as long. Same error bound as sin2pi (6e-7); the two
// differ by float rounding only. Works for float and for the four-lane
// vector type alike.
template <typename T>
inline T sin2piReduced (T r) noexcept
{
    const T z = r * r;
    const T z2 = z * z;
    const T z4 = z2 * z2;
    const T low = (6.2831852736f + z * -41.341697162f) + z2 * (81.605027548f + z * -76.701590772f);
    const T high = (42.016427066f + z * -14.869439930f) + z2 * 3.2007067284f;
    return r * (low + z4 * high);
}

// sin (2 pi t) for a phase t in [0, 1], as an oscillator keeps it: no floor
// needed, one compare folds the upper half down. For a float or a vector of
// floats.
template <typename T>
inline T sin2piPhase (T t) noexcept
{
    return sin2piReduced (Ops<T>::foldPhase (t));
}

// 2^x for |x| <= 2 (a modulator's swing of two octaves each way) as one
// degree-8 polynomial, without splitting off the integer part, evaluated in
// Estrin's order: a much shorter chain than exp2 when the result feeds back.
// Exact at 0. Relative error below 4.5e-7 for x in [0, 2] and below 9e-7
// down to -2, where the alternating terms cancel (0.0016 cents as a pitch);
// outside [-2, 2] it grows quickly.
inline float exp2Near (float x) noexcept
{
    const float x2 = x * x;
    const float x4 = x2 * x2;
    const float x8 = x4 * x4;
    const float p01 = 1.0f + x * 0.693146969246f;
    const float p23 = 0.240227720832f + x * 0.055505747862f;
    const float p45 = 0.00961625254313f + x * 0.00133129535507f;
    const float p67 = 0.000154788588077f + x * 1.60793331513e-5f;
    return ((p01 + x2 * p23) + x4 * (p45 + x2 * p67)) + x8 * 1.25855209085e-6f;
}

} // namespace fastmath
} // namespace zorlin
