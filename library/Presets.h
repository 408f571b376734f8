#pragma once

#include "engine/PatchDraft.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

class ZorlinProcessor;

namespace presets
{

// The built-in racks that serve factory patches without a rack of their own;
// the processor holds their modules and cables.
enum PatchLayout : int
{
    Melodic = 0,
    Sequence = 1,
    Atmospheric = 2,
    Effects = 3,
    OrbitSequence = 4,
    Spectral = 5,
    Rhythmic = 6
};

// One factory patch. A row either brings its own rack (placements, cables and
// a case size together) or none of the three, and then its layout names one
// of the built-in racks.
struct Def
{
    // A cable between two modules by key and port. It carries no colour: the
    // graph derives one from its ends when the patch is applied.
    struct Cable
    {
        juce::String from;
        juce::String to;
        int fromPort = 0;
        int toPort = 0;
    };

    juce::String name;
    juce::String category;
    PatchLayout layout = Melodic;
    std::vector<Cable> cables;
    std::vector<std::pair<juce::String, int>> placements;   // module key, slot; in placing order
    int caseSize = 0;                                       // 0 when the row has no rack of its own
    juce::String idea;
    float tempo = 0.0f;                                     // BPM, 0 for none
    int theme = 4;
    int cableway = 5;
    // Parameter id and value in the parameter's own units, applied in order:
    // an id may repeat, and its last occurrence is the value meant.
    std::vector<std::pair<juce::String, float>> values;

    Def() = default;
    Def (Def&&) noexcept = default;
    Def& operator= (Def&&) noexcept = default;
    // The list is read in place; a copied row is a mistake the compiler catches.
    Def (const Def&) = delete;
    Def& operator= (const Def&) = delete;
    ~Def() = default;
};

// The 144 factory patches in program order, built once on the first call
// (any thread) and never written afterwards. A row's index is its identity:
// program number, library key and slot reference.
const std::vector<Def>& factory();

// A fresh build of the same list; factory() keeps the one it makes first.
std::vector<Def> buildFactory();

// The last value a row gives `id`, or `fallback` when it gives none.
float lastValue (const Def& def, const juce::String& id, float fallback);

// What loading row `index` makes of the patch of `p`: every knob (the row's
// values, all others at their defaults), the cables, the case and the keys a
// factory patch sets; an empty draft for an index outside the list.
zorlin::PatchDraft draftOf (ZorlinProcessor& p, int index);

// Whether the patch makes sound with no note played: anything with cables of
// its own, and every built-in rack but the keyboard voice and the spectral
// voice whose first envelope waits for a gate.
bool playsByItself (const Def& def);

} // namespace presets
