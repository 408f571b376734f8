#pragma once

#include <array>
#include <cstdint>

// The constant musical material of the random patch run: twelve styles with
// their motifs, bass lines, harmonies and grooves, the composed melodies of
// the "Melodic" style, percussion voices, rhythm kits and rhythm scenes.
// Scale degrees count from 0 (the root of the run's scale).
namespace zorlin::music
{

// One musical style.
struct Palette
{
    const char* name;
    int tempoMin, tempoMax;  // BPM window, met with the user's tempo range
    int cycleBeats;          // beats one melodic sequencer cycle spans
    int leadSteps, altSteps; // steps of the melody row and of the bass row
    float attack;            // seconds
    float decayBeats;
    float glide;             // seconds
    float gate;              // percent
    float timbre, modIndex;
    float modFreq;           // Hz
    float returnLevel;       // level weight of the effect returns
    float reverbDecay;       // seconds
    int oscOrder, oscModDest;
    int delayDiv;
};

extern const std::array<Palette, 12> palettes;

// The styles a Rhythmic run shuffles among, in bag order.
inline constexpr std::array<int, 7> rhythmicPalettes { 4, 5, 7, 8, 9, 10, 11 };

// Per style 16 motifs of 16 steps, one digit (a scale degree) per step.
extern const std::array<std::array<const char*, 16>, 12> motifs;

// Per style 8 bass lines of 8 steps, one digit per step.
extern const std::array<std::array<const char*, 8>, 12> bassLines;

// Per style 4 harmonies of 4 chord degrees, one per bar or section.
extern const std::array<std::array<std::array<int, 4>, 4>, 12> harmonies;

// Per style 8 grooves of four 16-step lanes. Lane k sits in bits 16k..16k+15
// and step s of a lane is its bit 15 - s, so written in hexadecimal lane 3
// comes first and every lane reads left to right.
extern const std::array<std::array<std::uint64_t, 8>, 12> grooves;

// True when lane 0..3 of a groove plays step 0..15.
constexpr bool grooveHit (std::uint64_t groove, int lane, int step)
{
    return ((groove >> (16 * lane + 15 - step)) & 1u) != 0;
}

// One percussion voice, used by the kits and, three at a time, by the scenes.
struct DrumVoice
{
    const char* name;
    float freq;     // Hz
    float spread;   // Hz of random detune
    float timbre, modIndex, modRatio;
    float attack, decay; // seconds
    int output;     // oscillator output the voice starts from
    int modDest, modWave, order;
    int lpgMode;
    int lane;       // 0..2: the voice's role in the rhythm
    bool pitched;   // also takes sequencer pitch when melody and rhythm meet
    int transpose;  // semitones
};

extern const std::array<DrumVoice, 12> drumVoices;

struct RhythmKit
{
    const char* name;
    std::array<int, 6> voices; // into drumVoices, used in turn
    float level;               // level weight of output 4
};

extern const std::array<RhythmKit, 8> rhythmKits;

struct RhythmScene
{
    const char* name;
    std::array<DrumVoice, 3> voices;
    int layers;  // base number of rhythm layers
    int shift;   // base offset
    float rateScale, glide, level, reverbDecay, delayFeedback;
};

extern const std::array<RhythmScene, 8> rhythmScenes;

} // namespace zorlin::music

namespace zorlin::smart
{
// 64 composed melodies of 8 scale degrees: motifs 16..79 of the "Melodic"
// style.
extern const std::array<const char*, 64> composedScores;
} // namespace zorlin::smart
