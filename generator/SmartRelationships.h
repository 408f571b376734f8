#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>

namespace zorlin
{
class DraftKnobs;
class PatchView;
struct KnobLocks;
}

namespace zorlin::smart
{

// The voice characters a patch's relations are drawn in. attack and decay
// are shares of the period of the clock that triggers an envelope, index a
// modulation index, mix the wet share of reverb and delay, space the reverb
// decay in seconds.
struct Character
{
    const char* name;
    float attack, decay, index, mix, space;
};

extern const std::array<Character, 5> characters;

// Carrier-to-modulator ratios of a complex oscillator at audio rate: each
// keeps the sidebands on harmonics of the carrier (or a fifth below).
extern const std::array<float, 6> ratios;

// What ZorlinProcessor::applySmartRelationships does, on a draft: the cables
// and the case read through `patch`, the knobs read and moved through
// `knobs`, the keys read and the idea written in `state` (a DraftKeys tree).
void relate (DraftKnobs& knobs, juce::ValueTree state, const PatchView& patch, int seed, float amount, bool reknob,
             const KnobLocks& locks);

} // namespace zorlin::smart
