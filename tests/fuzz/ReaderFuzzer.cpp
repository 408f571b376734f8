// libFuzzer target for the XML reader alone: the input is patch XML text,
// read straight into a tree and into an element tree, with no processor
// built or loaded, so thousands of inputs a second reach the reader's limits
// and escapes. Each input is read under the patch limits and under small
// ones, which small inputs can reach.
//
// Besides "does not crash": what the reader accepts keeps within its limits,
// both forms of it agree, and a tree it read survives being written out by
// the state writer (or JUCE's, for binary data) and read again unchanged.

#include "engine/PatchXml.h"
#include "engine/XmlReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "tidewell reader fuzz: %s\n", what);
    std::abort();
}

zorlin::xml::Limits smallLimits()
{
    zorlin::xml::Limits l;
    l.maxBytes = 4096;
    l.maxDepth = 6;
    l.maxElements = 40;
    l.maxAttributes = 60;
    l.maxAttributesPerElement = 6;
    l.maxNames = 12;
    return l;
}

// Walked without recursion: depth, element and attribute counts.
void checkWithinLimits (const juce::ValueTree& root, const zorlin::xml::Limits& limits)
{
    int elements = 0, attributes = 0;
    std::vector<std::pair<juce::ValueTree, int>> pending { { root, 1 } };
    while (! pending.empty())
    {
        const auto [tree, depth] = pending.back();
        pending.pop_back();
        ++elements;
        attributes += tree.getNumProperties();
        if (depth > limits.maxDepth || tree.getNumProperties() > limits.maxAttributesPerElement)
            fail ("an accepted tree is deeper or wider than the limits");
        for (const auto& child : tree)
            pending.emplace_back (child, depth + 1);
    }
    if (elements > limits.maxElements || attributes > limits.maxAttributes)
        fail ("an accepted tree holds more than the limits");
}

void readUnder (const uint8_t* data, size_t size, const zorlin::xml::Limits& limits)
{
    juce::String treeError, elementError;
    const auto tree = zorlin::xml::readTree (data, size, limits, &treeError);
    const auto element = zorlin::xml::readElement (data, size, limits, &elementError);

    if (tree.isValid() == treeError.isNotEmpty() || (element != nullptr) == elementError.isNotEmpty())
        fail ("a refusal without a reason, or a reason without a refusal");

    // Elements keep "base64:" values as text and may hold JUCE's escapes
    // inside CDATA, which the tree reader drops with all text. So where the
    // element reader takes a document, the tree made from its elements is
    // the tree reader's: the same, or refused alike.
    if (element != nullptr)
    {
        const auto fromElement = zorlin::xml::treeFromElement (*element, limits);
        if (fromElement.isValid() != tree.isValid() || (tree.isValid() && ! tree.isEquivalentTo (fromElement)))
            fail ("the element reader and the tree reader disagree");
    }

    if (! tree.isValid())
        return;
    checkWithinLimits (tree, limits);

    // Written out and read again, under the default limits: a state's text
    // only grows by escaping.
    juce::MemoryBlock written;
    zorlin::patchXml::Writer writer;
    if (! writer.write (tree, written))
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), written);
    juce::String error;
    const auto again = zorlin::patchXml::treeFromBinary (written.getData(), (int) written.getSize(), nullptr, &error);
    if (! again.isValid())
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        fail ("a tree the reader accepted is refused once written out");
    }
    if (! again.isEquivalentTo (tree))
        fail ("a tree the reader accepted changes when written out and read again");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // JUCE's string pool and leak detectors live for the whole run.
    static juce::ScopedJuceInitialiser_GUI juce;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const zorlin::xml::Limits defaults, small = smallLimits();
    readUnder (data, size, defaults);
    readUnder (data, size, small);
    return 0;
}
