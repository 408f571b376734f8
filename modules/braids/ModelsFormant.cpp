// Formant models: a voice's resonances imposed on a pitched source, built
// three ways.

#include "modules/braids/Models.h"
#include "modules/braids/Primitives.h"

#include <algorithm>

namespace braids
{

namespace
{
    constexpr int kFormants = 4;

    struct Formant
    {
        float hz, gain, bandwidth;
    };

    // Average adult resonances of five vowels, with the relative levels and
    // widths that make them recognisable: F1 and F2 carry the vowel, F3 and F4
    // the voice's brightness.
    constexpr Formant kVowels[5][kFormants] {
        { { 730.0f, 1.0f, 80.0f }, { 1090.0f, 0.5f, 90.0f }, { 2440.0f, 0.126f, 120.0f }, { 3400.0f, 0.04f, 150.0f } },  // a
        { { 530.0f, 1.0f, 70.0f }, { 1840.0f, 0.2f, 100.0f }, { 2480.0f, 0.158f, 120.0f }, { 3500.0f, 0.05f, 150.0f } },  // e
        { { 280.0f, 1.0f, 60.0f }, { 2250.0f, 0.126f, 100.0f }, { 2900.0f, 0.079f, 120.0f }, { 3500.0f, 0.04f, 150.0f } }, // i
        { { 570.0f, 1.0f, 70.0f }, { 840.0f, 0.708f, 80.0f }, { 2410.0f, 0.05f, 100.0f }, { 3400.0f, 0.02f, 130.0f } },   // o
        { { 310.0f, 1.0f, 60.0f }, { 870.0f, 0.2f, 80.0f }, { 2250.0f, 0.02f, 100.0f }, { 3300.0f, 0.01f, 130.0f } },    // u
    };

    // Timbre glides a - e - i - o - u; Colour scales every resonance by up to
    // about two thirds of an octave either way (a larger or a smaller throat),
    // leaving the pitch alone.
    void vowelFor (float timbre, float colour, Formant* f) noexcept
    {
        const float x = clampf (timbre, 0.0f, 1.0f) * 4.0f;
        const int a = std::min ((int) x, 3);
        const float blend = x - (float) a;
        const float shift = std::exp2 ((clampf (colour, 0.0f, 1.0f) - 0.5f) * 1.3f);
        for (int j = 0; j < kFormants; ++j)
        {
            const auto& p = kVowels[a][j];
            const auto& q = kVowels[a + 1][j];
            f[j].hz = clampf (lerpf (p.hz, q.hz, blend) * shift, 60.0f, 0.4f * kRenderRate);
            f[j].gain = lerpf (p.gain, q.gain, blend);
            f[j].bandwidth = lerpf (p.bandwidth, q.bandwidth, blend) * std::sqrt (shift);
        }
    }
} // namespace

//==============================================================================
// VOSIM: each period of the note starts a train of sin^2 pulses, each pulse as
// long as one cycle of the formant frequency and each quieter than the one
// before; the rest of the period is silent. Pulse length makes the formant
// (Timbre, 150 Hz to 4.8 kHz), the decay from pulse to pulse its width
// (Colour: equal pulses give a narrow, nasal peak, fast decay a broad one).
namespace
{
    struct VosimState
    {
        float phase = 0.0f;
        int pulse = -1;
        float amplitude = 1.0f;
    };
} // namespace

void renderVosim (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<VosimState>();

    const float formant = 150.0f * std::exp2 (5.0f * c.timbre[c.size - 1]);
    const float ratio = std::fmax (1.0f, formant / std::fmax (c.frequency, 1.0f));
    const int pulses = (int) ratio; // only whole pulses fit, so the period ends in silence
    const float decay = 1.0f - 0.85f * c.colour[c.size - 1];

    // A pulse train sits on one side of zero. Taking its mean out here (each
    // pulse averages half its height over its slot) keeps the peaks inside
    // full scale once the offset is gone.
    const float sumOfHeights = decay < 1.0f ? (1.0f - std::pow (decay, (float) pulses)) / (1.0f - decay) : (float) pulses;
    const float mean = 0.5f * sumOfHeights / ratio;
    const float scale = 0.9f / std::fmax (1.0f - mean, mean);

    for (size_t i = 0; i < c.size; ++i)
    {
        if (c.sync[i] != 0)
            s.phase = 0.0f;
        s.phase += c.increment[i];
        if (s.phase >= 1.0f)
            s.phase -= 1.0f;

        const float x = s.phase * ratio;
        const int k = (int) x;
        if (k != s.pulse)
        {
            s.pulse = k;
            s.amplitude = std::pow (decay, (float) k);
        }
        const float v = k < pulses ? s.amplitude * (0.5f - 0.5f * cosine (x - (float) k)) : 0.0f;
        out[i] = scale * (v - mean);
    }
}

//==============================================================================
// A saw (the glottis' falling spectrum, roughly) through four resonators in
// parallel, one per formant. Each resonator is a band-pass normalised to unity
// gain at its centre, weighted by the formant's level.
namespace
{
    struct VowelState
    {
        SawOscillator source;
        StateVariableFilter resonator[kFormants];
        float gain[kFormants] {};
    };
} // namespace

void renderVowel (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<VowelState>();

    Formant f[kFormants];
    vowelFor (c.timbre[c.size - 1], c.colour[c.size - 1], f);
    for (int j = 0; j < kFormants; ++j)
    {
        const float damping = f[j].bandwidth / f[j].hz;
        s.resonator[j].set (f[j].hz, damping, kRenderRate);
        s.gain[j] = f[j].gain * damping;
    }

    for (size_t i = 0; i < c.size; ++i)
    {
        const float x = s.source.next (c.increment[i], c.sync[i] != 0);
        float y = 0.0f;
        for (int j = 0; j < kFormants; ++j)
            y += s.gain[j] * s.resonator[j].process (x).bp;
        out[i] = softLimit (3.0f * y);
    }
}

//==============================================================================
// FOF: every period of the note launches, for each formant, a grain: a sine at
// the formant frequency with a raised-cosine attack and an exponential decay.
// The decay rate is the formant's bandwidth and the attack shapes its skirts,
// which is what gives FOF voices their clarity compared to resonators. Each
// grain is a rotating complex value, so it costs one complex multiply per
// sample. Grains are launched at the exact sub-sample time of the period's
// start, so the pitch carries no jitter.
namespace
{
    constexpr int kGrainsPerFormant = 8;

