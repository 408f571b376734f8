#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <memory>

// Reading XML that comes from outside the program (patch files, host state,
// settings files) with libexpat, under limits that hold whatever the input:
// nothing recurses per nesting level, no document may declare entities or a
// DTD, and every count a hostile file could inflate is capped, so a load is
// refused quickly rather than exhausting the stack, memory or time.
//
// What comes out matches what JUCE's own reader followed by
// juce::ValueTree::fromXml makes of the same text (text content dropped,
// "base64:" attributes as binary data), including the escapes JUCE writes
// that XML 1.0 lacks: a character reference to a control character, U+FFFE
// or U+FFFF, "&#X" references and named escapes in any letter case. Where
// JUCE's reader would guess, this one refuses: text that is not well-formed
// XML, a processing instruction inside an element, binary data whose size
// prefix is not a positive number its characters can hold.
namespace zorlin::xml
{
struct Limits
{
    // The document's size in bytes.
    size_t maxBytes = 16u << 20;
    // Levels of elements, the root being the first.
    int maxDepth = 64;
    int maxElements = 1 << 17;
    // Attributes of the whole document and of one element.
    int maxAttributes = 1 << 19;
    int maxAttributesPerElement = 1024;
    // Distinct element and attribute names.
    int maxNames = 4096;
};

// Lets a caller read some attributes as something other than text, such as
// numbers it wrote itself. `depth` is 1 for the root element; `text` is the
// attribute's value (UTF-8, `length` bytes, NUL-terminated). True, with
// `value` set, to use that value instead of the text.
class AttributeReader
{
public:
    virtual ~AttributeReader() = default;
    virtual bool read (int depth, const juce::Identifier& element, const juce::Identifier& attribute,
                       const char* text, size_t length, juce::var& value) const = 0;
};

// The root element of a UTF-8 document as a tree: every attribute a text
// property (or binary data for a valid "base64:" one, or what `reader`
// makes of it), text content left out. An invalid tree, with the reason in
// `error` when given, for anything malformed or beyond the limits. Never
// reads outside utf8 .. utf8 + numBytes.
juce::ValueTree readTree (const void* utf8, size_t numBytes, const Limits& limits = {},
                          juce::String* error = nullptr, const AttributeReader* reader = nullptr);

// The same document as JUCE's element tree, text content included (a run of
// text that is all whitespace left out, each CDATA section a text element of
// its own). Null, with the reason in `error`, where readTree refuses.
std::unique_ptr<juce::XmlElement> readElement (const void* utf8, size_t numBytes, const Limits& limits = {},
                                               juce::String* error = nullptr);

// Only the root element with its attributes, no children: what a listing
// needs of a large file. The text is read no further than the root's start
// tag, so the rest of the document is neither built nor checked.
std::unique_ptr<juce::XmlElement> readOuterElement (const void* utf8, size_t numBytes, const Limits& limits = {},
                                                    juce::String* error = nullptr);

// An element tree built in memory, turned into a tree under the same limits
// and with the same reading of "base64:" attributes, without recursion.
juce::ValueTree treeFromElement (const juce::XmlElement& element, const Limits& limits = {},
                                 juce::String* error = nullptr);
} // namespace zorlin::xml
