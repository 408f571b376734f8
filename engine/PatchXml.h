#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <string>
#include <unordered_map>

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

// The text JUCE writes for each number of a state, and the way back. A
// tree holds parameter values as numbers; writing one costs JUCE a
// formatting of several hundred instructions and reading it back a parse
// of a thousand, and from one state to the next almost all of them repeat.
class NumberTexts
{
public:
    // juce::var (value).toString(), remembered.
    const juce::String& textOf (double value);
    // True, with the number, when `text` is a text textOf gave for a finite
    // number that JUCE's own parse of the text gives back bit for bit.
    bool valueOf (const char* text, size_t length, double& value) const;

private:
    std::unordered_map<uint64_t, juce::String> texts;
    std::unordered_map<uint64_t, std::pair<std::string, double>> values;
};

// The fast way in for the states this program writes itself (undo steps,
// saved patches): the host state's binary form read straight into a tree,
// equal to juce::ValueTree::fromXml of what fromBinary returns, except that
// a "value" of a PARAM child of the root whose text `numbers` knows comes
// back as that number (it converts, compares and writes out exactly as the
// text would). Only the plainest XML is read here (an optional header,
// elements, quoted attributes with the usual escapes, whitespace between
// elements); for anything else, or anything malformed, the tree is invalid
// and the caller goes the checked way through fromBinary. Never reads
// outside the data.
juce::ValueTree treeFromBinary (const void* data, int sizeInBytes, const NumberTexts* numbers = nullptr);

// Writes a tree in the host state's binary form: the same bytes as
// juce::AudioProcessor::copyXmlToBinary of the tree's createXml(), without
// building the XML element tree in between. Message thread (or the one
// thread that owns the processor).
class Writer
{
public:
    // False, with `dest` untouched, when the tree holds a value that needs
    // JUCE's own conversion (binary data, objects, arrays).
    bool write (const juce::ValueTree& tree, juce::MemoryBlock& dest);

    const NumberTexts& numbers() const { return numberTexts; }

private:
    // The text of a childless element with one text and one number property
    // (every parameter's PARAM), by what it is made of: the pooled names, the
    // text's storage (kept alive here, so the address stays its own) and the
    // number's bits. Saves escaping five thousand of them on every save.
    struct LeafKey
    {
        const void* type;
        const void* firstName;
        const void* secondName;
        const void* text;
        uint64_t number;
        bool operator== (const LeafKey& other) const noexcept
        {
            return type == other.type && firstName == other.firstName && secondName == other.secondName
                && text == other.text && number == other.number;
        }
    };
    struct LeafKeyHash
    {
        size_t operator() (const LeafKey& k) const noexcept;
    };
    struct Leaf
    {
        juce::String keepsTextAlive;
        std::string written;
    };

    std::string out;
    NumberTexts numberTexts;
    std::unordered_map<LeafKey, Leaf, LeafKeyHash> leaves;

    bool element (const juce::ValueTree& tree);
    bool leaf (const juce::ValueTree& tree);
    void escaped (const juce::String& text);
};
} // namespace zorlin::patchXml
