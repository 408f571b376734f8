#include "modules/VoidChamber.h"

#include "engine/ParamBinding.h"
#include "modules/dsp/Lanes.h"
#include "modules/dsp/QuadratureLfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zorlin
{

namespace
{
    // Mutually prime-ish line lengths in seconds at size 1: spread so their
    // echoes never line up into a flutter.
    constexpr std::array<float, 8> lineSeconds { 0.0297f, 0.0371f, 0.0411f, 0.0437f,
                                                 0.0533f, 0.0613f, 0.0719f, 0.0833f };

    constexpr std::array<double, 4> diffuserSeconds { 0.0051, 0.0079, 0.0127, 0.0157 };

    constexpr float twoPi = 6.28318530717958647692f;
} // namespace

const ParamTable& VoidChamber::parameterTable()
{
    static const ParamTable table {
        ParamSpec::floating ("pre",   "Pre-Delay", 0.0f, 0.25f, 0.02f),
        ParamSpec::floating ("size",  "Size",      0.5f, 1.5f, 1.0f),
        ParamSpec::floating ("decay", "Decay",     0.2f, 20.0f, 2.4f, 2.5f),
        ParamSpec::floating ("damp",  "Damp",      1000.0f, 16000.0f, 5500.0f, 5000.0f),
        ParamSpec::floating ("diff",  "Diffusion", 0.0f, 0.7f, 0.55f),
        ParamSpec::floating ("mod",   "Mod",       0.0f, 1.0f, 0.35f),
        ParamSpec::floating ("mix",   "Mix",       0.0f, 1.0f, 1.0f),
    };
    return table;
}

const PortTable& VoidChamber::portTable()
{
    static const PortTable table = PortTable()
        .in ("inL", Port::Kind::Audio)
        .in ("inR", Port::Kind::Audio)
        .out ("outL", Port::Kind::Audio)
        .out ("outR", Port::Kind::Audio);
    return table;
}

VoidChamber::VoidChamber (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    pPre   = bind ("pre");
    pSize  = bind ("size");
    pDecay = bind ("decay");
    pDamp  = bind ("damp");
    pDiff  = bind ("diff");
    pMod   = bind ("mod");
    pMix   = bind ("mix");
}

void VoidChamber::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);
    const double sr = newSampleRate;

    preDelay.allocate ((int) (0.3 * sr) + 8);

    // Every line holds a quarter second: the longest line at the largest size
    // plus its modulation swing stays well inside.
    for (auto& line : lines)
        line.allocate ((int) (0.25 * sr) + 8);

    for (size_t i = 0; i < diffusers.size(); ++i)
        diffusers[i].allocate ((int) (diffuserSeconds[i] * sr));

    damping.fill (0.0f);
    modPhase = 0.0f;
    quiet.reset();
    cachedSize = cachedDecay = cachedRate = cachedCutoff = -1.0f;
    smoothedSize = pSize->load();
}

void VoidChamber::touchMemory() noexcept
{
    preDelay.touch();
    for (auto& line : lines)
        line.touch();
    for (auto& d : diffusers)
        d.touch();
}

