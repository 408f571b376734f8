// Noise, and the models built from random events: a snare drum, filtered and
// clocked noises, and two textures made of many small sounds.
//
// Every random number comes from stmlib::Random, whose state the voice swaps
// in around each render: two voices with the same settings play the same
// noise, whichever thread renders them. Filters and clocks follow the note,
// so these models can be played from a keyboard like the pitched ones.

#include "modules/braids/Models.h"
#include "modules/braids/Primitives.h"
#include "modules/braids/Random.h"

#include <algorithm>

namespace braids
{

namespace
{
    using stmlib::Random;

    constexpr float kTwoPi = 6.28318531f;

    // Variance of Random::GetBipolar(), uniform on -1..1.
    constexpr float kNoiseVariance = 1.0f / 3.0f;

    // The gain that brings white noise through a filter with the given
    // equivalent noise bandwidth (Hz, at the render rate) to an RMS level.
    float gainForBandwidth (float bandwidthHz, float rms) noexcept
    {
        const float variance = kNoiseVariance * std::fmax (bandwidthHz, 1.0f) / (0.5f * kRenderRate);
        return rms / std::sqrt (variance);
    }

    // A decaying complex exponential: one resonance that costs a complex
    // multiply per sample. Its imaginary part is the sound.
    struct Ring
    {
        float re = 0.0f, im = 0.0f;
        float rotRe = 0.0f, rotIm = 0.0f;

        void tune (float cycles, float decay) noexcept
        {
            rotRe = decay * cosine (cycles);
            rotIm = decay * sine (cycles);
        }

        float next() noexcept
        {
            const float out = im;
            const float r = re * rotRe - im * rotIm;
            im = re * rotIm + im * rotRe;
            re = r;
            return out;
        }
    };
} // namespace

//==============================================================================
// A snare: the drum head's three lowest modes (at the note and at the ratios
// of a stretched membrane) and the buzz of the wires under it, white noise
// through a band-pass well above the head. A strike excites the modes afresh
// and opens the wires' envelope again.
// The head drops a little in pitch right after the hit, as a real head does
// when its tension relaxes. Timbre sets the decay, from a tight crack to a
// long open ring; Colour the balance from head to wires, and how bright the
// wires are.
namespace
{
    constexpr int kHeadModes = 3;
    constexpr float kModeRatio[kHeadModes] { 1.0f, 1.59f, 2.14f };
    constexpr float kModeLevel[kHeadModes] { 1.0f, 0.5f, 0.3f };
    constexpr float kModeDecay[kHeadModes] { 1.0f, 0.7f, 0.45f }; // relative to the lowest mode

    constexpr float kStickDamping = 0.25f;
    constexpr float kBendSeconds = 0.012f;
    constexpr float kBendDepth = 0.25f; // the head starts this much sharp

    struct SnareState
    {
        Ring mode[kHeadModes];
        float bend = 0.0f;
        float wires = 0.0f; // envelope of the wires
        StateVariableFilter wireFilter;
    };
} // namespace

void renderSnare (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<SnareState>();
    if (c.strike)
    {
        // The stick's contact damps most of what still rings before the new
        // impulse lands, so fast repeated hits never pile up into a roar.
        for (int m = 0; m < kHeadModes; ++m)
        {
            s.mode[m].re = kStickDamping * s.mode[m].re + kModeLevel[m];
            s.mode[m].im *= kStickDamping;
        }
        s.bend = 1.0f;
        s.wires = 1.0f;
    }

    const float timbre = clampf (c.timbre[c.size - 1], 0.0f, 1.0f);
    const float colour = clampf (c.colour[c.size - 1], 0.0f, 1.0f);
    // The head's ring stretches much further than the wires' buzz: a short
    // decay is mostly crack, a long one an open, ringing drum.
    const float decaySeconds = 0.015f * std::exp2 (4.5f * timbre);
    const float wireSeconds = 0.04f * std::exp2 (2.0f * timbre);

    const float head = c.frequency * (1.0f + kBendDepth * s.bend);
    s.bend *= std::exp (-(float) c.size / (kBendSeconds * kRenderRate));
    for (int m = 0; m < kHeadModes; ++m)
    {
        const float decay = std::exp (-1.0f / (decaySeconds * kModeDecay[m] * kRenderRate));
        s.mode[m].tune (std::fmin (head * kModeRatio[m] / kRenderRate, 0.45f), decay);
    }

    const float wireDecay = std::exp (-1.0f / (wireSeconds * kRenderRate));
    const float wireCentre = c.frequency * (5.0f + 10.0f * colour);
    s.wireFilter.set (wireCentre, 1.2f, kRenderRate);
    const float wireGain = (0.1f + 0.9f * colour) * gainForBandwidth (1.57f * wireCentre / 1.2f, 0.5f);
    const float headGain = 0.75f - 0.45f * colour;

    for (size_t i = 0; i < c.size; ++i)
    {
        float body = 0.0f;
        for (auto& m : s.mode)
            body += m.next();
        const auto f = s.wireFilter.process (Random::GetBipolar());
        const float rattle = s.wires * (1.2f * f.bp);
        s.wires *= wireDecay;
        out[i] = headGain * body + wireGain * rattle;
    }
    softLimitBlock (out, c.size);
}

//==============================================================================
// White noise through a resonant state-variable filter tuned to the note.
// Timbre is the resonance, from a broad hiss to a whistle that plays the note
// itself; Colour the response, low-pass through band-pass to high-pass. The
// noise bandwidth the filter lets through is worked out per block, so the
// level stays about the same whatever the note, the resonance or the
// response.
namespace
{
    struct FilteredNoiseState
    {
        StateVariableFilter svf;
    };

