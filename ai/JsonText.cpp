#include "ai/JsonText.h"

#include <cmath>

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

} // namespace zorlin::ai
