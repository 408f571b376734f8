#include "engine/XmlReader.h"
#include "engine/XmlEscapes.h"

#include <expat.h>

#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorlin::xml
{
namespace
{
using escapes::hasMarker;
using escapes::markForeignEscapes;
using escapes::unmark;

//==============================================================================
// "base64:" attributes, which juce::ValueTree reads as binary data. Its
// decoder allocates whatever size the text before the '.' claims (a "-1"
// asks for all of memory), so only a plain number within what the encoded
// characters can hold is decoded. An empty block is refused too: JUCE
// compares one (as every load compares old values with new) by handing a
// null pointer to memcmp.
enum class Binary { none, read, bad };

Binary readBinary (const char* text, size_t length, juce::var& value)
{
    const auto* dot = static_cast<const char*> (std::memchr (text, '.', length));
    if (dot == nullptr)
        return Binary::none; // JUCE keeps it as text under its full name

    const auto digits = (size_t) (dot - text);
    if (digits == 0 || digits > 10)
        return Binary::bad;

    uint64_t size = 0;
    for (const auto* p = text; p != dot; ++p)
    {
        if (*p < '0' || *p > '9')
            return Binary::bad;
        size = size * 10 + (uint64_t) (*p - '0');
    }
    // JUCE writes n bytes as ceil (8n / 6) characters.
    const auto encoded = (uint64_t) (length - digits - 1);
    if (size == 0 || size > encoded * 3 / 4)
        return Binary::bad;

    juce::MemoryBlock block;
    block.fromBase64Encoding (juce::String::fromUTF8 (text, (int) length));
    value = std::move (block);
    return Binary::read;
}

//==============================================================================
// Element and attribute names, each looked up in JUCE's string pool once per
// document; the pool's own insertion grows with its size, so the number of
// distinct names is one of the limits.
class Names
{
public:
    struct Name
    {
        juce::Identifier id;
        // For a "base64:" attribute, the property its data becomes.
        juce::Identifier binary;
    };

    static Name make (const juce::String& text)
    {
        Name name { juce::Identifier (text), {} };
        if (text.length() > 7 && text.startsWith ("base64:"))
            name.binary = juce::Identifier (text.substring (7));
        return name;
    }

    explicit Names (int limitCount) : maxNames (limitCount) {}

    // Null when the name would be one too many. `slot` names where in an
    // element the name stands (0 for the element's own, 1.. for its
    // attributes): a slot mostly holds the same name as last time, which a
    // comparison finds sooner than the table.
    const Name* get (const char* text, size_t slot)
    {
        const bool cached = slot < recent.size();
        if (cached && recent[slot] != nullptr && std::strcmp (recent[slot]->id.getCharPointer().getAddress(), text) == 0)
            return recent[slot];

        const auto* found = find (text);
        if (cached)
            recent[slot] = found;
        return found;
    }

private:
    const int maxNames;
    std::unordered_map<std::string_view, Name> names;
    std::array<const Name*, 8> recent {};

    const Name* find (std::string_view text)
    {
        if (const auto found = names.find (text); found != names.end())
            return &found->second;
        if ((int) names.size() >= maxNames)
            return nullptr;

        auto name = make (juce::String::fromUTF8 (text.data(), (int) text.size()));
        // Keyed by the pooled text, which lives as long as the identifier.
        const std::string_view key (name.id.getCharPointer().getAddress(), text.size());
        return &names.emplace (key, std::move (name)).first->second;
    }
};

//==============================================================================
// One document through expat. The handlers build the result, count against
// the limits and stop the parser at the first refusal.
class Document
{
public:
    explicit Document (const Limits& limitsToUse) : limits (limitsToUse), names (limitsToUse.maxNames) {}
    virtual ~Document() = default;

    bool parse (const void* data, size_t numBytes, juce::String* error)
    {
        const auto* begin = static_cast<const char*> (data);
        if (begin == nullptr || numBytes == 0)
            return refuse (error, "the document is empty");
        if (numBytes > limits.maxBytes || numBytes > (size_t) std::numeric_limits<int>::max())
            return refuse (error, "the document is larger than " + juce::String ((juce::int64) limits.maxBytes) + " bytes");

        // Whitespace before the XML declaration, which JUCE's reader passes
        // over and expat does not.
        const auto* end = begin + numBytes;
        int skippedLines = 0;
        while (begin != end && (*begin == ' ' || *begin == '\t' || *begin == '\r' || *begin == '\n'))
            skippedLines += *begin++ == '\n' ? 1 : 0;
        if (begin == end)
            return refuse (error, "the document is empty");

        std::string markedText;
        marked = markForeignEscapes (begin, end, markedText);
        if (marked)
        {
            begin = markedText.data();
            end = begin + markedText.size();
        }

        // The encoding is always UTF-8, whatever the document declares, as
        // for JUCE's reader.
        parser = XML_ParserCreate ("UTF-8");
        if (parser == nullptr)
            return refuse (error, "out of memory");

        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, onStart, onEnd);
        if (keepsText())
        {
            XML_SetCharacterDataHandler (parser, onText);
            XML_SetCdataSectionHandler (parser, onSectionStart, onSectionEnd);
        }
        XML_SetProcessingInstructionHandler (parser, onInstruction);
        // No DTD at all: it is where entities (and every expansion attack)
        // are declared, and no file of ours has one.
        XML_SetStartDoctypeDeclHandler (parser, onDoctype);
        XML_SetEntityDeclHandler (parser, onEntity);

        const auto status = XML_Parse (parser, begin, (int) (end - begin), XML_TRUE);
        if (status != XML_STATUS_OK && reason.isEmpty() && ! finished)
            reason = juce::String (XML_ErrorString (XML_GetErrorCode (parser)));
        // Counted only for a refusal: expat finds the line by scanning the
        // text again.
        if (reason.isNotEmpty())
            reason = "line " + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser) + skippedLines) + ": " + reason;
        XML_ParserFree (parser);
        parser = nullptr;

        if (reason.isNotEmpty())
            return refuse (error, reason);
        return true;
    }

