#pragma once

#include "engine/PatchGraph.h"

#include <juce_core/juce_core.h>

#include <initializer_list>

class ZorlinProcessor;

namespace zorlin::ai
{

// The JSON Schema every reply must follow, exactly as it is sent: the HTTP
// body parses it, the agent gets it as a file and the copy-and-paste request
// appends it. Seven lines joined by line feeds, no line feed at the end.
extern const char* const replySchema;

// The whole prompt of one request: the fixed rules, the mode (edit the
// current patch; a new sound on the current rack when fresh and keepRack; a
// new patch on a new rack when fresh alone), the operating rules, the engine
// context on one line of JSON and the user's request, cut to 8000
// characters. Reads the processor without the message-thread lock: pass an
// offline processor no other thread touches, or call on the message thread.
juce::String makePrompt (ZorlinProcessor& processor, const juce::String& request, bool fresh, bool keepRack);

// The guide text of a module key ("midi" and "out" exactly, every other type
// by its key prefix); empty for a key no row matches, a preset computer's.
juce::String moduleKnowledge (const juce::String& key);

// The current patch: {caseSize, modules [{key, slot}], parameters [{id,
// value}], cables [{source, output, target, input, colour}]}, the parameters
// of every racked module and of the output, in the processor's order, as
// plain single-precision values.
juce::var patchContext (ZorlinProcessor& processor);

// The compact form of a patch context: module and cable rows, parameters as
// one id -> value object.
juce::var compactPatch (const juce::var& context);

// One cable by module keys and port numbers; a colour slot outside 0..5 is
// replaced by the one the cable is drawn with.
juce::var cableValue (ZorlinProcessor& processor, const zorlin::Cable& cable);

// A JSON array of the values, in order.
juce::var row (std::initializer_list<juce::var> values);

} // namespace zorlin::ai
