/*
 * Tests readPacket and RateWindow. readPacket splits an OSC datagram into message views that point
 * into the caller's bytes; RateWindow caps how many messages are admitted per time window.
 * Datagrams are built with the oscwire helpers, then altered a byte at a time, cut short or
 * nested, to show which shapes are read and which are rejected. A seeded fuzz loop checks that
 * every view of a damaged datagram lies inside it. The rate cases cover window edges, including
 * the wrap of a 32-bit millisecond counter.
 */
#include "OscWire.h"
#include "engine/OscPacket.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace oscwire;
using zorlin::osc::PacketContents;
using zorlin::osc::RateWindow;
using zorlin::osc::readPacket;

namespace
{
// A view holds a pointer and a length, so the string is built from both rather than from a
// terminator.
std::string addressOf (const zorlin::osc::MessageView& m) { return std::string (m.address, m.addressLength); }

// An int 1 sent to a numbered gate address; the distinct numbers let a case count which part of a
// bundle was read.
Bytes gate (int channel) { return message ("/qvx/gate/" + std::to_string (channel), "i", i32 (1)); }

std::vector<Bytes> repeat (const Bytes& element, int n) { return std::vector<Bytes> ((size_t) n, element); }

std::vector<Bytes> join (std::vector<Bytes> a, const std::vector<Bytes>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

int countAddress (const PacketContents& p, const std::string& address)
{
    int n = 0;
    for (int i = 0; i < p.count; ++i)
        n += addressOf (p.messages[(size_t) i]) == address ? 1 : 0;
    return n;
}

Bytes withByte (Bytes b, size_t index, uint8_t value)
{
    b[index] = value;
    return b;
}

Bytes truncated (Bytes b, size_t size)
{
    b.resize (size);
    return b;
}

// Appends to an empty bundle a size field that disagrees with the 20-byte message after it. That
// message is the address /qvx/cv/1 padded to 12 bytes, the tag ,f padded to 4, and one float.
Bytes badElementSize (uint32_t size)
{
    Bytes b = bundle ({});
    append (b, be32 (size));
    append (b, message ("/qvx/cv/1", "f", f32 (1.0f)));
    return b;
}
} // namespace

// Which datagrams are read, and into which messages. A malformed part of what
// is read rejects the whole datagram; what the limits skip is never read.
TEST (OscPacket, SplitsWellFormedDatagramsAndRejectsBrokenOnes)
{
    // One datagram's expected outcome: accepted or not, and when accepted, the message count plus
    // optional checks on the messages.
    struct Case
    {
        const char* why;
        Bytes packet;
        bool ok;
        int messages;
        std::function<void (const PacketContents&)> check;
    };

    // cv1 is 20 bytes: the address in bytes 0 to 8, its terminator at 9, padding at 10 and 11, and
    // the tag string from 12.
    const auto cv1 = message ("/qvx/cv/1", "f", f32 (2.5f));

    // Byte 10 of cv1 is padding, byte 12 the tag's comma and byte 0 the leading slash. Byte 6 of a
    // bundle is the last letter of its #bundle tag. 0xFFFFFFF0 read as a signed size is negative.
    const Case cases[] = {
        { "one float message", cv1, true, 1, [] (const PacketContents& p) {
              float v = 0;
              EXPECT_EQ (addressOf (p.messages[0]), "/qvx/cv/1");
              EXPECT_TRUE (p.messages[0].singleNumber (v));
              EXPECT_EQ (v, 2.5f);
          } },
        { "one int message", message ("/a", "i", i32 (-7)), true, 1, [] (const PacketContents& p) {
              float v = 0;
              EXPECT_TRUE (p.messages[0].singleNumber (v));
              EXPECT_EQ (v, -7.0f);
          } },
        { "a string is no number", message ("/a", "s", str ("hi")), true, 1, [] (const PacketContents& p) {
              float v = 0;
              EXPECT_FALSE (p.messages[0].singleNumber (v));
          } },
        { "two numbers, well formed", [] { Bytes b = message ("/a", "ff", f32 (1)); append (b, f32 (2)); return b; }(), true, 1,
          [] (const PacketContents& p) { float v; EXPECT_FALSE (p.messages[0].singleNumber (v)); } },
        { "no tag string", message ("/qvx/cv/1", nullptr), true, 1, [] (const PacketContents& p) {
              float v = 0;
              EXPECT_FALSE (p.messages[0].singleNumber (v));
          } },
        { "empty tag string", message ("/a", ""), true, 1, [] (const PacketContents& p) {
              float v = 0;
              EXPECT_FALSE (p.messages[0].singleNumber (v));
          } },
        { "address without terminator", Bytes { '/', 'a', 'b', 'c' }, false, 0, nullptr },
        { "non-zero padding", withByte (cv1, 10, 'x'), false, 0, nullptr },
        { "length not a multiple of four", truncated (cv1, cv1.size() - 1), false, 0, nullptr },
        { "float argument missing", message ("/a", "f"), false, 0, nullptr },
        { "tag string without comma", withByte (cv1, 12, 'f'), false, 0, nullptr },
        { "neither message nor bundle", withByte (cv1, 0, 'q'), false, 0, nullptr },
        { "too short", Bytes {}, false, 0, nullptr },
        { "bundle tag misspelt", withByte (bundle ({ cv1 }), 6, 'X'), false, 0, nullptr },
        { "empty bundle", bundle ({}), true, 0, nullptr },
        { "bundle element larger than the rest", badElementSize (64), false, 0, nullptr },
        { "bundle element size 0", badElementSize (0), false, 0, nullptr },
        { "bundle element size not a multiple of four", badElementSize (18), false, 0, nullptr },
        { "bundle element size negative", badElementSize (0xFFFFFFF0u), false, 0, nullptr },
        { "bundle element neither message nor bundle", bundle ({ Bytes { 'x', 0, 0, 0 } }), false, 0, nullptr },
        { "trailing bytes after the last element", [&] { Bytes b = bundle ({ cv1 }); append (b, { 0, 0, 0, 0 }); return b; }(), false, 0, nullptr },
        { "a broken element spoils the bundle", bundle ({ cv1, Bytes { '/', 'a', 'b', 'c' } }), false, 0, nullptr },
        { "messages in order", bundle ({ gate (1), cv1, gate (2) }), true, 3, [] (const PacketContents& p) {
              EXPECT_EQ (addressOf (p.messages[0]), "/qvx/gate/1");
              EXPECT_EQ (addressOf (p.messages[1]), "/qvx/cv/1");
              EXPECT_EQ (addressOf (p.messages[2]), "/qvx/gate/2");
          } },
        { "300 elements: the first 256 are read", bundle (join (repeat (gate (1), 256), repeat (gate (2), 44))), true, 256,
          [] (const PacketContents& p) { EXPECT_EQ (countAddress (p, "/qvx/gate/2"), 0); } },
        { "six levels: the sixth is skipped", nested (6, [] (int level) { return std::vector<Bytes> { gate (level == 5 ? 2 : 1) }; }), true, 5,
          [] (const PacketContents& p) { EXPECT_EQ (countAddress (p, "/qvx/gate/2"), 0); } },
        { "the budget is shared by all levels", bundle (join (repeat (gate (1), 200), { bundle (repeat (gate (2), 100)) })), true, 255,
          [] (const PacketContents& p) { EXPECT_EQ (countAddress (p, "/qvx/gate/2"), 55); } },
        { "a nested bundle costs an element", bundle (join (repeat (gate (1), 255), { bundle ({ gate (2) }) })), true, 255,
          [] (const PacketContents& p) { EXPECT_EQ (countAddress (p, "/qvx/gate/2"), 0); } },
        { "too deep is skipped unread, however broken",
          nested (3000, [] (int level) { return level == 2999 ? std::vector<Bytes> { Bytes { 'x', 0, 0, 0 } } : std::vector<Bytes> { gate (1) }; }),
          true, 5, nullptr },
        { "past the budget is skipped unread", bundle (join (repeat (gate (1), 256), { Bytes { 'x', 0, 0, 0 } })), true, 256, nullptr },
    };

    // The limit cases add up to 256: 200 gates, plus the nested bundle's own element, plus 55 of
    // its gates. Six nested levels read only five messages. Elements past the depth or the budget
    // are skipped without being parsed, so breakage there does not reject the datagram.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        PacketContents p;
        // On rejection p is not examined, so nothing relies on what readPacket left in it.
        EXPECT_EQ (readPacket (c.packet.data(), c.packet.size(), p), c.ok);
        if (! c.ok)
            continue;
        EXPECT_EQ (p.count, c.messages);
        if (c.check)
            c.check (p);
    }
}

