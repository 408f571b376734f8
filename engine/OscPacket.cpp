#include "engine/OscPacket.h"

#include <cstring>

namespace zorlin::osc
{

namespace
{
uint32_t readBigEndian (const uint8_t* p) noexcept
{
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
}

// An OSC string: text, a terminating zero and zeros up to a multiple of four.
// Returns the offset just past the padding, or 0 when the string is broken.
size_t readString (const uint8_t* p, size_t begin, size_t end, size_t& length) noexcept
{
    const void* zero = std::memchr (p + begin, 0, end - begin);
    if (zero == nullptr)
        return 0;

    length = (size_t) (static_cast<const uint8_t*> (zero) - (p + begin));
    const size_t padded = begin + ((length + 4) & ~(size_t) 3);
    if (padded > end)
        return 0;

    for (size_t i = begin + length; i < padded; ++i)
        if (p[i] != 0)
            return 0;

    return padded;
}

bool readMessage (const uint8_t* p, size_t size, PacketContents& out) noexcept
{
    MessageView m;
    size_t length = 0;
    const size_t afterAddress = readString (p, 0, size, length);
    if (afterAddress == 0)
        return false;

    m.address = reinterpret_cast<const char*> (p);
    m.addressLength = length;

    // Very old senders omit the tag string; such a message has no readable
    // arguments, which the receiver refuses like any other wrong argument list.
    if (afterAddress < size)
    {
        if (p[afterAddress] != ',')
            return false;

        const size_t afterTags = readString (p, afterAddress, size, length);
        if (afterTags == 0)
            return false;

        m.typeTags = reinterpret_cast<const char*> (p + afterAddress + 1);
        m.numTypeTags = length - 1;
        m.arguments = p + afterTags;
        m.argumentBytes = size - afterTags;

        // A lone number must fill the rest of the message exactly; anything
        // else is a sender bug, not a value to guess at.
        if (m.numTypeTags == 1 && (m.typeTags[0] == 'i' || m.typeTags[0] == 'f') && m.argumentBytes != 4)
            return false;
    }

    if (out.count >= maxBundleElements)
        return false;

    out.messages[(size_t) out.count++] = m;
    return true;
}

bool readBundle (const uint8_t* p, size_t size, int depth, int& budget, PacketContents& out) noexcept;

bool readElement (const uint8_t* p, size_t size, int depth, int& budget, PacketContents& out) noexcept
{
    if (size < 4 || size % 4 != 0)
        return false;
    if (p[0] == '/')
        return readMessage (p, size, out);
    if (p[0] == '#')
        return readBundle (p, size, depth, budget, out);
    return false;
}

bool readBundle (const uint8_t* p, size_t size, int depth, int& budget, PacketContents& out) noexcept
{
    // Too deep: skipped without reading, so nesting cannot cost stack or time.
    if (depth > maxBundleDepth)
        return true;

    static constexpr char tag[8] = { '#', 'b', 'u', 'n', 'd', 'l', 'e', 0 };
    if (size < 16 || std::memcmp (p, tag, 8) != 0)
        return false;

    // The time tag (bytes 8..15) is not honoured: everything acts on arrival.
    for (size_t pos = 16; pos < size;)
    {
        if (budget-- <= 0)
            return true;

        if (size - pos < 4)
            return false;
        const uint32_t elementSize = readBigEndian (p + pos);
        pos += 4;
        if (elementSize > size - pos)
            return false;

        if (! readElement (p + pos, elementSize, depth + 1, budget, out))
            return false;
        pos += elementSize;
    }
    return true;
}
} // namespace

bool MessageView::addressIs (const char* text, size_t length) const noexcept
{
    return addressLength == length && std::memcmp (address, text, length) == 0;
}

bool MessageView::singleNumber (float& value) const noexcept
{
    if (typeTags == nullptr || numTypeTags != 1 || argumentBytes != 4)
        return false;

    const uint32_t bits = readBigEndian (arguments);
    if (typeTags[0] == 'i')
    {
        value = (float) (int32_t) bits;
        return true;
    }
    if (typeTags[0] == 'f')
    {
        std::memcpy (&value, &bits, sizeof value);
        return true;
    }
    return false;
}

bool readPacket (const uint8_t* data, size_t size, PacketContents& out) noexcept
{
    out.count = 0;
    if (data == nullptr || size < 4 || size % 4 != 0)
        return false;

    int budget = maxBundleElements;

    // The received bundle is level 0; a bundle inside it is level 1, and so on.
    if (data[0] == '/')
        return readMessage (data, size, out);
    if (data[0] == '#')
        return readBundle (data, size, 0, budget, out);
    return false;
}

} // namespace zorlin::osc
