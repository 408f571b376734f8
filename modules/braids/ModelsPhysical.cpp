// Physical and percussive models: strings, pipes and struck bodies. The
// strings and pipes are waveguides (delay lines that carry travelling waves,
// closed by the filters and non-linearities at their ends); the bell and the
// drum are banks of decaying modes; kick and cymbal follow the circuits
// drum machines made them with.

#include "modules/braids/Models.h"
#include "modules/braids/Primitives.h"
#include "modules/braids/Random.h"
#include "modules/dsp/DcBlocker.h"

#include <algorithm>
#include <cstring>

namespace braids
{

namespace
{
    constexpr float kTwoPi = 6.28318531f;

    // Per-sample factor for a decay of 60 dB in the given time.
    float decayFactor (float seconds) noexcept
    {
        return std::exp (-6.90775528f / (std::fmax (seconds, 1e-4f) * kRenderRate));
    }

    // Decays end in exact zeros, not in a long tail of denormal numbers,
    // which are many times slower to compute with on most processors.
    constexpr float kSilent = 1e-9f;
    inline void settle (float& v) noexcept
    {
        if (std::fabs (v) < kSilent)
            v = 0.0f;
    }

    // One-pole low-pass with unity gain at DC: y += (1 - pole) (x - y).
    struct OnePole
    {
        float y = 0.0f;

        float process (float x, float pole) noexcept
        {
            y = x + pole * (y - x);
            settle (y);
            return y;
        }
    };

    // Phase delay, in samples, and gain of that low-pass at f cycles per
    // sample. A waveguide shortens its delay line by the filters' delay, or
    // every note would be flat by it.
    float onePoleDelay (float pole, float f) noexcept
    {
        const float w = kTwoPi * f;
        return std::atan2 (pole * std::sin (w), 1.0f - pole * std::cos (w)) / w;
    }

    float onePoleGain (float pole, float f) noexcept
    {
        const float w = kTwoPi * f;
        return (1.0f - pole) / std::sqrt (1.0f - 2.0f * pole * std::cos (w) + pole * pole);
    }

    // Low-pass pole for a cut-off in hertz.
    float poleFor (float hz) noexcept { return std::exp (-kTwoPi * clampf (hz, 1.0f, 0.45f * kRenderRate) / kRenderRate); }

    // The waveguides keep what they excite without offset; this removes the
    // slow offset noise bursts leave behind (a corner near 10 Hz), and like
    // every decay here it ends in exact zeros.
    struct DcBlocker
    {
        zorlin::dsp::DcBlocker core;

        float process (float x) noexcept { return core.process (x, 0.99935f, kSilent); }
    };

    // A delay line holds at most this many samples of a period; lower notes
    // keep the lowest pitch that fits.
    template <int Size>
    float fitDelay (float samples) noexcept
    {
        return clampf (samples, 2.0f, (float) Size - 4.0f);
    }

    // Decaying sinusoids for the modal models: a complex value turned by the
    // mode's frequency and shrunk by its decay every sample. The imaginary
    // part is the sound; a strike adds to the real part, so every mode
    // starts from zero and clicks only as much as its brightness allows.
    struct Mode
    {
        float re = 0.0f, im = 0.0f;
        float c = 1.0f, s = 0.0f; // rotation times decay

        void tune (float cyclesPerSample, float decay) noexcept
        {
            if (cyclesPerSample >= 0.45f)
            {
                // Above the render rate's Nyquist frequency a mode would
                // fold back; it is silenced instead.
                c = s = re = im = 0.0f;
                return;
            }
            c = decay * cosine (cyclesPerSample);
            s = decay * sine (cyclesPerSample);
        }

        // Once per block: a mode that has died away stops at zero.
        void settleIfSilent() noexcept
        {
            if (std::fabs (re) + std::fabs (im) < kSilent)
                re = im = 0.0f;
        }

        float next() noexcept
        {
            const float r = c * re - s * im;
            im = s * re + c * im;
            re = r;
            return im;
        }
    };