protected:
    const Limits& limits;
    Names names;
    bool marked = false;
    int depth = 0;
    std::string scratch;

    virtual void start (const char* name, const char** attributes, int count) = 0;
    virtual void end() = 0;
    // Text content and CDATA sections, for a document that keeps them.
    virtual bool keepsText() const { return false; }
    virtual void text (const char*, int) {}
    virtual void section (bool) {}

    void fail (const juce::String& why)
    {
        if (reason.isEmpty())
            reason = why;
        XML_StopParser (parser, XML_FALSE);
    }

    // Ends the read with what was read so far as its result.
    void finish()
    {
        finished = true;
        XML_StopParser (parser, XML_FALSE);
    }

    bool failed() const { return reason.isNotEmpty() || finished; }

    const Names::Name* name (const char* text, size_t slot)
    {
        const auto* found = names.get (text, slot);
        if (found == nullptr)
            fail ("more than " + juce::String (limits.maxNames) + " distinct names");
        else if (marked && hasMarker (text, std::strlen (text)))
            fail ("an escape inside a name");
        return found;
    }

    // An attribute's or a text's characters, JUCE's escapes put back; null
    // (after failing) for a broken marker.
    const char* value (const char* text, size_t& length)
    {
        if (! marked || ! hasMarker (text, length))
            return text;
        if (! unmark (text, length, scratch))
        {
            fail ("a broken escape");
            return nullptr;
        }
        length = scratch.size();
        return scratch.c_str();
    }

    // A property's value from an attribute's text: the caller's reading,
    // binary data, or text. False after failing.
    bool property (const Names::Name& attribute, const char* text, juce::Identifier& propertyName, juce::var& result,
                   const juce::Identifier& element, const AttributeReader* reader)
    {
        auto length = std::strlen (text);
        const auto* plain = value (text, length);
        if (plain == nullptr)
            return false;

        propertyName = attribute.id;
        if (reader != nullptr && reader->read (depth, element, attribute.id, plain, length, result))
            return true;

        if (attribute.binary.isValid())
        {
            switch (readBinary (plain, length, result))
            {
                case Binary::read: propertyName = attribute.binary; return true;
                case Binary::bad: fail ("binary data whose size does not match it"); return false;
                case Binary::none: break;
            }
        }
        result = juce::String::fromUTF8 (plain, (int) length);
        return true;
    }

