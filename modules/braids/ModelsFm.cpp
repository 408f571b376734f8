// Sine-based models: an additive organ of harmonics and three kinds of
// frequency modulation.

#include "modules/braids/Models.h"
#include "modules/braids/Primitives.h"

#include <algorithm>
#include <cstring>

namespace braids
{

namespace
{
    // Above this, a sideband or harmonic is faded out: it would fold back
    // from the render rate's Nyquist frequency into the audible band.
    constexpr float kHighestPartialHz = 0.36f * kRenderRate;
    constexpr float kPartialFadeHz = 0.08f * kRenderRate;

    float wrap (float phase) noexcept { return phase - zorlin::fastmath::floor (phase); }

    // Writes out[i] = f (i, lane) for i = 0 .. n - 1, four samples at a time,
    // where lane (p) reads the four floats at p (as one vector); a tail of
    // fewer than four runs the same arithmetic on single floats, so the
    // result is the same either way.
    template <typename F>
    void forEachFour (size_t n, F f, float* out) noexcept
    {
        using zorlin::lanes::F4;
        size_t i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const F4 y = f (i, [] (const float* p) {
                F4 v;
                std::memcpy (&v, p, sizeof v);
                return v;
            });
            std::memcpy (out + i, &y, sizeof y);
        }
        for (; i < n; ++i)
            out[i] = f (i, [] (const float* p) { return *p; });
    }

    inline void store (float* p, float v) noexcept { *p = v; }
    inline void store (float* p, zorlin::lanes::F4 v) noexcept { std::memcpy (p, &v, sizeof v); }

    inline float fourMin (float a, float b) noexcept { return minf (a, b); }
    inline zorlin::lanes::F4 fourMin (zorlin::lanes::F4 a, float b) noexcept { return zorlin::lanes::min (a, zorlin::lanes::splat (b)); }
} // namespace

//==============================================================================
// Harmonics: sixteen harmonics of the note, loudest around a centre that
// Timbre moves from the fundamental to the sixteenth harmonic (four octaves);
// Colour widens the group from a near-pure partial to the whole series. The
// group's shape is a bell curve over log frequency, so a move of Timbre is
// heard as an even sweep of brightness.
//
// Sines that all start together pile up into a spike once per period. Here
// harmonic k + 1 is inverted where the binary digits of k hold an odd
// number of neighbouring pairs of ones (the Rudin-Shapiro signs, whose sums
// are known to stay flat): over every setting the group then peaks at no
// more than 1.73 times the root of its summed power, so each setting can be
// levelled by its power and sounds as loud as a single partial without
// nearing full scale.
//
// sin (k x) follows from the harmonics four and eight below by
// sin (k x) = 2 cos (4 x) sin ((k - 4) x) - sin ((k - 8) x): a multiply-add
// per harmonic instead of a sine each, in four chains (one per residue of k
// modulo 4) that do not wait on one another.
namespace
{
    constexpr int kHarmonics = 16;

    struct HarmonicsState
    {
        float phase = 0.0f;
        float weight[kHarmonics] {};
    };

    // Per harmonic: its place in octaves above the note, and its sign.
    struct HarmonicTable
    {
        float octave[kHarmonics], sign[kHarmonics];

        HarmonicTable()
        {
            for (int k = 0; k < kHarmonics; ++k)
            {
                int pairs = 0;
                for (int bit = 0; bit < 5; ++bit)
                    pairs += ((k >> bit) & 3) == 3 ? 1 : 0;
                octave[k] = (float) std::log2 ((double) (k + 1));
                sign[k] = (pairs & 1) != 0 ? -1.0f : 1.0f;
            }
        }
    };

    const HarmonicTable kHarmonicTable;

    void harmonicWeights (float timbre, float colour, float frequency, float* w) noexcept
    {
        const float centre = 4.0f * clampf (timbre, 0.0f, 1.0f); // octaves above the note
        const float width = 0.12f + 2.4f * clampf (colour, 0.0f, 1.0f) * clampf (colour, 0.0f, 1.0f);
        const float inverseWidth = 1.0f / width;

        float power = 0.0f;
        for (int k = 0; k < kHarmonics; ++k)
        {
            const float distance = (kHarmonicTable.octave[k] - centre) * inverseWidth;
            float v = std::exp (-0.5f * distance * distance);
            const float hz = frequency * (float) (k + 1);
            v *= clampf ((kHighestPartialHz + kPartialFadeHz - hz) / kPartialFadeHz, 0.0f, 1.0f);
            w[k] = v;
            power += v * v;
        }

        const float scale = power > 1e-12f ? 0.5f / std::sqrt (power) : 0.0f;
        for (int k = 0; k < kHarmonics; ++k)
            w[k] *= scale * kHarmonicTable.sign[k];
    }
} // namespace