    struct Grain
    {
        float re = 0.0f, im = 0.0f;
        float age = 0.0f;
        bool active = false;
    };

    struct FofState
    {
        float phase = 0.0f;
        Grain grain[kFormants][kGrainsPerFormant];
    };

    constexpr float kAttackSamples = 0.002f * kRenderRate;
} // namespace

void renderVowelFof (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<FofState>();

    Formant f[kFormants];
    vowelFor (c.timbre[c.size - 1], c.colour[c.size - 1], f);

    const float period = kRenderRate / std::fmax (c.frequency, 1.0f);
    float rotRe[kFormants], rotIm[kFormants], lifetime[kFormants], attack[kFormants], startDecay[kFormants];
    for (int j = 0; j < kFormants; ++j)
    {
        const float decayPerSample = std::exp (-3.14159265f * f[j].bandwidth / kRenderRate);
        startDecay[j] = decayPerSample;
        rotRe[j] = decayPerSample * cosine (f[j].hz / kRenderRate);
        rotIm[j] = decayPerSample * sine (f[j].hz / kRenderRate);
        // Six time constants, or as many periods as there are grain slots:
        // at high notes grains end sooner and the formants widen a little.
        // A grain cut short by a new launch would end at a whole sample, not
        // at its exact time, and that jitter is heard as noise: lifetimes
        // are capped so grains always end on their own.
        const float timeConstant = kRenderRate / (3.14159265f * f[j].bandwidth);
        lifetime[j] = std::fmin (6.0f * timeConstant, (float) (kGrainsPerFormant - 1) * period);
        attack[j] = std::fmin (kAttackSamples, 0.3f * lifetime[j]);
    }

    for (size_t i = 0; i < c.size; ++i)
    {
        const float inc = c.increment[i];
        bool launch = false;
        float since = 0.0f;
        if (c.sync[i] != 0)
        {
            s.phase = 0.0f;
            launch = true;
        }
        s.phase += inc;
        if (s.phase >= 1.0f)
        {
            s.phase -= 1.0f;
            launch = true;
            since = edgeTime (s.phase, 0.0f, inc);
        }

        float y = 0.0f;
        for (int j = 0; j < kFormants; ++j)
        {
            if (launch)
            {
                // A free slot, or else the oldest grain gives way.
                int slot = 0;
                for (int g = 0; g < kGrainsPerFormant; ++g)
                {
                    if (! s.grain[j][g].active)
                    {
                        slot = g;
                        break;
                    }
                    if (s.grain[j][g].age > s.grain[j][slot].age)
                        slot = g;
                }
                auto& g = s.grain[j][slot];
                const float amp = f[j].gain * std::pow (startDecay[j], since);
                g.re = amp * cosine (f[j].hz * since / kRenderRate);
                g.im = amp * sine (f[j].hz * since / kRenderRate);
                g.age = since;
                g.active = true;
            }

            const float releaseStart = 0.75f * lifetime[j];
            for (auto& g : s.grain[j])
            {
                if (! g.active)
                    continue;
                float env = 1.0f;
                if (g.age < attack[j])
                    env = 0.5f - 0.5f * cosine (0.5f * g.age / attack[j]);
                if (g.age > releaseStart)
                    env *= 0.5f + 0.5f * cosine (0.5f * (g.age - releaseStart) / (lifetime[j] - releaseStart));
                y += env * g.im;

                const float re = g.re * rotRe[j] - g.im * rotIm[j];
                g.im = g.re * rotIm[j] + g.im * rotRe[j];
                g.re = re;
                g.age += 1.0f;
                if (g.age >= lifetime[j])
                    g.active = false;
            }
        }
        out[i] = softLimit (1.1f * y);
    }
}

} // namespace braids