TEST (OscPacket, DamagedDatagramsNeverReadPastTheirEnd)
{
    // Valid datagrams with a few bytes overwritten and cut at random: whatever
    // is read as a message must lie inside the datagram.
    const std::vector<Bytes> seeds = {
        message ("/qvx/cv/1", "f", f32 (1.0f)),
        bundle ({ gate (1), message ("/qvx/cv/2", "i", i32 (3)), bundle ({ gate (3), gate (4) }) }),
        nested (8, [] (int) { return std::vector<Bytes> { gate (2) }; }),
    };

    juce::Random random (1234);
    int readable = 0;
    for (int i = 0; i < 30000; ++i)
    {
        // Seeds are used in turn, and each copy gets one to four random byte writes, since k runs
        // from nextInt(4) down to 0.
        Bytes bytes = seeds[(size_t) i % seeds.size()];
        for (int k = random.nextInt (4); k >= 0; --k)
            bytes[(size_t) random.nextInt ((int) bytes.size())] = (uint8_t) random.nextInt (256);
        if (random.nextBool())
            bytes.resize ((size_t) random.nextInt ((int) bytes.size() / 4 + 1) * 4);

        // A copy of exactly the datagram's size, so nothing valid lies beyond it.
        std::unique_ptr<uint8_t[]> exact (new uint8_t[bytes.size() + 1]);
        // The views checked below point into this copy, so any view outside begin to end came from
        // reading past the datagram.
        std::memcpy (exact.get(), bytes.data(), bytes.size());
        const auto* begin = exact.get();
        const auto* end = begin + bytes.size();

        PacketContents p;
        if (! readPacket (begin, bytes.size(), p))
            continue;
        ++readable;
        for (int k = 0; k < p.count; ++k)
        {
            const auto& m = p.messages[(size_t) k];
            // Strictly below end, because the address's terminating zero must also lie inside the
            // datagram.
            EXPECT_TRUE ((const uint8_t*) m.address >= begin && (const uint8_t*) m.address + m.addressLength < end);
            // A message without arguments may carry a null argument pointer; otherwise its
            // argument bytes must end at or before end.
            if (m.arguments != nullptr)
                EXPECT_LE (m.arguments + m.argumentBytes, end);
        }
    }
    // Many damaged packets stay readable (a changed value, a changed letter of
    // an address); the check above must have had something to look at.
    EXPECT_GT (readable, 1000);
}

