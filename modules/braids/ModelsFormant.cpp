// Formant models: a voice's resonances imposed on a pitched source, built
// three ways.

#include "modules/braids/Models.h"
#include "modules/braids/Primitives.h"

#include <algorithm>
#include <cstring>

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
        out[i] = 3.0f * y;
    }
    softLimitBlock (out, c.size);
}

//==============================================================================
// FOF: every period of the note launches, for each formant, a grain: a sine at
// the formant frequency with a raised-cosine attack and an exponential decay.
// The decay rate is the formant's bandwidth and the attack shapes its skirts,
// which is what gives FOF voices their clarity compared to resonators. Grains
// are launched at the exact sub-sample time of the period's start, so the
// pitch carries no jitter.
//
// A grain is a complex value turning by the formant's rotor (decay x e^(i w))
// every sample; its output is the imaginary part times its envelope. Six or
// seven grains overlap per formant, and stepping each of them, with a cosine
// for its envelope, every sample is what made this model expensive. Within one
// render block every grain of a formant turns by the same rotor, and the
// envelope's raised cosine is itself a sum of two counter-rotating phasors:
//   attack   1/2 - 1/2 cos (pi x) = 1/2 - 1/4 (e^(i pi x) + e^(-i pi x))
//   release  1/2 + 1/2 cos (pi x) = 1/2 + 1/4 (e^(i pi x) + e^(-i pi x))
// with x growing by a fixed step per sample. So every piece of every grain is
// a geometric sequence on one of five rotors per formant, and the block's
// output is five running sums per formant (one vector lane per formant),
// each fed a term where a grain piece starts and its remainder taken out
// where it ends. Per block, each grain costs a few complex products and, while
// its envelope moves, one sine and cosine; per sample, only the five sums turn.
// The sums start from zero each block, so rounding never accumulates beyond 24
// samples.
namespace
{
    using zorlin::lanes::F4;
    using zorlin::lanes::I4;
    using zorlin::lanes::splat;

    constexpr int kGrainsPerFormant = 8;
    constexpr float kAttackSamples = 0.002f * kRenderRate;

    // Every formant launches at the same instants, so one slot holds the same
    // launch for all four (lane j is formant j) and they share its age; only
    // their values and whether each still sounds differ. Launches take the
    // slots in turn. That is the same as taking a free slot and else the
    // oldest grain: grains of a formant die oldest first, so when the next
    // slot in turn still sounds, all eight do, and it holds the oldest.
    struct FofState
    {
        float phase = 0.0f;
        int nextSlot = 0;
        F4 re[kGrainsPerFormant] {};
        F4 im[kGrainsPerFormant] {};
        I4 alive[kGrainsPerFormant] {}; // all ones where the formant's grain still sounds
        float age[kGrainsPerFormant] {};
    };

    static_assert (kFormants == 4, "one vector lane per formant");

    // The five rotors a grain piece can turn on.
    enum FofRotor
    {
        Plain,       // the grain itself
        AttackUp,    // grain x e^(+i pi x), x = age / attack
        AttackDown,  // grain x e^(-i pi x)
        ReleaseUp,   // grain x e^(+i pi x), x = (age - release start) / release length
        ReleaseDown, // grain x e^(-i pi x)
        kFofRotors
    };

    struct FofBlock
    {
        // What each rotor's running sum receives at each sample of the block.
        // Only the first sample and the few where a launch or an envelope
        // breakpoint falls receive anything: bit k of `fed` marks sample k's
        // row as in use (and cleared), the others are never read.
        F4 feedRe[kBlockSize][kFofRotors];
        F4 feedIm[kBlockSize][kFofRotors];
        uint32_t fed;
        // The plain rotor to the power m, m = 0 .. kBlockSize.
        F4 powRe[kBlockSize + 1];
        F4 powIm[kBlockSize + 1];
        int size;
        bool attacks;
        // Per formant, the envelope's breakpoints in samples of age.
        F4 attack, releaseStart, lifetime;

