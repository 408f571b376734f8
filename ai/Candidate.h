#pragma once

#include <juce_core/juce_core.h>

class ZorlinProcessor;

namespace zorlin::ai
{

// A reply's four tables (modules, parameters, removeCables, addCables) as
// the AI sends them, compact positional rows, rewritten into named objects:
// {key, slot}, {id, value}, {source, output, target, input, colour}. Whole
// numbers become ints; a parameter value stays the number sent. Every other
// member is carried along as it is. On failure (one of the expansion's
// messages) `expanded` holds a partly expanded copy that must not be used.
juce::Result expandResponse (const juce::var& reply, juce::var& expanded);

// Checks an expanded reply and applies it to `offline`, starting from
// `before` (the live patch when the request began). fresh and keepRack are
// the request's mode: an edit (neither), a new sound on the current rack
// (both) or a new patch on a new rack (fresh alone). On success the offline
// processor holds the candidate, with no preset computer running; on
// failure it is left partly edited and must be discarded. Never touches any
// other processor; safe on a worker thread that owns `offline`.
juce::Result buildCandidate (ZorlinProcessor& offline, const juce::XmlElement& before, const juce::var& reply,
                             bool fresh, bool keepRack);

} // namespace zorlin::ai