// At most 4096 messages per 1000 ms window of the millisecond counter, also
// when the counter wraps around.
TEST (OscRateWindow, AdmitsTheLimitPerWindow)
{
    struct Case
    {
        const char* why;
        uint32_t first;       // time of the first message
        uint32_t later;       // time of the message after the burst
        bool laterAdmitted;
    };

    // top-100 and 898 are 999 ms apart across the wrap (101 ms up to the wrap, then 898 more), so
    // 899 is the first time 1000 ms later.
    const uint32_t top = std::numeric_limits<uint32_t>::max();
    const Case cases[] = {
        { "same window",                  5000, 5999, false },
        { "next window",                  5000, 6000, true },
        { "long after",                   5000, 900000, true },
        { "wrapped, same window",         top - 100, 898, false },
        { "wrapped, next window",         top - 100, 899, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        RateWindow w;
        int admitted = 0;
        // 5000 tries at one instant: exactly 4096 may pass, and the rest are refused.
        for (int i = 0; i < 5000; ++i)
            admitted += w.admit (c.first) ? 1 : 0;
        EXPECT_EQ (admitted, 4096);
        EXPECT_EQ (w.admit (c.later), c.laterAdmitted);

        // A new window has room for the whole limit again.
        if (c.laterAdmitted)
        {
            // Starts at 1 because the admit of later above already took one place in the new
            // window.
            int again = 1;
            for (int i = 0; i < 5000; ++i)
                again += w.admit (c.later) ? 1 : 0;
            EXPECT_EQ (again, 4096);
        }
    }
}
