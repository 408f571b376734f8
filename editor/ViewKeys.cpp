/*
 * Turns a stored property into a number, then into a clamped int, a bool or a finite double. Every
 * reader goes through number, so numeric vars, bools and numeric text all count. Anything else,
 * NaN included, gives the caller's default or none.
 */
#include "editor/ViewKeys.h"

#include <cmath>
#include <cstdlib>

namespace zorlin::viewKeys
{

std::optional<double> number (const juce::var& value)
{
    double d = 0.0;
    if (value.isString())
    {
        const auto text = value.toString().trim().toStdString();
        if (text.empty())
            return std::nullopt;
        char* end = nullptr;
        // strtod must use up the whole trimmed text: for "12px" it stops at 'p', so end falls
        // short and the value counts as absent.
        d = std::strtod (text.c_str(), &end);
        if (end != text.c_str() + text.size())
            return std::nullopt;
    }
    else if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        d = (double) value;
    }
    else
    {
        return std::nullopt;
    }

    if (std::isnan (d))
        return std::nullopt;
    return d;
}

// Truncated after clamping: 3.9 with lo 0 and hi 10 gives 3, and 1e20 gives 10.
int readInt (const juce::ValueTree& state, const juce::Identifier& key, int absent, int lo, int hi)
{
    const auto d = number (state.getProperty (key));
    if (! d)
        return absent;
    // Clamped as a double first: a cast of a value beyond int's range is undefined.
    return (int) std::trunc (juce::jlimit ((double) lo, (double) hi, *d));
}

bool readBool (const juce::ValueTree& state, const juce::Identifier& key, bool absent)
{
    const auto& value = state.getProperty (key);
    if (value.isString())
    {
        // The words come before number, which would find none in "yes".
        const auto word = value.toString().trim();
        if (word.equalsIgnoreCase ("true") || word.equalsIgnoreCase ("yes"))
            return true;
        if (word.equalsIgnoreCase ("false") || word.equalsIgnoreCase ("no"))
            return false;
    }
    const auto d = number (value);
    // Any nonzero number is true, infinity included.
    return d ? *d != 0.0 : absent;
}

std::optional<double> readFinite (const juce::ValueTree& state, const juce::Identifier& key)
{
    const auto d = number (state.getProperty (key));
    // Drops the infinities that number lets through, such as the text "inf".
    if (d && std::isfinite (*d))
        return d;
    return std::nullopt;
}

} // namespace zorlin::viewKeys
