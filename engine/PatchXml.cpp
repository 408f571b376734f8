#include "engine/PatchXml.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace zorlin::patchXml
{
namespace
{
    // The header JUCE's copyXmlToBinary puts before the UTF-8 text.
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;

    // Walks the UTF-8 bytes once, without recursion, following the same
    // structure JUCE's reader will find in well-formed text. Whatever falls
    // outside that plain subset is refused rather than interpreted, so the
    // depth counted here is the depth JUCE's reader reaches.
    class Checker
    {
    public:
        Checker (const char* begin, const char* endOfText) : p (begin), end (endOfText) {}

        bool document()
        {
            return validUtf8() && misc() && elementTree() && misc() && p == end;
        }

    private:
        const char* p;
        const char* const end;
        std::vector<std::pair<const char*, size_t>> open;

        // JUCE's UTF-8 reader trusts a lead byte's count of continuation
        // bytes, so a truncated character at the end of the text makes it
        // step over the terminator. Only complete, shortest-form characters
        // of the Unicode range pass.
        bool validUtf8() const
        {
            static constexpr juce::uint32 shortest[] { 0, 0x80, 0x800, 0x10000 };
            for (auto* q = reinterpret_cast<const uint8_t*> (p); q != reinterpret_cast<const uint8_t*> (end);)
            {
                const auto lead = *q++;
                if (lead == 0)
                    return false;
                if (lead < 0x80)
                    continue;

                int extra = 0;
                juce::uint32 code = 0;
                if (lead >= 0xc2 && lead <= 0xdf)      { extra = 1; code = lead & 0x1fu; }
                else if (lead >= 0xe0 && lead <= 0xef) { extra = 2; code = lead & 0x0fu; }
                else if (lead >= 0xf0 && lead <= 0xf4) { extra = 3; code = lead & 0x07u; }
                else return false;

                if (reinterpret_cast<const uint8_t*> (end) - q < extra)
                    return false;
                for (int i = 0; i < extra; ++i, ++q)
                {
                    if ((*q & 0xc0) != 0x80)
                        return false;
                    code = (code << 6) | (*q & 0x3fu);
                }
                if (code < shortest[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                    return false;
            }
            return true;
        }

        bool at (const char* s) const
        {
            const auto n = std::strlen (s);
            return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
        }

        bool skipPast (const char* terminator)
        {
            const auto n = std::strlen (terminator);
            const auto* found = std::search (p, end, terminator, terminator + n);
            if (found == end)
                return false;
            p = found + n;
            return true;
        }

        static bool isSpace (char c) { return c == ' ' || (c >= 9 && c <= 13); }

        static bool isNameChar (char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.';
        }

        void skipSpace()
        {
            while (p != end && isSpace (*p))
                ++p;
        }

        size_t name()
        {
            const auto* start = p;
            while (p != end && isNameChar (*p))
                ++p;
            return (size_t) (p - start);
        }

        // Whitespace, comments and processing instructions (the XML header).
        bool misc()
        {
            for (;;)
            {
                skipSpace();
                if (at ("<!--"))
                {
                    p += 4;
                    if (! skipPast ("-->"))
                        return false;
                }
                else if (at ("<?"))
                {
                    p += 2;
                    if (! skipPast ("?>"))
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        // "&name;" for the five named entities, or a character reference to
        // a Unicode character (JUCE would store a surrogate in a string as
        // bytes that are not UTF-8). Anything else would make JUCE look for a
        // DTD entity, whose text it may parse as further elements.
        bool entity()
        {
            ++p;
            if (p != end && *p == '#')
            {
                ++p;
                const bool hex = p != end && (*p == 'x' || *p == 'X');
                if (hex)
                    ++p;

                int64_t code = 0;
                int digits = 0;
                for (; p != end && *p != ';'; ++p, ++digits)
                {
                    const auto value = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (uint8_t) *p);
                    if (value < 0 || (! hex && value > 9) || digits >= 8)
                        return false;
                    code = code * (hex ? 16 : 10) + value;
                }
                if (p == end || digits == 0 || code < 1 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                    return false;
                ++p;
                return true;
            }

            // JUCE reads these names in any case.
            for (auto* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            {
                const auto n = std::strlen (named);
                if ((size_t) (end - p) < n)
                    continue;

                size_t i = 0;
                while (i < n && (p[i] >= 'A' && p[i] <= 'Z' ? p[i] - 'A' + 'a' : p[i]) == named[i])
                    ++i;
                if (i == n)
                {
                    p += n;
                    return true;
                }
            }
            return false;
        }

        // A start tag, with p just past its '<'. Pushes it unless it closes
        // itself; false when malformed or too deep.
        bool startTag (bool& closesItself)
        {
            const auto* tagName = p;
            const auto length = name();
            if (length == 0 || (int) open.size() + 1 > maxDepth)
                return false;

            for (;;)
            {
                skipSpace();
                if (at ("/>"))
                {
                    p += 2;
                    closesItself = true;
                    return true;
                }
                if (at (">"))
                {
                    ++p;
                    closesItself = false;
                    open.emplace_back (tagName, length);
                    return true;
                }

                if (name() == 0)
                    return false;
                skipSpace();
                if (! at ("="))
                    return false;
                ++p;
                skipSpace();
                if (! at ("\"") && ! at ("'"))
                    return false;

                const auto quote = *p++;
                while (p != end && *p != quote)
                {
                    if (*p == '&')
                    {
                        if (! entity())
                            return false;
                    }
                    else
                    {
                        ++p;
                    }
                }
                if (p == end)
                    return false;
                ++p;
            }
        }

        bool elementTree()
        {
            if (! at ("<"))
                return false;

            for (;;)
            {
                // p is at the '<' of a start tag.
                ++p;
                bool closesItself = false;
                if (! startTag (closesItself))
                    return false;
                if (open.empty())
                    return true;

                // Content up to the next start tag, or the end of the root.
                for (;;)
                {
                    if (p == end)
                        return false;

                    if (*p == '&')
                    {
                        if (! entity())
                            return false;
                        continue;
                    }
                    if (*p != '<')
                    {
                        ++p;
                        continue;
                    }

                    if (at ("</"))
                    {
                        p += 2;
                        const auto* closeName = p;
                        const auto length = name();
                        const auto [openName, openLength] = open.back();
                        if (length != openLength || std::memcmp (closeName, openName, length) != 0)
                            return false;
                        skipSpace();
                        if (! at (">"))
                            return false;
                        ++p;
                        open.pop_back();
                        if (open.empty())
                            return true;
                    }
                    else if (at ("<!--"))
                    {
                        p += 4;
                        if (! skipPast ("-->"))
                            return false;
                    }
                    else if (at ("<![CDATA["))
                    {
                        p += 9;
                        if (! skipPast ("]]>"))
                            return false;
                    }
                    else if (end - p > 1 && isNameChar (p[1]))
                    {
                        break;
                    }
                    else
                    {
                        // Also a processing instruction: inside an element,
                        // JUCE's reader skips one, finds text, steps back to
                        // before it and skips it again, for ever.
                        return false;
                    }
                }
            }
        }
    };
} // namespace

bool isPlain (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    return Checker (bytes, bytes + text.getNumBytesAsUTF8()).document();
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    if (! isPlain (text))
        return {};
    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes)
{
    // Checked before JUCE decodes it: its decoder can read past the end of
    // a buffer that stops inside a character.
    const auto* bytes = static_cast<const char*> (data);
    if (bytes == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max()
        || ! Checker (bytes, bytes + numBytes).document())
        return {};
    return juce::parseXML (juce::String::fromUTF8 (bytes, (int) numBytes));
}

std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        return {};

    const auto declared = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declared <= 0)
        return {};

    return parse (bytes + 8, (size_t) std::min (sizeInBytes - 8, declared));
}

int depthOf (const juce::XmlElement& xml)
{
    int deepest = 0;
    std::vector<std::pair<const juce::XmlElement*, int>> pending { { &xml, 1 } };
    while (! pending.empty())
    {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        deepest = std::max (deepest, depth);
        for (auto* child = element->getFirstChildElement(); child != nullptr; child = child->getNextElement())
            pending.emplace_back (child, depth + 1);
    }
    return deepest;
}
} // namespace zorlin::patchXml
