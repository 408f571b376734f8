#include "engine/PluginProcessor.h"
#include "engine/ExactFloatParameter.h"
#include "engine/PatchXml.h"

#include "modules/MemoryCore.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_set>

namespace
{
    const juce::Identifier cablesTag ("CABLES");
    const juce::Identifier cableTag ("CABLE");
    const juce::Identifier cableKeys[] { "sk", "sp", "dk", "dp", "colourSlot" };
    const juce::Identifier loopKeys[] { "key", "ev" };
    const juce::Identifier loopsTag ("LOOPS");
    const juce::Identifier loopTag ("LOOP");
    const juce::Identifier paramTag ("PARAM");
    const juce::Identifier idKey ("id");
    const juce::Identifier valueKey ("value");

    struct StringHash
    {
        size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hash(); }
    };

    // The plain decimal form every saved value has: sign, digits with one
    // optional point, optional exponent, and a magnitude well inside a
    // double's range. Such text is a finite number without asking strtod.
    bool isPlainFiniteDecimal (const char* p, const char* end)
    {
        if (p != end && (*p == '-' || *p == '+'))
            ++p;

        int leading = 0, digits = 0;
        bool sawPoint = false, significant = false;
        for (; p != end; ++p)
        {
            if (*p >= '0' && *p <= '9')
            {
                ++digits;
                significant = significant || *p != '0';
                if (significant && ! sawPoint)
                    ++leading;
            }
            else if (*p == '.' && ! sawPoint)
            {
                sawPoint = true;
            }
            else
            {
                break;
            }
        }
        if (digits == 0)
            return false;

        int exponent = 0;
        if (p != end && (*p == 'e' || *p == 'E'))
        {
            ++p;
            const bool negative = p != end && *p == '-';
            if (p != end && (*p == '-' || *p == '+'))
                ++p;
            int expDigits = 0;
            for (; p != end && *p >= '0' && *p <= '9'; ++p, ++expDigits)
                if (expDigits < 6)
                    exponent = exponent * 10 + (*p - '0');
            if (expDigits == 0 || expDigits > 4)
                return false;
            if (negative)
                exponent = -exponent;
        }
        return p == end && leading + exponent < 300;
    }

    // A parameter value read from a file must be a plain finite number: text
    // that is not one would silently become 0 and overwrite the knob.
    bool isFiniteNumber (const juce::var& v)
    {
        if (v.isDouble() || v.isInt() || v.isInt64() || v.isBool())
            return std::isfinite ((double) v);

        if (! v.isString())
            return false;

        const auto raw = v.toString();
        const auto* start = raw.toRawUTF8();
        const auto* finish = start + std::strlen (start);
        if (finish - start <= 64 && isPlainFiniteDecimal (start, finish))
            return true;

        const auto text = raw.trim();
        if (text.isEmpty() || text.length() > 64)
            return false;

        start = text.toRawUTF8();
        char* end = nullptr;
        const auto value = std::strtod (start, &end);
        return end != start && *end == 0 && std::isfinite (value);
    }
    // A child that names a parameter must give it a number, or no value at
    // all (the parameter's default).
    bool holdsNumber (const juce::ValueTree& child)
    {
        const auto* value = child.getPropertyPointer (valueKey);
        return value == nullptr || isFiniteNumber (*value);
    }
} // namespace

// Numbers from files arrive as text of any size: read them as doubles and
// give `fallback` for anything that is not a finite number within the limits,
// rather than letting an int conversion overflow.
int ZorlinProcessor::readInt (const juce::var& v, int lo, int hi, int fallback)
{
    const auto d = v.isString() ? v.toString().trim().getDoubleValue() : (double) v;
    if (! std::isfinite (d))
        return fallback;
    return (int) juce::jlimit ((double) lo, (double) hi, std::trunc (d));
}

//==============================================================================
void ZorlinProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Every undo step saves the whole patch, so the tree is written out
    // directly; the bytes are the ones copyXmlToBinary (createPatchXml())
    // gives.
    refreshStateMirrors();
    const auto state = apvts.copyState();
    if (! stateWriter.write (state, destData))
        if (auto xml = state.createXml())
            copyXmlToBinary (*xml, destData);
}

void ZorlinProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

