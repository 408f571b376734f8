#pragma once

#include <juce_core/juce_core.h>

#include <set>

class ZorlinProcessor;

namespace zorlin::ai
{

// AI RANDOM and AI REPATCH: the request the toolbar sends instead of a typed
// one, written from the same options that steer the built-in generator, and
// the choices the generator would make itself (rack size, appearance, sound
// direction, tempo, locked knobs), which the reply is then made to keep.
// A plain value: copied into the job, gone with it.
struct ToolbarPlan
{
    juce::String prompt;             // the request text
    bool repatch = false;            // AI REPATCH; false for AI RANDOM
    int caseSize = 0;                // the candidate's case size
    int theme = -1;                  // panel finish to force; -1 keeps the current one
    int cableTheme = -1;             // cable way to force; -1 keeps the current one
    int direction = 0;               // 0 Explore, 1 Melodic, 2 Rhythmic, 3 both
    double tempo = 0.0;              // BPM
    std::set<juce::String> locked;   // parameter ids whose edits the reply loses

    // Reads the live processor's options, case and clock. Every random
    // choice comes from one generator seeded with `seed`, so a seed and the
    // same options give the same plan. Message thread.
    static ToolbarPlan capture (ZorlinProcessor& processor, bool repatch, int seed);

    // Forces the plan's case size and appearance and "no MIDI needed" into
    // an expanded reply, and drops the reply's edits of locked knobs. A
    // reply that is not an object is left alone; rows it cannot read are
    // left for the candidate's own checks to refuse.
    void constrain (juce::var& reply) const;

    // The generator's bookkeeping (tempo, resolved direction, idea caption)
    // written into the candidate, so a kept AI roll carries the same keys as
    // a built-in one. Called on the job's thread with its offline processor.
    void mark (ZorlinProcessor& processor) const;
};

} // namespace zorlin::ai
