// How large a loaded patch becomes once it is saved, measured before the
// load so that the program never writes a state it would refuse to read.
//
// A load fills in every parameter the file lacks and the save rewrites the
// cables, the loop recorders' events, the cabinet's defaults and the
// preset number; a favourite or a version record adds a few attributes to
// the root. A file just inside the reader's limits would come back larger
// than the reader takes, and the next start would set the user's settings
// aside. So the load is judged by an upper bound of what any of its saves
// holds, in every count the reader limits.
//
// The bound is the same for a file and for the state saved from it (the
// parts a save rewrites are bounded by what cannot change between the two:
// the number of cables listed, the fixed number of recorders), so whatever
// passes once passes again: a saved state always loads.

#include "engine/ModuleTypes.h"
#include "engine/PluginProcessor.h"
#include "modules/MemoryCore.h"

#include <unordered_map>
#include <unordered_set>

namespace
{
const juce::Identifier paramTag ("PARAM"), idKey ("id"), cablesTag ("CABLES"), loopsTag ("LOOPS"),
    cabinetTag ("CABINET");

// What a favourite, a version record or a library save adds to the root
// beyond the state itself: names, digests, a note.
constexpr int extraRootAttributes = 32;
constexpr int extraNames = 32;
constexpr size_t extraBytes = 64 * 1024;

// The longest texts JUCE writes for a number held in a tree: a double with
// seventeen significant digits, sign and exponent; an int.
constexpr size_t longestDouble = 24;
constexpr size_t longestInt = 11;

// Bytes of a text once escaped as JUCE writes attribute values; an upper
// bound (a character outside ASCII is counted as if written as a numeric
// reference).
size_t escapedBytes (const char* text, size_t length)
{
    size_t n = 0;
    for (size_t i = 0; i < length; ++i)
    {
        const auto c = (unsigned char) text[i];
        if (c >= 0x80)
            n += 5;
        else if (c == '"' || c == '\'')
            n += 6;
        else if (c == '&')
            n += 5;
        else if (c == '<' || c == '>')
            n += 4;
        else if (c < 32 || c == 127)
            n += 6;
        else
            n += 1;
    }
    return n;
}

size_t escapedBytes (const juce::String& s)
{
    return escapedBytes (s.toRawUTF8(), s.getNumBytesAsUTF8());
}

size_t valueBytes (const juce::var& v)
{
    if (v.isString())
        return escapedBytes (v.toString());
    if (v.isBool())
        return 1;
    if (v.isInt())
        return longestInt;
    if (v.isInt64())
        return 20;
    if (v.isDouble())
        return longestDouble;
    if (const auto* block = v.getBinaryData())
        return 16 + (block->getSize() + 2) / 3 * 4;
    return escapedBytes (v.toString());
}

// Counts as the reader does, bytes as an upper bound of both forms the
// program writes: the text of a patch file (indented, one attribute a line
// when lines grow long, CR LF) and the host state's single line.
struct Measure
{
    size_t bytes = 128;   // the XML declaration, the binary header
    int depth = 0;
    long elements = 0;
    long attributes = 0;
    int mostAttributesOnOne = 0;
    std::unordered_set<const void*> names;

    void name (const juce::Identifier& id) { names.insert (id.getCharPointer().getAddress()); }

    // The frame of one element at `level` (1 for the root): indentation,
    // start and end tags, line breaks.
    void element (const juce::Identifier& tag, int level, int ownAttributes)
    {
        finish();
        ++elements;
        depth = std::max (depth, level);
        mostAttributesOnOne = std::max (mostAttributesOnOne, ownAttributes);
        name (tag);
        const auto tagBytes = (size_t) tag.toString().getNumBytesAsUTF8();
        bytes += 4 * (size_t) level + 2 * tagBytes + 12;
        open = { tagBytes, level, 0 };
    }

    // One attribute of the element begun last: a space, the name, "=", the
    // quoted escaped value.
    void attribute (size_t nameBytes, size_t value)
    {
        ++attributes;
        const auto chars = nameBytes + value + 4;
        bytes += chars;
        open.chars += chars;
    }

    void attribute (const juce::Identifier& attributeName, size_t value)
    {
        name (attributeName);
        attribute ((size_t) attributeName.toString().getNumBytesAsUTF8(), value);
    }

