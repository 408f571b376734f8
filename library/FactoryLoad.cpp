#include "engine/PluginProcessor.h"
#include "engine/PatchView.h"
#include "library/Presets.h"

#include <algorithm>

namespace
{
    struct LayoutCable
    {
        const char* from;
        int fromPort;
        const char* to;
        int toPort;
    };

    struct LayoutRack
    {
        const char* modules;                // the cabinet's module list, without slots
        std::vector<LayoutCable> cables;    // in the order they are patched
    };

    // The built-in racks of the factory rows without a rack of their own, by
    // layout. The voice leaves lpgA on out inputs 1 and 2; the effects return
    // on out 3 and 4, which the rows pan hard apart. Where a sequencer plays,
    // MIDI pitch reaches osc1 beside it, so played notes transpose the phrase.
    const std::vector<LayoutRack>& layoutRacks()
    {
        static const std::vector<LayoutRack> racks {
            { "midi,kbd,osc1,envA,lpgA,revA,out",
              { { "midi", 0, "osc1", 0 }, { "midi", 1, "envA", 0 }, { "kbd", 0, "osc1", 0 }, { "kbd", 1, "envA", 0 },
                { "envA", 0, "lpgA", 4 }, { "osc1", 0, "lpgA", 0 }, { "lpgA", 0, "out", 0 }, { "lpgA", 0, "revA", 0 },
                { "revA", 0, "out", 2 }, { "revA", 1, "out", 3 } } },
            { "midi,seq,osc1,envA,lpgA,dlyA,revA,out",
              { { "seq", 0, "osc1", 0 }, { "seq", 1, "envA", 0 }, { "midi", 0, "osc1", 0 }, { "envA", 0, "lpgA", 4 },
                { "osc1", 0, "lpgA", 0 }, { "lpgA", 0, "out", 0 }, { "lpgA", 0, "dlyA", 0 }, { "lpgA", 0, "dlyA", 1 },
                { "dlyA", 0, "out", 2 }, { "dlyA", 1, "out", 3 }, { "lpgA", 0, "revA", 0 }, { "revA", 0, "out", 2 },
                { "revA", 1, "out", 3 } } },
            { "osc1,osc2,envA,lpgA,fltA,souA,revA,out",
              { { "envA", 0, "lpgA", 4 }, { "envA", 1, "lpgA", 5 }, { "osc1", 0, "lpgA", 0 }, { "osc2", 0, "fltA", 0 },
                { "fltA", 0, "lpgA", 1 }, { "lpgA", 0, "out", 0 }, { "lpgA", 1, "out", 1 }, { "souA", 3, "osc1", 1 },
                { "souA", 4, "osc2", 1 }, { "lpgA", 0, "revA", 0 }, { "lpgA", 1, "revA", 1 }, { "revA", 0, "out", 2 },
                { "revA", 1, "out", 3 } } },
            { "souA,osc1,seq,envA,lpgA,fltA,dlyA,revA,out",
              { { "souA", 0, "fltA", 0 }, { "fltA", 0, "lpgA", 0 }, { "osc1", 0, "lpgA", 1 }, { "seq", 1, "envA", 0 },
                { "envA", 0, "lpgA", 4 }, { "envA", 1, "lpgA", 4 }, { "envA", 1, "lpgA", 5 }, { "lpgA", 0, "out", 0 },
                { "lpgA", 1, "out", 1 }, { "lpgA", 0, "dlyA", 0 }, { "lpgA", 1, "dlyA", 1 }, { "dlyA", 0, "out", 2 },
                { "dlyA", 1, "out", 3 }, { "lpgA", 0, "revA", 0 }, { "lpgA", 1, "revA", 1 }, { "revA", 0, "out", 2 },
                { "revA", 1, "out", 3 }, { "souA", 3, "dlyA", 2 } } },
            { "midi,rotA,osc1,envA,lpgA,dlyA,revA,out",
              { { "rotA", 0, "osc1", 0 }, { "rotA", 1, "envA", 0 }, { "midi", 0, "osc1", 0 }, { "envA", 0, "lpgA", 4 },
                { "osc1", 0, "lpgA", 0 }, { "lpgA", 0, "out", 0 }, { "lpgA", 0, "dlyA", 0 }, { "lpgA", 0, "dlyA", 1 },
                { "dlyA", 0, "out", 2 }, { "dlyA", 1, "out", 3 }, { "lpgA", 0, "revA", 0 }, { "revA", 0, "out", 2 },
                { "revA", 1, "out", 3 } } },
            { "midi,kbd,osc1,souA,spcA,envA,lpgA,revA,out",
              { { "midi", 0, "osc1", 0 }, { "midi", 1, "envA", 0 }, { "kbd", 0, "osc1", 0 }, { "kbd", 1, "envA", 0 },
                { "osc1", 0, "spcA", 0 }, { "souA", 0, "spcA", 1 }, { "spcA", 0, "lpgA", 0 }, { "spcA", 1, "lpgA", 1 },
                { "envA", 0, "lpgA", 4 }, { "envA", 0, "lpgA", 5 }, { "lpgA", 0, "out", 0 }, { "lpgA", 1, "out", 1 },
                { "lpgA", 0, "revA", 0 }, { "lpgA", 1, "revA", 1 }, { "revA", 0, "out", 2 }, { "revA", 1, "out", 3 } } },
            { "midi,penA,seq,osc1,osc2,envA,lpgA,dlyA,revA,out",
              { { "penA", 0, "seq", 0 }, { "seq", 0, "osc1", 0 }, { "seq", 1, "envA", 0 }, { "midi", 0, "osc1", 0 },
                { "envA", 0, "lpgA", 4 }, { "osc1", 0, "lpgA", 0 }, { "lpgA", 0, "out", 0 }, { "penA", 3, "envA", 1 },
                { "envA", 1, "lpgA", 5 }, { "osc2", 0, "lpgA", 1 }, { "lpgA", 1, "out", 1 }, { "lpgA", 0, "dlyA", 0 },
                { "lpgA", 0, "dlyA", 1 }, { "dlyA", 0, "out", 2 }, { "dlyA", 1, "out", 3 }, { "lpgA", 0, "revA", 0 },
                { "lpgA", 1, "revA", 1 }, { "revA", 0, "out", 2 }, { "revA", 1, "out", 3 } } },
        };
        return racks;
    }