        void use (int k) noexcept
        {
            if ((fed >> k & 1u) != 0)
                return;
            fed |= 1u << k;
            for (int r = 0; r < kFofRotors; ++r)
                feedRe[k][r] = feedIm[k][r] = splat (0.0f);
        }

        void feed (int rotor, int lane, int k, float re, float im) noexcept
        {
            use (k);
            feedRe[k][rotor][lane] += re;
            feedIm[k][rotor][lane] += im;
        }

        // A piece of an envelope, the grain being (vr, vi) and the envelope
        // phasor e^(i pi x) being (er, ei) at sample k; `half` and `quarter`
        // carry the piece's signs and whether it starts or ends there.
        void envelopePiece (int up, float half, float quarter, int lane, int k, float vr, float vi, float er, float ei) noexcept
        {
            feed (Plain, lane, k, half * vr, half * vi);
            feed (up, lane, k, quarter * (vr * er - vi * ei), quarter * (vr * ei + vi * er));
            feed (up + 1, lane, k, quarter * (vr * er + vi * ei), quarter * (vi * er - vr * ei));
        }
    };

    // First sample in [from, to] whose age reaches `threshold`, for a grain of
    // age a0 at sample `from`.
    inline int firstSampleAtAge (float threshold, float a0, int from, int to) noexcept
    {
        const float d = threshold - a0;
        if (d <= 0.0f)
            return from;
        if (d >= (float) (to - from))
            return to;
        int m = (int) d;
        m += (float) m < d ? 1 : 0;
        return from + m;
    }

    // Feeds the pieces of one formant's grain over samples [from, to) of the
    // block: its value is (vr, vi) and its age a0 at sample `from`. A piece
    // that ends inside the block has its remainder taken out where it ends.
    void feedGrain (FofBlock& b, int lane, float vr, float vi, float a0, int from, int to) noexcept
    {
        const int n = b.size;
        const float attack = b.attack[lane], releaseStart = b.releaseStart[lane], lifetime = b.lifetime[lane];
        const int attackEnd = firstSampleAtAge (attack, a0, from, to);
        const int releaseBegin = std::max (attackEnd, firstSampleAtAge (releaseStart, a0, from, to));
        const int death = std::max (releaseBegin, firstSampleAtAge (lifetime, a0, from, to));

        auto valueAt = [&] (int k, float& re, float& im) {
            const F4& pr = b.powRe[k - from];
            const F4& pi = b.powIm[k - from];
            re = vr * pr[lane] - vi * pi[lane];
            im = vr * pi[lane] + vi * pr[lane];
        };

        // sign +1 where a piece starts, -1 where it ends.
        auto attackPiece = [&] (int k, float sign) {
            float re, im;
            valueAt (k, re, im);
            const float x = 0.5f * (a0 + (float) (k - from)) / attack; // cycles
            b.envelopePiece (AttackUp, 0.5f * sign, -0.25f * sign, lane, k, re, im, cosine (x), sine (x));
            b.attacks = true;
        };
        auto releasePiece = [&] (int k, float sign) {
            float re, im;
            valueAt (k, re, im);
            const float x = 0.5f * (a0 + (float) (k - from) - releaseStart) / (lifetime - releaseStart);
            b.envelopePiece (ReleaseUp, 0.5f * sign, 0.25f * sign, lane, k, re, im, cosine (x), sine (x));
        };
        auto plainPiece = [&] (int k, float sign) {
            float re, im;
            valueAt (k, re, im);
            b.feed (Plain, lane, k, sign * re, sign * im);
        };

        if (from < attackEnd)
        {
            attackPiece (from, 1.0f);
            if (attackEnd < n)
                attackPiece (attackEnd, -1.0f);
        }
        if (attackEnd < releaseBegin)
        {
            plainPiece (attackEnd, 1.0f);
            if (releaseBegin < n)
                plainPiece (releaseBegin, -1.0f);
        }
        if (releaseBegin < death)
        {
            releasePiece (releaseBegin, 1.0f);
            if (death < n)
                releasePiece (death, -1.0f);
        }
    }

