#pragma once

#include "library/PatchArchive.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace zorlin
{

// Whether a patch is among the favourites, answered on a worker thread: a
// full rack's XML and its digest take milliseconds, too long for the
// editor's tick. The tick asks with a copy of the patch state and picks the
// answer up on a later tick; a newer question drops an older one, whose
// answer is then never given.
class StarLookup : private juce::Thread
{
public:
    StarLookup();
    // Waits for a lookup under way to end (one digest and one file read).
    ~StarLookup() override;

    // The copy must be the caller's alone: the worker reads it.
    void ask (juce::ValueTree patchCopy, PatchArchive archive);
    // The answer to the latest question, once; empty until there is one.
    std::optional<bool> take();
    // Drops the question in flight: a later ask comes first.
    void forget();
    // Nothing asked is still unanswered or untaken.
    bool settled() const;

private:
    void run() override;

    // Held by the message thread and the worker only, never for a lookup.
    juce::CriticalSection lock;
    juce::ValueTree pending;
    juce::ValueTree dropped;
    std::optional<PatchArchive> pendingArchive;
    juce::uint64 asked = 0;
    juce::uint64 answeredFor = 0;
    bool answer = false;
    bool answerWaiting = false;
    juce::WaitableEvent wake;
};

} // namespace zorlin
