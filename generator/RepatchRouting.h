#pragma once

#include "engine/DraftKnobs.h"
#include "engine/PatchDraft.h"
#include "engine/PatchGraph.h"
#include "engine/PluginProcessor.h"
#include "generator/KnobLocks.h"
#include "generator/Roll.h"

#include <juce_core/juce_core.h>

#include <set>
#include <utility>
#include <vector>

// The rewiring planner of RANDOM and REPATCH. After the voices are wired it
// branches idle audio modules into the sound and on to the output, keeps the
// control sources it uses alive (an untriggered envelope cycles, a held random
// voltage gets a clock), patches ready control outputs into useful control
// inputs and stacks a second or third cable onto some of them. Quotas follow
// the density; every choice is a draw from the roll's generator in a fixed
// order, so the same seed, options and rack give the same cables and knobs.
//
// Each accepted cable goes into the live graph and into the planner's own
// copy of the cable list at once; every test of the plan reads that copy.
// The planner never removes a cable and never makes more than 192.
namespace zorlin::repatch
{

// (graph index, port): an output for a source, an input for a target.
using Jack = std::pair<int, int>;

class Routing
{
public:
    // A plan that adds its cables and knobs to the draft of `knobs` (a
    // roll's), read as the draft leaves the patch.
    Routing (ZorlinProcessor& processor, DraftKnobs& knobs, juce::Random& random,
             const ZorlinProcessor::Placements& placements, float density, float stack, float melodicChance,
             bool everyModule, bool useMidi, bool useReverb, bool useDelay, const KnobLocks& locks, bool directed);
    // A plan for the live patch: expand() applies it as one change.
    Routing (ZorlinProcessor& processor, juce::Random& random, const ZorlinProcessor::Placements& placements,
             float density, float stack, float melodicChance, bool everyModule, bool useMidi, bool useReverb,
             bool useDelay, const KnobLocks& locks, bool directed);

    // The whole plan; the number of branches into the audio flow it made.
    int expand();

    // Feeds a live audio signal into a free audio input of the module and
    // sends the module's output to one of the output module's inputs.
    bool branchInto (int module);
    bool controlSourceReady (int module, int output) const;
    bool usefulControlInput (int module, int input) const;
    bool type (int module, const char* prefix) const;
    // Makes a used control source produce something; once per source.
    void wakeSource (Jack source);
    // Patches the best-scoring compatible source into a control input.
    bool modulate (Jack target, bool stacking);
    bool compatible (Jack source, Jack target) const;
    bool add (Jack source, Jack target);
    // A chain of cables leads from one module to the other (or they are one).
    bool reaches (int from, int to) const;
    bool audioFed (int module) const;
    // A knob by id in its own range; a locked continuous knob keeps its value.
    void set (const juce::String& id, float value);
    template <typename T>
    void shuffle (std::vector<T>& items) { roll::shuffle (items, random); }
    int plan();

    ZorlinProcessor& processor;
    PatchDraft ownDraft;
    DraftKnobs ownKnobs;
    DraftKnobs& knobs;
    PatchDraft& draft;
    bool appliesItself = false;
    juce::Random& random;
    float density;
    float stack;
    float melodicChance;
    bool everyModule;
    bool directed;
    const KnobLocks& locks;

    int branches = 0;
    std::vector<int> modules;
    std::vector<Cable> cables;
    std::vector<Jack> controlSources;
    std::vector<Jack> controlTargets;
    std::set<Jack> woken;

private:
    const Port* inputPort (int module, int input) const;
    const Port* outputPort (int module, int output) const;
    bool isEnd (int module) const;
    int cablesInto (Jack target) const;
    int cablesFrom (Jack source) const;
    bool cabled (Jack source, Jack target) const;
    bool inputFed (int module, int input) const;
};

} // namespace zorlin::repatch
