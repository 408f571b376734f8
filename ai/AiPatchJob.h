#pragma once

#include "ai/CodexPatchClient.h"
#include "ai/Connection.h"
#include "ai/Render.h"
#include "ai/ToolbarPlan.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ZorlinProcessor;

namespace zorlin
{

// The worker behind one run of the assistant: a connection check, or one
// generation (prompt, AI, candidate, review and preview render) on an
// offline copy of the live patch, so that nothing it does or fails to do
// touches the user's rack.
//
// On the message thread: create(), fill the inputs (takeLivePatch for a
// generation), startThread(); poll the progress atomics; once `done` reads
// true, read the results. Cancel with signalThreadShouldExit(). Dropping the
// pointer (reset, or replacing it with the next job) returns at once: the
// job is asked to exit and is freed as soon as its thread has ended by
// itself. No thread is ever killed and nobody waits for it on the message
// thread.
class AiPatchJob : public juce::Thread
{
public:
    struct Release
    {
        void operator() (AiPatchJob* job) const noexcept;
    };
    using Ptr = std::unique_ptr<AiPatchJob, Release>;

    static Ptr create();

    // Inputs: written before startThread, only read afterwards.
    bool check = false;             // only check the connection
    bool fresh = false;             // a new patch rather than an edit
    bool keepRack = false;          // a new sound on the current rack (with fresh)
    bool applyWhenReady = true;     // the panel's to act on; the run never reads it
    ai::Connection connection;      // a copy, key as typed (blank: the stored one)
    juce::String pasted;            // the reply pasted by the user (kind 3)
    juce::String prompt;            // the user's request, trimmed
    juce::String model { "gpt-6.1-sol" };   // the agent's model
    std::optional<ai::ToolbarPlan> plan;   // AI RANDOM / AI REPATCH
    std::unique_ptr<juce::XmlElement> before;        // the live patch when the run began
    std::unique_ptr<ZorlinProcessor> processor;      // the offline copy the run edits

    // Fills `before` and `processor` from the live processor: a new
    // processor loaded with the live patch, without its morpher, animation
    // off, handed over to this job's thread. Message thread. False (and
    // nothing kept) when the live patch could not be copied.
    bool takeLivePatch (ZorlinProcessor& live);

    // Progress, written by the job's thread, readable at any time.
    std::atomic<bool> done { false };        // the run is over: the last thing it writes
    std::atomic<int> stage { 0 };            // 1 prompt, 2 waiting for the AI, 3 candidate and preview
    std::atomic<int> elapsed { 0 };          // seconds since the AI request began
    std::atomic<int> idle { 0 };             // seconds since output last arrived
    std::atomic<bool> sawOutput { false };
    std::atomic<bool> agentChecked { false };   // a toolbar run's agent sign-in passed

    // Results: read only after `done` was seen true.
    juce::String message;                            // empty on success
    juce::String summary;
    juce::var patch;                                 // the expanded reply
    std::unique_ptr<juce::XmlElement> candidate;     // the reviewed candidate's patch
    ai::RenderResult preview;

    // Where the run is about to go next. `onStep` (empty in the app) is
    // called from the job's thread as each step begins, after its stage was
    // published: tests hold the run there or make a step throw.
    enum class Step
    {
        check,       // a connection check, or a toolbar run's agent sign-in
        prompt,
        request,
        candidate,
        review,
    };
    std::function<void (Step)> onStep;

    // Jobs created and not yet freed, across the process.
    static int living();

    // Waits up to `timeoutMs` for every job dropped so far to end and be
    // freed (the app's quit: an agent's process tree and its request folder
    // go before the app does). True when none is left.
    static bool waitUntilNoneLiving (int timeoutMs);

    void run() override;

private:
    AiPatchJob();
    ~AiPatchJob() override;

    void checkConnection (const ai::CodexPatchClient::Cancel& cancel);
    void generate (const ai::CodexPatchClient::Cancel& cancel, const ai::CodexPatchClient::ProgressCallback& progress);
    void reach (Step step);

    JUCE_DECLARE_NON_COPYABLE (AiPatchJob)
};

} // namespace zorlin
