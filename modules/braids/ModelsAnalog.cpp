// Analogue-style waveforms: every edge and corner goes through an
// EdgeSmoother, so the spectra fall off the way an analogue oscillator's do
// instead of folding back from the render rate's Nyquist frequency.

#include "modules/braids/Models.h"
#include "modules/braids/Primitives.h"

#include <algorithm>

namespace braids
{

namespace
{
    constexpr float kOutputGain = 0.8f;

    struct PhaseState
    {
        float phase = 0.0f;
        float level = 1.0f;
        EdgeSmoother edge;
    };
} // namespace

//==============================================================================
// A saw whose reset does not drop straight to the bottom: it lands on a shelf,
// stays there for part of the cycle, then falls to the start of the ramp. The
// shelf puts a notch into the harmonic series whose position follows Timbre
// (the shelf's width) and whose depth follows Colour (the shelf's height).
void renderCsSaw (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<PhaseState>();

    for (size_t i = 0; i < c.size; ++i)
    {
        const float inc = c.increment[i];
        const float width = 0.65f * c.timbre[i];
        const float shelf = -1.0f + 1.6f * c.colour[i];
        const float slope = 2.0f / (1.0f - width); // per cycle

        if (c.sync[i] != 0)
        {
            const float now = s.phase < width ? shelf : -1.0f + slope * (s.phase - width);
            s.edge.step (shelf - now, kRestartTime);
            s.phase = 0.0f;
        }

        const float before = s.phase;
        s.phase += inc;
        bool wrapped = false;
        if (s.phase >= 1.0f)
        {
            s.phase -= 1.0f;
            const float t = edgeTime (s.phase, 0.0f, inc);
            s.edge.step (shelf - 1.0f, t);
            s.edge.kink (-slope * inc, t);
            wrapped = true;
        }
        if ((wrapped || before < width) && s.phase >= width)
        {
            const float t = edgeTime (s.phase, width, inc);
            s.edge.step (-1.0f - shelf, t);
            s.edge.kink (slope * inc, t);
        }

        const float naive = s.phase < width ? shelf : -1.0f + slope * (s.phase - width);
        out[i] = kOutputGain * s.edge.push (naive);
    }
}

//==============================================================================
// One phase drives a triangle, a saw and a pulse at once; Timbre walks from
// triangle to saw to square and then narrows the square to a thin pulse. The
// pulse enters upside down: a saw plus an upright pulse of the same phase is
// only a shifted saw, so the middle of the walk would sound like a quieter saw
// instead of something between the two.
//
// Colour drives the wave into a soft limiter: rounder and louder first, then
// squarer with growing odd harmonics. The limiter works on the naive wave,
// whose pieces are smooth, and the edges and corners are band-limited after
// it, with the heights and slopes the limiter gives them: limiting the
// finished band-limited wave would sharpen its edges again and alias.
void renderWaveMorph (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<PhaseState>();

    for (size_t i = 0; i < c.size; ++i)
    {
        const float inc = c.increment[i];
        const float morph = c.timbre[i] * 3.0f;
        float tri = 0.0f, saw = 0.0f, sq = 0.0f, width = 0.5f;
        if (morph < 1.0f)
        {
            tri = 1.0f - morph;
            saw = morph;
        }
        else if (morph < 2.0f)
        {
            saw = 2.0f - morph;
            sq = morph - 1.0f;
        }
        else
        {
            sq = 1.0f;
            width = 0.5f - 0.42f * (morph - 2.0f);
        }

        const float drive = 1.0f + 5.0f * c.colour[i];
        const float norm = 1.0f / softLimit (drive);
        auto naive = [&] (float p, float level) {
            return tri * TriangleOscillator::shape (p) + saw * (2.0f * p - 1.0f) - sq * level;
        };
        auto shaped = [&] (float v) { return norm * softLimit (drive * v); };
        auto slope = [&] (float v) { return norm * drive * softLimitSlope (drive * v); };

        if (c.sync[i] != 0)
        {
            s.edge.step (shaped (naive (0.0f, 1.0f)) - shaped (naive (s.phase, s.level)), kRestartTime);
            s.phase = 0.0f;
            s.level = 1.0f;
        }

        const float before = s.phase;
        s.phase += inc;
        if (before < 0.5f && s.phase >= 0.5f)
            s.edge.kink (-8.0f * inc * tri * slope (naive (0.5f, s.level)), edgeTime (s.phase, 0.5f, inc));
        if (s.level > 0.0f && s.phase >= width)
        {
            s.edge.step (shaped (naive (width, -1.0f)) - shaped (naive (width, 1.0f)), edgeTime (s.phase, width, inc));
            s.level = -1.0f;
        }
        if (s.phase >= 1.0f)
        {
            s.phase -= 1.0f;
            const float t = edgeTime (s.phase, 0.0f, inc);
            s.edge.kink (8.0f * inc * tri * slope (naive (0.0f, 1.0f)), t);
            s.edge.step (shaped (naive (0.0f, 1.0f)) - shaped (naive (1.0f, s.level)), t);
            s.level = 1.0f;
            if (s.phase >= width)
            {
                s.edge.step (shaped (naive (width, -1.0f)) - shaped (naive (width, 1.0f)), edgeTime (s.phase, width, inc));
                s.level = -1.0f;
            }
        }

        out[i] = kOutputGain * s.edge.push (shaped (naive (s.phase, s.level)));
    }
}

//==============================================================================
// A saw and a pulse from one phase. Timbre narrows the pulse, Colour fades
// from the saw to the pulse. The pulse is inverted for the same reason as in
// Wave Morph: upright, the half-and-half mix would be a plain saw whatever the
// width.
void renderSawSquare (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<PhaseState>();

    for (size_t i = 0; i < c.size; ++i)
    {
        const float inc = c.increment[i];
        const float width = 0.5f - 0.45f * c.timbre[i];
        const float sq = c.colour[i];
        const float saw = 1.0f - sq;

        if (c.sync[i] != 0)
        {
            const float now = saw * (2.0f * s.phase - 1.0f) + sq * -s.level;
            s.edge.step (-saw - sq - now, kRestartTime);
            s.phase = 0.0f;
            s.level = 1.0f;
        }

        s.phase += inc;
        if (s.level > 0.0f && s.phase >= width)
        {
            s.edge.step (2.0f * sq, edgeTime (s.phase, width, inc));
            s.level = -1.0f;
        }
        if (s.phase >= 1.0f)
        {
            s.phase -= 1.0f;
            s.edge.step (-2.0f * saw - 2.0f * sq, edgeTime (s.phase, 0.0f, inc));
            s.level = 1.0f;
            if (s.phase >= width)
            {
                s.edge.step (2.0f * sq, edgeTime (s.phase, width, inc));
                s.level = -1.0f;
            }
        }

        out[i] = kOutputGain * s.edge.push (saw * (2.0f * s.phase - 1.0f) + sq * -s.level);
    }
}

//==============================================================================
// A sine pushed through a sine-shaped folder. Folding with a smooth curve keeps
// the spectrum finite (Bessel-like, about gain x pi/2 harmonics), so the gain
// can be capped by pitch to keep the top harmonic below the render Nyquist.
// Timbre is the fold gain, Colour an offset that folds one half-wave more
// than the other and brings in even harmonics (one-sided: an offset of either
// sign gives the same spectrum, mirrored).
void renderFold (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<SineOscillator>();

    const float maxGain = std::fmax (1.0f, (0.4f * kRenderRate / std::fmax (c.frequency, 1.0f) - 2.0f) / 1.5708f);

    for (size_t i = 0; i < c.size; ++i)
    {
        const float x = s.next (c.increment[i], c.sync[i] != 0);
        const float gain = minf (1.0f + 9.0f * c.timbre[i] * c.timbre[i], maxGain);
        const float bias = 1.2f * c.colour[i];
        out[i] = kOutputGain * sine (0.25f * (gain * x + bias));
    }
}

//==============================================================================
// A harmonic series whose amplitudes fall geometrically, summed in closed form
// (the sum of a^k e^{ik theta} is a geometric series) and cut at the last
// harmonic below the render Nyquist: any brightness, no aliasing, constant
// cost. Timbre is the ratio a, from dull to buzzing; Colour fades from all
// harmonics to odd ones only, a hollow, clarinet-like buzz.
namespace
{
    // The sum over k = 0 .. n-1 of a^k sin (2 pi p (1 + step k)), which is
    // Im (z (1 - (a w)^n) / (1 - a w)) with z = e^{i 2 pi p} and w = z^step
    // (both passed in); z w^n = e^{i 2 pi p (1 + step n)} is computed directly.
    // Written once for one sample (float) and for four (F4).
    template <typename V>
    V geometricSeries (V zr, V zi, V wr, V wi, V p, int step, int n, float a, float aN) noexcept
    {
        const V ep = p * (float) (1 + step * n);
        const V nr = zr - aN * cosine (ep);
        const V ni = zi - aN * sine (ep);
        const V dr = 1.0f - a * wr;
        const V di = -a * wi;
        return (ni * dr - nr * di) / (dr * dr + di * di);
    }