void ZorlinProcessor::refreshStateMirrors()
{
    writeCablesToState();
    writeLoopsToState();
    apvts.state.setProperty ("preset", currentProgram, nullptr);
}

std::unique_ptr<juce::XmlElement> ZorlinProcessor::createPatchXml()
{
    return copyPatchState().createXml();
}

juce::ValueTree ZorlinProcessor::copyPatchState()
{
    refreshStateMirrors();
    return apvts.copyState();
}

zorlin::PatchSnapshot ZorlinProcessor::snapshotPatchState()
{
    return currentSnapshot();
}

//==============================================================================
void ZorlinProcessor::writeCablesToState()
{
    struct Row
    {
        juce::String sk, dk;
        int sp, dp, colour;
    };
    std::vector<Row> rows;
    for (const auto& c : graph.view().cables())
    {
        auto sk = keyForIndex (c.srcModule);
        auto dk = keyForIndex (c.dstModule);
        if (sk.isNotEmpty() && dk.isNotEmpty())
            rows.push_back ({ std::move (sk), std::move (dk), c.srcPort, c.dstPort, c.effectiveColour() });
    }

    auto cablesNode = apvts.state.getOrCreateChildWithName (cablesTag, nullptr);

    // This runs before every save, undo step and favourite check, and the
    // state's listeners hear of every child removed and added: a list that
    // already reads the same, value types included, is left alone.
    const auto values = [] (const Row& r) { return std::array<juce::var, 5> { r.sk, r.sp, r.dk, r.dp, r.colour }; };
    auto same = cablesNode.getNumChildren() == (int) rows.size();
    for (int i = 0; same && i < (int) rows.size(); ++i)
    {
        const auto child = cablesNode.getChild (i);
        same = child.hasType (cableTag) && child.getNumChildren() == 0 && child.getNumProperties() == 5;
        const auto wanted = values (rows[(size_t) i]);
        for (int k = 0; same && k < 5; ++k)
        {
            const auto* v = child.getPropertyPointer (cableKeys[k]);
            same = child.getPropertyName (k) == cableKeys[k] && v != nullptr && v->equalsWithSameType (wanted[(size_t) k]);
        }
    }
    if (same)
        return;

    cablesNode.removeAllChildren (nullptr);
    for (const auto& r : rows)
    {
        juce::ValueTree cable (cableTag);
        const auto wanted = values (r);
        for (int k = 0; k < 5; ++k)
            cable.setProperty (cableKeys[k], wanted[(size_t) k], nullptr);
        cablesNode.appendChild (cable, nullptr);
    }
}

void ZorlinProcessor::rebuildCablesFromState()
{
    const auto cablesNode = apvts.state.getChildWithName (cablesTag);

    if (! cablesNode.isValid())
    {
        installDefaultPatch();
    }
    else
    {
        // The whole list is built first and committed once, so the audio
        // thread never plays a half-loaded patch; the commit checks each
        // cable as one added by hand and leaves out repeated endpoints.
        std::vector<zorlin::Cable> list;
        bool anyValid = false;
        for (const auto& child : cablesNode)
        {
            if (! child.hasProperty ("sk"))
                continue;

            const int src = indexForKey (child["sk"].toString());
            const int dst = indexForKey (child["dk"].toString());
            if (src < 0 || dst < 0)
                continue;

            // Out-of-range ports become -1 and are refused like any bad port.
            auto port = [] (const juce::var& v)
            {
                const auto p = readInt (v, -1, 1 << 20, -1);
                return p >= (1 << 20) ? -1 : p;
            };
            zorlin::Cable c { src, port (child["sp"]), dst, port (child["dp"]),
                              child.hasProperty ("colourSlot") ? readInt (child["colourSlot"], -1, 1000, -1) : -1 };

            anyValid = anyValid || graph.isValidCable (c);
            list.push_back (c);
        }

        if (! anyValid && cablesNode.getNumChildren() > 0)
            installDefaultPatch();
        else
            graph.commit (std::move (list));
    }

    notifyPatchChanged();
}

