/*
 * Answers on a low-priority thread whether a patch is in a PatchArchive, keeping only the latest
 * question. ask stores the question under the lock and raises the asked counter. run takes the
 * question, checks the archive outside the lock, and publishes the answer only if no newer
 * question arrived meanwhile. take hands each answer out once. forget cancels what is pending.
 */
#include "editor/StarLookup.h"

#if JUCE_LINUX
 #include <sys/resource.h>
 #include <unistd.h>
#endif

namespace zorlin
{

StarLookup::StarLookup() : juce::Thread ("Tidewell favourite lookup")
{
    startThread (juce::Thread::Priority::low);
}

StarLookup::~StarLookup()
{
    signalThreadShouldExit();
    // Wakes a sleeping run so that it sees the exit flag.
    wake.signal();
    waitForThreadToExit (-1);
}

std::unique_ptr<juce::XmlElement> StarLookup::Question::xml() const
{
    // Uses the tree copy when one was given, otherwise the snapshot turned into a tree.
    return tree.isValid() ? tree.createXml() : snapshot.toTree().createXml();
}

void StarLookup::ask (juce::ValueTree patchCopy, PatchArchive archive)
{
    put ({ std::move (patchCopy), {} }, std::move (archive));
}

void StarLookup::ask (PatchSnapshot patch, PatchArchive archive)
{
    put ({ {}, std::move (patch) }, std::move (archive));
}

void StarLookup::put (Question question, PatchArchive archive)
{
    {
        const juce::ScopedLock held (lock);
        // A question not yet taken up is dropped; the worker frees it.
        if (pending.isValid())
            dropped.push_back (std::move (pending));
        pending = std::move (question);
        pendingArchive = std::move (archive);
        // Each question gets the next count; an answer counts only when answeredFor equals it.
        ++asked;
        answerWaiting = false;
    }
    wake.signal();
}

std::optional<bool> StarLookup::take()
{
    const juce::ScopedLock held (lock);
    // An answer to an older question is never returned.
    if (! answerWaiting || answeredFor != asked)
        return std::nullopt;
    answerWaiting = false;
    return answer;
}

void StarLookup::forget()
{
    const juce::ScopedLock held (lock);
    if (pending.isValid())
        dropped.push_back (std::move (pending));
    pending = {};
    pendingArchive.reset();
    // Setting answeredFor to the new count makes settled() true at once and makes run discard any
    // answer still being worked out.
    answeredFor = ++asked;
    answerWaiting = false;
    wake.signal();
}

bool StarLookup::settled() const
{
    const juce::ScopedLock held (lock);
    return answeredFor == asked && ! answerWaiting;
}

void StarLookup::run()
{
#if JUCE_LINUX
    // A low thread priority means nothing to Linux's ordinary scheduler: a
    // nice value does. At 10 a lookup takes about a tenth of a core that the
    // editor's thread wants, and still ends on a machine with no idle core.
    setpriority (PRIO_PROCESS, (id_t) gettid(), 10);
#endif
    while (! threadShouldExit())
    {
        Question patch;
        std::vector<Question> done;
        std::optional<PatchArchive> archive;
        juce::uint64 question = 0;
        {
            const juce::ScopedLock held (lock);
            // Everything is swapped out under the lock, so dropped questions are freed here,
            // outside it.
            std::swap (done, dropped);
            std::swap (patch, pending);
            std::swap (archive, pendingArchive);
            question = asked;
        }
        done = {};
        // With nothing pending, sleeps until put, forget or the destructor signals.
        if (! patch.isValid() || ! archive.has_value())
        {
            wake.wait (-1);
            continue;
        }

        const auto xml = patch.xml();
        const auto starred = xml != nullptr && archive->contains (*xml);

        // Locked again only to publish the result.
        const juce::ScopedLock held (lock);
        if (question == asked)
        {
            answer = starred;
            answeredFor = question;
            answerWaiting = true;
        }
    }
}

} // namespace zorlin