    // The line breaks of the element begun last. JUCE breaks the line before
    // an attribute once the attributes since the last break passed 60
    // characters, and indents the new line past the tag: at most one break
    // per 61 characters of attributes.
    void finish()
    {
        bytes += open.chars / 61 * (3 + 2 * (size_t) open.level + open.tagBytes);
        open = {};
    }

    struct Open
    {
        size_t tagBytes = 0;
        int level = 0;
        size_t chars = 0;
    } open;

    void tree (const juce::ValueTree& t, int level)
    {
        static const juce::Identifier valueKey ("value");
        element (t.getType(), level, t.getNumProperties());
        const bool parameter = t.hasType (paramTag) && t.hasProperty (idKey);
        for (int i = 0; i < t.getNumProperties(); ++i)
        {
            const auto key = t.getPropertyName (i);
            // A knob that moves writes its value back as a number, whatever
            // text the file gave it.
            const auto bytes = valueBytes (t[key]);
            attribute (key, parameter && key == valueKey ? std::max (bytes, longestDouble) : bytes);
        }
        // The reader has already bounded the depth: this recursion is as
        // shallow as the documents it takes.
        for (const auto& child : t)
            tree (child, level + 1);
    }
};

// Each parameter's id once, with the bytes of its PARAM child as a save
// writes it for a parameter the file lacked.
struct ParameterCosts
{
    std::unordered_map<juce::String, size_t> byId;
    size_t total = 0;
    size_t longestKey = 0;

    ParameterCosts()
    {
        for (const auto& type : zorlin::moduleTypes())
        {
            for (int i = 0; i < type.instances; ++i)
            {
                const auto key = type.instanceKey (i);
                longestKey = std::max (longestKey, (size_t) key.getNumBytesAsUTF8());
                for (size_t run = 0; run < type.layoutSteps.size(); ++run)
                    type.forEachParameter ((int) run, [&] (const zorlin::ParamSpec& entry, int channel, int member)
                    {
                        const auto id = type.parameterId (key, entry, channel, member);
                        Measure one;
                        one.bytes = 0;
                        one.element (paramTag, 2, 2);
                        one.attribute (idKey, escapedBytes (id));
                        one.attribute (juce::Identifier ("value"), longestDouble);
                        one.finish();
                        if (byId.emplace (id, one.bytes).second)
                            total += one.bytes;
                    });
            }
        }
    }
};

const ParameterCosts& parameterCosts()
{
    static const ParameterCosts costs;
    return costs;
}
} // namespace