    // A cable list by module keys, as a draft carries it. Ends the patch
    // cannot take (an unknown module key, a port past the module's last,
    // audio joined with control) are left out here, and a repeat of the same
    // ends is left out when the draft is applied; every cable takes the
    // colour the graph derives from its ends.
    template <typename Ends>
    std::vector<zorlin::PatchDraft::Cable> cablesOf (ZorlinProcessor& p, const std::vector<Ends>& list)
    {
        const zorlin::PatchView view (p);
        std::vector<zorlin::PatchDraft::Cable> cables;
        cables.reserve (list.size());
        for (const auto& ends : list)
            if (view.takes ({ view.indexOf (ends.from), ends.fromPort, view.indexOf (ends.to), ends.toPort, -1 }))
                cables.push_back ({ ends.from, ends.fromPort, ends.to, ends.toPort, -1 });
        return cables;
    }

    const LayoutRack& layoutRack (int layout)
    {
        const auto& racks = layoutRacks();
        return racks[(size_t) (layout >= 1 && layout < (int) racks.size() ? layout : 0)];
    }
} // namespace

zorlin::PatchDraft presets::draftOf (ZorlinProcessor& p, int index)
{
    const auto& list = factory();
    if (index < 0 || index >= (int) list.size())
        return {};

    const auto& row = list[(size_t) index];
    zorlin::PatchDraft draft;

    // Every knob the row does not name returns to its default; the named
    // ones follow in list order, so the last of repeated ids is the value
    // that stays.
    draft.othersToDefaults = true;
    for (const auto& [id, value] : row.values)
        if (p.apvts.getParameter (id) != nullptr)
            draft.setKnob (id, value);

    if (row.placements.empty())
    {
        draft.cables = cablesOf (p, layoutRack (row.layout).cables);
        if (row.layout >= 0 && row.layout < (int) layoutRacks().size())
            draft.rackModules = juce::String (layoutRacks()[(size_t) row.layout].modules);
    }
    else
    {
        draft.cables = cablesOf (p, row.cables);
        draft.caseSize = row.caseSize;
        draft.placements = row.placements;
    }

    draft.setKey ("patchHints", false);
    draft.setKey ("flowMode", 2);
    draft.setKey ("flow", true);
    draft.setKey ("theme", row.theme);
    draft.setKey ("cableway", row.cableway);
    draft.removeKey ("libraryFile");
    draft.setKey ("libraryCollection", "Factory / " + row.category);
    draft.removeKey ("generationNotice");
    draft.removeKey ("patchName");
    draft.setKey ("generationTempo", (double) row.tempo);
    draft.removeKey ("smartIdea");
    draft.removeKey ("smartArrangement");
    if (row.idea.isNotEmpty())
        draft.setKey ("smartIdea", row.idea);
    draft.removeKey ("patchIdea");

    draft.program = index;
    draft.reanchorAnimation = true;
    return draft;
}

void ZorlinProcessor::applyPreset (int index)
{
    if (index < 0 || index >= (int) presets::factory().size())
        return;
    apply (presets::draftOf (*this, index));
}

void ZorlinProcessor::installPresetCables (int layout)
{
    zorlin::PatchDraft draft;
    draft.cables = cablesOf (*this, layoutRack (layout).cables);
    apply (draft);
}

void ZorlinProcessor::setCabinetForLayout (int layout)
{
    const auto& racks = layoutRacks();
    if (layout < 0 || layout >= (int) racks.size())
        return;

    zorlin::PatchDraft draft;
    draft.rackModules = juce::String (racks[(size_t) layout].modules);
    apply (draft);
}

//==============================================================================
int ZorlinProcessor::getNumPrograms()
{
    return (int) presets::factory().size();
}

void ZorlinProcessor::setCurrentProgram (int index)
{
    if (index != currentProgram)
        applyPreset (index);
}

const juce::String ZorlinProcessor::getProgramName (int index)
{
    const auto& list = presets::factory();
    if (index < 0 || index >= (int) list.size())
        return {};
    return list[(size_t) index].category + " / " + list[(size_t) index].name;
}