    // One slot's grain over samples [from, to), all formants that still sound.
    void feedSlot (FofBlock& b, const FofState& s, int slot, int from, int to) noexcept
    {
        if (from >= to || ! zorlin::lanes::any (s.alive[slot]))
            return;

        const float a0 = s.age[slot];
        const F4 age = splat (a0);
        const F4 span = splat ((float) (to - from));
        const F4 toAttackEnd = b.attack - age, toRelease = b.releaseStart - age, toDeath = b.lifetime - age;
        const I4 live = s.alive[slot] & (toDeath > 0.0f);

        // Most of the time every formant of a grain stays in one piece of its
        // envelope for the whole block and the grain runs to the block's end:
        // four lanes at once, one phasor for all. Otherwise, lane by lane.
        auto inside = [&] (F4 d) { return (d > 0.0f) & (d <= span); };
        const I4 changes = live & (inside (toAttackEnd) | inside (toRelease) | inside (toDeath));
        if (zorlin::lanes::any (changes) || (to < b.size && zorlin::lanes::any (live)))
        {
            for (int j = 0; j < kFormants; ++j)
                if (s.alive[slot][j] != 0)
                    feedGrain (b, j, s.re[slot][j], s.im[slot][j], a0, from, to);
            return;
        }

        const F4 vr = s.re[slot], vi = s.im[slot];
        const I4 inAttack = live & (toAttackEnd > 0.0f);
        const I4 inRelease = live & (toRelease <= 0.0f);
        const I4 moving = inAttack | inRelease;
        const F4 plain = zorlin::lanes::select (moving, splat (0.5f), zorlin::lanes::select (live, splat (1.0f), splat (0.0f)));
        b.use (from);
        b.feedRe[from][Plain] += plain * vr;
        b.feedIm[from][Plain] += plain * vi;
        if (! zorlin::lanes::any (moving))
            return;

        const F4 x = zorlin::lanes::select (inAttack, 0.5f * age / b.attack, 0.5f * (age - b.releaseStart) / (b.lifetime - b.releaseStart));
        const F4 er = cosine (x), ei = sine (x);
        const F4 upRe = vr * er - vi * ei, upIm = vr * ei + vi * er;
        const F4 downRe = vr * er + vi * ei, downIm = vi * er - vr * ei;
        const F4 attackQuarter = zorlin::lanes::select (inAttack, splat (-0.25f), splat (0.0f));
        const F4 releaseQuarter = zorlin::lanes::select (inRelease, splat (0.25f), splat (0.0f));
        if (zorlin::lanes::any (inAttack))
        {
            b.feedRe[from][AttackUp] += attackQuarter * upRe;
            b.feedIm[from][AttackUp] += attackQuarter * upIm;
            b.feedRe[from][AttackDown] += attackQuarter * downRe;
            b.feedIm[from][AttackDown] += attackQuarter * downIm;
            b.attacks = true;
        }
        b.feedRe[from][ReleaseUp] += releaseQuarter * upRe;
        b.feedIm[from][ReleaseUp] += releaseQuarter * upIm;
        b.feedRe[from][ReleaseDown] += releaseQuarter * downRe;
        b.feedIm[from][ReleaseDown] += releaseQuarter * downIm;
    }

    // One running sum: a complex value per formant, turned by its rotor each
    // sample after taking in what is fed to it there.
    struct RunningSum
    {
        F4 re = splat (0.0f), im = splat (0.0f);
        F4 rotRe, rotIm;

        void take (F4 feedRe, F4 feedIm) noexcept
        {
            re += feedRe;
            im += feedIm;
        }

