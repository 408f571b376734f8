#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <optional>

// Reading numbers out of an AI reply. JSON text decodes to an int, an int64
// (a whole number outside the int range) or a double (anything written with
// a point or an exponent), and a reply may hold any of them anywhere.
namespace zorlin::ai::replyValues
{

inline bool isNumber (const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble();
}

inline std::optional<int> inIntRange (juce::int64 n)
{
    // Symmetric: a magnitude of at most 2147483647 either way.
    constexpr auto limit = (juce::int64) std::numeric_limits<int>::max();
    if (n < -limit || n > limit)
        return std::nullopt;
    return (int) n;
}

// A JSON integer (never a real number such as 1.0) that fits an int.
inline std::optional<int> integer (const juce::var& v)
{
    if (v.isInt() || v.isInt64())
        return inIntRange ((juce::int64) v);
    return std::nullopt;
}

// Any JSON number that is whole: finite, no fraction, fits an int.
inline std::optional<int> wholeNumber (const juce::var& v)
{
    if (! v.isDouble())
        return integer (v);

    const auto d = (double) v;
    if (! std::isfinite (d) || std::trunc (d) != d || std::abs (d) > (double) std::numeric_limits<int>::max())
        return std::nullopt;
    return (int) d;
}

} // namespace zorlin::ai::replyValues
