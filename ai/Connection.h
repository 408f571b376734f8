#pragma once

#include "engine/FileWrite.h"

#include <juce_core/juce_core.h>

namespace zorlin::ai
{

// How the assistant reaches an AI. A plain value: the panel edits it, the job
// carries a copy, the HTTP client validates it and fills in the stored key.
struct Connection
{
    // 0 the command-line agent, 1 an OpenAI-compatible chat-completions API
    // (or a local model server), 2 the Claude Messages API, 3 another AI app
    // by copy and paste.
    int kind = 0;
    juce::String endpoint;
    juce::String model;
    // As typed; blank means "use the key in the secret store". Never written
    // to any file.
    juce::String key;
    bool structured = true;

    // Empty when the connection may be used, else the one message to show.
    juce::String validate() const;

    // The secret store's account for this connection: the SHA-256 of
    // "<kind>:<endpoint>" as 64 lower-case hex digits. The model plays no
    // part, so one key serves every model of an endpoint; any change to the
    // endpoint, even a trailing "/", names another item.
    juce::String account() const;

    // The connection stored in `file`, or the defaults when it is missing or
    // damaged. The key always comes back empty.
    static Connection load (const juce::File& file);

    // Writes the connection without its key; a failure says why, and the
    // file is then as it was.
    fileWrite::Result save (const juce::File& file) const;

    // The host of an endpoint URL as rule 3 of validate() sees it: the
    // authority between "://" and the next "/", lower-cased, without its
    // port; a bracketed IPv6 address keeps its brackets. Empty when there is
    // no "://" or the brackets are malformed.
    static juce::String hostOf (const juce::String& endpoint);
};

} // namespace zorlin::ai
