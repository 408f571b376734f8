// Models built from several oscillators sounding together.

#include "modules/braids/Models.h"
#include "modules/braids/Primitives.h"
#include "modules/braids/Random.h"

#include <algorithm>
#include <cstring>

namespace braids
{

namespace
{
    constexpr float kMaxIncrement = 0.45f;

    //==========================================================================
    // Three oscillators: the first at the note, the other two at intervals
    // picked by Timbre and Colour. Each knob walks through musical intervals
    // and rests on each one for a stretch of its travel; between the resting
    // places the voice detunes slightly, which is where the chorus lives.
    constexpr float kIntervals[] { -12.0f, -7.0f, -5.0f, 0.0f, 3.0f, 4.0f, 5.0f, 7.0f, 12.0f };
    constexpr int kNumIntervals = (int) (sizeof (kIntervals) / sizeof (kIntervals[0]));

    float intervalFor (float control) noexcept
    {
        const float x = clampf (control, 0.0f, 1.0f) * (float) (kNumIntervals - 1);
        const int k = std::clamp ((int) zorlin::fastmath::floor (x + 0.5f), 0, kNumIntervals - 1);
        const float d = x - (float) k;
        const float plateau = 0.15f;
        const float detune = d > plateau ? d - plateau : (d < -plateau ? d + plateau : 0.0f);
        return kIntervals[k] + 0.6f * detune;
    }

    template <typename Osc>
    struct TripleState
    {
        Osc osc[3];
        bool started = false;
    };

    template <typename Osc, typename Next>
    void renderTriple (ModelState& state, const BlockControls& c, float* out, Next next)
    {
        auto& s = state.use<TripleState<Osc>>();
        if (! s.started)
        {
            // Small offsets: a unison stays nearly as loud as three voices in
            // phase (wide ones cancel, and thirds of a cycle would turn three
            // saws into one a twelfth up), yet is not one oscillator tripled.
            s.osc[1].phase = 0.12f;
            s.osc[2].phase = 0.23f;
            s.started = true;
        }

        const float second = semitones (intervalFor (c.timbre[c.size - 1]));
        const float third = semitones (intervalFor (c.colour[c.size - 1]));

        for (size_t i = 0; i < c.size; ++i)
        {
            const float inc = c.increment[i];
            const bool restart = c.sync[i] != 0;
            const float sum = next (s.osc[0], inc, restart)
                            + next (s.osc[1], std::min (inc * second, kMaxIncrement), restart)
                            + next (s.osc[2], std::min (inc * third, kMaxIncrement), restart);
            out[i] = 0.3f * sum;
        }
    }
} // namespace

void renderTripleSaw (ModelState& state, const BlockControls& c, float* out)
{
    renderTriple<SawOscillator> (state, c, out, [] (SawOscillator& o, float inc, bool r) { return o.next (inc, r); });
}

void renderTripleSquare (ModelState& state, const BlockControls& c, float* out)
{
    renderTriple<PulseOscillator> (state, c, out, [] (PulseOscillator& o, float inc, bool r) { return o.next (inc, 0.5f, r); });
}

void renderTripleTriangle (ModelState& state, const BlockControls& c, float* out)
{
    renderTriple<TriangleOscillator> (state, c, out, [] (TriangleOscillator& o, float inc, bool r) { return o.next (inc, r); });
}

void renderTripleSine (ModelState& state, const BlockControls& c, float* out)
{
    renderTriple<SineOscillator> (state, c, out, [] (SineOscillator& o, float inc, bool r) { return o.next (inc, r); });
}

//==============================================================================
// A sine carrier at the note multiplied by a sine modulator. Timbre sets the
// modulator's ratio (half the note up to three octaves above, freely, so the
// sidebands go from harmonic to clangorous); Colour the depth, from the plain
// carrier to pure ring modulation where the carrier itself disappears.
namespace
{
    struct RingState
    {
        SineOscillator carrier, modulator;
    };
} // namespace

void renderRing (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<RingState>();
    const float ratio = std::exp2 (4.0f * c.timbre[c.size - 1] - 1.0f);

    for (size_t i = 0; i < c.size; ++i)
    {
        const bool restart = c.sync[i] != 0;
        const float carrier = s.carrier.next (c.increment[i], restart);
        const float modulator = s.modulator.next (std::min (c.increment[i] * ratio, kMaxIncrement), restart);
        const float depth = c.colour[i];
        out[i] = 0.85f * carrier * (1.0f - depth + depth * modulator);
    }
}

//==============================================================================
// Seven saws spread around the note. Timbre widens the spread (up to a little
// over a semitone at the edges) and lets each voice wander slowly on its own,
// as loosely tuned oscillators do; Colour sweeps a high-pass from below the
// note to three octaves above it, thinning the swarm to a shimmer.
namespace
{
    constexpr int kSwarmSize = 7;

