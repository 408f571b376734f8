#pragma once

#include "engine/PatchDraft.h"
#include "engine/PatchGraph.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

class ZorlinProcessor;

namespace zorlin
{

// The live patch as a writer reads it: keys and graph indices, the module
// port tables, the case, the cables, a knob, a state key. Given a draft, it
// reads the cables and the case as that draft would leave them, so a writer
// that builds its draft step by step sees its own earlier steps. Nothing
// here changes the patch.
class PatchView
{
public:
    explicit PatchView (ZorlinProcessor& processor, const PatchDraft* draft = nullptr);

    int indexOf (const juce::String& key) const;
    juce::String keyOf (int index) const;
    // A module's port tables (no processing through this), nullptr for none.
    const Module* module (int index) const;
    // Whether the graph would take this cable: both modules, both ports,
    // audio with audio and control with control.
    bool takes (const Cable& cable) const;

    // The cables by graph index, each with the colour it plays with.
    std::vector<Cable> cables() const;
    int caseSize() const;
    std::vector<std::pair<juce::String, int>> placements() const;

    // A knob in its own units; `absent` for an unknown id.
    float knob (const juce::String& id, float absent) const;
    juce::var key (const juce::String& name) const;

    // The live cables as a draft names them, colours included.
    std::vector<PatchDraft::Cable> draftCables() const;

private:
    ZorlinProcessor& processor;
    const PatchDraft* draft;
};

} // namespace zorlin
