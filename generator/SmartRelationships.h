#pragma once

#include <array>

class ZorlinProcessor;

namespace zorlin
{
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

// What ZorlinProcessor::applySmartRelationships does, reading the cables
// and the case through `patch` (a roll's draft); the knobs and the idea it
// writes go to the live patch.
void relate (ZorlinProcessor& processor, const PatchView& patch, int seed, float amount, bool reknob,
             const KnobLocks& locks);

} // namespace zorlin::smart