    struct SwarmState
    {
        SawOscillator saw[kSwarmSize];
        float offset[kSwarmSize] {};
        float drift[kSwarmSize] {};
        StateVariableFilter highPass;
        bool started = false;
    };
} // namespace

void renderSawSwarm (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<SwarmState>();
    if (! s.started)
    {
        for (int v = 0; v < kSwarmSize; ++v)
        {
            s.saw[v].phase = stmlib::Random::GetFloat();
            s.offset[v] = (float) (v - kSwarmSize / 2) / (float) (kSwarmSize / 2) * (1.0f + 0.2f * stmlib::Random::GetBipolar());
        }
        s.started = true;
    }

    const float spread = 1.3f * c.timbre[c.size - 1] * c.timbre[c.size - 1];
    float ratio[kSwarmSize];
    for (int v = 0; v < kSwarmSize; ++v)
    {
        s.drift[v] = 0.995f * s.drift[v] + 0.02f * stmlib::Random::GetBipolar();
        ratio[v] = semitones (spread * (s.offset[v] + 0.3f * s.drift[v]));
    }

    s.highPass.set (c.frequency * std::exp2 (5.0f * c.colour[c.size - 1] - 2.0f), 1.4f, kRenderRate);

    // The saws run side by side, four per vector (the eighth lane idles):
    // each lane does what SawOscillator::next does, with its branches as
    // selects, and the saws are then summed in order as before.
    using namespace zorlin::lanes;
    constexpr int kGroups = (kSwarmSize + 3) / 4;
    F4 phase[kGroups] {}, held[kGroups] {}, pending[kGroups] {}, rate[kGroups] {};
    for (int v = 0; v < kSwarmSize; ++v)
    {
        phase[v / 4][v % 4] = s.saw[v].phase;
        held[v / 4][v % 4] = s.saw[v].edge.held;
        pending[v / 4][v % 4] = s.saw[v].edge.pending;
        rate[v / 4][v % 4] = ratio[v];
    }

    for (size_t i = 0; i < c.size; ++i)
    {
        const bool restart = c.sync[i] != 0;
        float voice[kGroups * 4];
        for (int g = 0; g < kGroups; ++g)
        {
            const F4 inc = min (c.increment[i] * rate[g], splat (kMaxIncrement));
            F4 p = phase[g], h = held[g], q = pending[g];
            if (restart)
            {
                // EdgeSmoother::step (-2 phase, kRestartTime)
                const F4 height = -2.0f * p;
                const float u = 1.0f - kRestartTime;
                h += height * 0.5f * kRestartTime * kRestartTime;
                q -= height * 0.5f * u * u;
                p = splat (0.0f);
            }
            p += inc;
            const I4 wrapped = p >= 1.0f;
            p = select (wrapped, p - 1.0f, p);
            // EdgeSmoother::step (-2, edgeTime (phase, 0, increment)) where it wrapped.
            const F4 t = clamp ((p - 0.0f) / inc, splat (0.0f), splat (0.9999f));
            const F4 u = 1.0f - t;
            h = select (wrapped, h + -2.0f * 0.5f * t * t, h);
            q = select (wrapped, q - -2.0f * 0.5f * u * u, q);
            // EdgeSmoother::push (2 phase - 1)
            std::memcpy (voice + 4 * g, &h, sizeof h);
            held[g] = (2.0f * p - 1.0f) + q;
            pending[g] = splat (0.0f);
            phase[g] = p;
        }
        float sum = 0.0f;
        for (int v = 0; v < kSwarmSize; ++v)
            sum += voice[v];
        out[i] = 0.3f * s.highPass.process (sum).hp;
    }
    softLimitBlock (out, c.size);

    for (int v = 0; v < kSwarmSize; ++v)
    {
        s.saw[v].phase = phase[v / 4][v % 4];
        s.saw[v].edge.held = held[v / 4][v % 4];
        s.saw[v].edge.pending = pending[v / 4][v % 4];
    }
}

} // namespace braids
