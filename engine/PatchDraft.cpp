/*
 * Editing and reporting helpers for a patch draft, a set of optional changes. The cable list is
 * created on the first connect. A draft that never touches cables therefore leaves it absent, and
 * apply leaves the live cables alone. Once the list is present, apply commits it as the complete
 * new cable list. disconnect edits only a list the draft already holds. describe renders every
 * present change as text, and operator== compares all fields.
 */
#include "engine/PatchDraft.h"

#include <algorithm>

namespace zorlin
{

void PatchDraft::connect (const juce::String& from, int fromPort, const juce::String& to, int toPort, int colour)
{
    // On first use an empty list is created, which already means "replace the cables" even before
    // anything is pushed.
    if (! cables)
        cables.emplace();
    cables->push_back ({ from, fromPort, to, toPort, colour });
}

bool PatchDraft::disconnect (const Cable& ends)
{
    // Returns false when there is no list or no cable with the same ends; only the first match is
    // removed.
    if (! cables)
        return false;
    const auto it = std::find_if (cables->begin(), cables->end(), [&] (const Cable& c) { return c.sameEnds (ends); });
    if (it == cables->end())
        return false;
    cables->erase (it);
    return true;
}

bool PatchDraft::changesMoreThanCabinet() const noexcept
{
    // A draft whose only changes are caseSize, placements or rackModules is a cabinet-only change;
    // apply uses this test to decide whether listeners hear of a patch change.
    return cables || othersToDefaults || ! knobs.empty() || ! keys.empty() || program >= 0 || restartSequencers
        || ! restarts.empty() || clearRandomAndLoops || reanchorAnimation || stopGlide;
}

juce::String PatchDraft::describe() const
{
    juce::StringArray lines;
    if (cables)
    {
        // One count line, then one line per cable; the colour appears only when it is zero or
        // more.
        lines.add ("cables: " + juce::String ((int) cables->size()));
        for (const auto& c : *cables)
            lines.add ("  cable " + c.from + ":" + juce::String (c.fromPort) + " -> " + c.to + ":" + juce::String (c.toPort)
                       + (c.colour >= 0 ? " colour " + juce::String (c.colour) : juce::String()));
    }
    if (caseSize)
        lines.add ("case size " + juce::String (*caseSize));
    if (placements)
    {
        lines.add ("placements: " + juce::String ((int) placements->size()));
        for (const auto& [key, slot] : *placements)
            lines.add ("  place " + key + " @ " + juce::String (slot));
    }
    if (rackModules)
        lines.add ("rack modules " + *rackModules);
    if (othersToDefaults)
        lines.add ("other knobs to their defaults");
    // Values and positions are printed with nine decimal places, so close values stay
    // distinguishable.
    for (const auto& k : knobs)
        lines.add ("knob " + k.id + " = " + juce::String (k.value, 9)
                   + (k.position ? " at " + juce::String (*k.position, 9) : juce::String()));
    for (const auto& k : keys)
        lines.add (k.remove ? "remove key " + k.name : "key " + k.name + " = " + k.value.toString());
    if (program >= 0)
        lines.add ("program " + juce::String (program));
    if (restartSequencers)
        lines.add ("restart sequencers");
    for (const auto& key : restarts)
        lines.add ("restart " + key);
    if (clearRandomAndLoops)
        lines.add ("clear the random sources and loops");
    if (reanchorAnimation)
        lines.add ("re-anchor the animation");
    if (stopGlide)
        lines.add ("stop the slot glide");
    // A draft with nothing present reads "(no change)".
    return lines.isEmpty() ? juce::String ("(no change)") : lines.joinIntoString ("\n");
}

bool PatchDraft::operator== (const PatchDraft& o) const
{
    // Optional fields compare equal when both are absent; an absent field never equals a present
    // one, even if the present one holds an empty list.
    return cables == o.cables && caseSize == o.caseSize && placements == o.placements && rackModules == o.rackModules
        && othersToDefaults == o.othersToDefaults && knobs == o.knobs && keys == o.keys && program == o.program
        && restartSequencers == o.restartSequencers && restarts == o.restarts
        && clearRandomAndLoops == o.clearRandomAndLoops && reanchorAnimation == o.reanchorAnimation && stopGlide == o.stopGlide;
}

} // namespace zorlin