void renderHarmonics (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<HarmonicsState>();

    float target[kHarmonics];
    harmonicWeights (c.timbre[c.size - 1], c.colour[c.size - 1], c.frequency, target);

    // The weights glide to their new values across the block. They are
    // worked on in local copies, which the compiler can keep in registers:
    // the state's own array might share memory with the output.
    // Lane j of vector g holds harmonic 4 g + j + 1, so each lane is one of
    // the four recurrence chains.
    using zorlin::lanes::F4;
    constexpr int kGroups = kHarmonics / 4;
    F4 weight[kGroups], step[kGroups];
    const float perSample = 1.0f / (float) c.size;
    for (int k = 0; k < kHarmonics; ++k)
    {
        weight[k / 4][k % 4] = s.weight[k];
        step[k / 4][k % 4] = (target[k] - s.weight[k]) * perSample;
    }
    float phase = s.phase;

    // The phase runs sample by sample; the first four harmonics and the
    // recurrence's factor come from it four samples at a time.
    float phases[kBlockSize], first[4][kBlockSize], factor[kBlockSize];
    for (size_t i = 0; i < c.size; ++i)
    {
        if (c.sync[i] != 0)
            phase = 0.0f;
        phase = wrap (phase + c.increment[i]);
        phases[i] = phase;
    }
    forEachFour (c.size, [&] (size_t i, auto lane) {
        const auto p = lane (phases + i);
        const auto s1 = sine (p), c1 = cosine (p);
        const auto s2 = 2.0f * s1 * c1, c2 = 2.0f * c1 * c1 - 1.0f;
        const auto s3 = s1 * (3.0f - 4.0f * s1 * s1);
        const auto s4 = 2.0f * s2 * c2;
        store (first[0] + i, s1);
        store (first[1] + i, s2);
        store (first[2] + i, s3);
        store (first[3] + i, s4);
        return 2.0f * (2.0f * c2 * c2 - 1.0f);
    }, factor);

    for (size_t i = 0; i < c.size; ++i)
    {
        const float s1 = first[0][i], s2 = first[1][i], s3 = first[2][i], s4 = first[3][i];
        const float twoCos4 = factor[i];

        F4 current { s1, s2, s3, s4 };
        F4 below { -s3, -s2, -s1, 0.0f }; // sin (-3x) .. sin (0)
        F4 y {};
        for (int g = 0; g < kGroups; ++g)
        {
            weight[g] += step[g];
            y += weight[g] * current;
            const F4 next = twoCos4 * current - below;
            below = current;
            current = next;
        }
        out[i] = (y[0] + y[1]) + (y[2] + y[3]);
    }

    // Rounding in the glide must not leave the levels drifting.
    s.phase = phase;
    std::copy (target, target + kHarmonics, s.weight);
}

//==============================================================================
// Two-operator FM (phase modulation, which keeps the pitch steady whatever
// the depth): a sine carrier at the note, modulated by a sine at a ratio of
// it. Timbre is the modulation index, from a pure sine to a dense spectrum.
// Colour walks through the ratios 1/2, 1, 2 ... 8, resting on each for a
// stretch of its travel so the harmonic settings are easy to find; between
// them the ratio glides through the inharmonic, bell-like ones.
namespace
{
    constexpr float kRatios[] { 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f };
    constexpr int kNumRatios = (int) (sizeof (kRatios) / sizeof (kRatios[0]));

    float ratioFor (float colour) noexcept
    {
        const float x = clampf (colour, 0.0f, 1.0f) * (float) (kNumRatios - 1);
        const int k = std::min ((int) x, kNumRatios - 2);
        const float t = clampf ((x - (float) k - 0.3f) * 2.5f, 0.0f, 1.0f);
        return lerpf (kRatios[k], kRatios[k + 1], t);
    }

    // The highest index whose significant sidebands (about index + 1 of them
    // on either side) stay below the fold-back limit.
    float indexLimit (float frequency, float ratio) noexcept
    {
        const float room = (kHighestPartialHz - frequency) / std::fmax (frequency * ratio, 1.0f) - 1.0f;
        return std::fmax (room, 0.0f);
    }

    struct FmState
    {
        float carrier = 0.0f;
        float modulator = 0.0f;
    };
} // namespace

void renderFm (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<FmState>();

    const float ratioEnd = ratioFor (c.colour[c.size - 1]);
    const float limit = indexLimit (c.frequency, ratioEnd);

    // The phases run sample by sample; the sines that read them, four
    // samples at a time.
    float carrier[kBlockSize], modulator[kBlockSize];
    for (size_t i = 0; i < c.size; ++i)
    {
        if (c.sync[i] != 0)
            s.carrier = s.modulator = 0.0f;
        const float inc = c.increment[i];
        s.carrier = wrap (s.carrier + inc);
        s.modulator = wrap (s.modulator + inc * ratioFor (c.colour[i]));
        carrier[i] = s.carrier;
        modulator[i] = s.modulator;
    }

    forEachFour (c.size, [&] (size_t i, auto lane) {
        const auto t = lane (c.timbre + i);
        const auto index = fourMin (7.0f * t * t, limit); // in radians
        return 0.85f * sine (lane (carrier + i) + index * (1.0f / 6.28318531f) * sine (lane (modulator + i)));
    }, out);
}

