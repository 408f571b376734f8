// The one place a drafted patch change becomes the live patch.

#include "engine/PluginProcessor.h"

#include "engine/ExactFloatParameter.h"
#include "engine/KnobMoves.h"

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

juce::Result ZorlinProcessor::apply (const zorlin::PatchDraft& draft, zorlin::StandingKnobs* standing)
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

    applyKnobs (draft, standing);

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

// Each knob the draft moves is written once, with the value the draft's
// moves leave it at. The audio thread may read a knob between any two writes
// to it, so a knob written on its way (to its default before a row's own
// value, to the first of two values a draft gives it) would sound for a
// moment a value that neither the old patch nor the new one holds.
void ZorlinProcessor::applyKnobs (const zorlin::PatchDraft& draft, zorlin::StandingKnobs* standing)
{
    const auto& params = getParameters();
    struct Landing
    {
        bool moved = false;
        zorlin::KnobReading reading;
    };
    std::vector<Landing> landings ((size_t) params.size());

    // A draft that sends the other knobs to their defaults starts every
    // knob there; the knobs it names move on from the default, as its
    // writer read them.
    if (draft.othersToDefaults)
        for (int i = 0; i < params.size(); ++i)
            if (const auto* knob = dynamic_cast<const juce::RangedAudioParameter*> (params[i]))
                landings[(size_t) i] = { true, zorlin::defaultReading (*knob) };

    for (const auto& k : draft.knobs)
    {
        auto* knob = apvts.getParameter (k.id);
        const auto i = knob != nullptr ? knob->getParameterIndex() : -1;
        if (i < 0 || i >= params.size())
            continue;
        auto& landing = landings[(size_t) i];
        const auto* exact = dynamic_cast<const zorlin::ExactFloatParameter*> (knob);
        const auto from = landing.moved ? landing.reading.value : (exact != nullptr ? exact->getExactValue() : 0.0f);
        const auto position = k.position ? *k.position : knob->convertTo0to1 (k.value);
        landing = { true, zorlin::readingAfterMove (*knob, position, from) };
    }

    for (int i = 0; i < params.size(); ++i)
    {
        auto* knob = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        const auto& landing = landings[(size_t) i];
        if (knob == nullptr || ! landing.moved)
            continue;
        if (standing != nullptr && standing->holds (*knob))
            standing->targets.emplace_back (knob, landing.reading.position);
        else if (auto* exact = dynamic_cast<zorlin::ExactFloatParameter*> (knob))
            exact->setExactly (landing.reading.value);
        else
            knob->setValueNotifyingHost (landing.reading.position);
    }

    // After such a draft every knob saves as a knob that was moved there
    // does: see writeKnobsIntoChildren.
    if (draft.othersToDefaults)
        writeKnobsIntoChildren();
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
