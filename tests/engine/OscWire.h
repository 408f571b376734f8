#pragma once

// Hand-built OSC datagrams for tests: the byte layout written out directly,
// so that packets our own code (or JUCE's sender) would never produce can be
// sent too.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace oscwire
{
using Bytes = std::vector<uint8_t>;

inline void append (Bytes& b, const Bytes& more) { b.insert (b.end(), more.begin(), more.end()); }

inline Bytes be32 (uint32_t v)
{
    return { (uint8_t) (v >> 24), (uint8_t) (v >> 16), (uint8_t) (v >> 8), (uint8_t) v };
}

inline Bytes f32 (float f)
{
    uint32_t bits;
    std::memcpy (&bits, &f, 4);
    return be32 (bits);
}

inline Bytes i32 (int32_t v) { return be32 ((uint32_t) v); }

// Text, a terminating zero, zeros up to a multiple of four.
inline Bytes str (const std::string& s)
{
    Bytes b (s.begin(), s.end());
    b.push_back (0);
    while (b.size() % 4 != 0)
        b.push_back (0);
    return b;
}

// tags without the leading comma; pass nullptr for a message without a tag string.
inline Bytes message (const std::string& address, const char* tags, const Bytes& args = {})
{
    Bytes b = str (address);
    if (tags != nullptr)
        append (b, str (std::string (",") + tags));
    append (b, args);
    return b;
}

inline Bytes bundle (const std::vector<Bytes>& elements)
{
    Bytes b = str ("#bundle");
    append (b, be32 (0));
    append (b, be32 (1));   // time tag "immediately"
    for (auto& e : elements)
    {
        append (b, be32 ((uint32_t) e.size()));
        append (b, e);
    }
    return b;
}

// `levels` bundles nested one in the other; `atLevel(level)` gives the
// messages placed in each level before its nested bundle (level 0 outermost).
// Written front to back in one pass, so thousands of levels stay cheap.
template <typename AtLevel>
Bytes nested (int levels, AtLevel&& atLevel)
{
    std::vector<std::vector<Bytes>> content ((size_t) levels);
    std::vector<uint32_t> size ((size_t) levels + 1, 0);
    for (int level = levels - 1; level >= 0; --level)
    {
        content[(size_t) level] = atLevel (level);
        uint32_t n = 16;
        for (auto& m : content[(size_t) level])
            n += 4 + (uint32_t) m.size();
        if (level + 1 < levels)
            n += 4 + size[(size_t) level + 1];
        size[(size_t) level] = n;
    }

    Bytes b;
    b.reserve (size[0]);
    for (int level = 0; level < levels; ++level)
    {
        if (level > 0)
            append (b, be32 (size[(size_t) level]));
        append (b, str ("#bundle"));
        append (b, be32 (0));
        append (b, be32 (1));
        for (auto& m : content[(size_t) level])
        {
            append (b, be32 ((uint32_t) m.size()));
            append (b, m);
        }
    }
    return b;
}
} // namespace oscwire
