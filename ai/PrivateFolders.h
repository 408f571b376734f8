#pragma once

#include <juce_core/juce_core.h>

namespace zorlin::ai::privateFolders
{

// Where the assistant's private working folders live: $XDG_RUNTIME_DIR (the
// user's own, 0700), or when it is unset a 0700 folder "Tidewell" in the
// user's cache folder ($XDG_CACHE_HOME or ~/.cache). Never the shared temp
// folder, where another user could plant a link or read the prompt. An
// empty File when the cache folder cannot be made private.
juce::File root();

// A fresh folder "qvx-ai-" plus six random characters inside `parent`,
// private (0700) from the moment it exists, holding a file "owner" that
// names this process. An empty File on failure.
juce::File makeTemporary (const juce::File& parent);

// Removes the request folders in `parent` that a run of an app no longer
// running left behind (a killed app's): those whose "owner" names a process
// that is gone, and those without an owner older than a minute. A folder of
// an app still running (another instance) is kept, and so is anything that
// is not a private request folder of ours. Returns how many it removed.
// Touches the disk: not for the message thread.
int removeStale (const juce::File& parent);

// This process as an owner names it: its pid and, where the system tells
// it, its start time, so that a later process given the same pid is not
// taken for it. Empty when it cannot be told.
juce::String thisProcess();

// Whether the process an owner text names (as thisProcess() made it in that
// process) still runs. False for an empty or unreadable text.
bool isRunning (const juce::String& owner);

// Makes `folder` (0700) when it is missing; an existing one must be a real
// folder, not a link, owned by this user and of mode 0700. False otherwise:
// a folder someone else can read or swap is not used.
bool prepare (const juce::File& folder);

} // namespace zorlin::ai::privateFolders
