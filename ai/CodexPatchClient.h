#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace zorlin::ai
{

// How long the agent may run, and how long its sign-in check may take.
struct AgentLimits
{
    int requestMs = 180000;
    int checkMs = 10000;
};

// Runs the Codex command-line agent once per request, non-interactively and
// read-only, with the prompt and the reply schema in a private folder, under
// a deadline; and checks whether the agent is installed and signed in.
// Everything runs on the caller's thread (the job's worker), which it holds
// until the agent and everything the agent started have ended.
class CodexPatchClient
{
public:
    CodexPatchClient() = delete;

    // The result of any AI request, from the agent or from an HTTP service.
    struct Response
    {
        juce::var patch;       // the expanded reply; void on failure
        juce::String error;    // empty on success, else the message to show
    };

    // How a request is getting on, in whole seconds since it began.
    struct Progress
    {
        int elapsed = 0;
        int idle = 0;          // since output last arrived; elapsed while none has
        bool sawOutput = false;
    };

    // True: stop now. Must always be callable; called every 40 ms.
    using Cancel = std::function<bool()>;
    // May be empty.
    using ProgressCallback = std::function<void (const Progress&)>;

    using Limits = AgentLimits;

    // The model ids the agent is offered, in the panel's order.
    static const juce::StringArray& models();

    // "/usr/local/bin/codex", then "codex" in each absolute PATH entry (on
    // macOS the Homebrew and app-bundle copies first); the first file that
    // exists, or an empty File.
    static juce::File executable();

    // Asks the agent for a patch. The request's files live in a private
    // folder that is gone again when this returns, whatever the outcome;
    // the agent's process group is ended on every path.
    static Response request (const juce::String& prompt, const Cancel& cancel, const ProgressCallback& progress,
                             const juce::String& model, Limits limits = {});

    // Empty when the agent is installed and signed in, else the message.
    static juce::String checkConnection (const Cancel& cancel, Limits limits = {});

    // The message for a run that ended without a patch, from its output.
    static juce::String failureMessage (const juce::String& log);
};

} // namespace zorlin::ai
