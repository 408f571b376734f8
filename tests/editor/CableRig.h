#pragma once

// A rack to patch by hand: an editor on a given cabinet with no cables, its
// jacks by module key, and screen points as the jacks report them.

#include "panels/PanelTable.h"
#include "tests/editor/EditorRig.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

namespace editor_testing
{

using CableFields = std::array<int, 5>;

inline CableFields fieldsOf (const zorlin::Cable& c)
{
    return { c.srcModule, c.srcPort, c.dstModule, c.dstPort, c.colourSlot };
}

// View keys that keep the rack still: zoom 1, no hints, no flow.
inline std::initializer_list<std::pair<const char*, juce::var>> quietView()
{
    static const std::initializer_list<std::pair<const char*, juce::var>> keys {
        { "opened", true }, { "zoom", 1 }, { "patchHints", false }, { "flowMode", 0 }, { "flow", false }
    };
    return keys;
}

struct CableRig
{
    explicit CableRig (const Cabinet& cabinet = { 6, "osc1@0,osc2@1,envA@2,lpgA@3,out@4" },
                       std::initializer_list<std::pair<const char*, juce::var>> keys = quietView())
        : rig (keys, cabinet)
    {
        processor.graph.clearCables();
        processor.writeCablesToState();
        processor.notifyPatchChanged();
    }

    zorlin::Jack* jack (const juce::String& key, zorlin::Jack::Dir dir, int port) const
    {
        const auto found = editor.poolIndex.find (key);
        if (found == editor.poolIndex.end())
            return nullptr;
        auto* panel = dynamic_cast<zorlin::TablePanel*> (editor.pool[(size_t) found->second].panel.get());
        return panel != nullptr ? panel->jack (dir, port) : nullptr;
    }
    zorlin::Jack* out (const juce::String& key, int port) const { return jack (key, zorlin::Jack::Output, port); }
    zorlin::Jack* in (const juce::String& key, int port) const { return jack (key, zorlin::Jack::Input, port); }

    // Where a mouse over the jack's socket is, in screen pixels.
    static juce::Point<int> screenOf (const zorlin::Jack* j) { return j->localPointToGlobal (j->socketCentre()).roundToInt(); }
    juce::Point<int> screenOfContent (juce::Point<float> p) const { return editor.content.localPointToGlobal (p).roundToInt(); }

    int index (const juce::String& key) const { return processor.indexForKey (key); }

    std::vector<CableFields> cables() const
    {
        std::vector<CableFields> list;
        for (const auto& c : processor.getCables())
            list.push_back (fieldsOf (c));
        return list;
    }

    // A cable as a patch change, as a load or a gesture would make it.
    bool add (const juce::String& from, int fromPort, const juce::String& to, int toPort, int colour = -1)
    {
        auto added = false;
        processor.performPatchChange ([&] { added = processor.addCableAndPersist ({ index (from), fromPort, index (to), toPort, colour }); });
        return added;
    }

    // A jack pressed, dragged in two steps and released.
    void drag (zorlin::Jack* from, juce::Point<int> to)
    {
        editor.jackDragStart (from);
        editor.jackDragMove ((screenOf (from) + to) / 2);
        editor.jackDragMove (to);
        editor.jackDragEnd (to);
    }

    juce::uint64 steps() const { return rig.recordedChanges(); }

    EditorRig rig;
    ZorlinProcessor& processor { rig.processor };
    ZorlinEditor& editor { *rig.editor };
};

// `count` cables over the placed panels, each from a showing output to a
// showing input of another module that can take it, spread across the rack:
// the kind of patch a busy user builds. Returns how many were added.
inline int patchAcross (CableRig& r, int count)
{
    std::vector<zorlin::Jack*> outs, ins;
    for (auto* j : r.editor.jacks)
        if (j->getParentComponent() != nullptr && j->getParentComponent()->isVisible())
            (j->dir == zorlin::Jack::Output ? outs : ins).push_back (j);
    if (outs.empty() || ins.empty())
        return 0;

    int added = 0;
    for (size_t k = 0; added < count && k < outs.size() * ins.size(); ++k)
    {
        auto* o = outs[(k * 7) % outs.size()];
        auto* i = ins[(k * 13 + k / outs.size()) % ins.size()];
        if (o->module == i->module || ! ZorlinEditor::kindsCompatible (o->kind, i->kind))
            continue;
        r.processor.performPatchChange ([&] { added += r.processor.addCableAndPersist ({ o->module, o->port, i->module, i->port, -1 }) ? 1 : 0; });
    }
    return added;
}

// `count` cables the way a patch grows: each panel's outputs into the
// inputs of the panel beside it (the next one in rack order, the last of a
// row reaching down to the first of the next), round after round. Returns
// how many were added.
inline int patchNeighbours (CableRig& r, int count)
{
    std::vector<juce::Component*> panels;
    for (auto& entry : r.editor.pool)
        if (entry.panel != nullptr && entry.panel->isVisible())
            panels.push_back (entry.panel.get());
    std::sort (panels.begin(), panels.end(), [] (auto* a, auto* b)
    {
        return a->getY() != b->getY() ? a->getY() < b->getY() : a->getX() < b->getX();
    });

    std::vector<std::vector<zorlin::Jack*>> outs (panels.size()), ins (panels.size());
    for (size_t p = 0; p < panels.size(); ++p)
        for (auto* j : r.editor.jacks)
            if (panels[p]->isParentOf (j))
                (j->dir == zorlin::Jack::Output ? outs : ins)[p].push_back (j);

    int added = 0;
    for (size_t round = 0; added < count && round < 64; ++round)
    {
        for (size_t p = 0; p + 1 < panels.size() && added < count; ++p)
        {
            if (outs[p].empty() || ins[p + 1].empty())
                continue;
            auto* o = outs[p][round % outs[p].size()];
            auto* i = ins[p + 1][(round * 5 + p) % ins[p + 1].size()];
            if (! ZorlinEditor::kindsCompatible (o->kind, i->kind))
                continue;
            r.processor.performPatchChange ([&] { added += r.processor.addCableAndPersist ({ o->module, o->port, i->module, i->port, -1 }) ? 1 : 0; });
        }
    }
    return added;
}

} // namespace editor_testing
