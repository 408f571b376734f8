#include "engine/PluginProcessor.h"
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

    // Installs a whole cable list in one commit, so the audio thread goes
    // from the old patch to the complete new one. Each cable passes the
    // checks of a single added cable, in list order: a refused one (unknown
    // module key, bad port, audio joined with control, the same ends twice)
    // is left out, and every cable takes the colour the graph derives from
    // its ends.
    template <typename Ends>
    // The graph checks the whole list as one-by-one adds would (refused ends
    // and repeats left out, colour -1 by the endpoint rule) and installs it in
    // one change, so the audio thread never plays half a patch.
    void installCables (ZorlinProcessor& p, const std::vector<Ends>& list)
    {
        std::vector<zorlin::Cable> cables;
        cables.reserve (list.size());
        for (const auto& ends : list)
            cables.push_back ({ p.indexForKey (ends.from), ends.fromPort, p.indexForKey (ends.to), ends.toPort, -1 });
        p.graph.commit (std::move (cables));
    }
} // namespace

void ZorlinProcessor::applyPreset (int index)
{
    const auto& list = presets::factory();
    if (index < 0 || index >= (int) list.size())
        return;

    const auto& row = list[(size_t) index];

    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    // In list order, so the last of repeated ids is the value that stays.
    for (const auto& [id, value] : row.values)
        if (auto* p = apvts.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (value));

    if (row.placements.empty())
    {
        installPresetCables (row.layout);
        setCabinetForLayout (row.layout);
    }
    else
    {
        installCables (*this, row.cables);

        setCaseSize (row.caseSize);
        writePlacements (row.placements);
        writeCablesToState();
        notifyPatchChanged();
    }

    auto& state = apvts.state;
    state.setProperty ("patchHints", false, nullptr);
    state.setProperty ("flowMode", 2, nullptr);
    state.setProperty ("flow", true, nullptr);
    state.setProperty ("theme", row.theme, nullptr);
    state.setProperty ("cableway", row.cableway, nullptr);
    currentProgram = index;
    state.removeProperty ("libraryFile", nullptr);
    state.setProperty ("libraryCollection", "Factory / " + row.category, nullptr);
    state.removeProperty ("generationNotice", nullptr);
    state.removeProperty ("patchName", nullptr);
    state.setProperty ("generationTempo", (double) row.tempo, nullptr);
    signals.generationTempo.exchange (row.tempo);
    state.removeProperty ("smartIdea", nullptr);
    state.removeProperty ("smartArrangement", nullptr);
    if (row.idea.isNotEmpty())
        state.setProperty ("smartIdea", row.idea, nullptr);
    state.removeProperty ("patchIdea", nullptr);

    reanchorAnimation();
}

void ZorlinProcessor::installPresetCables (int layout)
{
    const auto& racks = layoutRacks();
    const auto& rack = racks[(size_t) (layout >= 1 && layout < (int) racks.size() ? layout : 0)];

    installCables (*this, rack.cables);

    writeCablesToState();
    notifyPatchChanged();
}

void ZorlinProcessor::setCabinetForLayout (int layout)
{
    const auto& racks = layoutRacks();
    if (layout < 0 || layout >= (int) racks.size())
        return;

    ensureCabinetDefaults();
    apvts.state.getChildWithName ("CABINET").setProperty ("modules", racks[(size_t) layout].modules, nullptr);
    refreshPlacedHints();
    notifyCabinetChanged();
}
