#include "engine/PatchSnapshot.h"

#include <cstring>

namespace zorlin
{

namespace
{
    // The parameter tree's names for its children and their properties.
    const juce::Identifier paramType ("PARAM");
    const juce::Identifier idKey ("id");
    const juce::Identifier valueKey ("value");

    // A parameter child of the shape the parameter tree makes: no children,
    // a text "id" and then a "value". Only these go into the value column;
    // anything else (a file's extra attributes, a missing value) is kept as
    // the tree itself holds it.
    bool isPlainParameter (const juce::ValueTree& child)
    {
        if (! child.hasType (paramType) || child.getNumChildren() != 0 || child.getNumProperties() != 2
            || child.getPropertyName (0) != idKey || child.getPropertyName (1) != valueKey)
            return false;
        const auto* id = child.getPropertyPointer (idKey);
        return id != nullptr && id->isString();
    }

    // The kinds of value the state writes as plain text.
    bool isText (const juce::var& v)
    {
        return v.isDouble() || v.isString() || v.isInt() || v.isInt64() || v.isBool() || v.isVoid();
    }

    // True when the state writes the two values as the same text. Two
    // doubles are compared bit for bit: JUCE's own comparison lets doubles
    // closer than its epsilon pass as equal though they are written apart.
    bool sameWritten (const juce::var& a, const juce::var& b)
    {
        if (a.isDouble() && b.isDouble())
        {
            const double x = a, y = b;
            return std::memcmp (&x, &y, sizeof (x)) == 0;
        }
        if (a.isString() && b.isString())
            return a.toString() == b.toString();
        if (isText (a) && isText (b))
            return a.toString() == b.toString();
        return a.equalsWithSameType (b);
    }

    // The same property names in the same order and, when `values` is set,
    // values written the same.
    bool sameProperties (const juce::ValueTree& a, const juce::ValueTree& b, bool values)
    {
        if (a.getNumProperties() != b.getNumProperties())
            return false;
        for (int i = 0; i < a.getNumProperties(); ++i)
        {
            const auto name = a.getPropertyName (i);
            if (name != b.getPropertyName (i)
                || (values && ! sameWritten (*a.getPropertyPointer (name), *b.getPropertyPointer (name))))
                return false;
        }
        return true;
    }

    // Type, properties in order and children, as the state would write them.
    // A state tree nests only a few levels (a load refuses deep ones).
    bool sameTree (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        if (a.getType() != b.getType() || ! sameProperties (a, b, true) || a.getNumChildren() != b.getNumChildren())
            return false;
        for (int i = 0; i < a.getNumChildren(); ++i)
            if (! sameTree (a.getChild (i), b.getChild (i)))
                return false;
        return true;
    }

    bool sameLayout (const PatchSnapshot::Layout& a, const PatchSnapshot::Layout& b)
    {
        if (&a == &b)
            return true;
        if (a.children.size() != b.children.size())
            return false;
        for (size_t i = 0; i < a.children.size(); ++i)
            if (! a.children[i].id.equalsWithSameType (b.children[i].id))
                return false;
        return true;
    }

    // How a value is stored: most are doubles that hold a float (what the
    // parameter tree writes), stored in four bytes.
    enum Kind : juce::uint8 { floatValue, doubleValue, otherValue };

    Kind kindOf (const juce::var& v)
    {
        if (! v.isDouble())
            return otherValue;
        const double d = v;
        return (double) (float) d == d ? floatValue : doubleValue;
    }

    bool isLongText (const juce::var& v)
    {
        return v.isString() && (size_t) v.toString().getNumBytesAsUTF8() >= PatchSnapshot::longTextBytes;
    }

