/*
 * Answers read-only questions about the patch by forwarding to the processor and its graph. When a
 * draft is given, the draft's cables, case size and cabinet layout take the place of the live ones
 * wherever the draft sets them. Draft cables name modules by key, which indexOf turns into graph
 * indices; draftCables goes back the other way through keyOf.
 */
#include "engine/PatchView.h"

#include "engine/PluginProcessor.h"

namespace zorlin
{

PatchView::PatchView (ZorlinProcessor& p, const PatchDraft* d) : processor (p), draft (d) {}

int PatchView::indexOf (const juce::String& key) const
{
    return processor.indexForKey (key);
}

juce::String PatchView::keyOf (int index) const
{
    return processor.keyForIndex (index);
}

const Module* PatchView::module (int index) const
{
    return processor.graph.getModule (index);
}

bool PatchView::takes (const Cable& cable) const
{
    return processor.graph.isValidCable (cable);
}

std::vector<Cable> PatchView::cables() const
{
    // With no draft, or a draft that leaves the cables alone, the live list comes back as it is.
    if (draft == nullptr || ! draft->cables)
        return processor.getCables();

    std::vector<Cable> list;
    list.reserve (draft->cables->size());
    for (const auto& c : *draft->cables)
    {
        // Keys become graph indices here, and colourSlot is filled from effectiveColour so each
        // cable carries the colour it plays with.
        Cable cable { indexOf (c.from), c.fromPort, indexOf (c.to), c.toPort, c.colour };
        cable.colourSlot = cable.effectiveColour();
        list.push_back (cable);
    }
    return list;
}

int PatchView::caseSize() const
{
    if (draft != nullptr && draft->caseSize)
        return *draft->caseSize;
    return processor.getCaseSize();
}

std::vector<std::pair<juce::String, int>> PatchView::placements() const
{
    if (draft == nullptr || ! draft->changesCabinet())
        return processor.getPlacements();

    // Draft placements win over draft rack text, which wins over the stored CABINET list; the
    // chosen text is then resolved against caseSize(), which itself honours a draft case size.
    juce::String text;
    if (draft->placements)
        text = ZorlinProcessor::placementsText (*draft->placements);
    else if (draft->rackModules)
        text = *draft->rackModules;
    else
    {
        processor.ensureCabinetDefaults();
        text = processor.apvts.state.getChildWithName ("CABINET")["modules"].toString();
    }
    return ZorlinProcessor::resolvePlacements (text, caseSize());
}

float PatchView::knob (const juce::String& id, float absent) const
{
    // getValue is normalised from 0 to 1, and convertFrom0to1 maps it back into the parameter's
    // own range.
    if (auto* parameter = processor.apvts.getParameter (id))
        return parameter->convertFrom0to1 (parameter->getValue());
    return absent;
}

juce::var PatchView::key (const juce::String& name) const
{
    return processor.apvts.state.getProperty (name);
}

std::vector<PatchDraft::Cable> PatchView::draftCables() const
{
    std::vector<PatchDraft::Cable> list;
    // Built from cables(), so a draft's cables also come back named by key.
    for (const auto& c : cables())
        list.push_back ({ keyOf (c.srcModule), c.srcPort, keyOf (c.dstModule), c.dstPort, c.colourSlot });
    return list;
}

} // namespace zorlin
