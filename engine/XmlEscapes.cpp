/*
 * Rewrites a document before expat parses it and restores the original characters in what expat
 * hands back. markForeignEscapes scans for '&' and for the marker's lead byte in document order,
 * copying untouched runs and writing a three-character marked sequence for each reference JUCE
 * reads but expat does not accept, and a doubled marker for each U+FDD0 of the document. unmark
 * reverses both forms, and hasMarker lets a caller skip unmark for the many texts holding no
 * marker.
 */
#include "engine/XmlEscapes.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>

namespace zorlin::xml::escapes
{
namespace
{
// U+FDD0 in UTF-8, so the scans can match it bytewise without decoding.
constexpr char markerBytes[] = "\xef\xb7\x90";
constexpr juce::uint32 marker = 0xfdd0;
// A code up to 0x10ffff has at most 0x21f above bit 11, so high characters stay within
// U+E000..U+E21F and low ones within U+E800..U+EFFF; the two ranges never overlap.
constexpr juce::uint32 highBase = 0xe000, lowBase = 0xe800;

void appendUtf8 (std::string& s, juce::uint32 code)
{
    if (code < 0x80)
    {
        s += (char) code;
    }
    else if (code < 0x800)
    {
        s += (char) (0xc0 | (code >> 6));
        s += (char) (0x80 | (code & 0x3f));
    }
    else if (code < 0x10000)
    {
        s += (char) (0xe0 | (code >> 12));
        s += (char) (0x80 | ((code >> 6) & 0x3f));
        s += (char) (0x80 | (code & 0x3f));
    }
    else
    {
        s += (char) (0xf0 | (code >> 18));
        s += (char) (0x80 | ((code >> 12) & 0x3f));
        s += (char) (0x80 | ((code >> 6) & 0x3f));
        s += (char) (0x80 | (code & 0x3f));
    }
}

void appendMarked (std::string& s, juce::uint32 code)
{
    appendUtf8 (s, marker);
    appendUtf8 (s, highBase + (code >> 11));
    appendUtf8 (s, lowBase + (code & 0x7ff));
}

// Zero and surrogates are refused, so such a reference is left for expat to judge.
bool isCharacter (int64_t code)
{
    return code >= 1 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
}

// A code JUCE may write as a reference that expat refuses, or the marker.
bool needsMark (int64_t code)
{
    // The marker itself is included so a reference to U+FDD0 arrives marked rather than as a bare
    // marker that unmark would misread.
    return (code < 0x20 && code != 9 && code != 10 && code != 13) || code == 0xfffe || code == 0xffff || code == marker;
}

// The reference at p (on its '&') when it is one JUCE reads and expat does
// not take as it is: its end (past the ';') and its character, else null.
const char* foreignReference (const char* p, const char* end, juce::uint32& code)
{
    const auto* q = p + 1;
    if (q != end && *q == '#')
    {
        ++q;
        // Expat refuses the uppercase "&#X" form, so it is marked whatever the code; decimal and
        // "&#x" references only when needsMark holds.
        const bool upperHex = q != end && *q == 'X';
        const bool hex = upperHex || (q != end && *q == 'x');
        if (hex)
            ++q;

        int64_t value = 0;
        int digits = 0;
        for (; q != end && *q != ';'; ++q, ++digits)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (uint8_t) *q);
            // Twelve hex digits at most keep the value within 48 bits, so the accumulation cannot
            // overflow before isCharacter rejects it.
            if (digit < 0 || (! hex && digit > 9) || digits >= 12)
                return nullptr;
            value = value * (hex ? 16 : 10) + digit;
        }
        // Reaching the end means no ';' closed the reference. Example: "&#x1;" gives 1, needsMark
        // holds, and the result points past the ';'.
        if (q == end || digits == 0 || ! isCharacter (value) || ! (upperHex || needsMark (value)))
            return nullptr;
        code = (juce::uint32) value;
        return q + 1;
    }

