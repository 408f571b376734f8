// The one place a drafted patch change becomes the live patch.

#include "engine/PluginProcessor.h"

#include "modules/FlightPath.h"
#include "modules/MemoryCore.h"
#include "modules/Orbit.h"
#include "modules/Pulsar.h"
#include "modules/UncertaintyDrive.h"

#include <algorithm>
#include <cmath>

namespace
{
    juce::Result refuse (const juce::String& why)
    {
        return juce::Result::fail ("The patch change was refused: " + why);
    }
} // namespace

juce::Result ZorlinProcessor::checkDraft (const zorlin::PatchDraft& draft)
{
    auto known = [this] (const juce::String& key) { return keyToIndex.count (key) != 0; };

    if (draft.cables)
    {
        for (const auto& c : *draft.cables)
        {
            for (const auto& key : { c.from, c.to })
                if (! known (key))
                    return refuse ("a cable names the module \"" + key + "\", which does not exist.");

            const auto* from = graph.getModule (keyToIndex.at (c.from));
            const auto* to = graph.getModule (keyToIndex.at (c.to));
            if (from == nullptr || c.fromPort < 0 || c.fromPort >= (int) from->outputs.size())
                return refuse ("\"" + c.from + "\" has no output " + juce::String (c.fromPort + 1) + ".");
            if (to == nullptr || c.toPort < 0 || c.toPort >= (int) to->inputs.size())
                return refuse ("\"" + c.to + "\" has no input " + juce::String (c.toPort + 1) + ".");
        }
    }

    if (draft.placements)
        for (const auto& [key, slot] : *draft.placements)
            if (! known (key))
                return refuse ("the case names the module \"" + key + "\", which does not exist.");

    if (draft.rackModules)
        for (const auto& key : juce::StringArray::fromTokens (*draft.rackModules, ",", {}))
            if (key.trim().isNotEmpty() && ! known (key.trim()))
                return refuse ("the case names the module \"" + key.trim() + "\", which does not exist.");

    for (const auto& key : draft.restarts)
        if (! known (key))
            return refuse ("a restart names the module \"" + key + "\", which does not exist.");

    if (draft.caseSize && *draft.caseSize < 1)
        return refuse ("a case of " + juce::String (*draft.caseSize) + " slots.");

    for (const auto& knob : draft.knobs)
    {
        if (apvts.getParameter (knob.id) == nullptr)
            return refuse ("there is no knob \"" + knob.id + "\".");
        if (! std::isfinite (knob.value) || (knob.position && ! std::isfinite (*knob.position)))
            return refuse ("the knob \"" + knob.id + "\" is given a value that is not a number.");
    }

    for (const auto& key : draft.keys)
        if (! juce::Identifier::isValidIdentifier (key.name))
            return refuse ("\"" + key.name + "\" is not a state key.");

    if (draft.program >= 0 && draft.program >= getNumPrograms())
        return refuse ("there is no factory patch " + juce::String (draft.program) + ".");

    return juce::Result::ok();
}

juce::Result ZorlinProcessor::apply (const zorlin::PatchDraft& draft)
{
    // Checked whole before anything moves: a refused draft leaves the live
    // patch exactly as it was.
    if (const auto checked = checkDraft (draft); checked.failed())
        return checked;

    // One commit: the audio thread goes from the old cables to the complete
    // new list, never through half of it.
    if (draft.cables)
    {
        std::vector<zorlin::Cable> list;
        list.reserve (draft.cables->size());
        for (const auto& c : *draft.cables)
            list.push_back ({ indexForKey (c.from), c.fromPort, indexForKey (c.to), c.toPort, c.colour });
        graph.commit (std::move (list));
    }

    // Right after the cables, so the programs start from their first step on
    // the first block that plays the new patch.
    if (draft.restartSequencers)
    {
        for (auto* m : seqModules)
            if (m != nullptr)
                m->resetRequest.store (true);
        for (auto* m : rotModules)
            if (m != nullptr)
                m->resetRequest.store (true);
        for (auto* m : penModules)
            if (m != nullptr)
                m->resetRequest.store (true);
    }
    for (const auto& key : draft.restarts)
    {
        auto* m = graph.getModule (indexForKey (key));
        if (auto* seq = dynamic_cast<zorlin::FlightPath*> (m))
            seq->resetRequest.store (true);
        else if (auto* rot = dynamic_cast<zorlin::Orbit*> (m))
            rot->resetRequest.store (true);
        else if (auto* pen = dynamic_cast<zorlin::Pulsar*> (m))
            pen->resetRequest.store (true);
    }
    if (draft.clearRandomAndLoops)
    {
        // Both act on these at their next block, on the audio thread.
        for (auto* noise : souModules)
            if (noise != nullptr)
                noise->resetRequest.store (true);
        for (auto* loop : loopModules)
            if (loop != nullptr)
                loop->clearLoop();
    }

    // Each knob is moved off its default and back. A knob loaded from a
    // patch can sit on its default while the patch still holds the text it
    // was loaded from, and a write of an unchanged value reaches no one;
    // after the round trip every knob saves as its default does.
    if (draft.othersToDefaults)
    {
        for (auto* p : getParameters())
        {
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            {
                const auto d = ranged->getDefaultValue();
                ranged->setValueNotifyingHost (d < 0.5f ? 1.0f : 0.0f);
                ranged->setValueNotifyingHost (d);
            }
        }
    }

    for (const auto& knob : draft.knobs)
        if (auto* p = apvts.getParameter (knob.id))
            p->setValueNotifyingHost (knob.position ? *knob.position : p->convertTo0to1 (knob.value));

    if (draft.changesCabinet())
    {
        ensureCabinetDefaults();
        auto cabinet = apvts.state.getChildWithName ("CABINET");
        if (draft.caseSize)
            cabinet.setProperty ("size", *draft.caseSize, nullptr);
        if (draft.placements)
            cabinet.setProperty ("modules", placementsText (*draft.placements), nullptr);
        else if (draft.rackModules)
            cabinet.setProperty ("modules", *draft.rackModules, nullptr);
        refreshPlacedHints();
    }

    if (draft.cables)
        writeCablesToState();

    auto& state = apvts.state;
    for (const auto& key : draft.keys)
    {
        if (key.remove)
        {
            state.removeProperty (key.name, nullptr);
            continue;
        }
        state.setProperty (key.name, key.value, nullptr);
        // The tempo the modules read lives beside the tree.
        if (key.name == "generationTempo")
            signals.generationTempo.exchange ((float) (double) key.value);
    }

    if (draft.program >= 0)
        currentProgram = draft.program;

    // A copy: a follower may come or go while it follows.
    const auto following = followers;
    for (auto* follower : following)
        if (std::find (followers.begin(), followers.end(), follower) != followers.end())
            follower->patchApplied (draft);

    // Last, once: whoever listens sees the whole new patch. A change of the
    // case alone is a cabinet change only, as a move in the case is.
    if (draft.changesMoreThanCabinet())
        notifyPatchChanged();
    if (draft.changesCabinet())
        notifyCabinetChanged();
    return juce::Result::ok();
}

void ZorlinProcessor::addPatchFollower (zorlin::PatchFollower* follower)
{
    if (follower != nullptr && std::find (followers.begin(), followers.end(), follower) == followers.end())
        followers.push_back (follower);
}

void ZorlinProcessor::removePatchFollower (zorlin::PatchFollower* follower)
{
    followers.erase (std::remove (followers.begin(), followers.end(), follower), followers.end());
}