    // Renders the sum of a set of modes for a block, four modes per vector:
    // every mode turns as Mode::next does, and the four lanes' sums are
    // added at the end of each sample (an order of additions that differs
    // from mode by mode only by float rounding), so no sample waits on a
    // chain of one addition per mode.
    template <int N>
    struct ModeBlock
    {
        static constexpr int kGroups = (N + 3) / 4;
        zorlin::lanes::F4 re[kGroups] {}, im[kGroups] {}, c[kGroups] {}, s[kGroups] {};

        explicit ModeBlock (const Mode* modes) noexcept
        {
            for (int k = 0; k < N; ++k)
            {
                re[k / 4][k % 4] = modes[k].re;
                im[k / 4][k % 4] = modes[k].im;
                c[k / 4][k % 4] = modes[k].c;
                s[k / 4][k % 4] = modes[k].s;
            }
        }

        float next() noexcept
        {
            zorlin::lanes::F4 sum {};
            for (int g = 0; g < kGroups; ++g)
            {
                const zorlin::lanes::F4 r = c[g] * re[g] - s[g] * im[g];
                im[g] = s[g] * re[g] + c[g] * im[g];
                re[g] = r;
                sum += im[g];
            }
            return (sum[0] + sum[1]) + (sum[2] + sum[3]);
        }

        void storeInto (Mode* modes) const noexcept
        {
            for (int k = 0; k < N; ++k)
            {
                modes[k].re = re[k / 4][k % 4];
                modes[k].im = im[k / 4][k % 4];
            }
        }
    };

    // Strikes a bank of modes with the given weights, levelled by power so a
    // soft strike is not much quieter than a hard one (at most `level` by
    // power, 1.2 by sum); a mode struck while it rings keeps `keep` of it.
    template <int N>
    void strikeModes (Mode (&modes)[N], const float (&weight)[N], float level, float keep)
    {
        float sum = 0.0f, power = 0.0f;
        for (int k = 0; k < N; ++k)
            sum += weight[k];
        for (int k = 0; k < N; ++k)
            power += weight[k] * weight[k];
        const float scale = std::fmin (level / std::sqrt (power), 1.2f / sum);
        for (int k = 0; k < N; ++k)
        {
            modes[k].re = keep * modes[k].re + scale * weight[k];
            modes[k].im *= keep;
        }
    }
} // namespace

//==============================================================================
// Plucked: a Karplus-Strong string. A burst of noise one period long enters a
// delay line of one period, which feeds back through a low-pass: every trip
// round the loop the harmonics lose some of their energy, the high ones more.
// Timbre is the brightness of the pluck and of the string; Colour the
// sustain, from a muted pluck (0.1 s) to a long ring (10 s). The loop filter's
// own delay comes off the line's length so the string stays in tune, and the
// loop gain makes up for the filter's loss at the fundamental, so the sustain
// is the same whatever the brightness.
namespace
{
    constexpr int kStringSize = 8192;

