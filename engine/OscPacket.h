#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorlin::osc
{

// Limits on one received datagram: the received bundle and four nested levels
// are read, and at most 256 elements in all, whatever the nesting. Reading
// stops at the limits, so a hostile packet costs no more than a legal one.
constexpr int maxBundleDepth = 4;
constexpr int maxBundleElements = 256;

// One message of a received datagram, pointing into the datagram's bytes.
struct MessageView
{
    const char* address = nullptr;
    size_t addressLength = 0;
    const char* typeTags = nullptr;   // the tags after the ','; null when the message has no tag string
    size_t numTypeTags = 0;
    const uint8_t* arguments = nullptr;
    size_t argumentBytes = 0;

    bool addressIs (const char* text, size_t length) const noexcept;

    // The value of a message with exactly one 32-bit int or float argument
    // (an int is converted); false for any other argument list.
    bool singleNumber (float& value) const noexcept;
};

struct PacketContents
{
    std::array<MessageView, (size_t) maxBundleElements> messages {};
    int count = 0;
};

// Splits one datagram into its messages in order. Bundles nested deeper than
// the limit, and elements past the element budget, are skipped unread. Returns
// false when anything it read is malformed; the caller then ignores the whole
// datagram, so a broken packet never applies half of its contents.
bool readPacket (const uint8_t* data, size_t size, PacketContents& out) noexcept;

// At most `limit` messages per window of `windowMs` milliseconds. The clock is
// the 32-bit millisecond counter; differences are taken modulo 2^32, so the
// counter wrapping around does not freeze the window.
struct RateWindow
{
    static constexpr uint32_t windowMs = 1000;
    static constexpr int32_t limit = 4096;

    uint32_t start = 0;
    int32_t count = 0;

    bool admit (uint32_t nowMs) noexcept
    {
        if (nowMs - start < windowMs)
        {
            // The count stops at the limit; it only has to tell "full".
            if (count >= limit)
                return false;
            ++count;
            return true;
        }

        start = nowMs;
        count = 1;
        return true;
    }
};

} // namespace zorlin::osc