//==============================================================================
// Feedback FM: as above with the ratio fixed at one, but the modulator also
// modulates itself. Self-modulation bends its sine towards a saw, so its
// spectrum, and everything the carrier inherits from it, grows with the
// feedback (Colour); Timbre is the depth of modulation of the carrier. The
// feedback is the mean of the last two outputs: the plain last output makes
// the loop ring at half the render rate once the feedback is strong.
namespace
{
    struct FeedbackFmState
    {
        float carrier = 0.0f;
        float modulator = 0.0f;
        float last = 0.0f, beforeLast = 0.0f;
    };
} // namespace

void renderFeedbackFm (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<FeedbackFmState>();

    // Strong feedback turns the modulator into a saw with many harmonics:
    // high notes get less of it.
    const float limit = std::fmin (1.0f, indexLimit (c.frequency, 1.0f) * 0.25f);

    // The self-modulating loop runs sample by sample; the carrier's sines,
    // four samples at a time.
    float carrier[kBlockSize], modulation[kBlockSize];
    for (size_t i = 0; i < c.size; ++i)
    {
        if (c.sync[i] != 0)
            s.carrier = s.modulator = 0.0f;
        const float inc = c.increment[i];
        s.carrier = wrap (s.carrier + inc);
        s.modulator = wrap (s.modulator + inc);

        // In cycles per unit of the two samples' sum: at the top, a quarter
        // of a cycle for a full swing, where the modulator has become a saw.
        // Much beyond, the loop turns chaotic and the note dissolves into
        // noise.
        const float feedback = 0.125f * c.colour[i] * limit;
        const float m = sine (s.modulator + feedback * (s.last + s.beforeLast));
        s.beforeLast = s.last;
        s.last = m;
        carrier[i] = s.carrier;
        modulation[i] = m;
    }

    forEachFour (c.size, [&] (size_t i, auto lane) {
        const auto t = lane (c.timbre + i);
        const auto index = 0.9f * t * t * limit; // in cycles
        return 0.85f * sine (lane (carrier + i) + index * lane (modulation + i));
    }, out);
}

//==============================================================================
// Chaotic FM: the carrier at the note is phase-modulated by a Lorenz system,
// a deterministic flow that never repeats. At low speeds (Colour) the chaos
// is heard as an erratic vibrato; at high speeds, as noisy, ever-changing
// sidebands around the note. Timbre is the depth. The flow's speed follows
// the note, so a patch keeps its character across the keyboard.
namespace
{
    struct ChaoticFmState
    {
        float carrier = 0.0f;
        // A point on the attractor, so the flow starts in its chaotic regime.
        float x = -8.0f, y = -9.0f, z = 26.0f;
    };

    // The flow circles its two lobes about 1.3 times per unit of time.
    constexpr float kLorenzCyclesPerTime = 1.3f;
    // Euler steps stay faithful to the flow up to about this size.
    constexpr float kLargestStep = 0.012f;
} // namespace

void renderChaoticFm (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<ChaoticFmState>();

    const float speed = std::exp2 (6.0f * c.colour[c.size - 1] - 4.0f); // lobes per cycle of the note
    const float dt = std::fmin (speed * c.frequency / (kLorenzCyclesPerTime * kRenderRate), kLargestStep);
    // Fast chaos at a high note spreads sidebands far up: less depth there.
    const float limit = std::fmin (1.0f, indexLimit (c.frequency, speed) * (1.0f / 7.5f));

    // The flow stays on its attractor; should its state ever leave it (or
    // stop being a number), the model starts again instead of falling
    // silent for good.
    if (! (std::fabs (s.x) + std::fabs (s.y) + std::fabs (s.z) < 1000.0f))
        s = ChaoticFmState();

    // The flow runs sample by sample; the carrier's sines, four samples at
    // a time.
    float carrier[kBlockSize], flow[kBlockSize];
    for (size_t i = 0; i < c.size; ++i)
    {
        if (c.sync[i] != 0)
            s.carrier = 0.0f;
        s.carrier = wrap (s.carrier + c.increment[i]);

        const float dx = 10.0f * (s.y - s.x);
        const float dy = s.x * (28.0f - s.z) - s.y;
        const float dz = s.x * s.y - (8.0f / 3.0f) * s.z;
        s.x += dt * dx;
        s.y += dt * dy;
        s.z += dt * dz;
        carrier[i] = s.carrier;
        flow[i] = s.x;
    }

    forEachFour (c.size, [&] (size_t i, auto lane) {
        const auto t = lane (c.timbre + i);
        const auto depth = 0.06f * t * t * limit; // cycles per unit of x (which spans about -20..20)
        return 0.85f * sine (lane (carrier + i) + depth * lane (flow + i));
    }, out);
}

} // namespace braids