bool ZorlinProcessor::fitsWhenSaved (const juce::ValueTree& tree, juce::String* why)
{
    const auto& costs = parameterCosts();
    const juce::Identifier valueKey ("value"), cableTag ("CABLE"), loopTag ("LOOP"), presetKey ("preset"),
        sizeKey ("size"), modulesKey ("modules");

    Measure m;
    // Counted as the save will have them, so that a saved state counts the
    // same as the file it came from.
    m.element (tree.getType(), 1, tree.getNumProperties() + (tree.hasProperty (presetKey) ? 0 : 1) + extraRootAttributes);
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto key = tree.getPropertyName (i);
        if (key != presetKey)
            m.attribute (key, valueBytes (tree[key]));
    }
    // The preset number each save writes, and what a favourite adds.
    m.attribute (presetKey, longestInt);
    m.attributes += extraRootAttributes;
    m.bytes += extraBytes;

    // Children a save rewrites are measured as the largest they can become.
    size_t namedCost = 0;
    std::unordered_set<const juce::String*> named;
    int cableCount = 8;   // the default patch's, when none of the listed ones holds
    bool cabinetSeen = false, cablesSeen = false, loopsSeen = false;
    for (const auto& child : tree)
    {
        // Only the first of each is rewritten; any other is saved as it is.
        if (child.hasType (cablesTag) && ! cablesSeen)
        {
            cablesSeen = true;
            // The graph keeps one cable per set of endpoints.
            const juce::Identifier sk ("sk"), sp ("sp"), dk ("dk"), dp ("dp");
            std::unordered_set<juce::String> endpoints;
            for (const auto& cable : child)
                if (cable.hasProperty (sk))
                    endpoints.insert (cable[sk].toString() + "\n" + juce::String (readInt (cable[sp], -1, 1 << 20, -1)) + "\n"
                                      + cable[dk].toString() + "\n" + juce::String (readInt (cable[dp], -1, 1 << 20, -1)));
            cableCount = std::max (cableCount, (int) endpoints.size());
            continue;
        }
        if (child.hasType (loopsTag) && ! loopsSeen)
        {
            loopsSeen = true;
            continue;
        }

        if (child.hasType (cabinetTag) && ! cabinetSeen)
        {
            // Its defaults, where it lacks them, are written at every load.
            cabinetSeen = true;
            m.element (cabinetTag, 2, child.getNumProperties() + (child.hasProperty (sizeKey) ? 0 : 1)
                                          + (child.hasProperty (modulesKey) ? 0 : 1));
            for (int i = 0; i < child.getNumProperties(); ++i)
                m.attribute (child.getPropertyName (i), valueBytes (child[child.getPropertyName (i)]));
            if (! child.hasProperty (sizeKey))
                m.attribute (sizeKey, longestInt);
            if (! child.hasProperty (modulesKey))
                m.attribute (modulesKey, std::strlen (defaultCabinetModules));
            for (const auto& grandchild : child)
                m.tree (grandchild, 3);
        }
        else
        {
            m.tree (child, 2);
        }
        if (const auto* id = child.getPropertyPointer (idKey))
        {
            const auto found = costs.byId.find (id->toString());
            if (found != costs.byId.end() && named.insert (&found->first).second)
                namedCost += found->second;
        }
    }

    // Every parameter the file lacks gets its PARAM child.
    const auto missing = costs.byId.size() - named.size();
    m.elements += (long) missing;
    m.attributes += 2 * (long) missing;
    m.bytes += costs.total - namedCost;
    m.name (paramTag);
    m.name (idKey);
    m.name (valueKey);

    if (! cabinetSeen)
    {
        m.element (cabinetTag, 2, 2);
        m.attribute (sizeKey, longestInt);
        m.attribute (modulesKey, std::strlen (defaultCabinetModules));
    }

    // The cables as the graph writes them back: at most one per listed
    // child, each naming two module keys, two ports and a colour.
    m.element (cablesTag, 2, 0);
    {
        // One cable measured, then counted as many times: ports as the graph
        // keeps them (at most seven digits and a sign), a colour slot.
        Measure cable;
        cable.bytes = 0;
        cable.element (cableTag, 3, 5);
        for (const auto& [key, value] : { std::pair<const char*, size_t> { "sk", costs.longestKey }, { "sp", 8 },
                                          { "dk", costs.longestKey }, { "dp", 8 }, { "colourSlot", 2 } })
            cable.attribute (juce::Identifier (key), value);
        cable.finish();
        m.names.insert (cable.names.begin(), cable.names.end());
        m.elements += cableCount;
        m.attributes += 5L * cableCount;
        m.bytes += (size_t) cableCount * cable.bytes;
        m.depth = std::max (m.depth, 3);
    }

    // Each recorder's events, full: "tick:pitch:gate," with the longest
    // tick and pitch texts (a float pitch with four decimals).
    m.element (loopsTag, 2, 0);
    constexpr size_t longestEvent = 11 + 1 + 46 + 1 + 1 + 1;
    constexpr int recorders = (int) std::tuple_size_v<decltype (loopModules)>;
    for (int i = 0; i < recorders; ++i)
    {
        m.element (loopTag, 3, 2);
        m.attribute (juce::Identifier ("key"), costs.longestKey);
        m.attribute (juce::Identifier ("ev"), (size_t) zorlin::MemoryCore::maxEvents * longestEvent);
    }
    m.finish();

    const zorlin::xml::Limits limits;
    auto refuse = [why] (const juce::String& what)
    {
        if (why != nullptr)
            *why = "once saved, the patch would hold " + what + ", more than a patch may";
        return false;
    };
    if (m.bytes > limits.maxBytes)
        return refuse (juce::String ((juce::int64) m.bytes) + " bytes");
    if (m.depth > limits.maxDepth)
        return refuse (juce::String (m.depth) + " levels");
    if (m.elements > limits.maxElements)
        return refuse (juce::String ((juce::int64) m.elements) + " elements");
    if (m.attributes > limits.maxAttributes)
        return refuse (juce::String ((juce::int64) m.attributes) + " attributes");
    if (m.mostAttributesOnOne > limits.maxAttributesPerElement)
        return refuse (juce::String (m.mostAttributesOnOne) + " attributes on one element");
    if ((int) m.names.size() + extraNames > limits.maxNames)
        return refuse (juce::String ((int) m.names.size()) + " distinct names");
    return true;
}