        void turn() noexcept
        {
            const F4 r = re * rotRe - im * rotIm;
            im = re * rotIm + im * rotRe;
            re = r;
        }
    };

    // Turns the running sums through the block and writes, per sample, the
    // formants' outputs (the imaginary parts) before they are summed. Without
    // an attack in the block two of the five sums stay empty and are skipped.
    template <bool withAttacks>
    void runSums (const FofBlock& b, const F4* rotRe, const F4* rotIm, F4* formants) noexcept
    {
        RunningSum sum[kFofRotors];
        for (int r = 0; r < kFofRotors; ++r)
        {
            sum[r].rotRe = rotRe[r];
            sum[r].rotIm = rotIm[r];
        }
        auto active = [] (int r) { return withAttacks || (r != AttackUp && r != AttackDown); };

        for (int k = 0; k < b.size; ++k)
        {
            if ((b.fed >> k & 1u) != 0)
                for (int r = 0; r < kFofRotors; ++r)
                    if (active (r))
                        sum[r].take (b.feedRe[k][r], b.feedIm[k][r]);
            F4 y = sum[Plain].im + sum[ReleaseUp].im + sum[ReleaseDown].im;
            if (withAttacks)
                y += sum[AttackUp].im + sum[AttackDown].im;
            formants[k] = y;
            for (int r = 0; r < kFofRotors; ++r)
                if (active (r))
                    sum[r].turn();
        }
    }
} // namespace

