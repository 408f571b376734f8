#pragma once

#include "library/Presets.h"

#include <cstdint>
#include <initializer_list>

// The small builders the factory rows are written with: a record maker, a
// stage generator, a voice strip, a sequencer row, the output and effects
// stage and the cable adders. Each only appends to the record it is given.
namespace presets
{

using Value = std::pair<const char*, float>;
using ValueList = std::vector<Value>;

// Notes per octave of the sequencers' 16 scales, by scale index.
constexpr int kScaleLen[16] { 12, 7, 7, 7, 7, 7, 7, 7, 7, 7, 5, 5, 6, 6, 5, 7 };

// Scale degree d (a rest, d < 0, sits at degree 0) as a sequencer stage
// voltage: three octaves of `notes` degrees span 10 V, and + 0.25 keeps the
// voltage clear of the quantiser's boundary below the degree.
float stageVolts (int d, int notes);

// A record on a built-in layout: the shared list, then the row's own values.
// Nothing is merged, so an own value for a shared id wins when applied.
Def mk (const char* category, const char* name, PatchLayout layout,
        const ValueList& shared, std::initializer_list<Value> own);

// `count` quantiser voltages prefix1..prefixN from a fixed seed, each the
// centre of one degree in the lower two octaves of the scale (scale & 15).
void addStages (Def& def, uint32_t seed, int scale, const char* prefix, int count);

// Voice v (0..2) on channel v + 1 of envA and lpgA. The first two voices run
// through their own channel of casA into out, dlyA and revA; the third goes
// from lpgA straight to out and revA. "atl" keys are macro oscillators,
// any other key a twisted oscillator whose tables come from `model`.
void addVoiceStrip (Def& def, const juce::String& key, int v, int model, float coarse, float timbre,
                    float colour, float attack, float decay, bool looping, float cutoff);

// Row r (0 A, 1 B) of "seq" playing `pattern` (at least `steps` entries,
// negative for a rest) into the voice's pitch and envelope channel
// `envChannel` (0-based); scale 0..15.
void addSequencerRow (Def& def, int r, const juce::String& voiceKey, int envChannel, int root, int scale,
                      float rate, int steps, const int* pattern, float gate, float glide);

// out levels and pans, dlyA synced to the record's tempo (set it first) and
// revA, both returning on out inputs 3 and 4.
void addOutputAndEffects (Def& def, float reverbDecay, float delayFeedback, int division, float returnLevel);

void addCable (Def& def, const juce::String& from, int fromPort, const juce::String& to, int toPort);

// Cable adders bound to one record, for recipes that patch many cables into
// it: cables (from, fromPort, to, toPort).
struct CableAdder
{
    Def& def;

    void operator() (const juce::String& from, int fromPort, const juce::String& to, int toPort) const
    {
        addCable (def, from, fromPort, to, toPort);
    }
};

} // namespace presets
