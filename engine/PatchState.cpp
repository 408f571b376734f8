#include "engine/PluginProcessor.h"
#include "engine/ExactFloatParameter.h"
#include "engine/NumberText.h"
#include "engine/PatchXml.h"

#include "modules/MemoryCore.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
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
    const auto d = v.isString() ? zorlin::readNumberText (v.toString().trim().toRawUTF8()) : (double) v;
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
bool ZorlinProcessor::loadStateFromXml (const juce::XmlElement& xml, zorlin::StandingKnobs* standing)
{
    // Refused before anything changes: a foreign root would change the tree's
    // type.
    if (! xml.hasTagName (apvts.state.getType().toString()))
        return false;

    // Under the same limits as a patch read from text: the tree is copied and
    // written out recursively from here on.
    auto tree = zorlin::xml::treeFromElement (xml);
    return tree.isValid() && loadStateTree (std::move (tree), standing);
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
    // so most ids are found by one comparison instead of a hash. The
    // present tree's children are looked up the same way, with a record of
    // their own.
    std::vector<int> lastOrder, presentOrder;
    // The parameters the file being loaded lacks, with the values they get,
    // in the order the state lists them: kept between loads, so a load
    // reuses its room.
    std::vector<std::pair<int, double>> filled;
    // Room the in-place update reuses from load to load.
    std::vector<int> presentOf, source, targetOf, ranks, rankOf, moving, tails, tailAt, previous;
    std::vector<char> stays;
    // Room the load reuses: which parameters the file names, and the
    // parameter each of its children names.
    std::vector<char> named;
    std::vector<int> parameterOf;

    // The order in which a load lists the parameters its file lacks (those
    // older patches lack first, then the layout's order), each parameter's
    // place in it, and the value an older patch's missing parameter gets
    // (NaN for the rest).
    std::vector<int> fillOrder, fillRank;
    std::vector<float> olderDefault;

    // What the last load left: the file's children (the parameter of each
    // in `fileParams`), then a child for every parameter the file did not
    // name, in fill order, then `trailing` children without an id that were
    // appended since (the cabinet, the cable list). `known` while nothing
    // else added, removed or moved a child, or changed an id. The knobs
    // moved since, or whose children changed, are listed in `dirty`; the
    // next load looks only at them, the children the last file and the new
    // one name, and leaves every other child as it is: it already holds
    // what that load would write.
    struct Record : juce::AudioProcessorListener, juce::ValueTree::Listener
    {
        Record (StateIndex& indexToUse, juce::AudioProcessor& processorToUse, juce::ValueTree& stateToUse)
            : index (indexToUse), processor (processorToUse), state (stateToUse)
        {
            const auto count = index.params.size();
            positionOfProcessorIndex.assign ((size_t) processor.getParameters().size(), -1);
            for (size_t i = 0; i < count; ++i)
            {
                const auto at = index.params[i]->getParameterIndex();
                if (at >= 0 && (size_t) at < positionOfProcessorIndex.size())
                    positionOfProcessorIndex[(size_t) at] = (int) i;
            }
            namedLast.assign (count, 0);
            dirtyFlags.reset (new std::atomic<uint8_t>[count]);
            dirtyList.reset (new std::atomic<int>[count]);
            for (size_t i = 0; i < count; ++i)
            {
                dirtyFlags[i].store (0);
                dirtyList[i].store (0);
            }
            processor.addListener (this);
            state.addListener (this);
        }

        ~Record() override
        {
            state.removeListener (this);
            processor.removeListener (this);
        }

        StateIndex& index;
        juce::AudioProcessor& processor;
        juce::ValueTree& state;
        std::vector<int> positionOfProcessorIndex;

        bool known = false;
        std::vector<int> fileParams;
        std::vector<char> namedLast;
        std::vector<int> namedRanks;  // fill ranks of the parameters named, sorted
        int trailing = 0;

        // Any thread may move a knob: marks are atomics, each parameter
        // listed once until the next load takes the list. A list that
        // cannot be read whole (full, or an entry still being written) is
        // `lost`, and the next load looks at everything.
        std::unique_ptr<std::atomic<uint8_t>[]> dirtyFlags;
        std::unique_ptr<std::atomic<int>[]> dirtyList;  // parameter + 1; 0 while unwritten
        std::atomic<int> dirtyCount { 0 };
        std::atomic<bool> lost { false };

        void markDirty (int parameter)
        {
            if (parameter < 0 || dirtyFlags[(size_t) parameter].exchange (1) != 0)
                return;
            const auto at = dirtyCount.fetch_add (1);
            if (at < (int) index.params.size())
                dirtyList[(size_t) at].store (parameter + 1);
            else
                lost.store (true);
        }

        // The parameters marked since the last call, into `into`; false when
        // the list was lost.
        bool takeDirty (std::vector<int>& into)
        {
            into.clear();
            const auto count = std::min (dirtyCount.exchange (0), (int) index.params.size());
            bool whole = ! lost.exchange (false);
            for (int i = 0; i < count; ++i)
            {
                const auto entry = dirtyList[(size_t) i].exchange (0);
                if (entry == 0)
                    whole = false;
                else
                    into.push_back (entry - 1);
            }
            for (const auto parameter : into)
                dirtyFlags[(size_t) parameter].store (0);
            if (! whole)
                for (size_t i = 0; i < index.params.size(); ++i)
                    dirtyFlags[i].store (0);
            return whole;
        }

        // Called once a load has written its tree and its knobs: what it
        // left is known from here on.
        void loaded (const std::vector<int>& parameterOf, int fileChildren)
        {
            for (const auto parameter : fileParams)
                if (parameter >= 0)
                    namedLast[(size_t) parameter] = 0;
            fileParams.assign (parameterOf.begin(), parameterOf.begin() + fileChildren);
            namedRanks.clear();
            for (const auto parameter : fileParams)
            {
                if (parameter >= 0 && namedLast[(size_t) parameter] == 0)
                {
                    namedLast[(size_t) parameter] = 1;
                    namedRanks.push_back (index.fillRank[(size_t) parameter]);
                }
            }
            std::sort (namedRanks.begin(), namedRanks.end());
            trailing = 0;
            takeDirty (scratch);
            known = true;
        }

        void forget() { known = false; }

        // Where the last load put the child of `parameter`, which its file
        // did not name.
        int lastFilledPosition (int parameter) const
        {
            const auto rank = index.fillRank[(size_t) parameter];
            const auto below = std::lower_bound (namedRanks.begin(), namedRanks.end(), rank) - namedRanks.begin();
            return (int) fileParams.size() + rank - (int) below;
        }

        std::vector<int> scratch;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float) override
        {
            if (parameterIndex >= 0 && (size_t) parameterIndex < positionOfProcessorIndex.size())
                markDirty (positionOfProcessorIndex[(size_t) parameterIndex]);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
        {
            if (tree == state || tree.getParent() != state)
                return;
            if (property == idKey)
            {
                forget();
                return;
            }
            if (const auto* id = tree.getPropertyPointer (idKey))
                if (const auto found = index.positionOf.find (id->toString()); found != index.positionOf.end())
                    markDirty (found->second);
        }
        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
        {
            if (parent != state)
                return;
            if (! child.hasProperty (idKey) && parent.indexOf (child) == parent.getNumChildren() - 1)
                ++trailing;
            else
                forget();
        }
        void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override
        {
            if (parent == state)
                forget();
        }
        void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override
        {
            if (parent == state)
                forget();
        }
        void valueTreeRedirected (juce::ValueTree&) override { forget(); }
    };
    std::unique_ptr<Record> record;

    // The load of `tree` into `state` from the last load's layout (below);
    // the file's parameters are in `named` and `parameterOf`.
    bool updateFromLastLoad (juce::ValueTree& state, const juce::ValueTree& tree);

    // The parameter tree writes a moved knob into its child only now and
    // then, so an unchanged child does not mean an unchanged knob: one that
    // differs from its child hears of it as a replacement would have told it.
    void tellKnobIfItDiffers (juce::ValueTree& child, int parameter)
    {
        auto* param = params[(size_t) parameter];
        auto* raw = rawValues[(size_t) parameter];
        const auto target = child.hasProperty (valueKey) ? (float) child[valueKey]
                                                         : param->convertFrom0to1 (param->getDefaultValue());
        if (raw == nullptr || raw->load() != target)
            child.sendPropertyChangeMessage (valueKey);
    }

    // Whether `child` is what a load writes for a parameter the file lacks:
    // its id and its value, in that order.
    bool isFilledChild (const juce::ValueTree& child, int parameter) const
    {
        const auto* id = child.getPropertyPointer (idKey);
        return child.getNumProperties() == 2 && child.getPropertyName (0) == idKey
               && child.getPropertyName (1) == valueKey && id != nullptr && id->isString()
               && id->toString() == ids[(size_t) parameter];
    }

    // Room the load from the last one's layout reuses.
    std::vector<int> quickPresent, newRanks, dirtyNow, quickRemoved, leaving;
    std::vector<char> quickUsed, quickFresh;
    std::vector<std::pair<int, juce::ValueTree>> quickKept;
    std::vector<std::pair<int, double>> quickFilled;
    struct Leaving
    {
        int rank;
        juce::ValueTree child, landmark;
    };
    std::vector<Leaving> quickLeaving;

    int find (const juce::String& id, size_t child) { return find (id, child, lastOrder); }
    int findPresent (const juce::String& id, size_t child) { return find (id, child, presentOrder); }

    int find (const juce::String& id, size_t child, std::vector<int>& order)
    {
        if (child < order.size() && order[child] >= 0 && ids[(size_t) order[child]] == id)
            return order[child];

        const auto found = positionOf.find (id);
        const int position = found != positionOf.end() ? found->second : -1;
        if (child >= order.size())
            order.resize (child + 1, -1);
        order[child] = position;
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

    // A knob that stands through a load keeps its value: each child of
    // `tree` that names it is given that value where it reads another number,
    // as the parameter tree writes a knob it saw move, and the position the
    // child would have given the knob is reported. A knob the file does not
    // name keeps its value anyway, or takes the value older patches lack
    // (which is no passing value either).
    void keepStandingKnobs (juce::ValueTree& tree, const std::vector<int>& parameterOf, zorlin::StandingKnobs& standing)
    {
        std::vector<float> targets (params.size(), std::numeric_limits<float>::quiet_NaN());
        for (int i = 0; i < tree.getNumChildren(); ++i)
        {
            const auto parameter = (size_t) i < parameterOf.size() ? parameterOf[(size_t) i] : -1;
            if (parameter < 0 || ! standing.holds (*params[(size_t) parameter]))
                continue;

            auto* param = params[(size_t) parameter];
            auto child = tree.getChild (i);
            const auto* value = child.getPropertyPointer (valueKey);
            const auto* exact = exactKnobs[(size_t) parameter];
            if (value == nullptr)
                targets[(size_t) parameter] = zorlin::defaultReading (*param).position;
            else if (exact != nullptr)
                targets[(size_t) parameter] = param->convertTo0to1 ((float) *value);
            else
                targets[(size_t) parameter] = zorlin::readingAfterMove (*param, param->convertTo0to1 ((float) *value), 0.0f).position;

            const auto held = rawValues[(size_t) parameter]->load();
            if (value == nullptr || (float) *value != held)
                child.setProperty (valueKey, held, nullptr);
        }
        for (size_t parameter = 0; parameter < targets.size(); ++parameter)
            if (! std::isnan (targets[parameter]))
                standing.targets.emplace_back (params[parameter], targets[parameter]);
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

    const auto count = index->params.size();
    index->fillRank.assign (count, -1);
    index->olderDefault.assign (count, std::numeric_limits<float>::quiet_NaN());
    auto fill = [&index] (int parameter)
    {
        if (index->fillRank[(size_t) parameter] >= 0)
            return false;
        index->fillRank[(size_t) parameter] = (int) index->fillOrder.size();
        index->fillOrder.push_back (parameter);
        return true;
    };
    for (const auto& [parameter, value] : index->olderPatchDefaults)
        if (fill (parameter))
            index->olderDefault[(size_t) parameter] = value;
    for (size_t i = 0; i < count; ++i)
        fill ((int) i);
    index->record = std::make_unique<StateIndex::Record> (*index, *this, apvts.state);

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

namespace
{
    // The tree's own properties become those of `from`; where the names are
    // the same, in the same order, only the values that differ are set.
    void takeRootProperties (juce::ValueTree& state, const juce::ValueTree& from)
    {
        if (samePropertyNames (state, from))
        {
            copyChangedProperties (state, from);
            return;
        }
        state.removeAllProperties (nullptr);
        for (int i = 0; i < from.getNumProperties(); ++i)
            state.setProperty (from.getPropertyName (i), from[from.getPropertyName (i)], nullptr);
    }

    // The positions, in `order`, of a longest run of increasing values (not
    // necessarily adjacent): the children that can stay where they are while
    // the others move around them.
    // `tails`, `tailAt`, `previous` and `stays` are room reused from call
    // to call; `stays` holds the answer.
    void longestIncreasing (const std::vector<int>& order, std::vector<int>& tails, std::vector<int>& tailAt,
                            std::vector<int>& previous, std::vector<char>& stays)
    {
        tails.clear();
        tailAt.clear();
        previous.assign (order.size(), -1);
        for (int i = 0; i < (int) order.size(); ++i)
        {
            const auto slot = (size_t) (std::lower_bound (tails.begin(), tails.end(), order[(size_t) i]) - tails.begin());
            if (slot > 0)
                previous[(size_t) i] = tailAt[slot - 1];
            if (slot == tails.size())
            {
                tails.push_back (order[(size_t) i]);
                tailAt.push_back (i);
            }
            else
            {
                tails[slot] = order[(size_t) i];
                tailAt[slot] = i;
            }
        }
        stays.assign (order.size(), 0);
        for (int i = tailAt.empty() ? -1 : tailAt.back(); i >= 0; i = previous[(size_t) i])
            stays[(size_t) i] = 1;
    }
} // namespace

// Most loads keep the present tree and write the new values into it instead
// of replacing it: the parameter tree then hears only of the values that
// changed, instead of looking up every parameter again, and the thousands of
// parameter children are neither torn down nor built anew. The new state is
// `tree`'s children followed by a PARAM child for each of the index's
// `filled` (a parameter the file lacks and the value it gets). Each parameter's present
// child serves as its new one where it has the same properties; the others
// (cables, loops, cabinet, ids no parameter has) are removed or added, and
// the kept ones are moved into the new order. The tree ends up holding
// exactly what a replacement would give, with the same values and links.
// False, with nothing changed, where that would cost more than a
// replacement (many children to add, remove or move) or could link a
// parameter differently (an id on two children, or on a child that is no
// PARAM).
bool ZorlinProcessor::updateStateInPlace (const juce::ValueTree& tree, const std::vector<int>& parameterOf)
{
    auto& state = apvts.state;
    auto& index = *stateIndexTable;
    const auto& filled = index.filled;
    const int fileCount = tree.getNumChildren();
    const int total = fileCount + (int) filled.size();
    const int presentCount = state.getNumChildren();

    // Each child added, removed or moved costs a pass over the children
    // (the array shifts); a replacement costs a few such passes per child.
    // A saved patch lists its knobs by id, while a file that names few gets
    // the rest in their layout order: between the two nearly every child
    // moves, and the replacement is the cheaper way.
    const int maxRebuilt = 256, maxMoved = std::max (256, presentCount / 8);

    // The present child of each parameter.
    auto& presentOf = index.presentOf;
    presentOf.assign (index.params.size(), -1);
    size_t named = 0;
    for (int i = 0; i < presentCount; ++i)
    {
        const auto child = state.getChild (i);
        const auto* id = child.getPropertyPointer (idKey);
        if (id == nullptr)
            continue;
        const auto parameter = index.findPresent (id->toString(), named++);
        if (parameter < 0)
            continue;
        if (! child.hasType (paramTag) || presentOf[(size_t) parameter] >= 0)
            return false;
        presentOf[(size_t) parameter] = i;
    }

    // The present child each new one reuses (-1: a copy of it is added), and
    // the new position of each present child (-1: removed).
    auto& source = index.source;
    auto& targetOf = index.targetOf;
    source.assign ((size_t) total, -1);
    targetOf.assign ((size_t) presentCount, -1);
    int added = 0;
    for (int j = 0; j < total; ++j)
    {
        const bool fromFile = j < fileCount;
        const auto parameter = fromFile ? ((size_t) j < parameterOf.size() ? parameterOf[(size_t) j] : -1)
                                        : filled[(size_t) (j - fileCount)].first;
        const auto presentIndex = parameter >= 0 ? presentOf[(size_t) parameter] : -1;
        if (fromFile && parameter >= 0 && ! tree.getChild (j).hasType (paramTag))
            return false;

        if (presentIndex >= 0)
        {
            const auto present = state.getChild (presentIndex);
            const auto* presentId = present.getPropertyPointer (idKey);
            bool same = false;
            if (fromFile)
            {
                const auto next = tree.getChild (j);
                same = samePropertyNames (present, next) && presentId->equalsWithSameType (next[idKey]);
            }
            else
            {
                same = index.isFilledChild (present, parameter);
            }
            if (same)
            {
                source[(size_t) j] = presentIndex;
                targetOf[(size_t) presentIndex] = j;
                continue;
            }
        }
        // A file of many children no parameter has: replaced, without
        // looking at the rest.
        if (++added > maxRebuilt)
            return false;
    }

    const int removed = presentCount - (total - added);
    if (added + removed > maxRebuilt)
        return false;

    // The kept children's places in the new order, by rank among them, as
    // they stand now; the longest increasing run of them stays put.
    auto& ranks = index.ranks;
    ranks.clear();
    {
        auto& rankOf = index.rankOf;
        rankOf.assign ((size_t) total, -1);
        int rank = 0;
        for (int j = 0; j < total; ++j)
            if (source[(size_t) j] >= 0)
                rankOf[(size_t) j] = rank++;
        for (int i = 0; i < presentCount; ++i)
            if (targetOf[(size_t) i] >= 0)
                ranks.push_back (rankOf[(size_t) targetOf[(size_t) i]]);
    }
    auto& stays = index.stays;
    longestIncreasing (ranks, index.tails, index.tailAt, index.previous, stays);
    auto& moving = index.moving;
    moving.clear();
    for (size_t i = 0; i < ranks.size(); ++i)
        if (stays[i] == 0)
            moving.push_back (ranks[i]);
    if ((int) moving.size() > maxMoved)
        return false;

    // From here on the present tree changes. Its own properties first.
    takeRootProperties (state, tree);

    for (int i = presentCount; --i >= 0;)
        if (targetOf[(size_t) i] < 0)
            state.removeChild (i, nullptr);

    // Each child out of order goes right after the one of the rank before
    // it, in rising rank: those before it are then all in order.
    std::sort (moving.begin(), moving.end());
    for (const auto rank : moving)
    {
        const auto at = [&ranks] (int r) { return (int) (std::find (ranks.begin(), ranks.end(), r) - ranks.begin()); };
        const int from = at (rank);
        int to = 0;
        if (rank > 0)
        {
            const int after = at (rank - 1);
            to = from < after ? after : after + 1;
        }
        state.moveChild (from, to, nullptr);
        if (from < to)
            std::rotate (ranks.begin() + from, ranks.begin() + from + 1, ranks.begin() + to + 1);
        else
            std::rotate (ranks.begin() + to, ranks.begin() + from, ranks.begin() + from + 1);
    }

    // The added children, each at its place: all before it are in place.
    for (int j = 0; j < total; ++j)
    {
        if (source[(size_t) j] >= 0)
            continue;
        if (j < fileCount)
        {
            state.addChild (tree.getChild (j).createCopy(), j, nullptr);
        }
        else
        {
            const auto& [parameter, value] = filled[(size_t) (j - fileCount)];
            juce::ValueTree param (paramTag);
            param.setProperty (idKey, index.ids[(size_t) parameter], nullptr);
            param.setProperty (valueKey, value, nullptr);
            state.addChild (param, j, nullptr);
        }
    }

    // The kept children take their new values. The parameter tree writes a
    // moved knob into its child only now and then, so an unchanged child
    // does not mean an unchanged knob: one that differs from its child hears
    // of it as a replacement would have told it.
    for (int j = 0; j < total; ++j)
    {
        if (source[(size_t) j] < 0)
            continue;

        auto present = state.getChild (j);
        int parameter = -1;
        bool changed = false;
        if (j < fileCount)
        {
            parameter = (size_t) j < parameterOf.size() ? parameterOf[(size_t) j] : -1;
            changed = copyChangedProperties (present, tree.getChild (j));
        }
        else
        {
            const auto& [filledParameter, value] = filled[(size_t) (j - fileCount)];
            parameter = filledParameter;
            const juce::var next (value);
            if (! present.getPropertyPointer (valueKey)->equalsWithSameType (next))
            {
                present.setProperty (valueKey, next, nullptr);
                changed = true;
            }
        }

        if (! changed && parameter >= 0)
            index.tellKnobIfItDiffers (present, parameter);
    }

    // A replacement ends by writing every knob that moved into its child;
    // so does this.
    flushParameterValues();
    return true;
}

// The in-place load while the last load's layout is known (see
// StateIndex::Record): only the children the last file and this one name,
// the last load's trailing children and the knobs moved since are looked at.
// Every other child is a filled-in child both before and after, in the same
// order, already holding the value this load would give it; it is left as
// it is. The tree ends as the general update leaves it, and this runs only
// where that one would keep the tree too. False, with nothing changed, where
// it cannot tell (nothing known, a list of moves lost, a moved knob whose
// child was reshaped, more children than the general update takes on).
bool ZorlinProcessor::StateIndex::updateFromLastLoad (juce::ValueTree& state, const juce::ValueTree& tree)
{
    auto& index = *this;
    auto& record = *index.record;
    const auto& named = index.named;
    const auto& parameterOf = index.parameterOf;
    const int fileCount = tree.getNumChildren();
    const int lastFiles = (int) record.fileParams.size();
    const int presentCount = state.getNumChildren();
    const int parameterCount = (int) index.params.size();
    const int lastFilled = parameterCount - (int) record.namedRanks.size();
    const int maxRebuilt = 256;

    if (! record.known || presentCount != lastFiles + lastFilled + record.trailing
        || fileCount + lastFiles + record.trailing > maxRebuilt || (int) parameterOf.size() < fileCount)
        return false;
    auto& dirty = index.dirtyNow;
    if (! record.takeDirty (dirty))
        return false;

    auto backbone = [&] (int parameter) { return named[(size_t) parameter] == 0 && record.namedLast[(size_t) parameter] == 0; };

    // The fill ranks of the parameters this file names: where its filled-in
    // children go.
    auto& newRanks = index.newRanks;
    newRanks.clear();
    for (int j = 0; j < fileCount; ++j)
    {
        const auto parameter = parameterOf[(size_t) j];
        if (parameter < 0)
            continue;
        if (! tree.getChild (j).hasType (paramTag))
            return false;
        newRanks.push_back (index.fillRank[(size_t) parameter]);
    }
    std::sort (newRanks.begin(), newRanks.end());

    for (const auto parameter : dirty)
        if (backbone (parameter) && ! index.isFilledChild (state.getChild (record.lastFilledPosition (parameter)), parameter))
            return false;

    // The last file's children by parameter; every entry is put back to -1
    // before this returns.
    auto& presentOf = index.quickPresent;
    if ((int) presentOf.size() != parameterCount)
        presentOf.assign ((size_t) parameterCount, -1);
    auto forgetPresent = [&]
    {
        for (const auto parameter : record.fileParams)
            if (parameter >= 0)
                presentOf[(size_t) parameter] = -1;
    };
    for (int k = 0; k < lastFiles; ++k)
    {
        const auto parameter = record.fileParams[(size_t) k];
        if (parameter < 0)
            continue;
        if (! state.getChild (k).hasType (paramTag))
        {
            forgetPresent();
            return false;
        }
        presentOf[(size_t) parameter] = k;
    }

    // Which present child each file child reuses, on the general update's
    // terms; the present children removed; the last file's children that
    // serve as filled-in children (`leaving`).
    auto& kept = index.quickKept;
    auto& removed = index.quickRemoved;
    auto& leaving = index.leaving;
    kept.clear();
    removed.clear();
    leaving.clear();
    auto& usedFromFile = index.quickUsed;
    usedFromFile.assign ((size_t) lastFiles, 0);
    int added = 0;
    for (int j = 0; j < fileCount; ++j)
    {
        const auto parameter = parameterOf[(size_t) j];
        int from = -1;
        if (parameter >= 0)
            from = record.namedLast[(size_t) parameter] != 0 ? presentOf[(size_t) parameter] : record.lastFilledPosition (parameter);
        if (from >= 0)
        {
            const auto present = state.getChild (from);
            const auto next = tree.getChild (j);
            const auto* presentId = present.getPropertyPointer (idKey);
            if (presentId != nullptr && samePropertyNames (present, next) && presentId->equalsWithSameType (next[idKey]))
            {
                kept.emplace_back (j, present);
                if (from < lastFiles)
                    usedFromFile[(size_t) from] = 1;
                continue;
            }
            if (from >= lastFiles)
                removed.push_back (from);
        }
        ++added;
    }
    forgetPresent();

    // The parameters that get a filled-in child written now, with the value
    // each gets: those the last file named and this one does not, and the
    // knobs moved since.
    auto& values = index.quickFilled;
    values.clear();
    auto valueFor = [&index] (int parameter)
    {
        const auto older = index.olderDefault[(size_t) parameter];
        if (! std::isnan (older))
            return (double) older;
        auto* param = index.params[(size_t) parameter];
        return (double) param->convertFrom0to1 (param->getValue());
    };
    for (int k = 0; k < lastFiles; ++k)
    {
        if (usedFromFile[(size_t) k] != 0)
            continue;
        const auto parameter = record.fileParams[(size_t) k];
        if (parameter >= 0 && named[(size_t) parameter] == 0)
        {
            values.emplace_back (parameter, valueFor (parameter));
            if (index.isFilledChild (state.getChild (k), parameter))
            {
                leaving.push_back (k);
                continue;
            }
            ++added;
        }
        removed.push_back (k);
    }
    for (int i = lastFiles + lastFilled; i < presentCount; ++i)
        removed.push_back (i);
    for (const auto parameter : dirty)
        if (backbone (parameter))
            values.emplace_back (parameter, valueFor (parameter));

    const int total = fileCount + parameterCount - (int) newRanks.size();
    if (added > maxRebuilt || added + presentCount - (total - added) > maxRebuilt)
        return false;

    // Each leaving child goes right before the next child that stays where
    // it is (none: to the end), found now while the last layout holds.
    auto& moves = index.quickLeaving;
    moves.clear();
    for (const auto k : leaving)
    {
        const auto rank = index.fillRank[(size_t) record.fileParams[(size_t) k]];
        juce::ValueTree landmark;
        for (auto r = (size_t) rank + 1; r < index.fillOrder.size(); ++r)
        {
            if (backbone (index.fillOrder[r]))
            {
                landmark = state.getChild (record.lastFilledPosition (index.fillOrder[r]));
                break;
            }
        }
        moves.push_back ({ rank, state.getChild (k), landmark });
    }
    std::sort (moves.begin(), moves.end(), [] (const auto& a, const auto& b) { return a.rank < b.rank; });

    // The knobs first, as the general load sets them: the file's, then the
    // filled-in ones, each exactly.
    index.setKnobsExactly (tree, &parameterOf);
    for (auto& [parameter, value] : values)
    {
        if (auto* knob = index.exactKnobs[(size_t) parameter])
        {
            knob->setExactly ((float) value);
            value = (double) knob->get();
        }
    }

    const auto keptFiles = kept.size();

    // From here on the present tree changes.
    takeRootProperties (state, tree);

    std::sort (removed.begin(), removed.end());
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        state.removeChild (*it, nullptr);

    // The kept file children to the front, in the file's order.
    for (size_t i = 0; i < keptFiles; ++i)
    {
        const auto from = state.indexOf (kept[i].second);
        if (from != (int) i)
            state.moveChild (from, (int) i, nullptr);
    }

    // The leaving children among the staying ones, in rising fill rank.
    for (const auto& move : moves)
    {
        const auto from = state.indexOf (move.child);
        int to = state.getNumChildren() - 1;
        if (move.landmark.isValid())
        {
            const auto at = state.indexOf (move.landmark);
            to = from < at ? at - 1 : at;
        }
        if (from != to)
            state.moveChild (from, to, nullptr);
    }

    // The added children, each at its place: all before it are in place.
    size_t nextKept = 0;
    for (int j = 0; j < fileCount; ++j)
    {
        if (nextKept < keptFiles && kept[nextKept].first == j)
        {
            ++nextKept;
            continue;
        }
        state.addChild (tree.getChild (j).createCopy(), j, nullptr);
    }
    // The filled-in children, in rising fill rank, so that all before each
    // are in place: added where the parameter has none, else given its value.
    std::sort (values.begin(), values.end(), [&index] (const auto& a, const auto& b)
               { return index.fillRank[(size_t) a.first] < index.fillRank[(size_t) b.first]; });
    auto& fresh = index.quickFresh;
    fresh.assign (values.size(), 0);
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& [parameter, value] = values[i];
        const auto rank = index.fillRank[(size_t) parameter];
        const auto at = fileCount + rank - (int) (std::lower_bound (newRanks.begin(), newRanks.end(), rank) - newRanks.begin());
        const auto present = state.getChild (at);
        if (present.isValid() && index.isFilledChild (present, parameter))
            continue;
        juce::ValueTree param (paramTag);
        param.setProperty (idKey, index.ids[(size_t) parameter], nullptr);
        param.setProperty (valueKey, value, nullptr);
        state.addChild (param, at, nullptr);
        fresh[i] = 1;
    }

    // The kept children take their new values.
    for (size_t i = 0; i < keptFiles; ++i)
    {
        auto present = kept[i].second;
        const auto parameter = parameterOf[(size_t) kept[i].first];
        if (! copyChangedProperties (present, tree.getChild (kept[i].first)) && parameter >= 0)
            index.tellKnobIfItDiffers (present, parameter);
    }
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (fresh[i] != 0)
            continue;
        const auto& [parameter, value] = values[i];
        const auto rank = index.fillRank[(size_t) parameter];
        auto present = state.getChild (fileCount + rank - (int) (std::lower_bound (newRanks.begin(), newRanks.end(), rank) - newRanks.begin()));
        const juce::var next (value);
        if (! present.getPropertyPointer (valueKey)->equalsWithSameType (next))
            present.setProperty (valueKey, next, nullptr);
        else
            index.tellKnobIfItDiffers (present, parameter);
    }

    return true;
}

bool ZorlinProcessor::loadStateTree (juce::ValueTree tree, zorlin::StandingKnobs* standing)
{
    if (! tree.hasType (apvts.state.getType()))
        return false;

    stateIndex();
    auto& index = *stateIndexTable;

    // Which parameters the file names (any child with an "id" counts, as
    // the parameter tree itself finds them by id alone).
    // The parameter each child names, by child position, is kept for the
    // in-place update.
    auto& named = index.named;
    auto& parameterOf = index.parameterOf;
    named.assign (index.params.size(), 0);
    parameterOf.assign ((size_t) tree.getNumChildren(), -1);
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

    if (standing != nullptr && standing->stands != nullptr)
        index.keepStandingKnobs (tree, parameterOf, *standing);

    stopAudition();

    const auto fileChildren = tree.getNumChildren();
    if (! namedTwice && index.updateFromLastLoad (apvts.state, tree))
    {
        // A replacement ends by writing every knob that moved into its
        // child; so does this.
        flushParameterValues();
        index.record->loaded (parameterOf, fileChildren);
        finishStateLoad();
        return true;
    }

    // What the file lacks, in the order the state will list it: the
    // parameters older patches lack get those parameters' defaults (patches
    // saved before the sequencers had gate lengths and step switches) rather
    // than whatever was loaded last; every other keeps its present value.
    auto& filled = index.filled;
    filled.clear();
    auto fill = [&] (int parameter, float value)
    {
        if (named[(size_t) parameter] != 0)
            return;
        named[(size_t) parameter] = 1;
        filled.emplace_back (parameter, value);
    };
    for (const auto& [parameter, value] : index.olderPatchDefaults)
        fill (parameter, value);
    for (size_t i = 0; i < index.params.size(); ++i)
        fill ((int) i, index.params[i]->convertFrom0to1 (index.params[i]->getValue()));

    // Every float knob takes its value exactly before the tree hears of the
    // new values (see setKnobsExactly); a filled-in child then holds the
    // value its knob took.
    index.setKnobsExactly (tree, &parameterOf);
    for (auto& [parameter, value] : filled)
    {
        if (auto* knob = index.exactKnobs[(size_t) parameter])
        {
            knob->setExactly ((float) value);
            value = (double) knob->get();
        }
    }

    // A file that names a knob twice is loaded by replacement, and its knobs
    // set exactly once more after the swap, in which the tree moved the knob
    // to each child's value in turn: the last child counts, as it does for
    // the tree.
    if (namedTwice || ! updateStateInPlace (tree, parameterOf))
    {
        for (const auto& [parameter, value] : filled)
        {
            juce::ValueTree param (paramTag);
            param.setProperty (idKey, index.ids[(size_t) parameter], nullptr);
            param.setProperty (valueKey, value, nullptr);
            tree.appendChild (param, nullptr);
            parameterOf.push_back (parameter);
        }
        apvts.replaceState (tree);
        if (namedTwice)
            index.setKnobsExactly (tree, &parameterOf);
    }
    // A knob named twice has its value from whichever child the parameter
    // tree read last: the next load looks at every child.
    if (! namedTwice)
        index.record->loaded (parameterOf, fileChildren);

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

    // Every float knob takes its value exactly before the tree hears of it:
    // the tree would move it through its 0..1 position, which lands only near
    // the value, a passing value the audio thread could read.
    auto& index = stateIndex();
    snapshot.forEachNamedChild ([&index] (const juce::var& id, const juce::var* value)
    {
        const auto found = index.positionOf.find (id.toString());
        if (found == index.positionOf.end())
            return;
        if (auto* knob = index.exactKnobs[(size_t) found->second])
            knob->setExactly (value != nullptr ? (float) *value : knob->getExactDefault());
    });

    if (! snapshot.writeInto (apvts.state))
        return loadStateTree (snapshot.toTree());

    // A child that held its value as text now holds the number the knob took.
    stateIndexTable->setKnobsExactly (apvts.state, nullptr);

    finishStateLoad();
    return true;
}

// The parameter tree writes a knob into its child only when it saw the knob
// move, and then only where the child reads another number; a knob that kept
// its value keeps whatever its child held: text the knob could not take (2.4
// on a stepped control), or text from the file it was loaded from. This
// writes every knob as the tree writes one it saw move, so after a factory
// load each knob saves as it would had it been moved to where it stands.
void ZorlinProcessor::writeKnobsIntoChildren()
{
    stateIndex();
    auto& index = *stateIndexTable;
    auto& state = apvts.state;

    // The child the tree follows for a knob is the last one naming it.
    std::vector<int> childOf (index.params.size(), -1);
    size_t named = 0;
    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        const auto child = state.getChild (i);
        if (const auto* id = child.getPropertyPointer (idKey))
            if (const auto parameter = index.findPresent (id->toString(), named++); parameter >= 0)
                childOf[(size_t) parameter] = i;
    }

    for (size_t parameter = 0; parameter < childOf.size(); ++parameter)
    {
        if (childOf[parameter] < 0 || index.rawValues[parameter] == nullptr)
            continue;
        auto child = state.getChild (childOf[parameter]);
        const auto held = index.rawValues[parameter]->load();
        const auto* value = child.getPropertyPointer (valueKey);
        if (value == nullptr || (float) *value != held)
            child.setProperty (valueKey, held, nullptr);
    }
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