    // Each name carries its ';', so "&amp" without one matches nothing.
    static constexpr std::pair<const char*, char> named[] {
        { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' }
    };
    for (const auto& [name, character] : named)
    {
        const auto length = std::strlen (name);
        if ((size_t) (end - q) < length)
            continue;

        bool same = true, exact = true;
        for (size_t i = 0; i < length && same; ++i)
        {
            same = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (uint8_t) q[i]) == (juce::juce_wchar) name[i];
            exact = exact && q[i] == name[i];
        }
        if (same)
        {
            // The all-lowercase spelling is standard XML, left for expat; "&AMP;" becomes a marked
            // '&'.
            if (exact)
                return nullptr;
            code = (juce::uint32) (uint8_t) character;
            return q + length;
        }
    }
    return nullptr;
}

juce::uint32 readUtf8 (const char*& p, const char* end)
{
    // The lead byte alone sets the length; a sequence cut short by the end yields the bits read so
    // far.
    const auto lead = (uint8_t) *p++;
    int extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
    juce::uint32 code = extra == 3 ? (lead & 0x07u) : extra == 2 ? (lead & 0x0fu) : extra == 1 ? (lead & 0x1fu) : lead;
    for (; extra > 0 && p != end; --extra)
        code = (code << 6) | ((uint8_t) *p++ & 0x3fu);
    return code;
}
} // namespace

// The document with JUCE's escapes marked, in `out`; false, with `out`
// untouched, when it has none (nearly always): it is then read as it is.
bool markForeignEscapes (const char* begin, const char* end, std::string& out)
{
    auto find = [end] (const char* from, char c)
    {
        const auto* found = static_cast<const char*> (std::memchr (from, c, (size_t) (end - from)));
        return found != nullptr ? found : end;
    };

    // Start of the input not yet copied; while it is still begin nothing has been written, which
    // decides both the one-time reserve and the false result.
    const char* copied = begin;
    auto flushTo = [&] (const char* upTo)
    {
        if (copied == begin)
            out.reserve ((size_t) (end - begin) + 64);
        out.append (copied, upTo);
    };

    const char* amp = find (begin, '&');
    const char* lead = find (begin, markerBytes[0]);
    while (amp != end || lead != end)
    {
        if (amp < lead)
        {
            juce::uint32 code = 0;
            if (const auto* after = foreignReference (amp, end, code))
            {
                flushTo (amp);
                appendMarked (out, code);
                copied = after;
            }
            amp = find (amp + 1, '&');
        }
        else
        {
            // Flushing through the marker and then appending it again doubles it, which unmark
            // reads back as one U+FDD0.
            if (end - lead >= 3 && std::memcmp (lead, markerBytes, 3) == 0)
            {
                flushTo (lead + 3);
                out.append (markerBytes, 3);
                copied = lead + 3;
            }
            lead = find (lead + 1, markerBytes[0]);
        }
    }

    if (copied == begin)
        return false;
    out.append (copied, end);
    return true;
}

// Marked characters back to what they stand for; false for a marker that is
// not one of ours.
bool unmark (const char* text, size_t length, std::string& out)
{
    out.clear();
    const auto* end = text + length;
    for (const auto* p = text; p != end;)
    {
        const auto* found = std::search (p, end, markerBytes, markerBytes + 3);
        out.append (p, found);
        if (found == end)
            break;

        p = found + 3;
        if (p == end)
            return false;
        // A second marker straight after the first is a doubled document character.
        const auto high = readUtf8 (p, end);
        if (high == marker)
        {
            out.append (markerBytes, 3);
            continue;
        }
        if (p == end)
            return false;
        const auto low = readUtf8 (p, end);
        // Anything outside the ranges appendMarked produces is not ours. Example: high U+E000 and
        // low U+E801 rebuild code 1.
        if (high < highBase || high > highBase + (0x10ffff >> 11) || low < lowBase || low > lowBase + 0x7ff)
            return false;
        appendUtf8 (out, ((high - highBase) << 11) | (low - lowBase));
    }
    return true;
}

bool hasMarker (const char* text, size_t length)
{
    return std::search (text, text + length, markerBytes, markerBytes + 3) != text + length;
}
} // namespace zorlin::xml::escapes
