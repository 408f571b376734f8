#pragma once

#include <juce_core/juce_core.h>

namespace zorlin
{

// This machine's MIDI and OSC connection settings live in the patch state as
// the io* keys (devices, channels, OSC host and ports). They travel inside
// every saved file but belong to the machine, not to the patch: loading a
// file keeps the live ones, and a patch's identity ignores them.
inline bool isConnectionKey (const juce::String& stateKey)
{
    return stateKey.startsWith ("io");
}

} // namespace zorlin
