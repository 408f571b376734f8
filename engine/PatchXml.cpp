#include "engine/PatchXml.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace zorlin::patchXml
{
namespace
{
    // The header JUCE's copyXmlToBinary puts before the UTF-8 text.
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;

    // JUCE's UTF-8 reader trusts a lead byte's count of continuation bytes,
    // so a truncated character at the end of the text makes it step over the
    // terminator. Only complete, shortest-form characters of the Unicode
    // range pass, and no NUL (JUCE's strings would end there).
    bool isValidUtf8 (const char* begin, const char* end)
    {
        static constexpr juce::uint32 shortest[] { 0, 0x80, 0x800, 0x10000 };
        for (auto* q = reinterpret_cast<const uint8_t*> (begin); q != reinterpret_cast<const uint8_t*> (end);)
        {
            // Eight plain ASCII bytes without a NUL at a time: nearly all of
            // a patch.
            while (reinterpret_cast<const uint8_t*> (end) - q >= 8)
            {
                uint64_t word;
                std::memcpy (&word, q, 8);
                constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
                if (((word | ((word - ones) & ~word)) & highs) != 0)
                    break;
                q += 8;
            }
            if (q == reinterpret_cast<const uint8_t*> (end))
                break;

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

    // A position in UTF-8 text that never passes the text's end.
    struct Cursor
    {
        const char* p;
        const char* end;

        bool at (const char* s) const
        {
            const auto n = std::strlen (s);
            return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
        }

        static bool isNameChar (char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.';
        }

        template <typename IsSpace>
        void skip (IsSpace isSpace)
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
    };

    // Walks the UTF-8 bytes once, without recursion, following the same
    // structure JUCE's reader will find in well-formed text. Whatever falls
    // outside that plain subset is refused rather than interpreted, so the
    // depth counted here is the depth JUCE's reader reaches.
    class Checker : Cursor
    {
    public:
        Checker (const char* begin, const char* endOfText) : Cursor { begin, endOfText } {}

        bool document()
        {
            return validUtf8() && misc() && elementTree() && misc() && p == end;
        }

    private:
        std::vector<std::pair<const char*, size_t>> open;

        bool validUtf8() const { return isValidUtf8 (p, end); }

        bool skipPast (const char* terminator)
        {
            const auto n = std::strlen (terminator);
            const auto* found = std::search (p, end, terminator, terminator + n);
            if (found == end)
                return false;
            p = found + n;
            return true;
        }

        // Every space JUCE's reader skips.
        void skipSpace() { skip ([] (char c) { return c == ' ' || (c >= 9 && c <= 13); }); }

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

//==============================================================================
namespace zorlin::patchXml
{
namespace
{
    // Reads the plain XML this program writes straight into a tree. It never
    // refuses: whatever it does not take (comments, CDATA, text, unusual
    // escapes, doubtful structure) makes it give up, and the checked reader
    // decides. So what it does accept must come out exactly as JUCE's reader
    // followed by ValueTree::fromXml would have it.
    class TreeReader : Cursor
    {
    public:
        TreeReader (const char* begin, const char* endOfText, const NumberTexts* knownNumbers)
            : Cursor { begin, endOfText }, numbers (knownNumbers) {}

        juce::ValueTree document()
        {
            if (! isValidUtf8 (p, end))
                return {};

            skipSpace();
            if (at ("<?xml"))
            {
                const char marker[] = "?>";
                const auto* found = std::search (p, end, marker, marker + 2);
                if (found == end)
                    return {};
                p = found + 2;
                skipSpace();
            }

            auto root = elementTree();
            skipSpace();
            return p == end ? root : juce::ValueTree();
        }

    private:
        const NumberTexts* const numbers;

        struct Name
        {
            std::string text;
            juce::Identifier id;
            // A "base64:" attribute becomes binary data in JUCE's tree.
            bool binary;
        };
        std::vector<Name> names;
        std::string scratch;

        struct Open
        {
            juce::ValueTree tree;
            const char* name;
            size_t length;
        };

        // Only the four ASCII spaces XML itself knows; other control
        // characters go the checked way.
        void skipSpace() { skip ([] (char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }); }

        // A name that ends on a non-ASCII byte would continue as a letter in
        // JUCE's reader; such names are left to it.
        size_t name()
        {
            const auto length = Cursor::name();
            return p != end && (uint8_t) *p >= 0x80 ? 0 : length;
        }

        // Tags and attribute names repeat thousands of times: each distinct
        // one is looked up in JUCE's string pool once per document.
        const Name& identifier (const char* start, size_t length)
        {
            for (const auto& known : names)
                if (known.text.size() == length && std::memcmp (known.text.data(), start, length) == 0)
                    return known;

            std::string text (start, length);
            juce::Identifier id (juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + length)));
            const bool binary = text.rfind ("base64:", 0) == 0;
            names.push_back ({ std::move (text), id, binary });
            return names.back();
        }

        static void appendUtf8 (std::string& s, juce::uint32 code)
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

        // One escape, with p on its '&': the five named ones in lower case
        // and character references to a Unicode character.
        bool entity (std::string& s)
        {
            static constexpr std::pair<const char*, char> named[] {
                { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' }
            };
            for (const auto& [text, c] : named)
            {
                if (at (text))
                {
                    p += std::strlen (text);
                    s += c;
                    return true;
                }
            }

            if (! at ("&#"))
                return false;
            p += 2;
            const bool hex = p != end && *p == 'x';
            if (hex)
                ++p;

            juce::uint32 code = 0;
            int digits = 0;
            for (; p != end && *p != ';'; ++p, ++digits)
            {
                const auto value = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (uint8_t) *p);
                if (value < 0 || (! hex && value > 9) || digits >= 7)
                    return false;
                code = code * (hex ? 16u : 10u) + (juce::uint32) value;
            }
            if (p == end || digits == 0 || code < 1 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;
            ++p;
            appendUtf8 (s, code);
            return true;
        }

        // A quoted attribute value, with p on its opening quote. A number
        // this program wrote, where one may stand, becomes that number.
        bool quoted (juce::var& value, bool numberAllowed)
        {
            const auto quote = *p++;
            const auto* start = p;
            while (p != end && *p != quote && *p != '&')
                ++p;
            if (p == end)
                return false;

            if (*p == quote)
            {
                double number = 0.0;
                if (numberAllowed && numbers != nullptr && numbers->valueOf (start, (size_t) (p - start), number))
                    value = number;
                else
                    value = juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (p));
                ++p;
                return true;
            }

            scratch.assign (start, p);
            while (p != end && *p != quote)
            {
                if (*p == '&')
                {
                    if (! entity (scratch))
                        return false;
                }
                else
                {
                    scratch += *p++;
                }
            }
            if (p == end)
                return false;
            ++p;
            value = juce::String::fromUTF8 (scratch.data(), (int) scratch.size());
            return true;
        }

        // A start tag's name and attributes, with p just past its '<'.
        // `topLevel`: the element is a child of the root.
        bool startTag (juce::ValueTree& node, const char*& tagName, size_t& tagLength, bool& closesItself, bool topLevel)
        {
            tagName = p;
            tagLength = name();
            if (tagLength == 0)
                return false;
            node = juce::ValueTree (identifier (tagName, tagLength).id);

            // Only a parameter's value is read as a number: the parameter
            // tree converts it to one anyway, while other subsystems' values
            // may be read as text, integers or switches.
            const bool parameter = topLevel && tagLength == 5 && std::memcmp (tagName, "PARAM", 5) == 0;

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
                    return true;
                }

                const auto* attributeName = p;
                const auto length = name();
                if (length == 0)
                    return false;
                skipSpace();
                if (! at ("="))
                    return false;
                ++p;
                skipSpace();
                if (! at ("\"") && ! at ("'"))
                    return false;

                // Binary data, and a repeated name (two entries of one property
                // in JUCE's tree), are left to JUCE.
                const auto& attribute = identifier (attributeName, length);
                if (attribute.binary || node.hasProperty (attribute.id))
                    return false;

                juce::var value;
                if (! quoted (value, parameter && length == 5 && std::memcmp (attributeName, "value", 5) == 0))
                    return false;
                node.setProperty (attribute.id, value, nullptr);
            }
        }

        juce::ValueTree elementTree()
        {
            if (! at ("<"))
                return {};

            std::vector<Open> open;
            juce::ValueTree root;

            for (;;)
            {
                // p is at the '<' of a start tag.
                ++p;
                juce::ValueTree node;
                const char* tagName = nullptr;
                size_t tagLength = 0;
                bool closesItself = false;
                if (! startTag (node, tagName, tagLength, closesItself, open.size() == 1) || (int) open.size() + 1 > maxDepth)
                    return {};

                if (open.empty())
                    root = node;
                else
                    open.back().tree.appendChild (node, nullptr);

                if (! closesItself)
                    open.push_back ({ node, tagName, tagLength });
                else if (open.empty())
                    return root;

                // Whitespace and end tags up to the next start tag.
                for (;;)
                {
                    skipSpace();
                    if (at ("</"))
                    {
                        p += 2;
                        const auto* closeName = p;
                        const auto length = name();
                        const auto& top = open.back();
                        if (length != top.length || std::memcmp (closeName, top.name, length) != 0)
                            return {};
                        skipSpace();
                        if (! at (">"))
                            return {};
                        ++p;
                        open.pop_back();
                        if (open.empty())
                            return root;
                    }
                    else if (at ("<") && end - p > 1 && isNameChar (p[1]))
                    {
                        break;
                    }
                    else
                    {
                        return {};
                    }
                }
            }
        }
    };

    // The characters JUCE writes as they are; every other one it escapes.
    struct PlainChars
    {
        bool table[128] {};

        constexpr PlainChars()
        {
            for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
            for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
            for (int c = '0'; c <= '9'; ++c) table[c] = true;
            for (auto c : " .,;:-()_+=?!$#@[]/|*%~{}'\\")
                if (c != 0)
                    table[(int) c] = true;
        }
    };
    constexpr PlainChars plainChars;
} // namespace

juce::ValueTree treeFromBinary (const void* data, int sizeInBytes, const NumberTexts* numbers)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        return {};

    const auto declared = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declared <= 0)
        return {};

    const auto length = (size_t) std::min (sizeInBytes - 8, declared);
    return TreeReader (bytes + 8, bytes + 8 + length, numbers).document();
}