    float wrapPhase (float p) noexcept { return p - zorlin::fastmath::floor (p); }
} // namespace

void renderBuzz (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<SineOscillator>();

    const int all = std::max (1, (int) (0.45f * kRenderRate / std::fmax (c.frequency, 1.0f)));
    const int odd = std::max (1, (all + 1) / 2);

    // The ratio is set once per block: the powers cost more than the sums.
    const float a = 0.3f + 0.65f * c.timbre[c.size - 1];
    const float aAll = std::pow (a, (float) all);
    const float aOdd = std::pow (a, (float) odd);
    // Both sums peak near (1 - a^n) / (1 - a); dividing by it keeps the spike
    // of the bright settings at full scale.
    const float allScale = (1.0f - a) / (1.0f - aAll);
    const float oddScale = (1.0f - a) / (1.0f - aOdd);

    auto nextPhase = [&] (size_t i)
    {
        if (c.sync[i] != 0)
            s.phase = 0.0f;
        s.phase = wrapPhase (s.phase + c.increment[i]);
        return s.phase;
    };

    // Four samples at a time: the phase steps one by one, the six sines and
    // two complex divisions of the sums run four-wide.
    using zorlin::lanes::F4;
    size_t i = 0;
    for (; i + 4 <= c.size; i += 4)
    {
        F4 p;
        for (size_t k = 0; k < 4; ++k)
            p[k] = nextPhase (i + k);

        const F4 zr = cosine (p), zi = sine (p);
        const F4 z2r = zr * zr - zi * zi, z2i = 2.0f * zr * zi;
        const F4 full = geometricSeries (zr, zi, zr, zi, p, 1, all, a, aAll) * allScale;
        const F4 hollow = geometricSeries (zr, zi, z2r, z2i, p, 2, odd, a, aOdd) * oddScale;
        const F4 colour { c.colour[i], c.colour[i + 1], c.colour[i + 2], c.colour[i + 3] };
        const F4 y = kOutputGain * (full + (hollow - full) * colour);
        for (size_t k = 0; k < 4; ++k)
            out[i + k] = y[k];
    }
    for (; i < c.size; ++i)
    {
        const float p = nextPhase (i);
        const float zr = cosine (p), zi = sine (p);
        const float z2r = zr * zr - zi * zi, z2i = 2.0f * zr * zi;
        const float full = geometricSeries (zr, zi, zr, zi, p, 1, all, a, aAll) * allScale;
        const float hollow = geometricSeries (zr, zi, z2r, z2i, p, 2, odd, a, aOdd) * oddScale;
        out[i] = kOutputGain * lerpf (full, hollow, c.colour[i]);
    }
}

//==============================================================================
// A pulse with a square one octave below. The sub's phase is derived from the
// main phase and a cycle counter, so the two can never drift apart. Timbre
// narrows the main pulse, Colour brings in the sub.
namespace
{
    struct SubState
    {
        float phase = 0.0f;
        float level = 1.0f;
        bool oddCycle = false;
        EdgeSmoother edge;
    };

