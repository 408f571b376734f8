// Sources shaped by filters, and the deliberately coarse toy.

#include "modules/braids/Models.h"
#include "modules/braids/Primitives.h"

#include <algorithm>

namespace braids
{

//==============================================================================
// A saw through a comb whose delay is a multiple or fraction of the note's
// period, so the comb's teeth sit in the same place in the harmonic series at
// every pitch. The delayed signal is both fed back and added to the output,
// so the teeth are there even without feedback. Timbre sets the delay from an
// eighth of a period to four periods; Colour the feedback, negative below the
// middle (hollow, the teeth between the harmonics they spare) and positive
// above (ringing, sharper teeth).
namespace
{
    constexpr int kCombSize = 8192;

    struct CombState
    {
        SawOscillator saw;
        DelayLine<kCombSize> line;
        float delay = 0.0f;
    };
} // namespace

void renderComb (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<CombState>();

    const float period = kRenderRate / std::fmax (c.frequency, 1.0f);
    const float target = clampf (period * std::exp2 (5.0f * c.timbre[c.size - 1] - 3.0f), 2.0f, (float) kCombSize - 8.0f);
    if (s.delay == 0.0f)
        s.delay = target;

    for (size_t i = 0; i < c.size; ++i)
    {
        // About a millisecond of glide: a delay that jumps clicks.
        s.delay += 0.01f * (target - s.delay);
        const float feedback = (c.colour[i] - 0.5f) * 1.9f;
        const float x = s.saw.next (c.increment[i], c.sync[i] != 0);
        const float delayed = s.line.read (s.delay - 1.0f);
        // The loop saturates gently, so a ringing comb stays bounded.
        const float w = 2.0f * softLimit (0.5f * (x + feedback * delayed));
        s.line.push (w);
        out[i] = 0.45f * (w + delayed) * (1.0f - 0.5f * std::fabs (feedback));
    }
    softLimitBlock (out, c.size);
}

//==============================================================================
// A cheap toy's wave: a saw with an octave square mixed in, read only N times
// per cycle and stored in a few bits. Because the reading is locked to the
// phase, the staircase is as harmonic as the wave itself, and its edges can be
// band-limited like any other. Timbre lowers the steps per cycle from 128 to
// 4; Colour the resolution from 8 bits to 1.
namespace
{
    struct ToyState
    {
        float phase = 0.0f;
        int step = 0;
        float value = 0.0f;
        EdgeSmoother edge;
    };

    float toyValue (int step, int steps, float halfLevels) noexcept
    {
        const float x = (float) step / (float) steps;
        const float octaveSquare = (x < 0.25f || (x >= 0.5f && x < 0.75f)) ? 1.0f : -1.0f;
        const float wave = 0.6f * (2.0f * x - 1.0f) + 0.4f * octaveSquare;
        return clampf (std::round (wave * halfLevels) / halfLevels, -1.0f, 1.0f);
    }
} // namespace

void renderCircuitToy (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<ToyState>();

    const float lastInc = c.increment[c.size - 1];
    const int most = std::max (2, (int) (1.0f / lastInc));
    const int steps = std::clamp ((int) std::lround (std::exp2 (7.0f - 5.0f * c.timbre[c.size - 1])), 2, most);
    const float halfLevels = 0.5f * std::exp2 (8.0f - 7.0f * c.colour[c.size - 1]);

    for (size_t i = 0; i < c.size; ++i)
    {
        const float inc = c.increment[i];
        if (c.sync[i] != 0)
            s.phase = 0.0f;
        s.phase += inc;
        if (s.phase >= 1.0f)
            s.phase -= 1.0f;

        const int step = std::min ((int) (s.phase * (float) steps), steps - 1);
        if (step != s.step)
        {
            const float next = toyValue (step, steps, halfLevels);
            s.edge.step (next - s.value, edgeTime (s.phase, (float) step / (float) steps, inc));
            s.value = next;
            s.step = step;
        }
        out[i] = 0.8f * s.edge.push (s.value);
    }
}

//==============================================================================
// A saw through a resonant state-variable filter. The cutoff follows the note
// (Timbre sets it from just below the fundamental up to about seven octaves
// above; less for the high-pass, which would otherwise filter everything
// away), so a patch sounds the same across the keyboard. Colour is the
// resonance, from a gentle slope to a peak that rings.
namespace
{
    struct FilterState
    {
        SawOscillator saw;
        StateVariableFilter svf;
    };

    enum class Response
    {
        LowPass,
        Peak,
        BandPass,
        HighPass
    };

    template <Response R>
    void renderFiltered (ModelState& state, const BlockControls& c, float* out)
    {
        auto& s = state.use<FilterState>();

        const float span = R == Response::HighPass ? 5.0f : 7.0f;
        const float cutoff = c.frequency * std::exp2 (span * c.timbre[c.size - 1] - 0.5f);
        const float q = 0.5f * std::exp2 (5.6f * c.colour[c.size - 1]);
        s.svf.set (cutoff, 1.0f / q, kRenderRate);
        // The resonant peak grows with Q; taking back part of that growth
        // keeps loudness roughly level across Colour without hiding the peak.
        const float makeUp = 1.0f / std::sqrt (1.0f + 0.12f * q);

        for (size_t i = 0; i < c.size; ++i)
        {
            const float x = s.saw.next (c.increment[i], c.sync[i] != 0);
            const auto o = s.svf.process (x);
            float y = 0.0f;
            switch (R)
            {
                case Response::LowPass:  y = o.lp; break;
                case Response::Peak:     y = o.lp - o.hp; break;
                case Response::BandPass: y = 2.0f * o.bp; break;
                case Response::HighPass: y = o.hp; break;
            }
            out[i] = 0.85f * makeUp * y;
        }
        softLimitBlock (out, c.size);
    }
} // namespace

void renderDigitalLp (ModelState& state, const BlockControls& c, float* out)   { renderFiltered<Response::LowPass> (state, c, out); }
void renderDigitalPeak (ModelState& state, const BlockControls& c, float* out) { renderFiltered<Response::Peak> (state, c, out); }
void renderDigitalBp (ModelState& state, const BlockControls& c, float* out)   { renderFiltered<Response::BandPass> (state, c, out); }
void renderDigitalHp (ModelState& state, const BlockControls& c, float* out)   { renderFiltered<Response::HighPass> (state, c, out); }

} // namespace braids
