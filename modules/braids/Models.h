#pragma once

// Every model renderer, by family. Shape index in brackets; the table that
// maps indices to renderers is in MacroOscillator.cpp.

#include "modules/braids/ModelRenderer.h"

namespace braids
{

// Analogue-style waveforms (ModelsAnalog.cpp)
void renderCsSaw (ModelState&, const BlockControls&, float*);      // [0]  saw with a shelf after its reset
void renderWaveMorph (ModelState&, const BlockControls&, float*);  // [1]  triangle - saw - square - pulse, drive
void renderSawSquare (ModelState&, const BlockControls&, float*);  // [2]  saw and pulse blend
void renderFold (ModelState&, const BlockControls&, float*);       // [3]  sine wavefolder
void renderBuzz (ModelState&, const BlockControls&, float*);       // [4]  closed-form harmonic series
void renderSquareSub (ModelState&, const BlockControls&, float*);  // [5]  pulse with a sub-octave square
void renderSawSub (ModelState&, const BlockControls&, float*);     // [6]  saw with a sub-octave square/saw
void renderSquareSync (ModelState&, const BlockControls&, float*); // [7]  hard-synced pulse
void renderSawSync (ModelState&, const BlockControls&, float*);    // [8]  hard-synced saw

// Several oscillators at once (ModelsMulti.cpp)
void renderTripleSaw (ModelState&, const BlockControls&, float*);      // [9]
void renderTripleSquare (ModelState&, const BlockControls&, float*);   // [10]
void renderTripleTriangle (ModelState&, const BlockControls&, float*); // [11]
void renderTripleSine (ModelState&, const BlockControls&, float*);     // [12]
void renderRing (ModelState&, const BlockControls&, float*);           // [13] ring modulation
void renderSawSwarm (ModelState&, const BlockControls&, float*);       // [14] seven detuned saws

// Filtered and digital sources (ModelsFilter.cpp)
void renderComb (ModelState&, const BlockControls&, float*);        // [15] saw through a tuned comb
void renderCircuitToy (ModelState&, const BlockControls&, float*);  // [16] stepped, bit-reduced toy wave
void renderDigitalLp (ModelState&, const BlockControls&, float*);   // [17]
void renderDigitalPeak (ModelState&, const BlockControls&, float*); // [18]
void renderDigitalBp (ModelState&, const BlockControls&, float*);   // [19]
void renderDigitalHp (ModelState&, const BlockControls&, float*);   // [20]

// Formants (ModelsFormant.cpp)
void renderVosim (ModelState&, const BlockControls&, float*);     // [21]
void renderVowel (ModelState&, const BlockControls&, float*);     // [22] source through formant resonators
void renderVowelFof (ModelState&, const BlockControls&, float*);  // [23] formant wave grains

// Sine sums and frequency modulation (ModelsFm.cpp)
void renderHarmonics (ModelState&, const BlockControls&, float*); // [24] additive, a movable group of harmonics
void renderFm (ModelState&, const BlockControls&, float*);        // [25] two operators
void renderFeedbackFm (ModelState&, const BlockControls&, float*); // [26] self-modulating modulator
void renderChaoticFm (ModelState&, const BlockControls&, float*); // [27] modulated by a Lorenz flow

// Physical and percussive models (ModelsPhysical.cpp)
void renderPlucked (ModelState&, const BlockControls&, float*);   // [28] Karplus-Strong string
void renderBowed (ModelState&, const BlockControls&, float*);     // [29] bowed waveguide string
void renderBlown (ModelState&, const BlockControls&, float*);     // [30] reed and bore
void renderFlute (ModelState&, const BlockControls&, float*);     // [31] jet and bore
void renderBell (ModelState&, const BlockControls&, float*);      // [32] bell partials as decaying modes
void renderMetalDrum (ModelState&, const BlockControls&, float*); // [33] membrane to metal shell modes
void renderKick (ModelState&, const BlockControls&, float*);      // [34] swept sine
void renderCymbal (ModelState&, const BlockControls&, float*);    // [35] square cluster through filters

// Noise and random events (ModelsNoise.cpp)
void renderSnare (ModelState&, const BlockControls&, float*);         // [36] struck head modes and wires
void renderFilteredNoise (ModelState&, const BlockControls&, float*); // [41]
void renderTwinPeaks (ModelState&, const BlockControls&, float*);     // [42] noise through two resonances
void renderClockedNoise (ModelState&, const BlockControls&, float*);  // [43] looped sample-and-hold noise
void renderCloud (ModelState&, const BlockControls&, float*);         // [44] granular sine cloud
void renderParticles (ModelState&, const BlockControls&, float*);     // [45] random pings

// Waves from the shared wave library, and data keying (ModelsWave.cpp)
void renderWavetable (ModelState&, const BlockControls&, float*);  // [37]
void renderWaveMap (ModelState&, const BlockControls&, float*);    // [38]
void renderWaveLine (ModelState&, const BlockControls&, float*);   // [39]
void renderChords (ModelState&, const BlockControls&, float*);     // [40]
void renderDigitalMod (ModelState&, const BlockControls&, float*); // [46] phase-keyed carrier

// The shape past the last model (MacroOscillator.cpp): silent, so a wrong
// selection is heard at once.
void renderSilence (ModelState&, const BlockControls&, float*);      // [47] never selected by the voice

} // namespace braids