//==============================================================================
bool Writer::write (const juce::ValueTree& tree, juce::MemoryBlock& dest)
{
    if (! tree.isValid())
        return false;

    out.clear();
    out.append (8, '\0');
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    if (! element (tree))
        return false;
    out += '\0';

    const auto magic = juce::ByteOrder::swapIfBigEndian (binaryXmlMagic);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (out.size() - 9));
    std::memcpy (out.data(), &magic, 4);
    std::memcpy (out.data() + 4, &length, 4);
    dest.replaceAll (out.data(), out.size());
    return true;
}

size_t Writer::LeafKeyHash::operator() (const LeafKey& k) const noexcept
{
    auto h = (uint64_t) (uintptr_t) k.text * 0x9e3779b97f4a7c15ull;
    h ^= k.number + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= (uint64_t) (uintptr_t) k.type + (h << 6) + (h >> 2);
    h ^= (uint64_t) (uintptr_t) k.firstName + (h << 6) + (h >> 2);
    h ^= (uint64_t) (uintptr_t) k.secondName + (h << 6) + (h >> 2);
    return (size_t) h;
}

// A childless element of one text and one number, from the table or written
// and remembered; false when the element is of another kind.
bool Writer::leaf (const juce::ValueTree& tree)
{
    if (tree.getNumChildren() != 0 || tree.getNumProperties() != 2)
        return false;

    const auto firstName = tree.getPropertyName (0);
    const auto secondName = tree.getPropertyName (1);
    const auto* first = tree.getPropertyPointer (firstName);
    const auto* second = tree.getPropertyPointer (secondName);
    if (first == nullptr || second == nullptr || ! first->isString() || ! second->isDouble())
        return false;

    const auto text = first->toString();
    const double number = *second;
    LeafKey key { tree.getType().getCharPointer().getAddress(), firstName.getCharPointer().getAddress(),
                  secondName.getCharPointer().getAddress(), text.getCharPointer().getAddress(), 0 };
    std::memcpy (&key.number, &number, sizeof (number));

    if (const auto found = leaves.find (key); found != leaves.end())
    {
        out += found->second.written;
        return true;
    }

    const auto start = out.size();
    out += '<';
    out += key.type == nullptr ? "" : static_cast<const char*> (key.type);
    out += ' ';
    out += firstName.getCharPointer().getAddress();
    out += "=\"";
    escaped (text);
    out += "\" ";
    out += secondName.getCharPointer().getAddress();
    out += "=\"";
    escaped (numberTexts.textOf (number));
    out += "\"/>";

    if (leaves.size() >= (1u << 15))
        leaves.clear();
    leaves.emplace (key, Leaf { text, out.substr (start) });
    return true;
}