void renderVowelFof (ModelState& state, const BlockControls& c, float* out)
{
    auto& s = state.use<FofState>();
    const int n = (int) c.size;

    Formant f[kFormants];
    vowelFor (c.timbre[c.size - 1], c.colour[c.size - 1], f);

    FofBlock b;
    b.size = n;
    b.attacks = false;
    b.fed = 0;

    F4 hz, gain, bandwidth;
    for (int j = 0; j < kFormants; ++j)
    {
        hz[j] = f[j].hz;
        gain[j] = f[j].gain;
        bandwidth[j] = f[j].bandwidth;
    }

    // Grains decay at the formant's bandwidth: e^(-pi bw / rate) per sample,
    // kept as a power of two so a launch between samples can take a
    // fractional power of it.
    const F4 decayLog2 = bandwidth * (-3.14159265f * 1.44269504f / kRenderRate);
    const F4 decay = zorlin::lanes::exp2 (decayLog2);
    const F4 cycles = hz * (1.0f / kRenderRate);
    const F4 rotRe = decay * cosine (cycles), rotIm = decay * sine (cycles);

    // Six time constants, or as many periods as there are grain slots less
    // one: at high notes grains end sooner and the formants widen a little.
    // A grain cut short by a new launch would end at a whole sample, not at
    // its exact time, and that jitter is heard as noise: lifetimes are capped
    // so grains always end on their own.
    const float period = kRenderRate / std::max (c.frequency, 1.0f);
    const F4 timeConstant = kRenderRate / (3.14159265f * bandwidth);
    b.lifetime = zorlin::lanes::min (6.0f * timeConstant, splat ((float) (kGrainsPerFormant - 1) * period));
    b.attack = zorlin::lanes::min (splat (kAttackSamples), 0.3f * b.lifetime);
    b.releaseStart = 0.75f * b.lifetime;

    b.powRe[0] = splat (1.0f);
    b.powIm[0] = splat (0.0f);
    for (int m = 1; m <= n; ++m)
    {
        b.powRe[m] = b.powRe[m - 1] * rotRe - b.powIm[m - 1] * rotIm;
        b.powIm[m] = b.powRe[m - 1] * rotIm + b.powIm[m - 1] * rotRe;
    }

    // Launches: at most one per sample. Each takes the next slot in turn; the
    // grain it replaces (if any formant of it still sounds) stops there.
    int origin[kGrainsPerFormant] {};
    float phase = s.phase;
    for (int i = 0; i < n; ++i)
    {
        const float inc = c.increment[i];
        bool launch = false;
        float since = 0.0f;
        if (c.sync[i] != 0)
        {
            phase = 0.0f;
            launch = true;
        }
        phase += inc;
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            launch = true;
            since = edgeTime (phase, 0.0f, inc);
        }
        if (! launch)
            continue;

        const int slot = s.nextSlot;
        s.nextSlot = (slot + 1) % kGrainsPerFormant;
        feedSlot (b, s, slot, origin[slot], i);

        // The grain as it stands at this sample, `since` samples after its
        // exact start.
        const F4 amp = gain * zorlin::lanes::exp2 (decayLog2 * since);
        s.re[slot] = amp * cosine (cycles * since);
        s.im[slot] = amp * sine (cycles * since);
        s.alive[slot] = I4 { -1, -1, -1, -1 };
        s.age[slot] = since;
        origin[slot] = i;
    }
    s.phase = phase;

    // Every slot from its origin to the end of the block, then brought to the
    // block's end for the next one. A grain that has ended is zeroed rather
    // than left to decay into denormals.
    for (int g = 0; g < kGrainsPerFormant; ++g)
    {
        if (! zorlin::lanes::any (s.alive[g]))
            continue;
        feedSlot (b, s, g, origin[g], n);
        const int m = n - origin[g];
        s.age[g] += (float) m;
        s.alive[g] &= splat (s.age[g]) < b.lifetime;
        const F4 re = s.re[g] * b.powRe[m] - s.im[g] * b.powIm[m];
        const F4 im = s.re[g] * b.powIm[m] + s.im[g] * b.powRe[m];
        s.re[g] = zorlin::lanes::select (s.alive[g], re, splat (0.0f));
        s.im[g] = zorlin::lanes::select (s.alive[g], im, splat (0.0f));
    }

    // The rotors of the envelope pieces: the grain's rotor turned a little
    // further, or held back, by the envelope phasor's step per sample.
    F4 rotorRe[kFofRotors] {}, rotorIm[kFofRotors] {};
    rotorRe[Plain] = rotRe;
    rotorIm[Plain] = rotIm;
    const F4 attackStep = 0.5f / b.attack;                          // cycles per sample
    const F4 releaseStep = 0.5f / (b.lifetime - b.releaseStart);
    for (int up : { AttackUp, ReleaseUp })
    {
        if (up == AttackUp && ! b.attacks)
            continue;
        const F4 turn = up == AttackUp ? attackStep : releaseStep;
        const F4 er = cosine (turn), ei = sine (turn);
        rotorRe[up] = rotRe * er - rotIm * ei;
        rotorIm[up] = rotRe * ei + rotIm * er;
        rotorRe[up + 1] = rotRe * er + rotIm * ei;
        rotorIm[up + 1] = rotIm * er - rotRe * ei;
    }

    F4 formants[kBlockSize];
    if (b.attacks)
        runSums<true> (b, rotorRe, rotorIm, formants);
    else
        runSums<false> (b, rotorRe, rotorIm, formants);

    // The four formants summed, four samples at a time: a transpose turns
    // four samples' formant vectors into formant-wise vectors of four samples.
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const F4 a = formants[k], b1 = formants[k + 1], c2 = formants[k + 2], d = formants[k + 3];
        const F4 f0 { a[0], b1[0], c2[0], d[0] }, f1 { a[1], b1[1], c2[1], d[1] };
        const F4 f2 { a[2], b1[2], c2[2], d[2] }, f3 { a[3], b1[3], c2[3], d[3] };
        const F4 y = softLimit (1.1f * ((f0 + f1) + (f2 + f3)));
        std::memcpy (out + k, &y, sizeof y);
    }
    for (; k < n; ++k)
    {
        const F4 y = formants[k];
        out[k] = softLimit (1.1f * ((y[0] + y[1]) + (y[2] + y[3])));
    }
}

} // namespace braids
