#pragma once

#include <juce_core/juce_core.h>

#include <limits>

namespace zorlin
{
// A number read from text as juce::String reads one (blanks skipped, a sign,
// digits with one point, an exponent, stopping at the first character that
// does not fit), except for an exponent with more digits than any double
// needs: JUCE adds those up in an int, which a long run of them overflows.
// Such an exponent makes the number infinite, or zero when it is negative,
// as a shorter one past the double's range does. Walked by characters as
// JUCE's reader walks them, so a byte it decodes as a sign or digit counts
// as one here too.
inline double readNumberText (const char* text)
{
    auto t = juce::CharPointer_UTF8 (text).findEndOfWhitespace();
    const bool negative = *t == '-';
    if (*t == '-' || *t == '+')
        ++t;
    bool digits = false, point = false;
    for (;; ++t)
    {
        if (t.isDigit())
            digits = true;
        else if (*t == '.' && ! point)
            point = true;
        else
            break;
    }
    if (digits && (*t == 'e' || *t == 'E'))
    {
        ++t;
        const bool negativeExponent = *t == '-';
        if (*t == '-' || *t == '+')
            ++t;
        while (*t == '0')
            ++t;
        int significant = 0;
        for (; t.isDigit(); ++t)
            ++significant;
        if (significant > 6)
        {
            if (negativeExponent)
                return negative ? -0.0 : 0.0;
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        }
    }
    return juce::CharPointer_UTF8 (text).getDoubleValue();
}
} // namespace zorlin
