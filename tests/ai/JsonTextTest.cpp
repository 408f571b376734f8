// Reading JSON and UTF-8 from outside: the checks that run before JUCE's
// parser or string conversion sees the bytes.

#include "ai/JsonText.h"

#include <gtest/gtest.h>

using zorlin::ai::isUtf8;
using zorlin::ai::maxJsonDepth;
using zorlin::ai::parseJsonDocument;

TEST (JsonText, ADocumentIsOneObjectOrArrayNestedNoDeeperThanTheLimit)
{
    // nested (2) gives "[[]]"; the depth is the number of brackets open at once.
    const auto nested = [] (int depth) {
        return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
    };
    struct Case
    {
        const char* why;
        juce::String text;
        bool accepted;
    };
    // Only a single object or array passes. Scalars, trailing text and a second document fail.
    // Brackets inside a string, even after an escaped quote, count toward neither depth nor
    // balance.
    const Case cases[] {
        { "an object with blanks around it", " \r\n{\"a\":[1,2]}\t\n", true },
        { "an array", "[1]", true },
        { "brackets and an escaped quote inside a string", R"({"a":"[[{\"}"})", true },
        { "nested to the limit", nested (maxJsonDepth), true },
        { "one level deeper", nested (maxJsonDepth + 1), false },
        { "empty", "", false },
        { "blanks only", "  \n", false },
        { "a number", "1", false },
        { "a string", "\"x\"", false },
        { "text after the document", "{} x", false },
        { "a second document", "{}{}", false },
        { "unclosed", "{\"a\":[1}", false },
        { "an unclosed string", "{\"a\":\"]}", false },
        { "a single-quoted string", "{'a':1}", false },
        { "not JSON inside", "{a:1}", false },
    };
    for (const auto& c : cases)
    {
        // parsed starts as 42, so the check proves a refusal resets it to void and an accepted
        // document overwrites it.
        juce::var parsed (42);
        EXPECT_EQ (parseJsonDocument (c.text, parsed), c.accepted) << c.why;
        EXPECT_EQ (parsed.isVoid(), ! c.accepted) << c.why;
    }
}

TEST (JsonText, Utf8IsWellFormedOnlyInItsShortestFormAndWithinUnicode)
{
    struct Case
    {
        const char* why;
        std::vector<unsigned char> bytes;
        bool valid;
    };
    // Valid sequences of each length and the highest code point, then one case for each way a
    // sequence can break: stray, cut short, interrupted, overlong, a surrogate, past Unicode, or a
    // byte that never starts a sequence.
    const Case cases[] {
        { "ASCII", { 'a', 'b' }, true },
        { "two, three and four bytes", { 0xc3, 0xa9, 0xe2, 0x82, 0xac, 0xf0, 0x9f, 0x8e, 0xb9 }, true },
        { "the last code point", { 0xf4, 0x8f, 0xbf, 0xbf }, true },
        { "a lone continuation byte", { 0x80 }, false },
        { "a sequence cut short", { 0xe2, 0x82 }, false },
        { "a sequence broken by ASCII", { 0xc3, 'a' }, false },
        { "an overlong slash", { 0xc0, 0xaf }, false },
        { "an overlong three-byte form", { 0xe0, 0x80, 0xaf }, false },
        { "a UTF-16 surrogate", { 0xed, 0xa0, 0x80 }, false },
        { "past Unicode", { 0xf4, 0x90, 0x80, 0x80 }, false },
        { "a byte no sequence starts with", { 0xff }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << c.why;
}
