#include "app/StateAutoSave.h"

#include "engine/PluginProcessor.h"
#include "modules/MemoryCore.h"

#include <cmath>

namespace zorlin
{
StateAutoSave::StateAutoSave (std::function<ZorlinProcessor*()> liveProcessor, Write writeState, bool fileHoldsState,
                              int delay, Failed onFailure)
    : live (std::move (liveProcessor)), write (std::move (writeState)), failed (std::move (onFailure)),
      delayMs (juce::jmax (1, delay)), nextIsSaved (fileHoldsState)
{
    follow();
    lookAgain();
}

StateAutoSave::~StateAutoSave()
{
    stopTimer();
    if (auto* p = watched.get())
        p->apvts.state.removeListener (this);
}

void StateAutoSave::follow()
{
    auto* now = live();
    if (now == watched.get() && ! watched.wasObjectDeleted())
        return;

    if (auto* old = watched.get())
        old->apvts.state.removeListener (this);
    watched = now;
    if (now == nullptr)
        return;

    now->apvts.state.addListener (this);
    for (size_t i = 0; i < loopsSeen.size(); ++i)
        if (const auto* loop = now->loopModules[i])
            loopsSeen[i] = { loop->publishedCount.load(), loop->recordingFlag.load() };

    // The first processor holds what the file held, if it held a state; one
    // that replaced it (a reset) starts from a state the file lacks.
    if (nextIsSaved)
    {
        written = stateOf (*now);
    }
    else
    {
        written.reset();
        changed();
    }
    nextIsSaved = false;
}

void StateAutoSave::watchLoops()
{
    auto* p = watched.get();
    if (p == nullptr)
        return;

    // Recording changes the events without touching the tree: a loop counts
    // as changed while it records, when it stops, and when its count moves.
    for (size_t i = 0; i < loopsSeen.size(); ++i)
    {
        const auto* loop = p->loopModules[i];
        if (loop == nullptr)
            continue;
        const LoopSeen seen { loop->publishedCount.load(), loop->recordingFlag.load() };
        if (seen.count != loopsSeen[i].count || seen.recording || loopsSeen[i].recording)
            changed();
        loopsSeen[i] = seen;
    }
}

void StateAutoSave::changed()
{
    // Saving rewrites the state's cable and loop mirrors.
    if (saving || pending)
        return;
    pending = true;
    dueAt = juce::Time::getMillisecondCounterHiRes() + delayMs;
    lookAgain();
}

void StateAutoSave::lookAgain()
{
    // A save that is due is looked at when it falls due. Otherwise the tree
    // tells of its changes by itself, and only what comes without a tree
    // change - a recorder's events, a processor that replaced the live one -
    // is looked for, once per delay: an idle patch wakes the app for this
    // every two seconds, not four times a second.
    auto wait = delayMs;
    if (pending)
        wait = juce::jlimit (1, delayMs, (int) std::ceil (dueAt - juce::Time::getMillisecondCounterHiRes()));
    startTimer (juce::jmax (1, wait));
}

juce::MemoryBlock StateAutoSave::stateOf (ZorlinProcessor& p)
{
    const juce::ScopedValueSetter<bool> quiet (saving, true);
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

void StateAutoSave::timerCallback()
{
    follow();
    watchLoops();
    save();
    lookAgain();
}

void StateAutoSave::save()
{
    auto* p = watched.get();
    if (! pending || p == nullptr || juce::Time::getMillisecondCounterHiRes() < dueAt)
        return;

    pending = false;
    auto state = stateOf (*p);
    if (state == written)
        return;
    const auto problem = write (state);
    if (problem.isEmpty())
    {
        written = std::move (state);
        failing = false;
        retryMs = 0;
        return;
    }
    // Told once per run of failures; tried again later, less and less often.
    if (! failing && failed != nullptr)
        failed (problem);
    retryMs = failing ? juce::jmin (retryMs * 2, 60 * 1000) : 2 * delayMs;
    failing = true;
    pending = true;
    dueAt = juce::Time::getMillisecondCounterHiRes() + retryMs;
}
} // namespace zorlin