    struct PluckedState
    {
        DelayLine<kStringSize> string;
        OnePole loop, pick;
        DcBlocker dc;
        int burst = 0;
    };
} // namespace

void renderPlucked (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<PluckedState>();

    const float timbre = c.timbre[c.size - 1];
    const float colour = c.colour[c.size - 1];
    const float f = std::fmin (c.increment[c.size - 1], 0.45f);

    const float loopPole = lerpf (0.7f, 0.05f, timbre);
    const float loopDelay = onePoleDelay (loopPole, f);
    const float sustain = 0.1f * std::exp2 (6.6f * colour);
    const float perTrip = std::exp (-6.90775528f / std::fmax (sustain * c.frequency, 1e-3f));
    const float loopGain = std::fmin (perTrip / onePoleGain (loopPole, f), 0.9999f);

    const float pickPole = poleFor (c.frequency * std::exp2 (1.0f + 7.0f * timbre));
    // A darker pluck would be a quieter one; the noise is scaled back to
    // the same power.
    const float pickGain = std::sqrt ((1.0f + pickPole) / (1.0f - pickPole));

    if (c.strike)
    {
        // The finger (or the pick) stops most of the string's vibration
        // before it sets it going again.
        for (auto& v : s.string.line)
            v *= 0.2f;
        // One period fills the string; high notes get a few periods more,
        // or their pluck would be too short to be heard as loud.
        s.burst = std::max ((int) (1.0f / f), (int) (0.002f * kRenderRate));
    }

    for (size_t i = 0; i < c.size; ++i)
    {
        float excitation = 0.0f;
        if (s.burst > 0)
        {
            --s.burst;
            excitation = pickGain * s.pick.process (stmlib::Random::GetBipolar(), pickPole);
        }

        const float period = 1.0f / c.increment[i];
        const float returning = s.string.read (fitDelay<kStringSize> (period - loopDelay) - 1.0f);
        float v = loopGain * s.loop.process (returning, loopPole) + excitation;
        settle (v);
        s.string.push (v);
        out[i] = 0.9f * s.dc.process (v);
    }
    softLimitBlock (out, c.size);
}

//==============================================================================
// Bowed: a string of two waveguides, from the bow to the nut and from the bow
// to the bridge. Where they meet, the bow either drags the string along
// (sticks) or slides over it (slips): the force it can exert falls as the
// string's speed against the bow grows, which is the negative slope that
// keeps a bowed string going. The bridge end loses highs on every reflection;
// the nut end reflects fully. Timbre is the bow pressure (airy to gritty),
// Colour the bow's place on the string, from over the fingerboard (sweet,
// few harmonics) to close to the bridge (glassy, many). A strike starts a new
// stroke.
namespace
{
    struct BowedState
    {
        DelayLine<kStringSize> neck;
        DelayLine<4096> bridge;
        OnePole bridgeLoss;
        DcBlocker dc;
        float stroke = 0.0f; // the bow's speed, rising at the start of a stroke
        bool sliding = false;
    };

    // Sliding friction against sticking friction, and how fast friction
    // falls to it as the string slides (per unit of speed).
    constexpr float kDynamicFriction = 0.2f;
    constexpr float kSlideScale = 3.0f;
} // namespace

void renderBowed (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<BowedState>();

    const float timbre = c.timbre[c.size - 1];
    const float colour = c.colour[c.size - 1];
    const float f = std::fmin (c.increment[c.size - 1], 0.45f);

    const float position = lerpf (0.23f, 0.08f, colour); // from the bridge, in string lengths
    const float lossPole = 0.35f;
    const float lossDelay = onePoleDelay (lossPole, f);
    const float bridgeGain = -0.995f;
    // How hard the bow presses: the largest velocity difference it can
    // still hold the string against.
    const float grip = lerpf (0.25f, 0.8f, timbre);

    if (c.strike)
        s.stroke = 0.0f;
    const float rise = 1.0f - std::exp (-1.0f / (0.03f * kRenderRate));

    for (size_t i = 0; i < c.size; ++i)
    {
        s.stroke += rise * (1.0f - s.stroke);
        const float bowSpeed = 0.2f * s.stroke;

        const float period = 1.0f / c.increment[i];
        const float nutIn = -s.neck.read (fitDelay<kStringSize> ((1.0f - position) * period) - 1.0f);
        const float bridgeRaw = s.bridge.read (fitDelay<4096> (position * period - lossDelay) - 1.0f);
        const float bridgeIn = bridgeGain * s.bridgeLoss.process (bridgeRaw, lossPole);

        // The bow's force, in the velocity it adds to each outgoing wave
        // (the string at the bow moves with the incoming waves plus that).
        // The bow holds the string to its own speed up to its grip; once
        // the string breaks away, friction falls with the speed of sliding
        // and the string only sticks again when it comes back to the bow's
        // speed.
        const float slip = bowSpeed - (nutIn + bridgeIn);
        float pushed = slip;
        if (! s.sliding && std::fabs (slip) > grip)
            s.sliding = true;
        if (s.sliding)
        {
            const float speed = std::fabs (slip) - grip * kDynamicFriction;
            const float friction = grip * (kDynamicFriction + (1.0f - kDynamicFriction) / (1.0f + kSlideScale * maxf (speed, 0.0f)));
            if (std::fabs (slip) <= friction)
                s.sliding = false; // caught up with the bow
            else
                pushed = slip > 0.0f ? friction : -friction;
        }

        s.neck.push (bridgeIn + pushed);
        s.bridge.push (nutIn + pushed);
        out[i] = 1.4f * s.dc.process (bridgeRaw);
    }
    softLimitBlock (out, c.size);
}

//==============================================================================
// Blown: a clarinet. The bore is a waveguide closed at the reed and open at
// the bell, so a wave makes two round trips per period, and the odd harmonics
// dominate. The reed is a valve: the flow through it grows with the pressure
// difference across it, until that same difference pushes it shut. Over that
// closing stretch more pressure means less flow, a negative resistance that
// feeds the bore's oscillation. Timbre is the breath, from just above the
// threshold where the note speaks (quiet and rounder) to a reed that beats
// shut every cycle (loud and reedy); Colour the bell's brightness. A strike
// starts a new breath.
//
// Pressures are in units of the pressure that closes the reed. With the
// returning wave p+, the reed sees q = breath - 2 p+ and lets a flow u
// through that solves u = F (q - u), the valve's flow at the difference that
// remains once the flow itself has raised the mouthpiece pressure. That
// solution depends on q alone, so it is tabulated once.
namespace
{
    struct ReedTable
    {
        static constexpr int points = 512;
        static constexpr float lowest = -2.0f, highest = 3.0f;
        float flow[points + 2];