    float resonanceFor (float control) noexcept { return 0.6f * std::exp2 (6.5f * clampf (control, 0.0f, 1.0f)); }
} // namespace

void renderFilteredNoise (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<FilteredNoiseState>();

    const float centre = std::fmin (c.frequency, 0.45f * kRenderRate);
    const float q = resonanceFor (c.timbre[c.size - 1]);
    const float colour = clampf (c.colour[c.size - 1], 0.0f, 1.0f);
    s.svf.set (centre, 1.0f / q, kRenderRate);

    const float lp = std::fmax (0.0f, 1.0f - 2.0f * colour);
    const float hp = std::fmax (0.0f, 2.0f * colour - 1.0f);
    const float bp = 1.0f - lp - hp;
    // Noise bandwidths: pi/2 f Q for the low-pass, pi/2 f / Q for the
    // unity-peak band-pass, and everything above the corner for the high-pass.
    const float halfPi = 1.5708f;
    const float bandwidth = lp * lp * halfPi * centre * q + bp * bp * halfPi * centre / q
                          + hp * hp * (0.5f * kRenderRate - centre + halfPi * centre * q);
    const float gain = gainForBandwidth (bandwidth, 0.3f);
    const float k = 1.0f / q;

    for (size_t i = 0; i < c.size; ++i)
    {
        const auto f = s.svf.process (Random::GetBipolar());
        out[i] = gain * (lp * f.lp + bp * k * f.bp + hp * f.hp);
    }
    softLimitBlock (out, c.size);
}

//==============================================================================
// White noise through two resonant band-passes in parallel: the lower at the
// note, the upper a little above it up to three octaves higher (Timbre). The
// pair is what gives a resonant body its colour: close together they beat
// and growl, far apart they sound like a tuned cavity. Colour is the
// resonance of both, from a breathy hiss to two clear whistles.
namespace
{
    struct TwinPeaksState
    {
        StateVariableFilter low, high;
    };
} // namespace

void renderTwinPeaks (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<TwinPeaksState>();

    const float lowHz = std::fmin (c.frequency, 0.45f * kRenderRate);
    const float highHz = std::fmin (c.frequency * std::exp2 (0.25f + 2.75f * clampf (c.timbre[c.size - 1], 0.0f, 1.0f)), 0.45f * kRenderRate);
    const float q = 2.0f * std::exp2 (6.0f * clampf (c.colour[c.size - 1], 0.0f, 1.0f));
    s.low.set (lowHz, 1.0f / q, kRenderRate);
    s.high.set (highHz, 1.0f / q, kRenderRate);
    const float k = 1.0f / q;
    const float gain = k * gainForBandwidth (1.5708f * (lowHz + highHz) / q, 0.3f);

    for (size_t i = 0; i < c.size; ++i)
    {
        const float x = Random::GetBipolar();
        out[i] = gain * (s.low.process (x).bp + s.high.process (x).bp);
    }
    softLimitBlock (out, c.size);
}

//==============================================================================
// Sample-and-hold noise clocked at a multiple of the note: a loop of random
// levels, stepped through once per cycle of the note. Timbre is how often a
// step draws a new level instead of replaying the old one: at zero the loop
// repeats for ever and plays a fixed random wave at the note, and toward the
// top it dissolves into noise clocked at the step rate, the grainy hiss of
// old digital noise generators. Colour sets the number of steps per cycle,
// 4 to 32, and with it how high the clock runs above the note. Each step is a
// band-limited edge, so a high clock does not alias.
namespace
{
    constexpr int kMaxSteps = 32;