    // Calls visit (tree, property name, ordinal) for every property of the
    // tree in the order the long texts are numbered: an element's properties,
    // then its children's, depth first.
    template <typename Visit>
    void forEachProperty (const juce::ValueTree& root, Visit&& visit)
    {
        int ordinal = 0;
        std::vector<juce::ValueTree> pending { root };
        while (! pending.empty())
        {
            auto tree = std::move (pending.back());
            pending.pop_back();
            for (int i = 0; i < tree.getNumProperties(); ++i)
                visit (tree, tree.getPropertyName (i), ordinal++);
            for (int i = tree.getNumChildren(); --i >= 0;)
                pending.push_back (tree.getChild (i));
        }
    }
} // namespace

PatchSnapshot PatchSnapshot::take (const juce::AudioProcessorValueTreeState& parameters,
                                   std::shared_ptr<const Layout>& known)
{
    const auto& state = parameters.state;
    PatchSnapshot s;
    s.rest = juce::ValueTree (state.getType());
    s.rest.copyPropertiesFrom (state, nullptr);

    const auto count = (size_t) state.getNumChildren();
    bool fits = known != nullptr && known->children.size() == count;
    s.values.reserve (count);

    for (size_t i = 0; i < count; ++i)
    {
        const auto child = state.getChild ((int) i);
        if (isPlainParameter (child))
        {
            fits = fits && known->children[i].id.equalsWithSameType (*child.getPropertyPointer (idKey));
            s.values.push_back (*child.getPropertyPointer (valueKey));
        }
        else if (child.hasType (paramType))
        {
            // Rare (a file with its own attributes on a parameter): the whole
            // tree is kept as it is.
            PatchSnapshot whole;
            whole.rest = state.createCopy();
            return whole;
        }
        else
        {
            fits = fits && known->children[i].id.isVoid();
            s.rest.appendChild (child.createCopy(), nullptr);
        }
    }

    if (! fits)
    {
        auto layout = std::make_shared<Layout>();
        layout->children.resize (count);
        for (size_t i = 0; i < count; ++i)
        {
            const auto child = state.getChild ((int) i);
            if (! isPlainParameter (child))
                continue;
            auto& entry = layout->children[i];
            entry.id = *child.getPropertyPointer (idKey);
            entry.raw = parameters.getRawParameterValue (entry.id.toString());
            ++layout->numParameters;
        }
        known = std::move (layout);
    }

    s.layout = known;
    return s;
}

void PatchSnapshot::replaceParameterValues (const std::unordered_map<const std::atomic<float>*, float>& replacements)
{
    if (layout == nullptr || replacements.empty())
        return;

    size_t v = 0;
    for (const auto& child : layout->children)
    {
        if (child.id.isVoid())
            continue;
        if (child.raw != nullptr)
            if (const auto found = replacements.find (child.raw); found != replacements.end())
                values[v] = found->second; // as the tree stores a knob's value: a float in a double var
        ++v;
    }
}

bool PatchSnapshot::sameAs (const PatchSnapshot& other) const
{
    if (isEmpty() || other.isEmpty())
        return isEmpty() == other.isEmpty();

    if ((layout == nullptr) != (other.layout == nullptr))
        return false;
    if (layout != nullptr && ! sameLayout (*layout, *other.layout))
        return false;

    if (values.size() != other.values.size())
        return false;
    for (size_t i = 0; i < values.size(); ++i)
        if (! sameWritten (values[i], other.values[i]))
            return false;

    return sameTree (rest, other.rest);
}

juce::MemoryBlock PatchSnapshot::toBytes (std::vector<LongText>* longTexts) const
{
    if (isEmpty())
        return {};

    juce::MemoryOutputStream out (values.size() * 5 + 4096);
    out.writeInt ((int) values.size());

    // The kinds first, then the values: a column of kinds packs to almost
    // nothing.
    for (const auto& v : values)
        out.writeByte ((char) kindOf (v));
    for (const auto& v : values)
    {
        switch (kindOf (v))
        {
            case floatValue:  out.writeFloat ((float) (double) v); break;
            case doubleValue: out.writeDouble ((double) v); break;
            case otherValue:  v.writeToStream (out); break;
        }
    }

    // The long texts leave an empty text in their place, in a copy: the
    // copy shares every string with `rest`, so it costs a walk, not the texts.
    auto written = rest;
    if (longTexts != nullptr)
    {
        longTexts->clear();
        forEachProperty (rest, [&] (const juce::ValueTree& tree, const juce::Identifier& name, int ordinal)
                         {
                             if (isLongText (tree[name]))
                                 longTexts->push_back ({ ordinal, tree[name] });
                         });
        if (! longTexts->empty())
        {
            written = rest.createCopy();
            auto next = longTexts->begin();
            forEachProperty (written, [&] (const juce::ValueTree& tree, const juce::Identifier& name, int ordinal)
                             {
                                 if (next != longTexts->end() && next->ordinal == ordinal)
                                 {
                                     juce::ValueTree (tree).setProperty (name, juce::String(), nullptr);
                                     ++next;
                                 }
                             });
        }
    }

    // How many texts were taken out, so bytes read back without them are refused.
    out.writeInt (longTexts != nullptr ? (int) longTexts->size() : 0);
    written.writeToStream (out);
    return out.getMemoryBlock();
}

PatchSnapshot PatchSnapshot::fromBytes (const juce::MemoryBlock& bytes, std::shared_ptr<const Layout> layout,
                                        const std::vector<LongText>& longTexts)
{
    juce::MemoryInputStream in (bytes, false);
    if (in.getNumBytesRemaining() < 4)
        return {};

    const auto count = in.readInt();
    const auto expected = layout != nullptr ? layout->numParameters : 0;
    if (count < 0 || (size_t) count != expected || in.getNumBytesRemaining() < count)
        return {};

    std::vector<juce::uint8> kinds ((size_t) count);
    in.read (kinds.data(), count);

    PatchSnapshot s;
    s.values.reserve ((size_t) count);
    for (auto kind : kinds)
    {
        switch (kind)
        {
            case floatValue:  s.values.push_back ((double) in.readFloat()); break;
            case doubleValue: s.values.push_back (in.readDouble()); break;
            case otherValue:  s.values.push_back (juce::var::readFromStream (in)); break;
            default:          return {};
        }
    }
    if (in.getNumBytesRemaining() < 4 || in.readInt() != (int) longTexts.size() || in.isExhausted())
        return {};

    s.rest = juce::ValueTree::readFromStream (in);
    if (! s.rest.isValid() || ! in.isExhausted())
        return {};

    // Each long text goes back to the empty text that holds its place.
    auto next = longTexts.begin();
    bool placed = true;
    forEachProperty (s.rest, [&] (const juce::ValueTree& tree, const juce::Identifier& name, int ordinal)
                     {
                         if (next == longTexts.end() || next->ordinal != ordinal)
                             return;
                         const auto* held = tree.getPropertyPointer (name);
                         placed = placed && held != nullptr && held->isString() && held->toString().isEmpty();
                         juce::ValueTree (tree).setProperty (name, next->text, nullptr);
                         ++next;
                     });
    if (! placed || next != longTexts.end())
        return {};

    // The children kept whole must be as many as the layout leaves room for.
    if (layout != nullptr && (size_t) s.rest.getNumChildren() != layout->children.size() - layout->numParameters)
        return {};

    s.layout = std::move (layout);
    return s;
}

juce::ValueTree PatchSnapshot::toTree() const
{
    if (isEmpty() || layout == nullptr)
        return rest.createCopy();

    juce::ValueTree tree (rest.getType());
    tree.copyPropertiesFrom (rest, nullptr);

    int other = 0;
    size_t value = 0;
    for (const auto& child : layout->children)
    {
        if (child.id.isVoid())
        {
            tree.appendChild (rest.getChild (other++).createCopy(), nullptr);
            continue;
        }
        juce::ValueTree parameter (paramType);
        parameter.setProperty (idKey, child.id, nullptr);
        parameter.setProperty (valueKey, values[value++], nullptr);
        tree.appendChild (parameter, nullptr);
    }
    return tree;
}

void PatchSnapshot::forEachNamedChild (const std::function<void (const juce::var& id, const juce::var* value)>& visit) const
{
    if (isEmpty())
        return;

    const auto visitWhole = [&visit] (const juce::ValueTree& child)
    {
        if (const auto* id = child.getPropertyPointer (idKey))
            visit (*id, child.getPropertyPointer (valueKey));
    };

    if (layout == nullptr)
    {
        for (const auto& child : rest)
            visitWhole (child);
        return;
    }

    int other = 0;
    size_t value = 0;
    for (const auto& child : layout->children)
    {
        if (child.id.isVoid())
            visitWhole (rest.getChild (other++));
        else
            visit (child.id, &values[value++]);
    }
}

bool PatchSnapshot::writeInto (juce::ValueTree& state) const
{
    if (isEmpty() || layout == nullptr || state.getType() != rest.getType())
        return false;

    const auto count = (size_t) state.getNumChildren();
    if (layout->children.size() != count)
        return false;

    // The same shape: the same kind of child at every place, each plain
    // parameter child naming the same parameter.
    for (size_t i = 0, other = 0; i < count; ++i)
    {
        const auto present = state.getChild ((int) i);
        const auto& child = layout->children[i];
        if (child.id.isVoid())
        {
            if (present.hasType (paramType) || present.getType() != rest.getChild ((int) other++).getType())
                return false;
        }
        else if (! isPlainParameter (present) || ! present.getPropertyPointer (idKey)->equalsWithSameType (child.id))
        {
            return false;
        }
    }

    // Root properties first, as a load sets them before the children.
    if (sameProperties (state, rest, false))
    {
        for (int i = 0; i < rest.getNumProperties(); ++i)
        {
            const auto name = rest.getPropertyName (i);
            const auto& next = *rest.getPropertyPointer (name);
            if (! sameWritten (*state.getPropertyPointer (name), next))
                state.setProperty (name, next, nullptr);
        }
    }
    else
    {
        state.removeAllProperties (nullptr);
        for (int i = 0; i < rest.getNumProperties(); ++i)
            state.setProperty (rest.getPropertyName (i), rest[rest.getPropertyName (i)], nullptr);
    }

    size_t value = 0;
    int other = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const auto& child = layout->children[i];
        if (child.id.isVoid())
        {
            state.removeChild ((int) i, nullptr);
            state.addChild (rest.getChild (other++).createCopy(), (int) i, nullptr);
            continue;
        }

        // Setting the child is what tells the parameter tree, which moves the
        // knob and tells the host. The tree writes a moved knob into its
        // child only now and then, so an unchanged child does not mean an
        // unchanged knob: one that stands apart hears of the value again.
        auto present = state.getChild ((int) i);
        const auto& next = values[value++];
        if (! sameWritten (*present.getPropertyPointer (valueKey), next))
            present.setProperty (valueKey, next, nullptr);
        else if (child.raw != nullptr && child.raw->load() != (float) next)
            present.sendPropertyChangeMessage (valueKey);
    }
    return true;
}

} // namespace zorlin