        // Flow through the reed at a pressure difference d: a Bernoulli
        // valve whose opening closes linearly with d. The factor is the
        // reed's admittance against the bore's.
        static double valve (double d)
        {
            constexpr double admittance = 0.35;
            if (d >= 1.0)
                return 0.0;
            if (d >= 0.0)
                return admittance * (1.0 - d) * std::sqrt (d);
            return -admittance * (1.0 - d) * std::sqrt (-d);
        }

        ReedTable()
        {
            for (int i = 0; i <= points + 1; ++i)
            {
                const double q = lowest + (highest - lowest) * (double) std::min (i, points) / points;
                // u - F (q - u) rises with u: bisection finds its zero.
                double lo = -4.0, hi = 4.0;
                for (int k = 0; k < 60; ++k)
                {
                    const double mid = 0.5 * (lo + hi);
                    (mid - valve (q - mid) > 0.0 ? hi : lo) = mid;
                }
                flow[i] = (float) (0.5 * (lo + hi));
            }
        }

        float operator() (float q) const noexcept
        {
            const float x = (clampf (q, lowest, highest) - lowest) * ((float) points / (highest - lowest));
            const int i = (int) x;
            return lerpf (flow[i], flow[i + 1], x - (float) i);
        }
    };

    const ReedTable kReed;

    struct BlownState
    {
        DelayLine<kStringSize> bore;
        OnePole bell;
        DcBlocker dc;
        float breath = 0.0f;
        float accent = 0.25f;
    };
} // namespace

void renderBlown (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<BlownState>();

    const float timbre = c.timbre[c.size - 1];
    const float colour = c.colour[c.size - 1];
    const float f = std::fmin (c.increment[c.size - 1], 0.45f);

    const float bellPole = poleFor (c.frequency * std::exp2 (2.5f + 3.5f * colour));
    const float bellDelay = onePoleDelay (bellPole, f);
    // The note speaks at about 0.4 and the reed starts to beat shut a
    // little above: most of Timbre's travel goes to the soft side of that.
    const float pressure = 0.41f + 0.54f * timbre * timbre;

    if (c.strike)
    {
        s.breath = 0.0f;
        s.accent = 0.25f;
    }
    const float rise = 1.0f - std::exp (-1.0f / (0.02f * kRenderRate));
    // A player starts a soft note with a firmer push, or it would take
    // many periods to grow out of the breath noise.
    const float accentFade = std::exp (-1.0f / std::fmax (0.04f * kRenderRate, 10.0f / f));

    for (size_t i = 0; i < c.size; ++i)
    {
        s.breath += rise * (pressure + s.accent - s.breath);
        s.accent *= accentFade;
        const float mouth = s.breath * (1.0f + 0.02f * stmlib::Random::GetBipolar());

        const float halfPeriod = 0.5f / c.increment[i];
        const float returning = -0.97f * s.bell.process (s.bore.read (fitDelay<kStringSize> (halfPeriod - bellDelay) - 1.0f), bellPole);
        const float leaving = returning + kReed (mouth - 2.0f * returning);
        s.bore.push (leaving);
        out[i] = 1.5f * s.dc.process (returning + leaving);
    }
    softLimitBlock (out, c.size);
    settle (s.accent);
}

//==============================================================================
// Flute: the bore is open at both ends, so a wave returns upright after one
// round trip and all harmonics sound. Air leaves the lips as a jet that
// crosses the mouth hole and is deflected in or out of the bore by the wave
// there; the jet's travel time against the period decides which mode it
// feeds. Timbre is the breath, from soft and airy to full and bright; Colour
// the jet's length (a short jet overblows to the octave).
// A strike starts a new breath.
namespace
{
    struct FluteState
    {
        DelayLine<kStringSize> bore;
        DelayLine<4096> jet;
        OnePole end, jetSpread;
        DcBlocker dc;
        float breath = 0.0f;
        float tongue = 1.0f;
        int puff = 0;
    };