    struct ClockedNoiseState
    {
        float level[kMaxSteps] {};
        int step = 0;
        float phase = 0.0f;
        float held = 0.0f;
        EdgeSmoother edge;
        bool started = false;
    };
} // namespace

void renderClockedNoise (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<ClockedNoiseState>();
    if (! s.started)
    {
        for (float& v : s.level)
            v = Random::GetBipolar();
        s.held = s.level[0];
        s.started = true;
    }

    const float timbre = clampf (c.timbre[c.size - 1], 0.0f, 1.0f);
    const float change = timbre * timbre * timbre;
    // The clock stays below half the render rate: every held level lasts at
    // least two samples, long enough for its edges to be smoothed.
    const int fit = (int) (0.5f / std::fmax (c.increment[c.size - 1], 1e-6f));
    const int wanted = (int) std::lround (std::exp2 (2.0f + 3.0f * clampf (c.colour[c.size - 1], 0.0f, 1.0f)));
    const int steps = std::clamp (std::min (wanted, fit), 2, kMaxSteps);
    if (s.step >= steps)
        s.step = 0;

    for (size_t i = 0; i < c.size; ++i)
    {
        const float inc = minf (c.increment[i] * (float) steps, 0.5f);
        if (c.sync[i] != 0)
        {
            s.step = 0;
            s.phase = 0.0f;
            s.edge.step (s.level[0] - s.held, kRestartTime);
            s.held = s.level[0];
        }
        s.phase += inc;
        if (s.phase >= 1.0f)
        {
            s.phase -= 1.0f;
            s.step = s.step + 1 < steps ? s.step + 1 : 0;
            if (change > 0.0f && Random::GetFloat() < change)
                s.level[s.step] = Random::GetBipolar();
            const float next = s.level[s.step];
            s.edge.step (next - s.held, edgeTime (s.phase, 0.0f, inc));
            s.held = next;
        }
        out[i] = 0.85f * s.edge.push (s.held);
    }
}

//==============================================================================
// A granular cloud: short sine grains at random moments, each with a smooth
// bell-shaped envelope and its own pitch scattered around the note. Timbre is
// the density, from a few grains a second (each one heard) to a continuous
// shimmer of many overlapping ones; denser clouds use shorter grains. Colour
// widens the scatter from the note itself to two octaves either side.
namespace
{
    constexpr int kGrains = 16;
    constexpr int kGrainGroups = kGrains / 4;