void ZorlinProcessor::writeLoopsToState()
{
    std::vector<std::pair<juce::String, juce::String>> rows;
    for (size_t i = 0; i < loopModules.size(); ++i)
        if (loopModules[i] != nullptr)
            if (auto text = loopModules[i]->encode(); text.isNotEmpty())
                rows.emplace_back (loopPrefix ((int) i), std::move (text));

    auto loopsNode = apvts.state.getOrCreateChildWithName (loopsTag, nullptr);

    // As with the cables: a list that reads the same is left alone.
    auto same = loopsNode.getNumChildren() == (int) rows.size();
    for (int i = 0; same && i < (int) rows.size(); ++i)
    {
        const auto child = loopsNode.getChild (i);
        const auto* key = child.getPropertyPointer (loopKeys[0]);
        const auto* events = child.getPropertyPointer (loopKeys[1]);
        same = child.hasType (loopTag) && child.getNumChildren() == 0 && child.getNumProperties() == 2
               && child.getPropertyName (0) == loopKeys[0] && key != nullptr && key->isString()
               && key->toString() == rows[(size_t) i].first && events != nullptr && events->isString()
               && events->toString() == rows[(size_t) i].second;
    }
    if (same)
        return;

    loopsNode.removeAllChildren (nullptr);
    for (const auto& [key, text] : rows)
    {
        juce::ValueTree loop (loopTag);
        loop.setProperty (loopKeys[0], key, nullptr);
        loop.setProperty (loopKeys[1], text, nullptr);
        loopsNode.appendChild (loop, nullptr);
    }
}

void ZorlinProcessor::readLoopsFromState()
{
    const auto loopsNode = apvts.state.getChildWithName (loopsTag);

    for (auto* loop : loopModules)
        if (loop != nullptr)
            loop->clearLoop();

    if (! loopsNode.isValid())
        return;

    for (const auto& child : loopsNode)
    {
        const auto key = child["key"].toString();
        for (size_t i = 0; i < loopModules.size(); ++i)
            if (loopModules[i] != nullptr && loopPrefix ((int) i) == key)
                loopModules[i]->decode (child["ev"].toString());
    }
}

void ZorlinProcessor::installDefaultPatch()
{
    struct End { const char* key; int port; };
    static const std::pair<End, End> defaults[] {
        { { "midi", 0 }, { "osc1", 0 } },  // pitch into the oscillator
        { { "midi", 1 }, { "envA", 0 } },  // gate into envelope 1
        { { "envA", 0 }, { "lpgA", 4 } },  // envelope opens gate channel 1
        { { "osc1", 0 }, { "lpgA", 0 } },  // oscillator through the gate
        { { "lpgA", 0 }, { "out", 0 } },
        { { "lpgA", 0 }, { "revA", 0 } },
        { { "revA", 0 }, { "out", 2 } },   // reverb left and right spread
        { { "revA", 1 }, { "out", 3 } },   // over the outer output pair
    };

    std::vector<zorlin::Cable> list;
    for (const auto& [src, dst] : defaults)
        list.push_back ({ indexForKey (src.key), src.port, indexForKey (dst.key), dst.port, -1 });

    graph.commit (std::move (list));
    writeCablesToState();
}

//==============================================================================
bool ZorlinProcessor::loadStateFromXml (const juce::XmlElement& xml)
{
    // Refused before anything changes: a foreign root would change the tree's
    // type.
    if (! xml.hasTagName (apvts.state.getType().toString()))
        return false;

    // Under the same limits as a patch read from text: the tree is copied and
    // written out recursively from here on.
    auto tree = zorlin::xml::treeFromElement (xml);
    return tree.isValid() && loadStateTree (std::move (tree));
}

// Each parameter's id and position, and the ids older patches lack with the
// value they get, in the order they are added. Built once: the layout never
// changes.
struct ZorlinProcessor::StateIndex
{
    std::vector<juce::RangedAudioParameter*> params;
    // The parameter tree's own record of each value, in real units: what it
    // compares a loaded value with.
    std::vector<std::atomic<float>*> rawValues;
    // The float knobs, which a load sets to their stored values exactly;
    // null for the others, whose whole steps the tree's own load hits.
    std::vector<zorlin::ExactFloatParameter*> exactKnobs;
    std::vector<juce::String> ids;
    std::unordered_map<juce::String, int, StringHash> positionOf;
    // The same ids by their text, for the state reader.
    zorlin::patchXml::ParameterIds idTexts;
    std::vector<std::pair<int, float>> olderPatchDefaults;
    // The parameter each id-carrying child of the last loaded tree named, by
    // child position: saved states list their children in the same order,
    // so most ids are found by one comparison instead of a hash.
    std::vector<int> lastOrder;

