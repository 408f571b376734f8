#pragma once

#include "ai/CodexPatchClient.h"
#include "ai/Connection.h"

namespace zorlin::ai
{

// The whole time an HTTP request may take, connecting and reading together.
struct HttpLimits
{
    int requestMs = 180000;
    int checkMs = 15000;
};

// Sends the assistant's prompt to an HTTP chat API (kind 1: OpenAI-compatible
// chat completions or a local model server; kind 2: the Claude Messages API)
// and decodes the answer; also the connection check of those kinds, and the
// decoding of a reply the user pasted (kind 3).
class ApiPatchClient
{
public:
    ApiPatchClient() = delete;

    using Response = CodexPatchClient::Response;
    using Progress = CodexPatchClient::Progress;
    using Cancel = CodexPatchClient::Cancel;
    using ProgressCallback = CodexPatchClient::ProgressCallback;

    using Limits = HttpLimits;

    // The prompt followed by the reply schema and the instruction to answer
    // with exactly one JSON object: what is sent, or copied for another app.
    static juce::String exchangePrompt (const juce::String& prompt);

    // The request body of a generation for the connection's kind.
    static juce::var body (const Connection& connection, const juce::String& prompt);

    // A generation, or with `check` a GET of the sibling "models" address
    // that only proves the endpoint answers. A blank key is replaced by the
    // stored one. Runs on the caller's thread with a watchdog thread of its
    // own, which reports progress and ends the call within about a second of
    // a cancel or the time limit; the watchdog is joined before this returns.
    // `cancel` and `progress` are called from both threads.
    static Response request (Connection connection, const juce::String& prompt, const Cancel& cancel,
                             const ProgressCallback& progress, bool check, Limits limits = {});

    // With `envelope`, `text` is a provider's whole answer and `kind` its
    // layout (2 Claude Messages, anything else chat completions); without,
    // `text` is the bare reply.
    static Response decode (const juce::String& text, bool envelope, int kind);
};

} // namespace zorlin::ai
