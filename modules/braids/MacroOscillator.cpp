#include "modules/braids/MacroOscillator.h"

#include "modules/braids/Models.h"
#include "modules/braids/Primitives.h"
#include "modules/dsp/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace braids
{

namespace
{
    // Shape index -> renderer. The order is the order of the model names the
    // instrument shows.
    constexpr ModelRenderer kRenderers[kNumShapes] {
        renderCsSaw,          // 0  CS Saw
        renderWaveMorph,      // 1  Wave Morph
        renderSawSquare,      // 2  Saw + Square
        renderFold,           // 3  Fold
        renderBuzz,           // 4  Buzz
        renderSquareSub,      // 5  Square + Sub
        renderSawSub,         // 6  Saw + Sub
        renderSquareSync,     // 7  Square Sync
        renderSawSync,        // 8  Saw Sync
        renderTripleSaw,      // 9  Triple Saw
        renderTripleSquare,   // 10 Triple Square
        renderTripleTriangle, // 11 Triple Triangle
        renderTripleSine,     // 12 Triple Sine
        renderRing,           // 13 Ring
        renderSawSwarm,       // 14 Saw Swarm
        renderComb,           // 15 Comb
        renderCircuitToy,     // 16 Circuit Toy
        renderDigitalLp,      // 17 Digital LP
        renderDigitalPeak,    // 18 Digital Peak
        renderDigitalBp,      // 19 Digital BP
        renderDigitalHp,      // 20 Digital HP
        renderVosim,          // 21 VOSIM
        renderVowel,          // 22 Vowel
        renderVowelFof,       // 23 Vowel FOF
        renderHarmonics,      // 24 Harmonics
        renderFm,             // 25 FM
        renderFeedbackFm,     // 26 Feedback FM
        renderChaoticFm,      // 27 Chaotic FM
        renderPlucked,        // 28 Plucked
        renderBowed,          // 29 Bowed
        renderBlown,          // 30 Blown
        renderFlute,          // 31 Flute
        renderBell,           // 32 Bell
        renderMetalDrum,      // 33 Metal Drum
        renderKick,           // 34 Kick
        renderCymbal,         // 35 Cymbal
        renderSnare,          // 36 Snare
        renderWavetable,      // 37 Wavetable
        renderWaveMap,        // 38 Wave Map
        renderWaveLine,       // 39 Wave Line
        renderChords,         // 40 Chords
        renderFilteredNoise,  // 41 Filtered Noise
        renderTwinPeaks,      // 42 Twin Peaks
        renderClockedNoise,   // 43 Clocked Noise
        renderCloud,          // 44 Cloud
        renderParticles,      // 45 Particles
        renderDigitalMod,     // 46 Digital Mod
        renderSilence,        // 47 unused
    };

    const uint8_t kNoSync[kBlockSize] {};
} // namespace

void MacroOscillator::Init() noexcept
{
    state_.release();
    shape_ = 0;
    pitch_ = 60 * 128;
    parameter_[0] = parameter_[1] = 0;
    struck_ = false;
    primed_ = false;
    lastIncrement_ = lastTimbre_ = lastColour_ = 0.0f;
}

void MacroOscillator::set_shape (int shape) noexcept
{
    shape = std::clamp (shape, 0, kNumShapes - 1);
    if (shape == shape_)
        return;
    shape_ = shape;
    state_.release();
    struck_ = true;
}

namespace
{
    // Nearest integer, halves to even, as lrint gives in the default rounding
    // mode, for |x| < 2^22: after adding 1.5 x 2^23 a float has no fraction
    // bits left, so the addition itself does the rounding (and the tie goes
    // to even because the added constant is even). Unlike lrint it is not a
    // library call and works four lanes at a time.
    constexpr float kRoundingShift = 12582912.0f;

    inline float roundToEven (float x) noexcept { return (x + kRoundingShift) - kRoundingShift; }

    inline zorlin::lanes::F4 roundToEven (zorlin::lanes::F4 x) noexcept { return (x + kRoundingShift) - kRoundingShift; }
} // namespace

int16_t MacroOscillator::toSample (float x) noexcept
{
    if (! std::isfinite (x))
        return 0;
    const float v = x * 32767.0f;
    if (v >= 32767.0f)
        return 32767;
    if (v <= -32768.0f)
        return -32768;
    return (int16_t) roundToEven (v);
}

// toSample for a block, four samples at a time: the same saturation and
// rounding, with a non-finite sample zeroed before scaling.
static void toSamples (const float* x, int16_t* out, size_t n) noexcept
{
    using namespace zorlin::lanes;
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        F4 v;
        std::memcpy (&v, x + i, sizeof v);
        v = clamp (finiteOrZero (v) * 32767.0f, splat (-32768.0f), splat (32767.0f));
        const I4 r = toInt (roundToEven (v));
        for (int j = 0; j < 4; ++j)
            out[i + (size_t) j] = (int16_t) r[j];
    }
    for (; i < n; ++i)
        out[i] = MacroOscillator::toSample (x[i]);
}

void MacroOscillator::Render (const uint8_t* sync, int16_t* buffer, size_t size) noexcept
{
    const float note = (float) pitch_ * (1.0f / 128.0f);
    const float frequency = 440.0f * std::exp2 ((note - 69.0f) * (1.0f / 12.0f));
    const float increment = frequency / kRenderRate;
    const float timbre = (float) parameter_[0] * (1.0f / 32767.0f);
    const float colour = (float) parameter_[1] * (1.0f / 32767.0f);

    if (! primed_)
    {
        lastIncrement_ = increment;
        lastTimbre_ = timbre;
        lastColour_ = colour;
        primed_ = true;
    }

    for (size_t done = 0; done < size;)
    {
        const size_t n = std::min (kBlockSize, size - done);

        // Controls arrive once per block; ramping them across it keeps pitch
        // and timbre sweeps free of steps at the block rate.
        for (size_t i = 0; i < n; ++i)
        {
            const float a = (float) (int) (i + 1) / (float) (int) n;
            increment_[i] = lerpf (lastIncrement_, increment, a);
            timbre_[i] = lerpf (lastTimbre_, timbre, a);
            colour_[i] = lerpf (lastColour_, colour, a);
        }
        lastIncrement_ = increment;
        lastTimbre_ = timbre;
        lastColour_ = colour;

        BlockControls c;
        c.size = n;
        c.note = note;
        c.frequency = frequency;
        c.increment = increment_;
        c.timbre = timbre_;
        c.colour = colour_;
        c.sync = sync != nullptr ? sync + done : kNoSync;
        c.strike = struck_;

        kRenderers[shape_] (state_, c, scratch_);
        struck_ = false;

        toSamples (scratch_, buffer + done, n);
        done += n;
    }
}

void renderSilence (ModelState&, const BlockControls& c, float* out)
{
    for (size_t i = 0; i < c.size; ++i)
        out[i] = 0.0f;
}

} // namespace braids
