#include "ai/JsonText.h"

#include <cmath>
#include <cstring>

namespace zorlin::ai
{

namespace
{
    void writeText (juce::MemoryOutputStream& out, const juce::String& text)
    {
        static constexpr const char* hex = "0123456789abcdef";

        // Byte by byte over the UTF-8: every byte of a multi-byte character
        // is 0x80 or above and goes out as it is, which JSON allows; runs of
        // plain bytes are written in one go.
        out << '"';
        const auto* p = text.toRawUTF8();
        const auto* run = p;
        for (;; ++p)
        {
            const auto b = (unsigned char) *p;
            const bool plain = b >= 0x20 && b != '"' && b != '\\' && b != 0x7f;
            if (plain)
                continue;

            out.write (run, (size_t) (p - run));
            run = p + 1;
            switch (b)
            {
                case 0:    out << '"'; return;
                case '"':  out << "\\\""; break;
                case '\\': out << "\\\\"; break;
                case '\b': out << "\\b"; break;
                case '\f': out << "\\f"; break;
                case '\n': out << "\\n"; break;
                case '\r': out << "\\r"; break;
                case '\t': out << "\\t"; break;
                default:
                {
                    const char escape[] = { '\\', 'u', '0', '0', hex[(b >> 4) & 0xf], hex[b & 0xf] };
                    out.write (escape, sizeof (escape));
                    break;
                }
            }
        }
    }

    void write (juce::MemoryOutputStream& out, const juce::var& v)
    {
        if (v.isString())
        {
            writeText (out, v.toString());
        }
        else if (v.isBool())
        {
            out << ((bool) v ? "true" : "false");
        }
        else if (v.isInt() || v.isInt64())
        {
            out << juce::String ((juce::int64) v);
        }
        else if (v.isDouble())
        {
            out << jsonNumber ((double) v);
        }
        else if (const auto* array = v.getArray())
        {
            out << '[';
            for (int i = 0; i < array->size(); ++i)
            {
                if (i > 0)
                    out << ',';
                write (out, array->getReference (i));
            }
            out << ']';
        }
        else if (auto* object = v.getDynamicObject())
        {
            out << '{';
            bool first = true;
            for (const auto& member : object->getProperties())
            {
                if (! first)
                    out << ',';
                first = false;
                writeText (out, member.name.toString());
                out << ':';
                write (out, member.value);
            }
            out << '}';
        }
        else
        {
            out << "null";
        }
    }
} // namespace

juce::String jsonNumber (double value)
{
    if (! std::isfinite (value))
        return "null";

    auto text = juce::String (value, 15, false);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    // Rounding may leave a sign on nothing: "-0" is zero.
    if (text == "-0")
        text = "0";
    return text;
}

juce::String toJsonLine (const juce::var& value)
{
    juce::MemoryOutputStream out;
    write (out, value);
    return out.toUTF8();
}

namespace
{
    bool isJsonBlank (char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    // Where the first top-level array or object of `text` ends (one past its
    // closing bracket), or nullptr when there is none, when it nests too deep
    // (`tooDeep` then set) or when it uses a quote JSON does not have. JUCE also reads strings in
    // single quotes: a scan that knew only double quotes could take brackets
    // inside such a string for structure, or structure for a string, and
    // misjudge the depth.
    const char* endOfDocument (const char* p, bool& tooDeep)
    {
        tooDeep = false;
        while (isJsonBlank (*p))
            ++p;
        if (*p != '{' && *p != '[')
            return nullptr;

        int depth = 0;
        for (; *p != 0; ++p)
        {
            switch (*p)
            {
                case '{':
                case '[':
                    if (++depth > maxJsonDepth)
                    {
                        tooDeep = true;
                        return nullptr;
                    }
                    break;
                case '}':
                case ']':
                    if (--depth == 0)
                        return p + 1;
                    break;
                case '\'':
                    return nullptr;
                case '"':
                    for (++p; *p != '"'; ++p)
                    {
                        if (*p == 0)
                            return nullptr;
                        if (*p == '\\' && *++p == 0)
                            return nullptr;
                    }
                    break;
                default:
                    break;
            }
        }
        return nullptr;
    }
} // namespace

namespace
{
    JsonFault parseDocument (const juce::String& text, juce::var& result)
    {
        result = juce::var();
        bool tooDeep = false;
        const auto* end = endOfDocument (text.toRawUTF8(), tooDeep);
        if (end == nullptr)
            return tooDeep ? JsonFault::tooDeep : JsonFault::notJson;
        while (isJsonBlank (*end))
            ++end;
        if (*end != 0)
            return JsonFault::notJson;

        juce::var parsed;
        if (juce::JSON::parse (text, parsed).failed() || ! (parsed.isObject() || parsed.isArray()))
            return JsonFault::notJson;
        result = parsed;
        return JsonFault::none;
    }
} // namespace

bool parseJsonDocument (const juce::String& text, juce::var& result)
{
    return parseDocument (text, result) == JsonFault::none;
}

JsonFault readJsonObject (const void* data, size_t size, size_t limit, juce::var& result)
{
    result = juce::var();
    if (size > limit)
        return JsonFault::tooLarge;
    if (! isUtf8 (data, size))
        return JsonFault::notText;
    // A NUL would end the text early and hide whatever follows it.
    if (size > 0 && std::memchr (data, 0, size) != nullptr)
        return JsonFault::notJson;

    juce::var parsed;
    if (const auto fault = parseDocument (juce::String::fromUTF8 (static_cast<const char*> (data), (int) size), parsed);
        fault != JsonFault::none)
        return fault;
    // JUCE counts an array as an object too.
    if (parsed.isArray() || parsed.getDynamicObject() == nullptr)
        return JsonFault::notObject;
    result = parsed;
    return JsonFault::none;
}

bool isUtf8 (const void* data, size_t size)
{
    const auto* p = static_cast<const unsigned char*> (data);
    const auto* end = p + size;
    while (p < end)
    {
        const auto b = *p++;
        if (b < 0x80)
            continue;

        int more = 0;
        juce::uint32 code = 0, least = 0;
        if ((b & 0xe0) == 0xc0)      { more = 1; code = b & 0x1fu; least = 0x80; }
        else if ((b & 0xf0) == 0xe0) { more = 2; code = b & 0x0fu; least = 0x800; }
        else if ((b & 0xf8) == 0xf0) { more = 3; code = b & 0x07u; least = 0x10000; }
        else return false;

        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i)
        {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3fu);
        }
        p += more;
        // Overlong forms, UTF-16 surrogates and code points past Unicode.
        if (code < least || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
            return false;
    }
    return true;
}

} // namespace zorlin::ai
