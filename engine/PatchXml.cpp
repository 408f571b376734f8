/*
 * Reads and writes the saved state in JUCE's binary XML form: an eight-byte header of a magic word
 * and the text length, then UTF-8 XML text. Reading checks and strips the header, then hands the
 * text to xml::readTree or xml::readElement, optionally with a ParameterTexts reader that turns
 * PARAM values back into numbers and ids into shared strings. Writer goes the other way, emitting
 * elements with its own escaping and caching whole childless two-property elements. NumberTexts
 * serves both directions: textOf records each number's text, and valueOf accepts only texts
 * recorded there, so reading gets back exactly the numbers that were written.
 */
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

    // The text inside the host state's binary form (JUCE's header: magic,
    // then the text's length), or false.
    bool textOfBinary (const void* data, int sizeInBytes, const char*& text, size_t& length)
    {
        // At least one byte must follow the eight-byte header.
        if (data == nullptr || sizeInBytes <= 8)
            return false;

        const auto* bytes = static_cast<const char*> (data);
        if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
            return false;

        // Cast to int, so a declared length with the top bit set reads as negative and is refused.
        const auto declared = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
        if (declared <= 0)
            return false;

        text = bytes + 8;
        // A short buffer is read only as far as it goes: 100 bytes declaring 200 gives a length of
        // 92.
        length = (size_t) std::min (sizeInBytes - 8, declared);
        return true;
    }

    void notAState (juce::String* error)
    {
        if (error != nullptr)
            *error = "not a saved state";
    }

    // A parameter's value as the number this program wrote for it: the
    // parameter tree converts it to one anyway, and the in-place load
    // compares values with their type. Other subsystems' values may be read
    // as text, integers or switches, so they stay text. Its id as the
    // parameter's own string.
    class ParameterTexts final : public xml::AttributeReader
    {
    public:
        ParameterTexts (const NumberTexts* knownNumbers, const ParameterIds* knownIds)
            : numbers (knownNumbers), ids (knownIds) {}

        bool read (int depth, const juce::Identifier& element, const juce::Identifier& attribute,
                   const char* text, size_t length, juce::var& value) const override
        {
            static const juce::Identifier param ("PARAM"), valueKey ("value"), idKey ("id");
            // Only attributes of PARAM elements at depth 2 are considered; everything else is
            // declined.
            if (depth != 2 || element != param)
                return false;

            if (attribute == valueKey && numbers != nullptr)
            {
                double number = 0.0;
                // A text not recorded in numbers is declined here rather than parsed.
                if (! numbers->valueOf (text, length, number))
                    return false;
                value = number;
                return true;
            }
            if (attribute == idKey && ids != nullptr)
            {
                const auto* id = ids->find (text, length);
                if (id == nullptr)
                    return false;
                value = *id;
                return true;
            }
            return false;
        }

    private:
        const NumberTexts* const numbers;
        const ParameterIds* const ids;
    };

    // The characters JUCE writes as they are; every other one it escapes.
    struct PlainChars
    {
        // Indexed by ASCII code. Every entry starts false, including index 0, so the terminator
        // stops escaped's scanning loop.
        bool table[128] {};

        constexpr PlainChars()
        {
            for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
            for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
            for (int c = '0'; c <= '9'; ++c) table[c] = true;
            // The literal's terminating null is skipped so that table[0] stays false.
            for (auto c : " .,;:-()_+=?!$#@[]/|*%~{}'\\")
                if (c != 0)
                    table[(int) c] = true;
        }
    };
    constexpr PlainChars plainChars;
} // namespace

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String* error)
{
    // Passes the UTF-8 byte count, not the character count, since a multibyte character takes more
    // than one byte.
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), error);
}

std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes, juce::String* error)
{
    return xml::readElement (data, numBytes, {}, error);
}

std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes, juce::String* error)
{
    const char* text = nullptr;
    size_t length = 0;
    if (! textOfBinary (data, sizeInBytes, text, length))
    {
        notAState (error);
        return {};
    }
    return xml::readElement (text, length, {}, error);
}

juce::ValueTree treeFromBinary (const void* data, int sizeInBytes, const NumberTexts* numbers, juce::String* error,
                                const ParameterIds* ids)
{
    const char* text = nullptr;
    size_t length = 0;
    if (! textOfBinary (data, sizeInBytes, text, length))
    {
        notAState (error);
        return {};
    }

    // With neither table given, no custom reader is passed.
    if (numbers == nullptr && ids == nullptr)
        return xml::readTree (text, length, {}, error);
    const ParameterTexts reader (numbers, ids);
    return xml::readTree (text, length, {}, error, &reader);
}

