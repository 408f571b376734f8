// The hardened XML reader on its own: its limits at their edges, documents
// that declare anything refused, every character JUCE can write read back,
// elements and text as JUCE's reader has them, and binary data read only
// where its size fits.

#include "engine/PatchXml.h"
#include "engine/XmlReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
using zorlin::xml::Limits;

juce::ValueTree tree (const std::string& text, const Limits& limits = {}, juce::String* error = nullptr)
{
    return zorlin::xml::readTree (text.data(), text.size(), limits, error);
}

std::unique_ptr<juce::XmlElement> element (const std::string& text, const Limits& limits = {})
{
    return zorlin::xml::readElement (text.data(), text.size(), limits);
}

std::string nested (int levels)
{
    std::string open, close;
    for (int i = 0; i < levels; ++i)
    {
        open += "<a>";
        close += "</a>";
    }
    return open + close;
}

std::string text (const juce::String& s) { return s.toStdString(); }

// JUCE's own tree of an element: juce::ValueTree::fromXml, which has no place
// for text (and asserts on it), of a copy without text.
juce::ValueTree juceTree (const juce::XmlElement& xml)
{
    juce::XmlElement copy (xml);
    std::vector<juce::XmlElement*> pending { &copy };
    while (! pending.empty())
    {
        auto* e = pending.back();
        pending.pop_back();
        e->deleteAllTextElements();
        for (auto* child : e->getChildIterator())
            pending.push_back (child);
    }
    return juce::ValueTree::fromXml (copy);
}
} // namespace

TEST (XmlReader, EachLimitHoldsAtItsEdge)
{
    Limits small;
    small.maxBytes = 120;
    small.maxDepth = 4;
    small.maxElements = 6;
    small.maxAttributes = 8;
    small.maxAttributesPerElement = 3;
    small.maxNames = 5;

    // `inMemory`: a limit an element tree built in memory meets too (its
    // names and bytes are already spent).
    struct Case { std::string atLimit, beyond; const char* refusal; bool inMemory; };
    const Case cases[] {
        { nested (4), nested (5), "levels", true },
        { "<a><b/><b/><b/><b/><b/></a>", "<a><b/><b/><b/><b/><b/><b/></a>", "elements", true },
        { "<a x='' y='' z=''/>", "<a x='' y='' z='' w=''/>", "attributes on one element", true },
        { "<a x='' y='' z=''><a x='' y='' z=''/><a x='' y=''/></a>", "<a x='' y='' z=''><a x='' y='' z=''/><a x='' y='' z=''/></a>", "attributes", true },
        { "<a><b/><c/><d/><e/></a>", "<a><b/><c/><d/><e f=''/></a>", "distinct names", false },
        { "<a v='" + std::string (120 - 9, 'x') + "'/>", "<a v='" + std::string (121 - 9, 'x') + "'/>", "larger than", false },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_TRUE (tree (c.atLimit, small, &error).isValid()) << c.refusal << ": " << error;
        EXPECT_NE (element (c.atLimit, small), nullptr) << c.refusal;

        EXPECT_FALSE (tree (c.beyond, small, &error).isValid()) << c.refusal;
        EXPECT_TRUE (error.contains (c.refusal)) << error;
        EXPECT_EQ (element (c.beyond, small), nullptr) << c.refusal;

        if (c.inMemory)
        {
            EXPECT_TRUE (zorlin::xml::treeFromElement (*juce::parseXML (c.atLimit), small).isValid()) << c.refusal;
            EXPECT_FALSE (zorlin::xml::treeFromElement (*juce::parseXML (c.beyond), small).isValid()) << c.refusal;
        }
    }
}