    int find (const juce::String& id, size_t child)
    {
        if (child < lastOrder.size() && lastOrder[child] >= 0 && ids[(size_t) lastOrder[child]] == id)
            return lastOrder[child];

        const auto found = positionOf.find (id);
        const int position = found != positionOf.end() ? found->second : -1;
        if (child >= lastOrder.size())
            lastOrder.resize (child + 1, -1);
        lastOrder[child] = position;
        return position;
    }

    // Sets every float knob that a child of `tree` names to the child's
    // value (its default when the child has none) exactly. Done before the
    // parameter tree hears of the values, it then finds each knob already
    // where its child says and leaves it, instead of moving it through its
    // 0..1 position, which lands near the value by an amount that depends on
    // where the knob stood. The child then holds the value the knob took as
    // the number the tree itself writes for it (a value from text, or one
    // the knob cannot take: beyond its range, between its steps), so the
    // state saves what the knob holds and the text is read only once.
    // `parameterOf` gives the parameter of each child by position, -1 for
    // none; without it each child's id is looked up.
    void setKnobsExactly (const juce::ValueTree& tree, const std::vector<int>* parameterOf)
    {
        size_t named = 0;
        for (int i = 0; i < tree.getNumChildren(); ++i)
        {
            auto child = tree.getChild (i);
            int parameter = -1;
            if (parameterOf != nullptr)
            {
                parameter = (size_t) i < parameterOf->size() ? (*parameterOf)[(size_t) i] : -1;
            }
            else if (const auto* id = child.getPropertyPointer (idKey))
            {
                parameter = find (id->toString(), named++);
            }
            if (parameter < 0)
                continue;

            if (auto* knob = exactKnobs[(size_t) parameter])
            {
                const auto* value = child.getPropertyPointer (valueKey);
                knob->setExactly (value != nullptr ? (float) *value : knob->getExactDefault());
                const auto held = (double) knob->get();
                if (value != nullptr && ! (value->isDouble() && (double) *value == held))
                    child.setProperty (valueKey, held, nullptr);
            }
        }
    }
};

const ZorlinProcessor::StateIndex& ZorlinProcessor::stateIndex()
{
    if (stateIndexTable != nullptr)
        return *stateIndexTable;

    auto index = std::make_shared<StateIndex>();
    for (auto* p : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            index->positionOf.emplace (ranged->getParameterID(), (int) index->params.size());
            index->ids.push_back (ranged->getParameterID());
            index->idTexts.add (index->ids.back());
            index->params.push_back (ranged);
            index->rawValues.push_back (apvts.getRawParameterValue (ranged->getParameterID()));
            index->exactKnobs.push_back (dynamic_cast<zorlin::ExactFloatParameter*> (ranged));
        }
    }

    auto older = [&] (const juce::String& id, float value)
    {
        if (const auto found = index->positionOf.find (id); found != index->positionOf.end())
            index->olderPatchDefaults.emplace_back (found->second, value);
    };
    for (int i = 0; i < (int) seqModules.size(); ++i)
        for (auto row : { "A", "B" })
            older (seqPrefix (i) + row + ".gate", 0.0f);
    for (int i = 0; i < (int) rotModules.size(); ++i)
        older (rotPrefix (i) + ".gate", 0.0f);
    for (int i = 0; i < (int) seqModules.size(); ++i)
        for (auto row : { "A", "B" })
            for (int step = 1; step <= 16; ++step)
                older (seqPrefix (i) + row + ".play" + juce::String (step), 1.0f);
    for (int i = 0; i < (int) rotModules.size(); ++i)
        for (int step = 1; step <= 12; ++step)
            older (rotPrefix (i) + ".play" + juce::String (step), 1.0f);

    stateIndexTable = std::move (index);
    return *stateIndexTable;
}

bool ZorlinProcessor::restoreState (const void* data, int sizeInBytes)
{
    // Read straight into a tree, under the reader's limits; the numbers this
    // program wrote come back as numbers, the parameter ids as the
    // parameters' own strings.
    auto tree = zorlin::patchXml::treeFromBinary (data, sizeInBytes, &stateWriter.numbers(), nullptr, &stateIndex().idTexts);
    return tree.isValid() && loadStateTree (std::move (tree));
}

