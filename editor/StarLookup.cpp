#include "editor/StarLookup.h"

namespace zorlin
{

StarLookup::StarLookup() : juce::Thread ("Tidewell favourite lookup")
{
    startThread (juce::Thread::Priority::low);
}

StarLookup::~StarLookup()
{
    signalThreadShouldExit();
    wake.signal();
    waitForThreadToExit (-1);
}

void StarLookup::ask (juce::ValueTree patchCopy, PatchArchive archive)
{
    {
        const juce::ScopedLock held (lock);
        // A question not yet taken up is dropped; its copy, a whole patch,
        // is freed by the worker, not here.
        if (pending.isValid())
            dropped = std::move (pending);
        pending = std::move (patchCopy);
        pendingArchive = std::move (archive);
        ++asked;
        answerWaiting = false;
    }
    wake.signal();
}

std::optional<bool> StarLookup::take()
{
    const juce::ScopedLock held (lock);
    if (! answerWaiting || answeredFor != asked)
        return std::nullopt;
    answerWaiting = false;
    return answer;
}

void StarLookup::forget()
{
    const juce::ScopedLock held (lock);
    if (pending.isValid())
        dropped = std::move (pending);
    pending = {};
    pendingArchive.reset();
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
    while (! threadShouldExit())
    {
        juce::ValueTree patch, done;
        std::optional<PatchArchive> archive;
        juce::uint64 question = 0;
        {
            const juce::ScopedLock held (lock);
            std::swap (done, dropped);
            std::swap (patch, pending);
            std::swap (archive, pendingArchive);
            question = asked;
        }
        done = {};
        if (! patch.isValid() || ! archive.has_value())
        {
            wake.wait (-1);
            continue;
        }

        const auto xml = patch.createXml();
        const auto starred = xml != nullptr && archive->contains (*xml);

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
