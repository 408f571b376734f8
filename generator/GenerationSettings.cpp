#include "generator/GenerationSettings.h"

#include <cmath>

namespace zorlin::generation
{
namespace
{
    // Truncation toward zero, as juce::var turns a double into an int, but a
    // value beyond int's range stops at its limit: the plain cast is undefined
    // there, and a patch file may hold any number.
    int saturatingInt (double d)
    {
        // For example, 3e9 returns int's maximum rather than an undefined cast.
        if (d >= (double) std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
        if (d <= (double) std::numeric_limits<int>::min())
            return std::numeric_limits<int>::min();
        return (int) d;
    }
} // namespace

int leadingInt (juce::StringRef text)
{
    // Digits are added only while v is at most 2^31, so v never exceeds about ten times that and a
    // digit run of any length cannot overflow int64. "99999999999" ends at int's maximum;
    // "-2147483648" ends exactly at int's minimum.
    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;

    auto p = text.text.findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    juce::int64 v = 0;
    for (;;)
    {
        const auto c = p.getAndAdvance();
        // Any non-digit ends the number, and so does the terminating null: "12abc" reads 12, while
        // "abc" and "-" read 0.
        if (c < '0' || c > '9')
            break;
        if (v <= limit)
            v = v * 10 + (juce::int64) (c - '0');
    }

    v = negative ? -v : v;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), v);
}

int toInt (const juce::var& value, int absent)
{
    // Text reads only its leading integer, so "42.9" gives 42.
    if (value.isString())
        return leadingInt (value.toString());
    if (value.isDouble() || value.isInt64())
    {
        const auto d = (double) value;
        // Truncates toward zero: 3.7 gives 3 and -3.7 gives -3.
        return std::isnan (d) ? absent : saturatingInt (d);
    }
    // Ints, bools and the remaining types use juce::var's own int conversion.
    return (int) value;
}

double toDouble (const juce::var& value, double absent)
{
    const auto d = (double) value;
    // Infinities pass through here; read() then clamps them to the option's bounds.
    return std::isnan (d) ? absent : d;
}

bool toBool (const juce::var& value, bool absent)
{
    if (value.isString())
    {
        const auto text = value.toString();
        // " Yes ", "TRUE" and "7" read true; "0", "on" and "false" read false.
        return leadingInt (text) != 0
               || text.trim().equalsIgnoreCase ("true")
               || text.trim().equalsIgnoreCase ("yes");
    }
    if (value.isDouble())
    {
        const auto d = (double) value;
        return std::isnan (d) ? absent : d != 0.0;
    }
    return (bool) value;
}

namespace
{
    // An integer option read under a key made already.
    int readUnder (const juce::ValueTree& state, const IntOption& option, const juce::Identifier& key)
    {
        // The key is passed separately so that direction() can supply a cached Identifier.
        return juce::jlimit (option.lo, option.hi, toInt (state.getProperty (key, option.absent), option.absent));
    }
} // namespace

int read (const juce::ValueTree& state, const IntOption& option)
{
    return readUnder (state, option, option.id());
}

double read (const juce::ValueTree& state, const DoubleOption& option)
{
    return juce::jlimit (option.lo, option.hi, toDouble (state.getProperty (option.id(), option.absent), option.absent));
}

bool read (const juce::ValueTree& state, const BoolOption& option)
{
    return toBool (state.getProperty (option.id(), option.absent), option.absent);
}

juce::String read (const juce::ValueTree& state, const TextOption& option)
{
    return state.getProperty (option.id(), juce::String (option.absent)).toString();
}

//==============================================================================
void migrateDefaults (juce::ValueTree state)
{
    // An absent version reads 0, so any older state migrates. The version is written last, and 2
    // makes every later call return here.
    if (read (state, keys::randomDefaultsVersion) > 1)
        return;

    // Direction 4 is "Any".
    state.setProperty (keys::soundDirection.id(), 4, nullptr);
    state.setProperty (keys::randTheme.id(), true, nullptr);
    state.setProperty (keys::randCableWay.id(), true, nullptr);
    state.setProperty (keys::randomDefaultsVersion.id(), 2, nullptr);
}

int direction (const juce::ValueTree& state)
{
    // Read on every editor tick: the key is looked up in the string pool once.
    static const juce::Identifier key = keys::soundDirection.id();
    return readUnder (state, keys::soundDirection, key);
}

int resolvedDirection (const juce::ValueTree& state)
{
    const auto d = direction (state);
    // "Any" (4) is replaced by the direction the last roll stored, which is held to 0..3.
    return d != 4 ? d : read (state, keys::lastSoundDirection);
}

bool varies (const juce::ValueTree& state, const juce::Identifier& key)
{
    // An absent key reads as true.
    return toBool (state.getProperty (key, true), true);
}

int rollSize (const juce::ValueTree& state, juce::Random& rng)
{
    // Both bounds are already held to 4..24, so min 5 becomes 6.
    const auto even = [] (int spaces) { return spaces + (spaces & 1); };
    const auto a = even (read (state, keys::randSizeMin));
    const auto b = even (read (state, keys::randSizeMax));
    // Swapped bounds are accepted; the smaller one always serves as lo.
    const auto lo = juce::jmin (a, b);
    const auto hi = juce::jmax (a, b);
    // With lo 6 and hi 12, nextInt (4) gives 0..3, so the result is 6, 8, 10 or 12. Exactly one
    // draw is made, even when lo equals hi.
    return lo + 2 * rng.nextInt ((hi - lo) / 2 + 1);
}

int rollTempo (const juce::ValueTree& state, juce::Random& rng)
{
    const auto a = read (state, keys::soundTempoMin);
    const auto b = read (state, keys::soundTempoMax);
    const auto lo = juce::jmin (a, b);
    const auto hi = juce::jmax (a, b);
    // Equal bounds return without a draw.
    if (lo == hi)
        return lo;

    // An absent previous tempo reads 0, which lies below the lowest bound of 40, so the full range
    // is used.
    const auto previous = saturatingInt (std::round (read (state, keys::generationTempo)));
    if (previous < lo || previous > hi)
        return lo + rng.nextInt (hi - lo + 1);

    // Uniform over the range without the previous tempo, so two rolls in a
    // row always sound different.
    const auto t = lo + rng.nextInt (hi - lo);
    // With lo 60, hi 62 and previous 61, t is 60 or 61; 61 is moved to 62, so the result is 60 or
    // 62.
    return t >= previous ? t + 1 : t;
}

} // namespace zorlin::generation