TEST (XmlReader, DeclarationsAndInstructionsInElementsAreRefusedWithAReason)
{
    for (const auto* text : { "<!DOCTYPE a><a/>",
                              "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
                              "<!DOCTYPE a [<!ATTLIST a v CDATA \"injected\">]><a/>",
                              "<!DOCTYPE a SYSTEM \"a.dtd\"><a/>" })
    {
        juce::String error;
        EXPECT_FALSE (tree (text, {}, &error).isValid()) << text;
        EXPECT_TRUE (error.contains ("line 1: a document type declaration")) << error;
    }

    // An instruction may stand before and after the root, not inside it.
    juce::String error;
    EXPECT_TRUE (tree ("<?xml version=\"1.0\"?><?app x?>\n<a/><?app y?>").isValid());
    EXPECT_FALSE (tree ("<a>\n<?app x?></a>", {}, &error).isValid());
    EXPECT_TRUE (error.contains ("line 2: a processing instruction inside an element")) << error;

    // Where expat itself refuses, the reason and the line come from it.
    EXPECT_FALSE (tree ("<a>\n\n<b></a>", {}, &error).isValid());
    EXPECT_TRUE (error.startsWith ("line 3: ")) << error;
}

TEST (XmlReader, EveryCharacterJuceCanWriteComesBack)
{
    // Every character a JUCE string can hold in the basic plane, some beyond
    // it, and the marker character the reader uses beside what it marks.
    juce::String all;
    for (juce::juce_wchar c = 1; c < 0x10000; ++c)
        if (c < 0xd800 || c > 0xdfff)
            all += juce::String::charToString (c);
    for (juce::juce_wchar c = 0x10000; c <= 0x10ffff; c += 997)
        all += juce::String::charToString (c);
    all += juce::String (juce::CharPointer_UTF8 ("\xef\xb7\x90\xee\x80\x81 \xef\xb7\x90\xef\xb7\x90 &#1; end \xef\xb7\x90"));

    juce::ValueTree written ("PARAMS");
    written.setProperty ("name", all, nullptr);
    written.appendChild (juce::ValueTree ("NOTE").setProperty ("text", all, nullptr), nullptr);

    // As the state writer writes it, and as JUCE's own writer does, in
    // binary and as text.
    zorlin::patchXml::Writer writer;
    juce::MemoryBlock ours, juces;
    ASSERT_TRUE (writer.write (written, ours));
    juce::AudioProcessor::copyXmlToBinary (*written.createXml(), juces);
    for (const auto* block : { &ours, &juces })
    {
        juce::String error;
        const auto read = zorlin::patchXml::treeFromBinary (block->getData(), (int) block->getSize(), nullptr, &error);
        ASSERT_TRUE (read.isValid()) << error;
        EXPECT_TRUE (read.isEquivalentTo (written));
        EXPECT_TRUE (read["name"].toString() == all);
    }

    const auto asText = text (written.createXml()->toString());
    auto xml = element (asText);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->getStringAttribute ("name") == all);
    EXPECT_TRUE (xml->getChildByName ("NOTE")->getStringAttribute ("text") == all);
}

TEST (XmlReader, ElementsAndTextAsJuceReadsThem)
{
    // Plain documents JUCE's reader handles safely: the same elements,
    // attributes and text elements in the same order.
    for (const auto* doc : { "<?xml version=\"1.0\"?>\n<a x=\"1\">\n  <b y='&lt;2&gt;'/>\n  <!-- note -->\n  <c/>\n</a>\n",
                             "<a>text &amp; more<b/>tail<![CDATA[ <raw> & ]]>after<c>inner</c>  </a>",
                             "<a><![CDATA[   ]]><b>\n\t </b>&#233;&#x1D11E; mixed &Lt;</a>" })
    {
        auto ours = element (doc);
        auto juces = juce::parseXML (juce::String (juce::CharPointer_UTF8 (doc)));
        ASSERT_NE (ours, nullptr) << doc;
        ASSERT_NE (juces, nullptr) << doc;
        EXPECT_TRUE (ours->isEquivalentTo (juces.get(), false)) << doc << "\nours:  " << ours->toString() << "\njuce's: " << juces->toString();
        EXPECT_TRUE (tree (doc).isEquivalentTo (juceTree (*juces))) << doc;
    }

    // Text of a CDATA section is not escaped, so JUCE's forms cannot stand
    // for characters there; the element reader refuses rather than guess.
    EXPECT_EQ (element ("<a><![CDATA[&#1;]]></a>"), nullptr);
    EXPECT_TRUE (tree ("<a><![CDATA[&#1;]]></a>").isValid()) << "the tree reader drops text anyway";

    // A byte-order mark, which JUCE's reader stops at, is read past.
    EXPECT_TRUE (tree ("\xef\xbb\xbf<a b=\"1\"/>").isEquivalentTo (tree ("<a b=\"1\"/>")));
}