private:
    XML_Parser parser = nullptr;
    juce::String reason;
    bool finished = false;
    int elements = 0, attributes = 0;

    static bool refuse (juce::String* error, const juce::String& why)
    {
        if (error != nullptr)
            *error = why;
        return false;
    }

    static Document& of (void* userData) { return *static_cast<Document*> (userData); }

    static void XMLCALL onStart (void* userData, const XML_Char* name, const XML_Char** atts)
    {
        auto& d = of (userData);
        if (d.failed())
            return;

        int count = 0;
        while (atts[count] != nullptr)
            count += 2;
        count /= 2;

        if (++d.depth > d.limits.maxDepth)
            return d.fail ("more than " + juce::String (d.limits.maxDepth) + " levels of elements");
        if (++d.elements > d.limits.maxElements)
            return d.fail ("more than " + juce::String (d.limits.maxElements) + " elements");
        if (count > d.limits.maxAttributesPerElement)
            return d.fail ("more than " + juce::String (d.limits.maxAttributesPerElement) + " attributes on one element");
        if ((d.attributes += count) > d.limits.maxAttributes)
            return d.fail ("more than " + juce::String (d.limits.maxAttributes) + " attributes");

        d.start (name, atts, count);
    }

    static void XMLCALL onEnd (void* userData, const XML_Char*)
    {
        auto& d = of (userData);
        if (d.failed())
            return;
        d.end();
        --d.depth;
    }

    static void XMLCALL onText (void* userData, const XML_Char* s, int length)
    {
        auto& d = of (userData);
        if (! d.failed())
            d.text (s, length);
    }

    static void XMLCALL onSectionStart (void* userData)
    {
        auto& d = of (userData);
        if (! d.failed())
            d.section (true);
    }

    static void XMLCALL onSectionEnd (void* userData)
    {
        auto& d = of (userData);
        if (! d.failed())
            d.section (false);
    }

    // JUCE's reader never finishes one inside an element, so no patch or
    // settings file holds one there.
    static void XMLCALL onInstruction (void* userData, const XML_Char*, const XML_Char*)
    {
        auto& d = of (userData);
        if (d.depth > 0)
            d.fail ("a processing instruction inside an element");
    }

    static void XMLCALL onDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        of (userData).fail ("a document type declaration");
    }

    static void XMLCALL onEntity (void* userData, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                  const XML_Char*, const XML_Char*, const XML_Char*)
    {
        of (userData).fail ("an entity declaration");
    }
};

//==============================================================================
class TreeDocument final : public Document
{
public:
    TreeDocument (const Limits& l, const AttributeReader* attributeReader) : Document (l), reader (attributeReader) {}

    juce::ValueTree root;

private:
    const AttributeReader* const reader;
    std::vector<juce::ValueTree> open;

    void start (const char* name, const char** atts, int count) override
    {
        const auto* type = Document::name (name, 0);
        if (type == nullptr)
            return;

        juce::ValueTree node (type->id);
        for (int i = 0; i < count; ++i)
        {
            const auto* attribute = Document::name (atts[2 * i], (size_t) i + 1);
            juce::Identifier propertyName;
            juce::var v;
            if (attribute == nullptr || ! property (*attribute, atts[2 * i + 1], propertyName, v, type->id, reader))
                return;
            node.setProperty (propertyName, v, nullptr);
        }

        // Joins its parent filled, so nothing is told of its properties.
        if (open.empty())
            root = node;
        else
            open.back().appendChild (node, nullptr);
        open.push_back (std::move (node));
    }

    void end() override { open.pop_back(); }
};

//==============================================================================
class ElementDocument final : public Document
{
public:
    ElementDocument (const Limits& limitsToUse, bool outerOnly) : Document (limitsToUse), rootOnly (outerOnly) {}

    std::unique_ptr<juce::XmlElement> root;

    bool keepsText() const override { return true; }

private:
    struct Open
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
        std::string text;
        bool textMatters = false;
    };
    std::vector<Open> open;
    std::string sectionText;
    bool inSection = false;
    const bool rootOnly;

    void start (const char* name, const char** atts, int) override
    {
        const auto* tag = Document::name (name, 0);
        if (tag == nullptr)
            return;

        auto element = std::make_unique<juce::XmlElement> (tag->id);
        size_t slot = 0;
        for (auto** a = atts; *a != nullptr; a += 2)
        {
            const auto* attribute = Document::name (a[0], ++slot);
            if (attribute == nullptr)
                return;
            auto length = std::strlen (a[1]);
            const auto* plain = value (a[1], length);
            if (plain == nullptr)
                return;
            element->setAttribute (attribute->id, juce::String::fromUTF8 (plain, (int) length));
        }

        if (rootOnly)
        {
            root = std::move (element);
            return finish();
        }

        if (! open.empty())
            flushText (open.back());
        open.push_back ({ std::move (element), {}, {}, false });
    }

    void end() override
    {
        auto& top = open.back();
        flushText (top);
        // Children go on from the back, one step each: appending walks the
        // whole list every time.
        for (auto child = top.children.rbegin(); child != top.children.rend(); ++child)
            top.element->prependChildElement (child->release());

        auto element = std::move (top.element);
        open.pop_back();
        if (open.empty())
            root = std::move (element);
        else
            open.back().children.push_back (std::move (element));
    }

    void text (const char* s, int length) override
    {
        if (open.empty())
            return;
        auto& top = open.back();
        if (inSection)
        {
            sectionText.append (s, (size_t) length);
            return;
        }

        top.text.append (s, (size_t) length);
        for (int i = 0; i < length && ! top.textMatters; ++i)
            top.textMatters = ! (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n');
    }

    // A CDATA section's text is an element of its own, whatever it holds.
    // Its bytes are not references, so a marker there cannot be put back.
    void section (bool starting) override
    {
        if (open.empty())
            return;
        if (starting)
        {
            flushText (open.back());
            sectionText.clear();
            inSection = true;
            return;
        }

        inSection = false;
        if (marked && hasMarker (sectionText.data(), sectionText.size()))
            return fail ("an escape inside CDATA");
        open.back().children.push_back (std::unique_ptr<juce::XmlElement> (
            juce::XmlElement::createTextElement (juce::String::fromUTF8 (sectionText.data(), (int) sectionText.size()))));
    }

    // A run of text becomes an element unless it is all whitespace.
    void flushText (Open& o)
    {
        if (o.textMatters)
        {
            auto length = o.text.size();
            if (const auto* plain = value (o.text.c_str(), length))
                o.children.push_back (std::unique_ptr<juce::XmlElement> (
                    juce::XmlElement::createTextElement (juce::String::fromUTF8 (plain, (int) length))));
        }
        o.text.clear();
        o.textMatters = false;
    }
};
} // namespace