    // The grains side by side, four per vector (grain k is lane k % 4 of
    // group k / 4): each sample turns every sounding grain's tone as
    // Ring::next does and adds up their shaped outputs lane by lane, so no
    // sample waits on a chain of one addition per grain (the order of the
    // additions changes the sum only by float rounding).
    struct CloudState
    {
        zorlin::lanes::F4 re[kGrainGroups] {}, im[kGrainGroups] {};
        zorlin::lanes::F4 rotRe[kGrainGroups] {}, rotIm[kGrainGroups] {};
        zorlin::lanes::F4 age[kGrainGroups] {}, ageStep[kGrainGroups] {}, level[kGrainGroups] {};
        zorlin::lanes::I4 active[kGrainGroups] {};
        float wait = 0.0f; // samples until the next grain
    };
} // namespace

void renderCloud (ModelState& state, const BlockControls& c, float* out)
{
    using namespace zorlin::lanes;
    auto& s = state.use<CloudState>();

    const float density = clampf (c.timbre[c.size - 1], 0.0f, 1.0f);
    const float perSecond = 3.0f * std::exp2 (10.0f * density);
    const float seconds = 0.15f * std::exp2 (-4.0f * density);
    const float colour = clampf (c.colour[c.size - 1], 0.0f, 1.0f);
    const float scatter = 2.0f * colour * colour; // octaves either side
    const float overlap = clampf (perSecond * seconds, 1.0f, (float) kGrains);
    const float gain = 0.9f / std::sqrt (overlap);
    // A wait drawn while the cloud was sparse is cut to the longest the
    // present density draws, so turning the density up is heard at once
    // (at a steady density the wait never reaches that bound).
    s.wait = std::fmin (s.wait, kRenderRate / perSecond * 1.5f);

    for (size_t i = 0; i < c.size; ++i)
    {
        s.wait -= 1.0f;
        if (s.wait <= 0.0f)
        {
            s.wait += kRenderRate / perSecond * (0.5f + Random::GetFloat());
            for (int k = 0; k < kGrains; ++k)
            {
                const int g = k / 4, j = k % 4;
                if (s.active[g][j] != 0)
                    continue;
                const float hz = c.frequency * std::exp2 (scatter * Random::GetBipolar());
                const float cycles = std::fmin (hz / kRenderRate, 0.45f);
                const float start = Random::GetFloat();
                s.re[g][j] = std::cos (kTwoPi * start);
                s.im[g][j] = std::sin (kTwoPi * start);
                // Exact rotation: a grain may last thousands of samples
                // and must neither swell nor fade on its own.
                s.rotRe[g][j] = std::cos (kTwoPi * cycles);
                s.rotIm[g][j] = std::sin (kTwoPi * cycles);
                s.age[g][j] = 0.0f;
                s.ageStep[g][j] = 1.0f / (seconds * kRenderRate);
                s.level[g][j] = 0.5f + 0.5f * Random::GetFloat();
                s.active[g][j] = -1;
                break;
            }
        }

        F4 y {};
        for (int g = 0; g < kGrainGroups; ++g)
        {
            const I4 on = s.active[g];
            if (! any (on))
                continue;
            const F4 re = s.re[g], im = s.im[g], age = s.age[g];
            const F4 bump = 4.0f * age * (1.0f - age);
            y += select (on, s.level[g] * bump * bump * im, splat (0.0f));
            // Silent grains stay as they are until a new one takes the slot.
            s.re[g] = select (on, re * s.rotRe[g] - im * s.rotIm[g], re);
            s.im[g] = select (on, re * s.rotIm[g] + im * s.rotRe[g], im);
            const F4 older = age + s.ageStep[g];
            s.age[g] = select (on, older, age);
            s.active[g] = on & (older < 1.0f);
        }
        out[i] = gain * ((y[0] + y[1]) + (y[2] + y[3]));
    }
    softLimitBlock (out, c.size);
}

//==============================================================================
// Particles: random clicks, each ringing a resonance of its own near the
// note, like droplets or gravel on a tuned surface. The clicks come at
// irregular intervals; Timbre sets how many per second, two to four thousand
// (so many that each ring is cut short by the next click on its resonance,
// and the pings blur into a tuned hiss). Colour goes from crackle to chime:
// short rings, two cycles, scattered an octave and a half around the note,
// up to clear pings of a few hundred cycles that all sit close to it.
namespace
{
    constexpr int kParticles = 8;

    struct ParticleState
    {
        Ring particle[kParticles];
        float wait = 0.0f;
    };
} // namespace

void renderParticles (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<ParticleState>();

    const float perSecond = 2.0f * std::exp2 (11.0f * clampf (c.timbre[c.size - 1], 0.0f, 1.0f));
    const float colour = clampf (c.colour[c.size - 1], 0.0f, 1.0f);
    const float ringCycles = 2.0f * std::exp2 (7.0f * colour);
    const float scatter = 1.5f * (1.0f - colour) * (1.0f - colour); // octaves either side
    const float ringSeconds = ringCycles / std::fmax (c.frequency, 1.0f);
    const float overlap = clampf (perSecond * ringSeconds, 1.0f, (float) kParticles);
    const float gain = 0.6f / std::sqrt (overlap);
    // As in the cloud: a wait from a sparser setting never outlasts the
    // longest the present rate draws.
    s.wait = std::fmin (s.wait, kRenderRate / perSecond * 2.0f);

    for (size_t i = 0; i < c.size; ++i)
    {
        s.wait -= 1.0f;
        if (s.wait <= 0.0f)
        {
            s.wait += kRenderRate / perSecond * 2.0f * Random::GetFloat();

            // The quietest resonance gives way.
            int slot = 0;
            float least = 1e30f;
            for (int p = 0; p < kParticles; ++p)
            {
                const auto& r = s.particle[p];
                const float energy = r.re * r.re + r.im * r.im;
                if (energy < least)
                {
                    least = energy;
                    slot = p;
                }
            }
            auto& r = s.particle[slot];
            const float cycles = std::fmin (c.frequency * std::exp2 (scatter * Random::GetBipolar()) / kRenderRate, 0.45f);
            const float decay = std::exp (-cycles / ringCycles);
            r.rotRe = decay * std::cos (kTwoPi * cycles);
            r.rotIm = decay * std::sin (kTwoPi * cycles);
            r.re = 0.3f + 0.7f * Random::GetFloat();
            r.im = 0.0f;
        }

        float y = 0.0f;
        for (auto& r : s.particle)
            y += r.next();
        out[i] = gain * y;
    }
    softLimitBlock (out, c.size);
}

} // namespace braids