void VoidChamber::process (int numSamples)
{
    // Audio thread.
    const float sr = (float) sampleRate;

    // The size glides 5 % per block, so line lengths sweep instead of jumping.
    smoothedSize += (pSize->load() - smoothedSize) * 0.05f;

    // Line lengths and gains follow the size and decay; once the size glide
    // has settled (it reaches a fixed point in float) the eight powers are
    // reused, which matters at small block sizes.
    const float decay = std::max (pDecay->load(), 0.2f);
    const bool rateChanged = sr != cachedRate;
    cachedRate = sr;
    if (rateChanged || smoothedSize != cachedSize || decay != cachedDecay)
    {
        cachedSize = smoothedSize;
        cachedDecay = decay;
        for (size_t i = 0; i < 8; ++i)
        {
            const float seconds = lineSeconds[i] * smoothedSize;
            lineLengths[i] = seconds * sr;
            // Each line loses 60 dB per decay time whatever its length, so all
            // eight fade together and the tail has no ringing leftovers.
            lineGains[i] = std::pow (10.0f, -3.0f * seconds / decay);
        }
    }
    const std::array<float, 8>& lengths = lineLengths;
    const std::array<float, 8>& gains = lineGains;

    const float cutoff = std::min (pDamp->load(), 0.4f * sr);
    if (rateChanged || cutoff != cachedCutoff)
    {
        cachedCutoff = cutoff;
        cachedDampCoeff = 1.0f - std::exp (-twoPi * cutoff / sr);
    }
    const float dampCoeff = cachedDampCoeff;

    const float pre = preDelay.clampDelay (pPre->load() * sr);
    const float modStep = 0.9f / sr;
    const float k = pDiff->load();
    const float depth = pMod->load();
    const float wet = pMix->load();

    const int n = clampSamples (numSamples, outputs[OutL].buffer);
    if (n <= 0)
    {
        meter.exchange (0.0f);
        return;
    }

    // Fixed line delays for the block, split into taps once; lines 0 and 3
    // are modulated per sample.
    std::array<DelayLine::Tap, 8> taps {};
    for (size_t i = 0; i < 8; ++i)
        taps[i] = DelayLine::makeTap (lines[i].clampDelay (lengths[i]));
    const auto preTap = DelayLine::makeTap (pre);

    dsp::QuadratureLfo swing (modPhase, modStep);

    const float* inL = inputs[InL].read();
    const float* inR = inputs[InR].read();
    float* outL = outputs[OutL].buffer.data();
    float* outR = outputs[OutR].buffer.data();

    // Rung down with nothing coming in: the network holds only samples
    // below the quiet level, and running it would only make more of them.
    // It rests, its outputs exact zeros, and its swing keeps turning.
    const bool inputQuiet = dsp::allQuiet (inL, (size_t) n) && dsp::allQuiet (inR, (size_t) n);
    if (quiet.resting && inputQuiet)
    {
        std::fill (outL, outL + n, 0.0f);
        std::fill (outR, outR + n, 0.0f);
        for (int j = 0; j < n; ++j)
            swing.advance();
        modPhase = swing.phase;
        meter.exchange (0.0f);
        return;
    }
    quiet.resting = false;
    float peak = 0.0f;

    // Every moving part of the network in locals for the block, so nothing
    // has to be stored and reloaded around each buffer write.
    auto preCursor = preDelay.cursor();
    std::array<Allpass::Cursor, 4> diffuser;
    for (size_t i = 0; i < 4; ++i)
        diffuser[i] = diffusers[i].cursor();
    const float swingMin0 = lines[0].clampDelay (0.0f), swingMax0 = lines[0].clampDelay (1.0e9f);
    const float swingMin3 = lines[3].clampDelay (0.0f), swingMax3 = lines[3].clampDelay (1.0e9f);

    // The eight lines are allocated alike and each takes one sample per
    // sample, so they share one write index; the eight feedback paths then
    // run as two four-lane vectors.
    using lanes::F4;
    F4 dampLo { damping[0], damping[1], damping[2], damping[3] };
    F4 dampHi { damping[4], damping[5], damping[6], damping[7] };
    const F4 gainLo { gains[0], gains[1], gains[2], gains[3] };
    const F4 gainHi { gains[4], gains[5], gains[6], gains[7] };
    const F4 feedSign { 0.7f, -0.7f, 0.7f, -0.7f };

    auto render = [&] (auto& net)
    {
        for (int j = 0; j < n; ++j)
        {
            // A broken cable's non-finite sample is read as silence, dry and
            // wet alike: in the network it would circulate for good, and on
            // the dry path infinity times a fully wet mix's 0 is not a number.
            const float dryL = std::isfinite (inL[j]) ? inL[j] : 0.0f;
            const float dryR = std::isfinite (inR[j]) ? inR[j] : 0.0f;

            // Two huge finite inputs can still overflow their sum.
            float x = (dryL + dryR) * 0.1f;
            if (! std::isfinite (x))
                x = 0.0f;

            preCursor.write (x);
            float d = preCursor.read (preTap);

            for (auto& ap : diffuser)
                d = ap.process (d, k);

            swing.advance();
            const float s = swing.s, c = swing.c;

            // The two swinging lines break up the metallic resonances a
            // static network settles into; the swing is in samples, not
            // seconds.
            taps[0] = DelayLine::makeTap (std::max (swingMin0, std::min (lengths[0] + 14.0f * depth * s, swingMax0)));
            taps[3] = DelayLine::makeTap (std::max (swingMin3, std::min (lengths[3] + 10.0f * depth * c, swingMax3)));
            F4 oLo, oHi;
            net.read (taps, oLo, oHi);

            // Householder reflection I - (2/8) * ones: orthogonal, so the
            // mixing itself neither adds nor removes energy.
            const F4 pair = oLo + oHi;
            const float q = 0.25f * ((pair[0] + pair[1]) + (pair[2] + pair[3]));

            dampLo += ((oLo - q) - dampLo) * dampCoeff;
            dampHi += ((oHi - q) - dampHi) * dampCoeff;
            const F4 feed = feedSign * d;
            net.write (dampLo * gainLo + feed, dampHi * gainHi + feed);

            const float wetL = 0.35f * (pair[0] - pair[2]);
            const float wetR = 0.35f * (pair[1] - pair[3]);

            outL[j] = dryL * (1.0f - wet) + 5.0f * wet * wetL;
            outR[j] = dryR * (1.0f - wet) + 5.0f * wet * wetR;

            peak = std::max (peak, std::max (std::abs (wetL), std::abs (wetR)));
        }
    };

    bool shared = true;
    for (size_t i = 1; i < 8; ++i)
        shared = shared && lines[i].mask == lines[0].mask && lines[i].writeIndex == lines[0].writeIndex;

    if (shared)
    {
        struct SharedIndex
        {
            float* data[8];
            int mask, writeIndex;

            // The four samples under line i's tap, as one vector.
            F4 window (int i, const DelayLine::Tap& tap) const noexcept
            {
                const int first = (writeIndex - tap.offset) & mask;
                F4 x;
                if (first <= mask - 3)
                    std::memcpy (&x, data[i] + first, sizeof x);
                else
                    x = F4 { data[i][first], data[i][(first + 1) & mask], data[i][(first + 2) & mask], data[i][(first + 3) & mask] };
                return x;
            }

            // Sums each of four vectors across its lanes, into one vector.
            static F4 sumAcross (F4 a, F4 b, F4 c, F4 d) noexcept
            {
                const F4 ab = F4 { a[0], b[0], a[1], b[1] } + F4 { a[2], b[2], a[3], b[3] };
                const F4 cd = F4 { c[0], d[0], c[1], d[1] } + F4 { c[2], d[2], c[3], d[3] };
                return F4 { ab[0], ab[1], cd[0], cd[1] } + F4 { ab[2], ab[3], cd[2], cd[3] };
            }

            void read (const std::array<DelayLine::Tap, 8>& t, F4& lo, F4& hi) const noexcept
            {
                F4 p[8];
                for (int i = 0; i < 8; ++i)
                {
                    F4 w;
                    std::memcpy (&w, t[(size_t) i].w, sizeof w);
                    p[i] = window (i, t[(size_t) i]) * w;
                }
                lo = sumAcross (p[0], p[1], p[2], p[3]);
                hi = sumAcross (p[4], p[5], p[6], p[7]);
            }

            void write (F4 lo, F4 hi) noexcept
            {
                for (int i = 0; i < 4; ++i)
                {
                    data[i][writeIndex] = lo[i];
                    data[i + 4][writeIndex] = hi[i];
                }
                writeIndex = (writeIndex + 1) & mask;
            }
        } net;
        for (size_t i = 0; i < 8; ++i)
            net.data[i] = lines[i].buffer.data();
        net.mask = lines[0].mask;
        net.writeIndex = lines[0].writeIndex;
        render (net);
        for (auto& l : lines)
            l.writeIndex = net.writeIndex;
    }
    else
    {
        struct Separate
        {
            std::array<DelayLine::Cursor, 8> line;

            void read (const std::array<DelayLine::Tap, 8>& t, F4& lo, F4& hi) const noexcept
            {
                for (int i = 0; i < 4; ++i)
                {
                    lo[i] = line[(size_t) i].read (t[(size_t) i]);
                    hi[i] = line[(size_t) i + 4].read (t[(size_t) i + 4]);
                }
            }
            void write (F4 lo, F4 hi) noexcept
            {
                for (size_t i = 0; i < 4; ++i)
                {
                    line[i].write (lo[i]);
                    line[i + 4].write (hi[i]);
                }
            }
        } net;
        for (size_t i = 0; i < 8; ++i)
            net.line[i] = lines[i].cursor();
        render (net);
        for (size_t i = 0; i < 8; ++i)
            lines[i].finish (net.line[i]);
    }

    preDelay.finish (preCursor);
    for (size_t i = 0; i < 4; ++i)
        diffusers[i].finish (diffuser[i]);
    for (size_t i = 0; i < 4; ++i)
    {
        damping[i] = dampLo[i];
        damping[i + 4] = dampHi[i];
    }
    modPhase = swing.phase;

    meter.exchange (std::min (2.0f * peak, 1.0f));

    if (quiet.fed (inputQuiet, (size_t) n, lines[0].buffer.size()) && peak < dsp::quietLevel)
        quiet.resting = memoryQuiet();
}

bool VoidChamber::memoryQuiet() const noexcept
{
    for (const auto d : damping)
        if (! (std::abs (d) < dsp::quietLevel))
            return false;
    if (! dsp::allQuiet (preDelay.buffer.data(), preDelay.buffer.size()))
        return false;
    for (const auto& line : lines)
        if (! dsp::allQuiet (line.buffer.data(), line.buffer.size()))
            return false;
    for (const auto& diffuser : diffusers)
        if (! dsp::allQuiet (diffuser.buffer.data(), diffuser.buffer.size()))
            return false;
    return true;
}

} // namespace zorlin