    constexpr float kBoreReflection = 0.92f;
    constexpr float kJetPickup = 0.08f;
    constexpr float kFluteOutput = 0.15f;
    constexpr float kJetOffset = 0.4f;
} // namespace

void renderFlute (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<FluteState>();

    const float timbre = c.timbre[c.size - 1];
    const float colour = c.colour[c.size - 1];
    const float f = std::fmin (c.increment[c.size - 1], 0.45f);

    // The bore loses its upper modes at the open ends, and a jet only
    // amplifies disturbances slower than it is: both are low-passes that
    // keep the jet from locking onto a high mode.
    const float endPole = poleFor (8.0f * c.frequency);
    const float endDelay = onePoleDelay (endPole, f);
    const float jetPole = poleFor (4.0f * c.frequency);
    const float jetDelay = onePoleDelay (jetPole, f);
    // Half a period of travel feeds the fundamental exactly; the middle of
    // Colour keeps it there, a longer jet darkens and flattens the note, a
    // short one jumps to the octave.
    const float jetRatio = colour < 0.5f ? lerpf (0.57f, 0.5f, 2.0f * colour) : lerpf (0.5f, 0.22f, 2.0f * colour - 1.0f);
    const float pressure = lerpf (0.55f, 1.4f, timbre);
    const float noise = lerpf (0.1f, 0.03f, timbre);

    if (c.strike)
    {
        s.breath = 0.0f;
        s.tongue = 1.0f;
        s.puff = (int) (1.0f / f);
    }
    const float rise = 1.0f - std::exp (-1.0f / (0.03f * kRenderRate));
    // The drive has to last some tens of round trips, which at low notes is
    // longer than at high ones.
    const float tongueFade = std::exp (-1.0f / std::fmax (0.05f * kRenderRate, 15.0f / f));
    const float centre = softLimit (kJetOffset);

    for (size_t i = 0; i < c.size; ++i)
    {
        s.breath += rise * (pressure - s.breath);
        // The tongue's release starts the note with a burst of extra drive,
        // so it speaks at once instead of growing out of the breath noise.
        const float drive = kJetPickup * (1.0f + 10.0f * s.tongue);
        s.tongue *= tongueFade;
        const float period = 1.0f / c.increment[i];

        // The bore is a sharp resonance (little is lost per round trip) and
        // sets the pitch; the jet, driven by a small part of the wave, only
        // has to make up the loss. Were the jet the stronger path, its
        // travel time would pull the note off the bore's tuning.
        const float returning = kBoreReflection * s.end.process (s.bore.read (fitDelay<kStringSize> (period - endDelay) - 1.0f), endPole);
        s.jet.push (noise * stmlib::Random::GetBipolar() - drive * returning);
        const float disturbance = s.jetSpread.process (s.jet.read (fitDelay<4096> (jetRatio * period - jetDelay) - 1.0f), jetPole);
        // The jet is aimed a little off the lip's edge: an asymmetry that
        // gives the tone its even harmonics.
        float into = s.breath * (softLimit (4.0f * disturbance + kJetOffset) - centre) + returning;
        // ... and the puff of air as the tongue lets go fills the bore with
        // something for the jet to lock onto.
        if (s.puff > 0)
        {
            --s.puff;
            into += 0.5f * pressure * stmlib::Random::GetBipolar();
        }
        s.bore.push (into);
        out[i] = kFluteOutput * s.dc.process (into);
    }
    softLimitBlock (out, c.size);
    settle (s.tongue);
}

//==============================================================================
// Bell: the partials of a cast bell, each a decaying mode: the hum an octave
// below the strike note, the prime at it, the minor-third tierce that gives
// bells their plaintive sound, the quint, the nominal an octave up, and the
// crowded upper partials. Pairs of slightly detuned modes make the slow
// beating of a real bell's imperfect roundness. Higher partials die sooner.
// Timbre is the hardness of the strike (a soft mallet wakes the low
// partials, a hard one all of them); Colour the ring, from a damped clank
// (0.2 s) to a long toll (16 s).
namespace
{
    struct BellPartial
    {
        float ratio, level;
    };

