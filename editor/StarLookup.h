#pragma once

#include "engine/PatchSnapshot.h"
#include "library/PatchArchive.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace zorlin
{

// Whether a patch is among the favourites, answered on a worker thread: a
// full rack's XML and its digest take milliseconds, too long for the
// editor's tick. The tick asks with a snapshot of the patch state (or a
// copy of it) and picks the answer up on a later tick; a newer question
// drops an older one, whose answer is then never given. The worker runs at
// background priority: it takes no time from the editor's thread.
class StarLookup : private juce::Thread
{
public:
    StarLookup();
    // Waits for a lookup under way to end (one digest and one file read).
    ~StarLookup() override;

    // The copy must be the caller's alone: the worker reads it.
    void ask (juce::ValueTree patchCopy, PatchArchive archive);
    // The snapshot's tree is made, written as XML and looked up on the worker.
    void ask (PatchSnapshot patch, PatchArchive archive);
    // The answer to the latest question, once; empty until there is one.
    std::optional<bool> take();
    // Drops the question in flight: a later ask comes first.
    void forget();
    // Nothing asked is still unanswered or untaken.
    bool settled() const;

private:
    // One of the two forms of a patch, or neither.
    struct Question
    {
        juce::ValueTree tree;
        PatchSnapshot snapshot;

        bool isValid() const noexcept { return tree.isValid() || ! snapshot.isEmpty(); }
        std::unique_ptr<juce::XmlElement> xml() const;
    };

    void run() override;
    void put (Question question, PatchArchive archive);

    // Held by the message thread and the worker only, never for a lookup.
    juce::CriticalSection lock;
    Question pending;
    // Questions dropped before the worker took them up, freed by the worker:
    // each is a whole patch.
    std::vector<Question> dropped;
    std::optional<PatchArchive> pendingArchive;
    juce::uint64 asked = 0;
    juce::uint64 answeredFor = 0;
    bool answer = false;
    bool answerWaiting = false;
    juce::WaitableEvent wake;
};

} // namespace zorlin
