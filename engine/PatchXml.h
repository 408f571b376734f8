#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading patch XML that comes from outside the program (host state, patch
// files). JUCE's XML reader trusts its input: it recurses once per nesting
// level, expands DTD entities into further elements, steps past the end of a
// truncated character and can loop for ever on some content. These readers
// check the text first and hand only plain, shallow XML to it.
namespace zorlin::patchXml
{
// A patch nests three levels (PARAMS, CABLES, CABLE); other subsystems' data
// may add a few. Anything deeper is not a patch.
constexpr int maxDepth = 64;

// True when `text` is well-formed XML of the plain kind JUCE writes: valid
// UTF-8 without NUL, elements, quoted attributes, text, comments and CDATA,
// processing instructions (the XML header) only before and after the root,
// only the five named entities and character references, matching close
// tags, at most maxDepth levels, nothing after the root but whitespace,
// comments and processing instructions.
bool isPlain (const juce::String& text);

// The element of `text`, or null when it is not plain XML (see isPlain).
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

// The same from raw UTF-8 bytes, such as a file's contents. Never reads
// outside data .. data + numBytes.
std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes);

// The host state's binary form (JUCE's copyXmlToBinary) back to its element,
// or null. Never reads outside data .. data + sizeInBytes.
std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes);

// The nesting depth of an element tree (1 for an element without children),
// counted without recursion so a deep tree cannot overflow the stack here.
int depthOf (const juce::XmlElement& xml);
} // namespace zorlin::patchXml