    constexpr BellPartial kBellPartials[] {
        { 0.5f, 0.8f },    { 0.502f, 0.5f },  // hum, a beating pair
        { 1.0f, 1.0f },    { 1.002f, 0.6f },  // prime
        { 1.19f, 0.9f },                      // tierce
        { 1.505f, 0.5f },                     // quint
        { 2.0f, 0.8f },    { 2.005f, 0.5f },  // nominal
        { 2.51f, 0.5f },   { 2.66f, 0.45f },
        { 3.01f, 0.4f },   { 4.17f, 0.35f },
        { 5.43f, 0.3f },   { 6.8f, 0.25f },
    };
    constexpr int kBellModes = (int) (sizeof (kBellPartials) / sizeof (kBellPartials[0]));

    struct BellState
    {
        Mode mode[kBellModes];
    };
} // namespace

void renderBell (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<BellState>();

    const float timbre = c.timbre[c.size - 1];
    const float colour = c.colour[c.size - 1];
    const float f = c.increment[c.size - 1];
    const float ring = 0.2f * std::exp2 (6.3f * colour);

    for (int k = 0; k < kBellModes; ++k)
    {
        const float ratio = kBellPartials[k].ratio;
        s.mode[k].tune (f * ratio, decayFactor (ring / (0.5f + ratio)));
    }

    if (c.strike)
    {
        // Each partial's share of the strike: a softer mallet rolls off the
        // upper ones, by up to 15 dB per octave.
        float weight[kBellModes];
        for (int k = 0; k < kBellModes; ++k)
        {
            const float softness = 2.5f * (1.0f - timbre);
            weight[k] = kBellPartials[k].level * std::exp2 (-softness * std::log2 (2.0f * kBellPartials[k].ratio));
        }
        // A bell struck while it rings keeps part of its ring.
        strikeModes (s.mode, weight, 0.6f, 0.45f);
    }

    // The rare moments when many partials peak together are rounded off.
    ModeBlock<kBellModes> modes (s.mode);
    for (size_t i = 0; i < c.size; ++i)
        out[i] = modes.next();
    softLimitBlock (out, c.size);
    modes.storeInto (s.mode);
    for (auto& m : s.mode)
        m.settleIfSilent();
}

//==============================================================================
// Metal Drum: a struck circular membrane (its modes fall at the zeros of the
// Bessel functions, at ratios no instrument string has) whose skin is
// stretched tighter by the blow itself, so the pitch falls over the first
// few tens of milliseconds. Timbre is the stick: a soft beater to a hard tip,
// which wakes the upper modes, bends the pitch further and adds a click of
// noise. Colour takes the drum from a damped skin to a ringing metal shell:
// longer decays, and the modes spread out to wider, plate-like ratios.
namespace
{
    constexpr int kDrumModes = 8;
    constexpr float kMembrane[kDrumModes] { 1.0f, 1.594f, 2.136f, 2.296f, 2.653f, 2.918f, 3.156f, 3.501f };
    constexpr float kPlate[kDrumModes] { 1.0f, 1.93f, 2.61f, 3.55f, 4.13f, 5.05f, 6.24f, 7.41f };
    constexpr float kDrumLevel[kDrumModes] { 1.0f, 0.8f, 0.7f, 0.55f, 0.5f, 0.45f, 0.4f, 0.35f };

