#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "engine/XmlReader.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

// Patch XML in and out: the host state's binary form and patch file text,
// read through the hardened reader (XmlReader.h) under its limits, and the
// state's own writer.
namespace zorlin::patchXml
{
// A patch nests three levels (PARAMS, CABLES, CABLE); other subsystems' data
// may add a few. Anything deeper is not a patch.
constexpr int maxDepth = xml::Limits {}.maxDepth;

// The element of a patch file's text, or null (with the reason in `error`
// when given) for text that is malformed or beyond the reader's limits.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String* error = nullptr);

// The same from raw UTF-8 bytes, such as a file's contents. Never reads
// outside data .. data + numBytes.
std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes, juce::String* error = nullptr);

// The host state's binary form (JUCE's copyXmlToBinary) back to its element,
// or null. Never reads outside data .. data + sizeInBytes.
std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes, juce::String* error = nullptr);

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

// A processor's parameter ids by their text, so that a state read back
// names each parameter with the very string the parameter holds: no copy is
// made per load, and comparing the two is a pointer comparison.
class ParameterIds
{
public:
    void add (const juce::String& id);
    const juce::String* find (const char* text, size_t length) const;

private:
    std::unordered_map<std::string_view, juce::String> ids;
};

// The host state's binary form read straight into a tree, as
// juce::ValueTree::fromXml of fromBinary's element would have it, except
// that the "value" of a PARAM child of the root whose text `numbers` knows
// comes back as that number (it converts, compares and writes out exactly
// as the text would), and its "id" as the string `ids` holds for it. An
// invalid tree, with the reason in `error`, for anything the reader
// refuses. Never reads outside the data.
juce::ValueTree treeFromBinary (const void* data, int sizeInBytes, const NumberTexts* numbers = nullptr,
                                juce::String* error = nullptr, const ParameterIds* ids = nullptr);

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
