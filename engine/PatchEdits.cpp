/*
 * Brackets patch edits for the undo history and keeps cables, their saved copy and the listeners
 * in step. Brackets opened by beginPatchEdit, host gestures or performPatchChange may nest: only
 * the outermost begin takes the before snapshot, and only the matching outermost end compares it
 * with the after snapshot, recording one history step when they differ. Snapshots store knobs that
 * followers are moving at their resting values. Cable edits go to the graph first and, when it
 * accepts them, rewrite the saved cables and notify listeners, at once on the message thread or
 * later through the async update.
 */
#include "engine/PluginProcessor.h"

namespace
{
    // False when no message manager exists, so gesture callbacks then do nothing.
    bool onMessageThread()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && mm->isThisTheMessageThread();
    }

    // Closes the bracket when the change leaves by an exception too, so one
    // failing change cannot switch undo off for the rest of the session.
    struct BracketGuard
    {
        ZorlinProcessor& processor;
        bool active = true;
        ~BracketGuard()
        {
            if (active)
                processor.endPatchEdit();
        }
    };
} // namespace

void ZorlinProcessor::beginPatchEdit()
{
    // A nested begin only counts, so a gesture inside performPatchChange joins the one step
    // already open.
    if (editDepth++ > 0)
        return;

    stopAudition();
    stopPatchMorph();
    editSnapshot = takeSnapshot();
}

void ZorlinProcessor::endPatchEdit()
{
    // An end with no open bracket is ignored, so a stray end, or one after abandonPatchEdits,
    // cannot drive the depth negative.
    if (editDepth <= 0)
        return;

    if (--editDepth > 0)
        return;

    const auto after = takeSnapshot();
    // An edit that leaves the tree as it was, such as a knob grabbed and released in place,
    // records no step.
    if (! after.sameAs (editSnapshot))
    {
        history.beginChange (editSnapshot);
        history.endChange (after);
    }
    editSnapshot = {};
}

void ZorlinProcessor::performPatchChange (const std::function<void()>& change)
{
    beginPatchEdit();
    // Made after beginPatchEdit, so the guard only ever closes a bracket that was opened.
    BracketGuard guard { *this };
    change();
    // Runs before the guard closes the bracket, so any morph the change started is stopped before
    // the after snapshot.
    stopPatchMorph();
}

void ZorlinProcessor::abandonPatchEdits()
{
    // Drops an open bracket without recording it; gestures are forgotten too, so their later ends
    // find nothing and are ignored.
    editDepth = 0;
    editSnapshot = {};
    openGestures.clear();
}

bool ZorlinProcessor::stepPatchHistory (int direction)
{
    // Refused while a bracket is open, so a step cannot land between its before and after
    // snapshots.
    if (editDepth != 0)
        return false;
    if (direction != 1 && direction != -1)
        return false;
    // E.g. index 0 with direction -1 targets -1, so nothing moves.
    if (history.index + direction < 0 || history.index + direction >= (int) history.snapshots.size())
        return false;

    const auto target = history.move (direction, takeSnapshot());
    if (target.isEmpty())
        return false;

    // Stopped on both sides, so no morph carries into or out of the restored values.
    stopPatchMorph();
    restoreSnapshot (target);
    stopPatchMorph();
    return true;
}

zorlin::PatchSnapshot ZorlinProcessor::takeSnapshot()
{
    // The tree as a save would write it: the mirrors and "preset" brought up
    // to date, every moved knob in its child.
    auto snapshot = currentSnapshot();

    // Knobs on the move are kept at their anchors, where the user left them:
    // the swing is no edit, and undo must not bring back a passing value.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> held;
    for (const auto* follower : followers)
        follower->addRestingValues (held);
    if (! held.empty())
    {
        // Keyed by each parameter's raw value store, the 0..1 resting place converted into the
        // parameter's own units.
        std::unordered_map<const std::atomic<float>*, float> resting;
        for (const auto& [param, normalised] : held)
            if (auto* raw = apvts.getRawParameterValue (param->paramID))
                resting.emplace (raw, param->convertFrom0to1 (normalised));
        snapshot.replaceParameterValues (resting);
    }
    return snapshot;
}

zorlin::PatchSnapshot ZorlinProcessor::currentSnapshot()
{
    refreshStateMirrors();
    flushParameterValues();
    // The cache is reused while the tree's change count stands; mirrors and parameters are flushed
    // first so their changes are counted before the check.
    if (lastSnapshot.isEmpty() || lastSnapshotAt != treeChanges.count)
    {
        lastSnapshot = zorlin::PatchSnapshot::take (apvts, snapshotLayout);
        lastSnapshotAt = treeChanges.count;
    }
    return lastSnapshot;
}

//==============================================================================
void ZorlinProcessor::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    if (! onMessageThread())
        return;

    // A begin for a knob whose previous gesture never ended replaces that
    // gesture instead of stacking another bracket on it.
    if (! openGestures.insert (parameterIndex).second)
        return;

    beginPatchEdit();
}

void ZorlinProcessor::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    if (! onMessageThread())
        return;

    // Only a gesture whose begin was counted closes a bracket, keeping begins and ends balanced.
    if (openGestures.erase (parameterIndex) == 0)
        return;

    endPatchEdit();
}

//==============================================================================
void ZorlinProcessor::notifyPatchChanged()
{
    // Off the message thread the notice is deferred, and none is queued once detached.
    if (onMessageThread())
    {
        if (onPatchChanged)
            onPatchChanged();
    }
    else if (! detached)
    {
        triggerAsyncUpdate();
    }
}

void ZorlinProcessor::notifyCabinetChanged()
{
    if (onMessageThread())
    {
        if (onCabinetChanged)
            onCabinetChanged();
    }
    else if (! detached)
    {
        triggerAsyncUpdate();
    }
}

// One async update serves both notices, so both listeners run even when only one was posted.
void ZorlinProcessor::handleAsyncUpdate()
{
    if (onPatchChanged)
        onPatchChanged();
    if (onCabinetChanged)
        onCabinetChanged();
}

//==============================================================================
bool ZorlinProcessor::addCableAndPersist (const zorlin::Cable& cable)
{
    if (! graph.addCable (cable))
        return false;

    // Written only after the graph accepted the cable, so a rejected cable leaves state and
    // listeners untouched.
    writeCablesToState();
    notifyPatchChanged();
    return true;
}

void ZorlinProcessor::setCableColourAndPersist (const zorlin::Cable& cable, int colourSlot)
{
    if (graph.setCableColour (cable, colourSlot))
    {
        writeCablesToState();
        notifyPatchChanged();
    }
}

bool ZorlinProcessor::moveCableAndPersist (const zorlin::Cable& oldCable, const zorlin::Cable& newCable)
{
    const bool moved = graph.replaceCable (oldCable, newCable);
    if (moved)
    {
        writeCablesToState();
        notifyPatchChanged();
    }
    return moved;
}

bool ZorlinProcessor::removeCableAndPersist (const zorlin::Cable& cable)
{
    if (! graph.removeCable (cable))
        return false;

    writeCablesToState();
    notifyPatchChanged();
    return true;
}

void ZorlinProcessor::removeLastCableAtAndPersist (int module, int port, bool input)
{
    // State is rewritten and listeners told here even when no cable was at that port.
    if (input)
        graph.removeLastCableInto (module, port);
    else
        graph.removeLastCableFrom (module, port);

    writeCablesToState();
    notifyPatchChanged();
}