TEST (XmlReader, TheOuterElementAloneStopsAtTheRootsStartTag)
{
    auto outer = [] (const std::string& doc) { return zorlin::xml::readOuterElement (doc.data(), doc.size()); };

    // The root with its attributes, escapes read, no children.
    auto root = outer ("<?xml version=\"1.0\"?>\n<PARAMS patchName=\"A &amp; B\" favoriteActive=\"1\"><PARAM id=\"x\"/></PARAMS>");
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "PARAMS");
    EXPECT_EQ (root->getStringAttribute ("patchName"), "A & B");
    EXPECT_EQ (root->getNumChildElements(), 0);

    // What follows the start tag is not read: a listing of a large file does
    // not pay for it.
    EXPECT_NE (outer ("<a b=\"1\"><unclosed>"), nullptr);

    // The start tag itself is held to the same rules as a whole read.
    for (const auto* bad : { "", "<a b=\"1\" b=\"2\"/>", "<a b=\"<\"/>", "<!DOCTYPE a [<!ENTITY e \"x\">]><a b=\"&e;\"/>",
                             "<a b=\"\xff\"/>", "no xml" })
        EXPECT_EQ (outer (bad), nullptr) << bad;
}

TEST (XmlReader, BinaryDataIsReadOnlyWhereItsSizeFits)
{
    struct Case { const char* value; bool reads; int bytes; };
    const Case cases[] {
        { "2.AQI=", true, 2 },
        { "3.AQID", true, 3 },
        { "noDot", true, -1 },        // no size at all: JUCE keeps the text
        { "4.AQID", false, 0 },       // more bytes than four characters hold
        { "0.", false, 0 },           // no bytes: JUCE cannot compare such a block safely
        { "-1.AAAA", false, 0 },
        { "4294967295.AAAA", false, 0 },
        { "99999999999.", false, 0 },
        { " 3.AQID", false, 0 },
        { "+3.AQID", false, 0 },
        { ".AQID", false, 0 },
    };

    for (const auto& c : cases)
    {
        const auto doc = std::string ("<a base64:blob=\"") + c.value + "\"/>";
        auto xml = juce::parseXML (doc);
        ASSERT_NE (xml, nullptr);
        for (const auto& read : { tree (doc), zorlin::xml::treeFromElement (*xml) })
        {
            EXPECT_EQ (read.isValid(), c.reads) << c.value;
            if (! c.reads)
                continue;
            if (c.bytes < 0)
            {
                EXPECT_EQ (read["base64:blob"].toString(), juce::String (c.value));
                continue;
            }
            const auto* data = read["blob"].getBinaryData();
            ASSERT_NE (data, nullptr) << c.value;
            EXPECT_EQ ((int) data->getSize(), c.bytes) << c.value;
            EXPECT_TRUE (read.isEquivalentTo (juceTree (*xml))) << "as JUCE reads it: " << c.value;
        }
    }
}

TEST (XmlReader, ATreeFromAnElementIsJucesTreeWithoutRecursion)
{
    auto xml = juce::parseXML ("<PARAMS a=\"1\"><PARAM id=\"x\" value=\"0.5\"/>text<CABLES><CABLE sk=\"osc1\"/></CABLES></PARAMS>");
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (zorlin::xml::treeFromElement (*xml).isEquivalentTo (juceTree (*xml)));

    // Far deeper than a recursive copy survives.
    juce::XmlElement deep ("a");
    auto* leaf = &deep;
    for (int i = 0; i < 200000; ++i)
        leaf = leaf->createNewChildElement ("a");
    juce::String error;
    EXPECT_FALSE (zorlin::xml::treeFromElement (deep, {}, &error).isValid());
    EXPECT_TRUE (error.contains ("levels")) << error;

    // JUCE's element destructor recurses too: taken apart from the top.
    auto* child = deep.getFirstChildElement();
    deep.removeChildElement (child, false);
    while (child != nullptr)
    {
        auto* next = child->getFirstChildElement();
        if (next != nullptr)
            child->removeChildElement (next, false);
        delete child;
        child = next;
    }
}