void ParameterIds::add (const juce::String& id)
{
    // The stored copy shares the text's storage, which the key points into.
    ids.emplace (std::string_view (id.toRawUTF8(), id.getNumBytesAsUTF8()), id);
}

const juce::String* ParameterIds::find (const char* text, size_t length) const
{
    const auto found = ids.find (std::string_view (text, length));
    return found != ids.end() ? &found->second : nullptr;
}

int depthOf (const juce::XmlElement& xml)
{
    // Walks with an explicit stack instead of recursion, so deep nesting cannot exhaust the call
    // stack. A root whose one child has one child gives 3.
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

//==============================================================================
bool Writer::write (const juce::ValueTree& tree, juce::MemoryBlock& dest)
{
    // An invalid tree writes nothing and leaves dest untouched, as does any later failure.
    if (! tree.isValid())
        return false;

    out.clear();
    // Eight placeholder bytes hold the header's place until the text length is known.
    out.append (8, '\0');
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    if (! element (tree))
        return false;
    out += '\0';

    const auto magic = juce::ByteOrder::swapIfBigEndian (binaryXmlMagic);
    // The length leaves out the 8 header bytes and the trailing null: 8 + 40 text + 1 = 49 bytes
    // gives 40. Both words are stored little-endian.
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (out.size() - 9));
    std::memcpy (out.data(), &magic, 4);
    std::memcpy (out.data() + 4, &length, 4);
    dest.replaceAll (out.data(), out.size());
    return true;
}

size_t Writer::LeafKeyHash::operator() (const LeafKey& k) const noexcept
{
    // Mixes the four addresses with the number's bits. Two keys are equal only when they share the
    // same storage addresses, not just equal content.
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
    // Only an element with no children and exactly two properties, a string and then a double,
    // qualifies.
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
    // The key uses addresses rather than text. Names are pooled Identifiers, so equal names share
    // one address, while the value text matches only when the very same string storage is seen
    // again.
    LeafKey key { tree.getType().getCharPointer().getAddress(), firstName.getCharPointer().getAddress(),
                  secondName.getCharPointer().getAddress(), text.getCharPointer().getAddress(), 0 };
    // The double's bits are copied in, so a match is exact and 0.0 and -0.0 stay apart.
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

    // At 32768 cached leaves the whole cache is dropped rather than trimmed.
    if (leaves.size() >= (1u << 15))
        leaves.clear();
    // The Leaf holds its own reference to the text, keeping that storage, and so the address in
    // the key, from being reused while the entry lives.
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

        // Doubles go through numberTexts, so reading back with the same table restores the
        // identical value. Arrays, objects and other var types fail the whole write.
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
        // A byte of 128 or more starts a multibyte character and ends the run, as does the null
        // terminator.
        while ((uint8_t) *q < 128 && plainChars.table[(uint8_t) *q])
            ++q;
        out.append (run, (size_t) (q - run));
        t = juce::CharPointer_UTF8 (q);

        // Decodes one whole UTF-8 character, so a multibyte one is escaped as a single code point:
        // é becomes &#233;, and a newline becomes &#10;.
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
        // 64-bit FNV-1a over the text's bytes.
        uint64_t h = 14695981039346656037ull;
        for (size_t i = 0; i < length; ++i)
            h = (h ^ (uint8_t) text[i]) * 1099511628211ull;
        return h;
    }
} // namespace

const juce::String& NumberTexts::textOf (double value)
{
    // Cached by bit pattern, so each distinct double, down to its sign and NaN payload, has its
    // own entry.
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

    // The text is JUCE's own var conversion of the double.
    const auto& text = texts.emplace (bits, juce::var (value).toString()).first->second;

    // Only a text that JUCE parses back to exactly this number may stand for
    // it; a hash shared by two texts keeps the first.
    const double parsed = juce::var (text);
    uint64_t parsedBits = 0;
    std::memcpy (&parsedBits, &parsed, sizeof (parsedBits));
    // Non-finite values, and texts that parse back to different bits, are never registered, so
    // valueOf refuses them.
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
    // Empty texts and texts over 40 bytes are refused without hashing.
    if (length == 0 || length > 40)
        return false;

    const auto found = values.find (hashOf (text, length));
    // The stored text is compared byte for byte, so a hash shared with another text is refused
    // rather than giving back the wrong number.
    if (found == values.end() || found->second.first.size() != length
        || std::memcmp (found->second.first.data(), text, length) != 0)
        return false;

    value = found->second.second;
    return true;
}
} // namespace zorlin::patchXml