bool ZorlinProcessor::isRestorableState (const void* data, int sizeInBytes)
{
    const auto tree = zorlin::patchXml::treeFromBinary (data, sizeInBytes);
    if (! tree.hasType (stateType) || ! fitsWhenSaved (tree))
        return false;
    for (const auto& child : tree)
        if (child.hasProperty (idKey) && ! holdsNumber (child))
            return false;
    return true;
}

namespace
{
    bool samePropertyNames (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        if (a.getNumProperties() != b.getNumProperties())
            return false;
        for (int i = 0; i < a.getNumProperties(); ++i)
            if (a.getPropertyName (i) != b.getPropertyName (i))
                return false;
        return true;
    }

    // Each property of `from` into `to`, which has the same names in the same
    // order; only values that differ (in type or value) are set, so only
    // they notify. True when any was set.
    bool copyChangedProperties (juce::ValueTree& to, const juce::ValueTree& from)
    {
        bool changed = false;
        for (int i = 0; i < from.getNumProperties(); ++i)
        {
            const auto name = from.getPropertyName (i);
            const auto* value = from.getPropertyPointer (name);
            const auto* present = to.getPropertyPointer (name);
            if (value != nullptr && (present == nullptr || ! present->equalsWithSameType (*value)))
            {
                to.setProperty (name, *value, nullptr);
                changed = true;
            }
        }
        return changed;
    }
} // namespace

// A load between two states of the same shape (the same children in the same
// order, the parameters with the same ids and properties: every undo step and
// most loads) writes the new values into the present tree instead of
// replacing it. The parameter tree then hears only of the values that
// changed, instead of looking up every parameter again, and the old tree is
// not torn down; the tree ends up holding exactly what `tree` holds, as
// after a replacement. False, with nothing changed, for any other shape.
bool ZorlinProcessor::updateStateInPlace (const juce::ValueTree& tree, const std::vector<int>& parameterOf)
{
    auto& state = apvts.state;
    const int count = tree.getNumChildren();
    if (state.getNumChildren() != count)
        return false;

    for (int i = 0; i < count; ++i)
    {
        const auto present = state.getChild (i);
        const auto next = tree.getChild (i);
        if (present.getType() != next.getType())
            return false;
        if (next.hasType (paramTag) && ! samePropertyNames (present, next))
            return false;
        if (next.hasType (paramTag))
        {
            const auto* presentId = present.getPropertyPointer (idKey);
            const auto* nextId = next.getPropertyPointer (idKey);
            if ((presentId == nullptr) != (nextId == nullptr)
                || (presentId != nullptr && ! presentId->equalsWithSameType (*nextId)))
                return false;
        }
    }

    if (samePropertyNames (state, tree))
    {
        copyChangedProperties (state, tree);
    }
    else
    {
        state.removeAllProperties (nullptr);
        for (int i = 0; i < tree.getNumProperties(); ++i)
            state.setProperty (tree.getPropertyName (i), tree[tree.getPropertyName (i)], nullptr);
    }

    const auto& index = *stateIndexTable;
    for (int i = 0; i < count; ++i)
    {
        auto present = state.getChild (i);
        const auto next = tree.getChild (i);
        const auto parameter = (size_t) i < parameterOf.size() ? parameterOf[(size_t) i] : -1;

        if (next.hasType (paramTag))
        {
            // The parameter tree writes a moved knob into its child only now
            // and then, so an unchanged child does not mean an unchanged
            // knob: one that differs from its child hears of it as a
            // replacement would have told it.
            if (! copyChangedProperties (present, next) && parameter >= 0)
            {
                auto* param = index.params[(size_t) parameter];
                auto* raw = index.rawValues[(size_t) parameter];
                const auto target = present.hasProperty (valueKey) ? (float) present[valueKey]
                                                                    : param->convertFrom0to1 (param->getDefaultValue());
                if (raw == nullptr || raw->load() != target)
                    present.sendPropertyChangeMessage (valueKey);
            }
        }
        else
        {
            // The few other children (cables, loops, cabinet, other
            // subsystems' data) are swapped whole.
            state.removeChild (i, nullptr);
            state.addChild (next.createCopy(), i, nullptr);
        }
    }
    return true;
}

