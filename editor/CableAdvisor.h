#pragma once

#include "engine/PatchGraph.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// Patching advice: where the cable being dragged would do something musical.
// A table of known-good pairings (source module type and port family against
// destination type and port family) scores every jack the cable could reach;
// free jacks score a little higher, feedback into the same module and stacked
// inputs come with a warning, and each idea is offered once. Pure functions
// over the graph: nothing is kept between calls but the table.
namespace zorlin::advisor
{

// One cable end: an output's index among the module's outputs, or an
// input's among its inputs.
struct End
{
    int module = 0;
    int port = 0;
    bool input = false;
};

struct EndInfo
{
    End end;
    // The module key and the port name without their trailing digits and
    // capitals ("osc12" is "osc", "srvPulse1" is "srvPulse").
    juce::String type;
    juce::String port;
    // Cables on that port now.
    int cables = 0;
};

struct Suggestion
{
    End end;
    float score = 0.0f;
    juce::String reason;
    int rule = -1;
};

// The module key of a graph index.
using KeyLookup = std::function<juce::String (int)>;

EndInfo describe (const PatchGraph& graph, const KeyLookup& keyOf, End end);

// The best `limit` destinations (or sources, when `from` is an input) among
// `candidates`, best first, at most one per rule; candidates that would make
// no valid new cable are never offered.
std::vector<Suggestion> advise (const PatchGraph& graph, const KeyLookup& keyOf, End from,
                                const std::vector<End>& candidates, int limit);

namespace detail
{
    struct Rule
    {
        const char* sourceTypes;
        const char* sourcePorts;
        const char* destinationTypes;
        const char* destinationPorts;
        float score;
        const char* reason;
    };

    // The pairings, in the order they are tried: the first match decides.
    const std::vector<Rule>& rules();

    // "*" matches anything; otherwise one of the blank-separated tokens must
    // equal the text exactly.
    bool matches (const char* pattern, const juce::String& text);

    // A name without its trailing digits and capitals, keeping at least its
    // first character.
    juce::String family (const juce::String& name);
} // namespace detail

} // namespace zorlin::advisor