    // Sub-octave edges happen at every wrap of the main phase, alternately
    // rising and falling; returns the sub level after the wrap.
    float subSquare (const SubState& s) noexcept { return s.oddCycle ? -1.0f : 1.0f; }
} // namespace

void renderSquareSub (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<SubState>();

    for (size_t i = 0; i < c.size; ++i)
    {
        const float inc = c.increment[i];
        const float width = 0.5f - 0.4f * c.timbre[i];
        const float sub = c.colour[i];

        if (c.sync[i] != 0)
        {
            if (s.level < 0.0f)
                s.edge.step (2.0f, kRestartTime);
            if (s.oddCycle)
                s.edge.step (2.0f * sub, kRestartTime);
            s.phase = 0.0f;
            s.level = 1.0f;
            s.oddCycle = false;
        }

        s.phase += inc;
        if (s.level > 0.0f && s.phase >= width)
        {
            s.edge.step (-2.0f, edgeTime (s.phase, width, inc));
            s.level = -1.0f;
        }
        if (s.phase >= 1.0f)
        {
            s.phase -= 1.0f;
            const float t = edgeTime (s.phase, 0.0f, inc);
            s.oddCycle = ! s.oddCycle;
            s.edge.step (2.0f + 2.0f * sub * subSquare (s), t);
            s.level = 1.0f;
            if (s.phase >= width)
            {
                s.edge.step (-2.0f, edgeTime (s.phase, width, inc));
                s.level = -1.0f;
            }
        }

        const float naive = s.level + sub * subSquare (s);
        out[i] = 0.6f * s.edge.push (naive) / (1.0f + 0.5f * sub);
    }
}

// A saw with a sub-octave voice that Timbre morphs from a square to a saw an
// octave down; Colour sets the sub's level.
void renderSawSub (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<SubState>();

    for (size_t i = 0; i < c.size; ++i)
    {
        const float inc = c.increment[i];
        const float sub = c.colour[i];
        const float subSaw = c.timbre[i] * sub;
        const float subSq = (1.0f - c.timbre[i]) * sub;
        auto subValue = [&] (float p, bool odd) {
            const float subPhase = 0.5f * p + (odd ? 0.5f : 0.0f);
            return subSq * (odd ? -1.0f : 1.0f) + subSaw * (2.0f * subPhase - 1.0f);
        };

        if (c.sync[i] != 0)
        {
            const float now = 2.0f * s.phase - 1.0f + subValue (s.phase, s.oddCycle);
            s.edge.step (-1.0f + subValue (0.0f, false) - now, kRestartTime);
            s.phase = 0.0f;
            s.oddCycle = false;
        }

        s.phase += inc;
        if (s.phase >= 1.0f)
        {
            s.phase -= 1.0f;
            const float t = edgeTime (s.phase, 0.0f, inc);
            // Main saw falls by 2; the sub square flips; the sub saw falls by 2
            // only where the sub cycle restarts (leaving an odd cycle).
            const bool restartsSub = s.oddCycle;
            s.oddCycle = ! s.oddCycle;
            s.edge.step (-2.0f + (s.oddCycle ? -2.0f : 2.0f) * subSq + (restartsSub ? -2.0f * subSaw : 0.0f), t);
        }

        const float naive = 2.0f * s.phase - 1.0f + subValue (s.phase, s.oddCycle);
        out[i] = 0.7f * s.edge.push (naive) / (1.0f + 0.5f * sub);
    }
}

//==============================================================================
// Hard sync: a master phase at the note restarts a faster slave every cycle,
// so the slave's pitch (Timbre, up to three and a half octaves above) is heard
// as a moving formant while the note stays put. The slave's edges and the
// jump at each restart are all band-limited at their exact sub-sample time.
namespace
{
    struct SyncState
    {
        float master = 0.0f;
        float slave = 0.0f;
        float level = 1.0f;
        EdgeSmoother edge;
    };

