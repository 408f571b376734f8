#include "ai/AiPatchJob.h"

#include "ai/ApiPatchClient.h"
#include "ai/Candidate.h"
#include "ai/Prompt.h"
#include "engine/PluginProcessor.h"
#include "generator/Morpher.h"

#include <system_error>
#include <thread>

namespace zorlin
{

namespace
{
    const char* const couldNotFinish = "The request could not finish. Your prompt is saved and your patch is unchanged.";

    std::atomic<int> livingJobs { 0 };
} // namespace

AiPatchJob::AiPatchJob() : juce::Thread ("QVX Codex patch")
{
    ++livingJobs;
}

AiPatchJob::~AiPatchJob()
{
    // Release frees a job only once its thread has ended.
    jassert (! isThreadRunning());
    processor.reset();
    before.reset();
    candidate.reset();
    preview.audio.setSize (0, 0);
    --livingJobs;
}

AiPatchJob::Ptr AiPatchJob::create()
{
    return Ptr (new AiPatchJob());
}

int AiPatchJob::living()
{
    return livingJobs.load();
}

bool AiPatchJob::waitUntilNoneLiving (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (livingJobs.load() > 0)
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        juce::Thread::sleep (5);
    }
    return true;
}

void AiPatchJob::Release::operator() (AiPatchJob* job) const noexcept
{
    if (job == nullptr)
        return;

    job->signalThreadShouldExit();
    // A thread that has ended no longer touches its object (JUCE lets
    // another thread delete it from then on).
    if (! job->isThreadRunning())
    {
        delete job;
        return;
    }

    // Still running: the clients notice the request within a poll, the
    // render within a block, and the prompt and candidate steps are short.
    // A thread of its own waits for that and frees the job, so the caller
    // (the message thread) never waits for the network or the render.
    //
    // A detached standard thread rather than juce::Thread::launch: the
    // thread launch makes deletes itself when its function returns, which
    // can happen while the launching thread is still leaving the start
    // lock that lives inside that very object. Here the only object shared
    // with the new thread is the job, which nothing on this side touches
    // again.
    bool handedOver = false;
    try
    {
        std::thread ([job] {
            job->waitForThreadToExit (-1);
            delete job;
        }).detach();
        handedOver = true;
    }
    catch (const std::system_error&)
    {
    }
    if (! handedOver)
    {
        // No thread to hand it to: waiting here is the one way left that
        // neither kills the thread nor frees what it still uses.
        job->waitForThreadToExit (-1);
        delete job;
    }
}

bool AiPatchJob::takeLivePatch (ZorlinProcessor& live)
{
    auto xml = live.createPatchXml();
    if (xml == nullptr)
        return false;

    auto offline = std::make_unique<ZorlinProcessor>();
    offline->morpher.reset();
    if (! offline->loadStateFromXml (*xml))
        return false;
    offline->setAnimating (false);
    offline->detachFromMessageThread();

    before = std::move (xml);
    processor = std::move (offline);
    return true;
}

void AiPatchJob::reach (Step step)
{
    if (onStep)
        onStep (step);
}

void AiPatchJob::run()
{
    const ai::CodexPatchClient::Cancel cancel = [this] { return threadShouldExit(); };
    const ai::CodexPatchClient::ProgressCallback progress = [this] (const ai::CodexPatchClient::Progress& report) {
        elapsed.store (report.elapsed);
        idle.store (report.idle);
        sawOutput.store (report.sawOutput);
    };

    try
    {
        if (check)
            checkConnection (cancel);
        else
            generate (cancel, progress);
    }
    catch (...)
    {
        // An allocation failure in a render, or any other surprise: the run
        // ends with the prompt saved by the panel and the live patch as it was.
        message = couldNotFinish;
    }

    done.store (true, std::memory_order_seq_cst);
}

void AiPatchJob::checkConnection (const ai::CodexPatchClient::Cancel& cancel)
{
    reach (Step::check);
    if (connection.kind == 0)
        message = ai::CodexPatchClient::checkConnection (cancel);
    else
        message = ai::ApiPatchClient::request (connection, {}, cancel, {}, true).error;
}

void AiPatchJob::generate (const ai::CodexPatchClient::Cancel& cancel,
                           const ai::CodexPatchClient::ProgressCallback& progress)
{
    if (processor == nullptr || before == nullptr)
    {
        message = couldNotFinish;
        return;
    }

    // A toolbar run has no panel check behind it: the agent's sign-in is
    // asked here, before any prompt is built.
    if (plan.has_value() && connection.kind == 0)
    {
        reach (Step::check);
        message = ai::CodexPatchClient::checkConnection (cancel);
        if (message.isNotEmpty())
            return;
        agentChecked.store (true);
    }

    stage.store (1);
    reach (Step::prompt);
    const auto promptText = ai::makePrompt (*processor, prompt, fresh, keepRack);
    if (threadShouldExit())
    {
        message = "Cancelled.";
        return;
    }

    stage.store (2);
    reach (Step::request);
    ai::CodexPatchClient::Response response;
    if (connection.kind == 0)
        response = ai::CodexPatchClient::request (promptText, cancel, progress, model);
    else if (connection.kind == 3)
        response = ai::ApiPatchClient::decode (pasted, false, 1);
    else
        response = ai::ApiPatchClient::request (connection, promptText, cancel, progress, false);

    message = response.error;
    patch = response.patch;

    if (message.isEmpty() && ! threadShouldExit())
    {
        if (plan.has_value())
            plan->constrain (patch);

        stage.store (3);
        reach (Step::candidate);
        const auto built = ai::buildCandidate (*processor, *before, patch, fresh, keepRack);
        if (built.failed())
        {
            message = "Candidate needs another try: " + built.getErrorMessage();
        }
        else
        {
            if (plan.has_value())
                plan->mark (*processor);

            reach (Step::review);
            bool raised = false;
            preview = ai::review (*processor, (bool) patch["midiRequired"], fresh, raised, cancel);
            message = preview.message;
            candidate = processor->createPatchXml();
            summary = patch["summary"].toString();
            if (raised)
                summary << " QVX raised the master level for a clearer audition.";
        }
    }

    // Whatever the client or the render made of it, a run the user stopped
    // reads as cancelled.
    if (threadShouldExit())
        message = "Cancelled. Your patch is unchanged.";
}

} // namespace zorlin
