// Sine-based models: an additive organ of harmonics and three kinds of
// frequency modulation.

#include "modules/braids/Models.h"
#include "modules/braids/Primitives.h"

#include <algorithm>

namespace braids
{

namespace
{
    // Above this, a sideband or harmonic is faded out: it would fold back
    // from the render rate's Nyquist frequency into the audible band.
    constexpr float kHighestPartialHz = 0.36f * kRenderRate;
    constexpr float kPartialFadeHz = 0.08f * kRenderRate;

    float wrap (float phase) noexcept { return phase - std::floor (phase); }
} // namespace

//==============================================================================
// Harmonics: sixteen harmonics of the note, loudest around a centre that
// Timbre moves from the fundamental to the sixteenth harmonic (four octaves);
// Colour widens the group from a near-pure partial to the whole series. The
// group's shape is a bell curve over log frequency, so a move of Timbre is
// heard as an even sweep of brightness.
//
// Harmonic k is sin (k x), which follows from the two below it by
// sin (k x) = 2 cos (x) sin ((k - 1) x) - sin ((k - 2) x): one multiply-add
// per harmonic instead of one sine each.
namespace
{
    constexpr int kHarmonics = 16;

    struct HarmonicsState
    {
        float phase = 0.0f;
        float amplitude[kHarmonics] {};
    };

    void harmonicAmplitudes (float timbre, float colour, float frequency, float* a) noexcept
    {
        const float centre = 4.0f * clampf (timbre, 0.0f, 1.0f); // octaves above the note
        const float width = 0.12f + 2.4f * clampf (colour, 0.0f, 1.0f) * clampf (colour, 0.0f, 1.0f);
        const float inverseWidth = 1.0f / width;

        float sum = 0.0f, power = 0.0f;
        for (int k = 0; k < kHarmonics; ++k)
        {
            const float distance = (std::log2 ((float) (k + 1)) - centre) * inverseWidth;
            float v = std::exp (-0.5f * distance * distance);
            const float hz = frequency * (float) (k + 1);
            v *= clampf ((kHighestPartialHz + kPartialFadeHz - hz) / kPartialFadeHz, 0.0f, 1.0f);
            a[k] = v;
            sum += v;
            power += v * v;
        }

        // Level by power, so a broad group is not much quieter than a single
        // partial, but never beyond what all partials peaking together reach.
        const float scale = sum > 0.0f ? std::min (0.5f / std::sqrt (power), 0.98f / sum) : 0.0f;
        for (int k = 0; k < kHarmonics; ++k)
            a[k] *= scale;
    }
} // namespace

void renderHarmonics (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<HarmonicsState>();

    float target[kHarmonics];
    harmonicAmplitudes (c.timbre[c.size - 1], c.colour[c.size - 1], c.frequency, target);

    // The amplitudes glide to their new values across the block.
    float step[kHarmonics];
    const float perSample = 1.0f / (float) c.size;
    for (int k = 0; k < kHarmonics; ++k)
        step[k] = (target[k] - s.amplitude[k]) * perSample;

    for (size_t i = 0; i < c.size; ++i)
    {
        if (c.sync[i] != 0)
            s.phase = 0.0f;
        s.phase = wrap (s.phase + c.increment[i]);

        const float s1 = sine (s.phase);
        const float twoCos = 2.0f * cosine (s.phase);
        float previous = 0.0f, current = s1, y = 0.0f;
        for (int k = 0; k < kHarmonics; ++k)
        {
            s.amplitude[k] += step[k];
            y += s.amplitude[k] * current;
            const float next = twoCos * current - previous;
            previous = current;
            current = next;
        }
        out[i] = y;
    }

    // Rounding in the glide must not leave the levels drifting.
    std::copy (target, target + kHarmonics, s.amplitude);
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

    for (size_t i = 0; i < c.size; ++i)
    {
        if (c.sync[i] != 0)
            s.carrier = s.modulator = 0.0f;
        const float inc = c.increment[i];
        s.carrier = wrap (s.carrier + inc);
        s.modulator = wrap (s.modulator + inc * ratioFor (c.colour[i]));

        const float t = c.timbre[i];
        const float index = std::fmin (7.0f * t * t, limit); // in radians
        out[i] = 0.85f * sine (s.carrier + index * (1.0f / 6.28318531f) * sine (s.modulator));
    }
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

    for (size_t i = 0; i < c.size; ++i)
    {
        if (c.sync[i] != 0)
            s.carrier = s.modulator = 0.0f;
        const float inc = c.increment[i];
        s.carrier = wrap (s.carrier + inc);
        s.modulator = wrap (s.modulator + inc);

        // In cycles: 0.25 of a cycle is about where the modulator has become
        // a saw; the top of the range is rougher still.
        const float feedback = 0.3f * c.colour[i] * limit;
        const float m = sine (s.modulator + feedback * (s.last + s.beforeLast));
        s.beforeLast = s.last;
        s.last = m;

        const float t = c.timbre[i];
        const float index = 0.9f * t * t * limit; // in cycles
        out[i] = 0.85f * sine (s.carrier + index * m);
    }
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

    // Rounding can never throw the flow off its attractor for long, but a
    // state that is no longer a number would silence the model for good.
    if (! (std::fabs (s.x) + std::fabs (s.y) + std::fabs (s.z) < 1000.0f))
        s = ChaoticFmState();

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

        const float t = c.timbre[i];
        const float depth = 0.06f * t * t * limit; // cycles per unit of x (which spans about -20..20)
        out[i] = 0.85f * sine (s.carrier + depth * s.x);
    }
}

} // namespace braids