bool ZorlinProcessor::loadStateTree (juce::ValueTree tree)
{
    if (! tree.hasType (apvts.state.getType()))
        return false;

    stateIndex();
    auto& index = *stateIndexTable;

    // Which parameters the file names (any child with an "id" counts, as
    // the parameter tree itself finds them by id alone).
    // The parameter each child names, by child position, is kept for the
    // in-place update.
    std::vector<char> named (index.params.size(), 0);
    std::vector<int> parameterOf ((size_t) tree.getNumChildren(), -1);
    bool namedTwice = false;
    size_t position = 0;
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);
        const auto* id = child.getPropertyPointer (idKey);
        if (id == nullptr)
            continue;
        if (! holdsNumber (child))
            return false;

        const auto parameter = index.find (id->toString(), position++);
        parameterOf[(size_t) i] = parameter;
        if (parameter >= 0)
        {
            namedTwice = namedTwice || named[(size_t) parameter] != 0;
            named[(size_t) parameter] = 1;
        }
    }

    if (! fitsWhenSaved (tree))
        return false;

    stopAudition();

    auto addMissing = [&] (int parameter, float value)
    {
        if (named[(size_t) parameter] != 0)
            return;
        named[(size_t) parameter] = 1;
        juce::ValueTree param (paramTag);
        param.setProperty (idKey, index.ids[(size_t) parameter], nullptr);
        param.setProperty (valueKey, value, nullptr);
        tree.appendChild (param, nullptr);
        parameterOf.push_back (parameter);
    };

    // Patches saved before the sequencers had gate lengths and step switches
    // get those parameters' defaults rather than whatever was loaded last.
    for (const auto& [parameter, value] : index.olderPatchDefaults)
        addMissing (parameter, value);

    // Every other parameter the file lacks keeps its present value: it gets
    // a PARAM child holding that value before the tree is swapped in.
    for (size_t i = 0; i < index.params.size(); ++i)
        if (named[i] == 0)
            addMissing ((int) i, index.params[i]->convertFrom0to1 (index.params[i]->getValue()));

    // Every float knob takes its value exactly before the tree hears of the
    // new values (see setKnobsExactly). A file that names a knob twice gets
    // this once more after the swap, in which the tree moved the knob to
    // each child's value in turn: the last child counts, as it does for the
    // tree.
    index.setKnobsExactly (tree, &parameterOf);

    if (! updateStateInPlace (tree, parameterOf))
        apvts.replaceState (tree);
    if (namedTwice)
        index.setKnobsExactly (tree, &parameterOf);

    finishStateLoad();
    return true;
}

// Loads a snapshot as a whole-patch load of its state would, without a new
// step. Between states of the same shape only what differs is written; any
// other snapshot goes through the load itself.
bool ZorlinProcessor::restoreSnapshot (const zorlin::PatchSnapshot& snapshot)
{
    if (snapshot.isEmpty())
        return false;

    stopAudition();
    if (! snapshot.writeInto (apvts.state))
        return loadStateTree (snapshot.toTree());

    // The tree moved each changed float knob through its 0..1 position,
    // which lands only near the value: the knobs take their values exactly.
    stateIndex();
    stateIndexTable->setKnobsExactly (apvts.state, nullptr);

    finishStateLoad();
    return true;
}

void ZorlinProcessor::finishStateLoad()
{
    const auto& state = apvts.state;
    const auto tempo = state.getProperty ("generationTempo", 0.0);
    const auto bpm = tempo.isString() ? tempo.toString().getDoubleValue() : (double) tempo;
    signals.generationTempo.store (std::isfinite (bpm) && bpm > 0.0 ? (float) bpm : 0.0f);

    if (! (bool) state.getProperty ("animOn", false))
        animator.reset();

    const auto programs = juce::jmax (1, getNumPrograms());
    currentProgram = readInt (state.getProperty ("preset", currentProgram), 0, programs - 1, currentProgram);

    rebuildCablesFromState();
    ensureCabinetDefaults();
    refreshPlacedHints();
    readLoopsFromState();
    reanchorAnimation();
    notifyCabinetChanged();
}