bool Writer::element (const juce::ValueTree& tree)
{
    if (leaf (tree))
        return true;

    const auto tag = tree.getType().getCharPointer();
    out += '<';
    out += tag.getAddress();

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto* value = tree.getPropertyPointer (name);
        if (value == nullptr)
            return false;

        out += ' ';
        out += name.getCharPointer().getAddress();
        out += "=\"";

        if (value->isDouble())
            escaped (numberTexts.textOf ((double) *value));
        else if (value->isString() || value->isInt() || value->isInt64() || value->isBool() || value->isVoid())
            escaped (value->toString());
        else
            return false;

        out += '"';
    }

    if (tree.getNumChildren() == 0)
    {
        out += "/>";
        return true;
    }

    out += '>';
    for (const auto& child : tree)
        if (! element (child))
            return false;
    out += "</";
    out += tag.getAddress();
    out += '>';
    return true;
}

void Writer::escaped (const juce::String& text)
{
    auto t = text.getCharPointer();
    for (;;)
    {
        // Runs of characters written as they are go in one piece.
        const auto* run = t.getAddress();
        auto* q = run;
        while ((uint8_t) *q < 128 && plainChars.table[(uint8_t) *q])
            ++q;
        out.append (run, (size_t) (q - run));
        t = juce::CharPointer_UTF8 (q);

        const auto c = (juce::uint32) t.getAndAdvance();
        if (c == 0)
            return;

        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '>': out += "&gt;"; break;
            case '<': out += "&lt;"; break;
            default:
                out += "&#";
                out += std::to_string (c);
                out += ';';
                break;
        }
    }
}

