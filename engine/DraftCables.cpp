/*
 * Keeps a draft's cable list in module keys: each graph-index cable is turned into keys through
 * the PatchView built over the draft. The constructor gives a draft without a list the live
 * patch's cables, so has, add and remove can always dereference draft.cables.
 */
#include "engine/DraftCables.h"

#include "engine/PluginProcessor.h"

#include <algorithm>

namespace zorlin
{

DraftCables::DraftCables (ZorlinProcessor& processor, PatchDraft& d) : draft (d), view (processor, &d)
{
    if (! draft.cables)
        draft.cables = PatchView (processor).draftCables();
}

PatchDraft::Cable DraftCables::named (const Cable& c) const
{
    return { view.keyOf (c.srcModule), c.srcPort, view.keyOf (c.dstModule), c.dstPort, c.colourSlot };
}

bool DraftCables::has (const Cable& ends) const
{
    const auto wanted = named (ends);
    return std::any_of (draft.cables->begin(), draft.cables->end(), [&] (const PatchDraft::Cable& c) { return c.sameEnds (wanted); });
}

bool DraftCables::add (const Cable& cable)
{
    // The graph's rules are checked first, and the duplicate search by ends runs only for a cable
    // the graph would take.
    if (! view.takes (cable) || has (cable))
        return false;
    draft.cables->push_back (named (cable));
    return true;
}

bool DraftCables::remove (const Cable& ends)
{
    return draft.disconnect (named (ends));
}

} // namespace zorlin
