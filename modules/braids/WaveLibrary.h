#pragma once

// Single-cycle waves for the wavetable models: eight banks of sixteen waves,
// each bank a gradual transformation (classic shapes, pulse width, hard sync,
// folding, a resonant window, organ registrations, formants, digital
// spectra). Every wave is stored at fourteen band limits, from 128 harmonics
// down to the bare fundamental, so a reader picks a version whose partials
// fit below the render rate's Nyquist frequency and no note ever aliases.
//
// The library is computed from the harmonics of each wave the first time it
// is asked for (a few tens of milliseconds) and is shared, read-only, by
// every voice. The module that plays the voices asks for it on the message
// thread before it first plays, so the audio thread only ever reads it.

#include "modules/braids/ModelRenderer.h"

#include <algorithm>
#include <cmath>

namespace braids::waves
{

constexpr int kTableSize = 512;   // samples per cycle; four per top harmonic keeps linear reads clean
constexpr int kTopHarmonic = 128; // of the fullest version
constexpr int kBanks = 8;
constexpr int kWavesPerBank = 16;
constexpr int kWaves = kBanks * kWavesPerBank;

// The band limits, half an octave apart: version k holds harmonics 1 ..
// kLevelTop[k].
constexpr int kLevels = 14;
constexpr int kLevelTop[kLevels] { 128, 91, 64, 45, 32, 23, 16, 11, 8, 6, 4, 3, 2, 1 };

struct Library
{
    // One guard sample past the end of each cycle, a copy of the first, so a
    // linear read never wraps its index.
    float table[kWaves][kLevels][kTableSize + 1];
};

// Built by the first call (allocates and takes tens of milliseconds: call it
// off the audio thread before any voice renders).
const Library& library() noexcept;

// The band limit to read at a fundamental frequency: the fullest version
// whose top partial stays at or below kHighestPartialHz. What the voice's
// resampler does not remove of a partial that high folds back to 20 kHz or
// above at a 44.1 kHz host rate, so nothing aliases into hearing; and with
// versions half an octave apart the chosen one always holds every harmonic
// up to about 17 kHz, so a pitch sweep can switch from one version to the
// next without a crossfade and without an audible change of brightness.
constexpr float kHighestPartialHz = 24000.0f;

inline int levelFor (float hz) noexcept
{
    hz = std::max (hz, 1.0f);
    const float halfOctaves = 2.0f * std::log2 (hz * (float) kTopHarmonic / kHighestPartialHz);
    int level = std::clamp ((int) std::ceil (halfOctaves) - 1, 0, kLevels - 1);
    while (level < kLevels - 1 && (float) kLevelTop[level] * hz > kHighestPartialHz)
        ++level;
    return level;
}

// Where a phase (0 <= phase < 1) falls in a table.
struct Cursor
{
    int index;
    float fraction;
};

inline Cursor cursorAt (float phase) noexcept
{
    const float x = phase * (float) kTableSize;
    const int i = std::clamp ((int) x, 0, kTableSize - 1);
    return { i, x - (float) i };
}

// One wave at a cursor.
inline float read (const Library& lib, int wave, int level, Cursor at) noexcept
{
    const float* t = lib.table[wave][level];
    return t[at.index] + (t[at.index + 1] - t[at.index]) * at.fraction;
}

// Two neighbouring waves, crossfaded.
inline float readBetween (const Library& lib, int wave, float towardNext, int level, Cursor at) noexcept
{
    const float a = read (lib, wave, level, at);
    const float b = read (lib, wave + 1, level, at);
    return a + (b - a) * towardNext;
}

} // namespace braids::waves