//==============================================================================
namespace
{
    uint64_t hashOf (const char* text, size_t length)
    {
        uint64_t h = 14695981039346656037ull;
        for (size_t i = 0; i < length; ++i)
            h = (h ^ (uint8_t) text[i]) * 1099511628211ull;
        return h;
    }
} // namespace

const juce::String& NumberTexts::textOf (double value)
{
    uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));

    if (auto found = texts.find (bits); found != texts.end())
        return found->second;

    // A patch holds a few thousand distinct numbers at most; tables that
    // grow past that hold values no longer in use.
    if (texts.size() >= (1u << 15))
    {
        texts.clear();
        values.clear();
    }

    const auto& text = texts.emplace (bits, juce::var (value).toString()).first->second;

    // Only a text that JUCE parses back to exactly this number may stand for
    // it; a hash shared by two texts keeps the first.
    const double parsed = juce::var (text);
    uint64_t parsedBits = 0;
    std::memcpy (&parsedBits, &parsed, sizeof (parsedBits));
    if (std::isfinite (value) && parsedBits == bits)
    {
        const auto* raw = text.toRawUTF8();
        const auto length = std::strlen (raw);
        values.emplace (hashOf (raw, length), std::make_pair (std::string (raw, length), value));
    }
    return text;
}

bool NumberTexts::valueOf (const char* text, size_t length, double& value) const
{
    if (length == 0 || length > 40)
        return false;

    const auto found = values.find (hashOf (text, length));
    if (found == values.end() || found->second.first.size() != length
        || std::memcmp (found->second.first.data(), text, length) != 0)
        return false;

    value = found->second.second;
    return true;
}
} // namespace zorlin::patchXml