    struct MetalDrumState
    {
        Mode mode[kDrumModes];
        float bend = 0.0f;  // pitch raise, fading after a strike
        float click = 0.0f; // level of the noise at the strike
        OnePole clickTone;
    };
} // namespace

void renderMetalDrum (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<MetalDrumState>();

    const float timbre = c.timbre[c.size - 1];
    const float colour = c.colour[c.size - 1];
    const float f = c.increment[c.size - 1];

    if (c.strike)
    {
        float weight[kDrumModes];
        for (int k = 0; k < kDrumModes; ++k)
            weight[k] = kDrumLevel[k] * std::exp2 (-3.0f * (1.0f - timbre) * (float) k * 0.5f);
        strikeModes (s.mode, weight, 0.7f, 0.4f);
        s.bend = 0.15f + 0.35f * timbre;
        s.click = 0.15f * timbre;
    }

    // The bend and the click fade over a few milliseconds; the modes are
    // retuned once per block as the bend fades.
    s.bend *= std::exp (-(float) c.size / (0.012f * kRenderRate));
    const float decay = 0.15f * std::exp2 (5.0f * colour);
    for (int k = 0; k < kDrumModes; ++k)
    {
        const float ratio = lerpf (kMembrane[k], kPlate[k], colour);
        s.mode[k].tune (f * ratio * (1.0f + s.bend), decayFactor (decay / std::sqrt (ratio)));
    }

    const float clickFade = std::exp (-1.0f / (0.002f * kRenderRate));
    const float clickPole = poleFor (c.frequency * 16.0f);
    ModeBlock<kDrumModes> modes (s.mode);
    for (size_t i = 0; i < c.size; ++i)
    {
        float y = modes.next();
        if (s.click > 1e-5f)
        {
            y += s.click * s.clickTone.process (stmlib::Random::GetBipolar(), clickPole);
            s.click *= clickFade;
        }
        out[i] = y;
    }
    softLimitBlock (out, c.size);
    modes.storeInto (s.mode);
    for (auto& m : s.mode)
        m.settleIfSilent();
    settle (s.bend);
}

//==============================================================================
// Kick: the analogue drum machine's recipe, a sine whose pitch drops fast
// from well above the note to the note as its level decays, plus a click at
// the strike. Timbre is the punch (depth and length of the pitch drop, the
// click, and drive into a soft clipper); Colour the length, from a short
// thump (50 ms) to a long boom (2 s). The note is the drum's tuning.
namespace
{
    struct KickState
    {
        float phase = 0.0f;
        float level = 0.0f;  // where the decay has got to
        float target = 0.0f; // the level just after a strike, reached in 0.3 ms
        float sweep = 0.0f;  // pitch raise, in octaves
        float sweepFade = 0.0f;
        float click = 0.0f;
    };
} // namespace

void renderKick (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<KickState>();

    const float timbre = c.timbre[c.size - 1];
    const float colour = c.colour[c.size - 1];

    if (c.strike)
    {
        s.target = 1.0f;
        s.sweep = 0.8f + 2.4f * timbre;
        s.sweepFade = std::exp (-1.0f / ((0.008f + 0.03f * timbre) * kRenderRate));
        s.click = 0.5f * timbre;
        s.phase = 0.0f;
    }

    const float decay = decayFactor (0.05f * std::exp2 (5.3f * colour));
    const float attack = 1.0f - std::exp (-1.0f / (0.0003f * kRenderRate));
    const float clickFade = std::exp (-1.0f / (0.0015f * kRenderRate));
    const float drive = 1.0f + 4.0f * timbre;
    const float makeUp = 0.9f / softLimit (drive);

    // The sweep, the envelope and the click run sample by sample; the sine
    // and the drive that read them, four samples at a time.
    float phase[kBlockSize], level[kBlockSize], click[kBlockSize];
    for (size_t i = 0; i < c.size; ++i)
    {
        // 2 to the power of the sweep, by the first terms of its series:
        // a few per cent low at the top of a three-octave drop, where no
        // one hears it, and exact as the drop fades.
        const float octaves = s.sweep;
        s.sweep *= s.sweepFade;
        const float l = 0.69314718f * octaves;
        const float raise = 1.0f + l * (1.0f + l * (0.5f + l * (0.16666667f + l * (0.04166667f + l * 0.00833333f))));
        s.phase = s.phase + minf (c.increment[i] * raise, 0.45f);
        s.phase -= zorlin::fastmath::floor (s.phase);

        if (s.target > 0.0f)
        {
            s.level += attack * (s.target - s.level);
            if (s.level > 0.999f * s.target)
                s.target = 0.0f;
        }
        else
        {
            s.level *= decay;
        }

        phase[i] = s.phase;
        level[i] = s.level;
        click[i] = s.click * stmlib::Random::GetBipolar();
        s.click *= clickFade;
    }

    size_t i = 0;
    for (; i + 4 <= c.size; i += 4)
    {
        using zorlin::lanes::F4;
        F4 p, v, k;
        std::memcpy (&p, phase + i, sizeof p);
        std::memcpy (&v, level + i, sizeof v);
        std::memcpy (&k, click + i, sizeof k);
        const F4 body = v * sine (p);
        const F4 y = makeUp * softLimit (drive * body) + k;
        const F4 limited = zorlin::lanes::clamp (y, zorlin::lanes::splat (-1.0f), zorlin::lanes::splat (1.0f));
        std::memcpy (out + i, &limited, sizeof limited);
    }
    for (; i < c.size; ++i)
    {
        const float body = level[i] * sine (phase[i]);
        const float y = makeUp * softLimit (drive * body) + click[i];
        out[i] = clampf (y, -1.0f, 1.0f);
    }
    settle (s.level);
    settle (s.sweep);
    settle (s.click);
}

//==============================================================================
// Cymbal: six square waves at unrelated ratios, a clangorous cluster of
// partials with no common fundamental, through a band-pass and a high-pass
// that keep the metallic shimmer above the cluster's root, with a little
// noise for the wash. Timbre opens the filters (a dull, gong-like crash to a
// bright sizzle); Colour is the length, a closed hat (60 ms) to a ride
// (3 s). The note tunes the cluster and the filters with it.
namespace
{
    constexpr int kCymbalOscillators = 6;
    constexpr float kCymbalRatios[kCymbalOscillators] { 1.0f, 1.4826f, 1.8003f, 2.5461f, 2.6303f, 3.8966f };