    float slaveIncrement (float inc, float timbre) noexcept
    {
        return std::fmin (inc * std::exp2 (3.5f * timbre), 0.45f);
    }

    // Advances a slave pulse by `span` of its own phase; the span ends `endT`
    // samples before the current sample.
    void advancePulse (SyncState& s, float span, float sinc, float width, float endT, float gain) noexcept
    {
        s.slave += span;
        if (s.level > 0.0f && s.slave >= width)
        {
            s.edge.step (-2.0f * gain, clampf (endT + (s.slave - width) / sinc, 0.0f, 0.9999f));
            s.level = -1.0f;
        }
        if (s.slave >= 1.0f)
        {
            s.slave -= 1.0f;
            s.edge.step (2.0f * gain, clampf (endT + s.slave / sinc, 0.0f, 0.9999f));
            s.level = 1.0f;
            if (s.slave >= width)
            {
                s.edge.step (-2.0f * gain, clampf (endT + (s.slave - width) / sinc, 0.0f, 0.9999f));
                s.level = -1.0f;
            }
        }
    }
} // namespace

// Colour narrows the slave pulse.
void renderSquareSync (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<SyncState>();

    for (size_t i = 0; i < c.size; ++i)
    {
        const float inc = c.increment[i];
        const float sinc = slaveIncrement (inc, c.timbre[i]);
        const float width = 0.5f - 0.4f * c.colour[i];

        if (c.sync[i] != 0)
        {
            if (s.level < 0.0f)
                s.edge.step (2.0f, kRestartTime);
            s.master = 0.0f;
            s.slave = 0.0f;
            s.level = 1.0f;
        }

        s.master += inc;
        if (s.master < 1.0f)
        {
            advancePulse (s, sinc, sinc, width, 0.0f, 1.0f);
        }
        else
        {
            s.master -= 1.0f;
            const float t = edgeTime (s.master, 0.0f, inc);
            advancePulse (s, sinc * (1.0f - t), sinc, width, t, 1.0f);
            if (s.level < 0.0f)
                s.edge.step (2.0f, t);
            s.slave = 0.0f;
            s.level = 1.0f;
            advancePulse (s, sinc * t, sinc, width, 0.0f, 1.0f);
        }

        out[i] = 0.7f * s.edge.push (s.level);
    }
}

// Colour blends the master saw in under the synced one, for a fuller sound.
void renderSawSync (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<SyncState>();

    for (size_t i = 0; i < c.size; ++i)
    {
        const float inc = c.increment[i];
        const float sinc = slaveIncrement (inc, c.timbre[i]);
        const float masterGain = 0.5f * c.colour[i];
        const float slaveGain = 1.0f - masterGain;

        if (c.sync[i] != 0)
        {
            s.edge.step (-2.0f * (slaveGain * s.slave + masterGain * s.master), kRestartTime);
            s.master = 0.0f;
            s.slave = 0.0f;
        }

        s.master += inc;
        if (s.master < 1.0f)
        {
            s.slave += sinc;
            if (s.slave >= 1.0f)
            {
                s.slave -= 1.0f;
                s.edge.step (-2.0f * slaveGain, edgeTime (s.slave, 0.0f, sinc));
            }
        }
        else
        {
            s.master -= 1.0f;
            const float t = edgeTime (s.master, 0.0f, inc);
            s.slave += sinc * (1.0f - t);
            if (s.slave >= 1.0f)
            {
                s.slave -= 1.0f;
                s.edge.step (-2.0f * slaveGain, clampf (t + s.slave / sinc, 0.0f, 0.9999f));
            }
            // The restart drops the slave from wherever it was to the bottom.
            s.edge.step (-2.0f * slaveGain * s.slave - 2.0f * masterGain, t);
            s.slave = sinc * t;
        }

        const float naive = slaveGain * (2.0f * s.slave - 1.0f) + masterGain * (2.0f * s.master - 1.0f);
        out[i] = kOutputGain * s.edge.push (naive);
    }
}

} // namespace braids