//==============================================================================
juce::ValueTree readTree (const void* utf8, size_t numBytes, const Limits& limits, juce::String* error,
                          const AttributeReader* reader)
{
    TreeDocument document (limits, reader);
    if (! document.parse (utf8, numBytes, error))
        return {};
    return document.root;
}

std::unique_ptr<juce::XmlElement> readElement (const void* utf8, size_t numBytes, const Limits& limits, juce::String* error)
{
    ElementDocument document (limits, false);
    if (! document.parse (utf8, numBytes, error))
        return {};
    return std::move (document.root);
}

std::unique_ptr<juce::XmlElement> readOuterElement (const void* utf8, size_t numBytes, const Limits& limits,
                                                    juce::String* error)
{
    ElementDocument document (limits, true);
    if (! document.parse (utf8, numBytes, error) || document.root == nullptr)
        return {};
    return std::move (document.root);
}

juce::ValueTree treeFromElement (const juce::XmlElement& element, const Limits& limits, juce::String* error)
{
    auto refuse = [error] (const juce::String& why)
    {
        if (error != nullptr)
            *error = why;
        return juce::ValueTree();
    };

    if (element.isTextElement())
        return refuse ("a text element");

    // Names repeat thousands of times: each distinct one is looked up in
    // JUCE's string pool once, keyed by its text's storage, which every
    // element shares with the pool and which lives as long as the element.
    std::unordered_map<const void*, Names::Name> names;
    auto nameOf = [&names] (const juce::String& text) -> const Names::Name&
    {
        const auto [found, fresh] = names.try_emplace (text.getCharPointer().getAddress());
        if (fresh)
            found->second = Names::make (text);
        return found->second;
    };

    // Each element with the tree it becomes, parents before their children.
    juce::ValueTree root;
    std::vector<std::tuple<const juce::XmlElement*, juce::ValueTree, int>> pending { { &element, {}, 1 } };
    std::vector<const juce::XmlElement*> children;
    int elements = 0, attributes = 0;
    while (! pending.empty())
    {
        auto [xml, parent, level] = std::move (pending.back());
        pending.pop_back();

        const auto count = xml->getNumAttributes();
        if (level > limits.maxDepth)
            return refuse ("more than " + juce::String (limits.maxDepth) + " levels of elements");
        if (++elements > limits.maxElements || count > limits.maxAttributesPerElement
            || (attributes += count) > limits.maxAttributes)
            return refuse ("more elements or attributes than a document may hold");

        juce::ValueTree node (nameOf (xml->getTagName()).id);
        for (int i = 0; i < count; ++i)
        {
            const auto& name = nameOf (xml->getAttributeName (i));
            const auto& text = xml->getAttributeValue (i);
            juce::var v;
            if (name.binary.isValid())
            {
                switch (readBinary (text.toRawUTF8(), text.getNumBytesAsUTF8(), v))
                {
                    case Binary::read: node.setProperty (name.binary, std::move (v), nullptr); continue;
                    case Binary::bad: return refuse ("binary data whose size does not match it");
                    case Binary::none: break;
                }
            }
            node.setProperty (name.id, text, nullptr);
        }

        if (parent.isValid())
            parent.appendChild (node, nullptr);
        else
            root = node;

        // Pushed last to first, so they are taken, and appended, in order.
        children.clear();
        for (auto* child = xml->getFirstChildElement(); child != nullptr; child = child->getNextElement())
            if (! child->isTextElement())
                children.push_back (child);
        for (auto c = children.rbegin(); c != children.rend(); ++c)
            pending.emplace_back (*c, node, level + 1);
    }
    return root;
}
} // namespace zorlin::xml