    struct CymbalState
    {
        PulseOscillator square[kCymbalOscillators];
        StateVariableFilter band, high;
        float level = 0.0f;
        bool started = false;
    };
} // namespace

void renderCymbal (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<CymbalState>();

    if (! s.started)
    {
        // Squares that start in step would strike together like one.
        for (int k = 0; k < kCymbalOscillators; ++k)
            s.square[k].phase = 0.17f * (float) k;
        s.started = true;
    }

    const float timbre = c.timbre[c.size - 1];
    const float colour = c.colour[c.size - 1];

    // Above about 14 kHz the shimmer would be out of hearing.
    const float centre = std::fmin (c.frequency * std::exp2 (3.0f + 3.0f * timbre), 14000.0f);
    s.band.set (centre, 1.2f, kRenderRate);
    s.high.set (0.5f * centre, 1.4f, kRenderRate);

    if (c.strike)
        s.level = 1.0f;
    const float decay = decayFactor (0.06f * std::exp2 (5.6f * colour));

    for (size_t i = 0; i < c.size; ++i)
    {
        float cluster = 0.0f;
        for (int k = 0; k < kCymbalOscillators; ++k)
            cluster += s.square[k].next (minf (c.increment[i] * kCymbalRatios[k], 0.45f), 0.5f);
        const float x = cluster * (1.0f / kCymbalOscillators) + 0.25f * stmlib::Random::GetBipolar();
        const float y = s.high.process (s.band.process (x).bp).hp;
        s.level *= decay;
        out[i] = 6.0f * s.level * y;
    }
    softLimitBlock (out, c.size);
    settle (s.level);
}

} // namespace braids
