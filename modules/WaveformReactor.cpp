#include "modules/WaveformReactor.h"

#include "modules/dsp/InstructionSet.h"

#include "engine/ParamBinding.h"
#include "modules/dsp/BlockScan.h"
#include "modules/dsp/FastMath.h"
#include "modules/dsp/Lanes.h"

#include <cmath>
#include <cstring>

namespace zorlin
{

const ParamTable& WaveformReactor::parameterTable()
{
    static const ParamTable table {
        ParamSpec::floating ("coarse", "Frequency", 27.5f, 3520.0f, 261.63f, 261.63f),
        ParamSpec::floating ("fine", "Fine", -1.0f, 1.0f, 0.0f),
        ParamSpec::integer ("transpose", "Transpose", -24, 24, 0),
        ParamSpec::floating ("timbre", "Timbre", 0.0f, 10.0f, 2.5f),
        ParamSpec::floating ("sym", "Symmetry", 0.0f, 10.0f, 5.0f),
        ParamSpec::choice ("order", "Order", { "First", "Higher" }, 0),
        ParamSpec::floating ("modfreq", "Mod Freq", 0.05f, 1000.0f, 5.0f, 6.0f),
        ParamSpec::choice ("modwave", "Mod Wave", { "Sine", "Triangle", "Saw", "Square" }, 0),
        ParamSpec::choice ("moddest", "Mod Dest", { "Off", "Pitch", "Timbre", "Amp" }, 0),
        ParamSpec::floating ("modindex", "Mod Index", 0.0f, 10.0f, 0.0f),
    };
    return table;
}

const PortTable& WaveformReactor::portTable()
{
    static const PortTable table = PortTable()
        .in ("pitch", Port::Kind::Cv)
        .in ("timbre", Port::Kind::Cv)
        .in ("symmetry", Port::Kind::Cv)
        .in ("modfreq", Port::Kind::Cv)
        .in ("modindex", Port::Kind::Cv)
        .out ("final", Port::Kind::Audio)
        .out ("sine", Port::Kind::Audio)
        .out ("modosc", Port::Kind::Audio);
    return table;
}

WaveformReactor::WaveformReactor (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key, portTable())
{
    ParamBinding bind (state, key, parameterTable());
    coarse    = bind ("coarse");
    fine      = bind ("fine");
    transpose = bind ("transpose");
    timbre    = bind ("timbre");
    symmetry  = bind ("sym");
    order     = bind ("order");
    modFreq   = bind ("modfreq");
    modWave   = bind ("modwave");
    modDest   = bind ("moddest");
    modIndex  = bind ("modindex");
}

void WaveformReactor::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);
    // The phases run on: a re-prepare should not click the oscillator back
    // to zero, but the decimator's memory belongs to the old rate.
    decimator.reset();
}

namespace
{
    constexpr float twoPi = 6.2831853f;

    // Band-limited step correction: a two-sample polynomial that replaces the
    // hard edge of a naive saw or square, which would otherwise alias.
    inline float polyBlep (float t, float dt) noexcept
    {
        if (t < dt)
        {
            const float x = t / dt;
            return x + x - x * x - 1.0f;
        }
        if (t > 1.0f - dt)
        {
            const float x = (t - 1.0f) / dt;
            return x * x + x + x + 1.0f;
        }
        return 0.0f;
    }

    inline float readCv (float v) noexcept { return std::isfinite (v) ? juce::jlimit (-10.0f, 10.0f, v) : 0.0f; }

    // Symmetry 5 folds both halves alike; the bias moves the fold points so one
    // half folds earlier, which brings in the even harmonics.
    inline float biasFor (float s) noexcept
    {
        return s < 0.0f ? -1.1f : (juce::jmin (s, 10.0f) - 5.0f) / 5.0f * 1.1f;
    }
} // namespace

float WaveformReactor::modWaveform (int wave, float t, float dt) noexcept
{
    switch (wave)
    {
        case WaveTriangle:
            return t < 0.5f ? 4.0f * t - 1.0f : 3.0f - 4.0f * t;

        case WaveSaw:
            return (2.0f * t - 1.0f) - polyBlep (t, dt);

        case WaveSquare:
        {
            float t2 = t + 0.5f;
            t2 -= fastmath::floor (t2);
            return (t < 0.5f ? 1.0f : -1.0f) + polyBlep (t, dt) - polyBlep (t2, dt);
        }

        default:
            return fastmath::sin2pi (t);
    }
}

TIDEWELL_INLINE_BODY bool WaveformReactor::processSteadyVoice (int n, const Knobs& k)
{
    // Only "final" reaches a cable and the modulator is switched off the
    // voice: then the modulator matters only for its lamp, which shows its
    // last value, and with every control voltage holding still the voice's
    // depth, bias and step are one value for the block. The arithmetic is the
    // general path's, sample for sample.
    const auto used = outputsInUse();
    if ((used & ((1u << Sine) | (1u << ModOsc))) != 0 || k.dest != DestOff)
        return false;
    for (int in = Pitch; in <= ModIndex; ++in)
        if (! isConstantBlock (inputs[(size_t) in].read(), n))
            return false;

    const float fmax = k.fmax, inv = k.inv, f0 = k.f0, tune = k.tune, modFreqKnob = k.modFreqKnob;
    auto clampFreq = [fmax] (float f) { return juce::jlimit (0.01f, fmax, f); };
    const int wave = k.wave;

    // The modulator's phase runs on sample by sample (below, beside the
    // voice's); its waveform is worked out for the last sample only.
    const float modFreqCv = inputs[ModFreq].read()[0];
    float dm = clampFreq (modFreqKnob) * inv;
    if (modFreqCv != 0.0f)
        dm = clampFreq (std::isfinite (modFreqCv) ? modFreqKnob * std::exp2 (juce::jlimit (-10.0f, 10.0f, modFreqCv) / 1.2f)
                                                  : modFreqKnob) * inv;

    const float sym = inputs[Symmetry].read()[0];
    const float bias = sym != 0.0f ? biasFor (readCv (sym) + k.symKnob) : biasFor (k.symKnob);
    const float pitch = inputs[Pitch].read()[0];
    const float base = pitch != 0.0f ? f0 * std::exp2 ((std::isfinite (pitch) ? pitch : 0.0f) / 1.2f + tune)
                                     : f0 * std::exp2 (tune);
    const float timbreCv = inputs[Timbre].read()[0];
    const float timbreSum = std::isfinite (timbreCv) ? timbreCv + k.timbreKnob : k.timbreKnob;
    const float depth = juce::MathConstants<float>::pi * (0.35f + k.foldRange * juce::jlimit (0.0f, 10.0f, timbreSum) * 0.1f);
    const float d = clampFreq (base) * inv * 0.5f;

    if (! sideOutputsCleared)
    {
        for (auto port : { Sine, ModOsc })
            std::fill (outputs[(size_t) port].buffer.begin(), outputs[(size_t) port].buffer.end(), 0.0f);
        sideOutputsCleared = true;
    }

    const lanes::F4 depths = lanes::splat (depth), biases = lanes::splat (bias);
    float* out = outputs[Final].buffer.data();
    constexpr int chunk = 64;
    alignas (16) float sub[2 * chunk];
    // The phase and the decimator in locals: the output stores could alias
    // the members, which would keep both recursions going through memory.
    float ph = phase, mph = modPhase;
    auto dec = decimator;
    for (int start = 0; start < n; start += chunk)
    {
        const int len = std::min (chunk, n - start);
        const int pairs = len & ~1;
        // The modulator's phase steps beside the voice's, two recursions the
        // processor runs side by side.
        for (int i = 0; i < len; ++i)
        {
            mph += dm;
            if (mph > 1.0f)
                mph -= 1.0f;
            ph += d;
            if (ph > 1.0f)
                ph -= 1.0f;
            sub[2 * i] = ph;
            ph += d;
            if (ph > 1.0f)
                ph -= 1.0f;
            sub[2 * i + 1] = ph;
        }

        // Two output samples' sub-samples per four-lane pass, as in the
        // general path; an odd last sample takes the float functions.
        for (int i = 0; i < 2 * pairs; i += 4)
        {
            const lanes::F4 inner = lanes::sin2pi (lanes::load (sub + i));
            lanes::store (sub + i, lanes::sin2pi ((depths * inner + biases) * 0.159154943f));
        }
        if (pairs < len)
        {
            const float c0 = fastmath::sin2pi (sub[2 * pairs]), c = fastmath::sin2pi (sub[2 * pairs + 1]);
            sub[2 * pairs] = fastmath::sin (depth * c0 + bias);
            sub[2 * pairs + 1] = fastmath::sin (depth * c + bias);
        }

        for (int i = 0; i < len; ++i)
            out[start + i] = 5.0f * dec.process (1.0f * sub[2 * i], 1.0f * sub[2 * i + 1]);
    }
    phase = ph;
    modPhase = mph;
    decimator = dec;

    float m;
    if (wave == WaveSine)
        m = (n - 1) < (n & ~3) ? lanes::sin2pi (lanes::splat (modPhase))[0] : fastmath::sin2pi (modPhase);
    else
        m = modWaveform (wave, modPhase, dm);

    modLevel.store ((m + 1.0f) * 0.5f);
    return true;
}

TIDEWELL_INLINE_BODY void WaveformReactor::runProcess (int numSamples)
{
    auto& finalOut = outputs[Final].buffer;
    const int n = juce::jmin (numSamples, (int) finalOut.size());
    if (n < 1)
    {
        modLevel.store (0.5f);
        return;
    }
    const float rate = (float) sampleRate;
    const float fmax = 0.45f * rate;
    const float inv = (float) (1.0 / sampleRate);
    auto clampFreq = [fmax] (float f) { return juce::jlimit (0.01f, fmax, f); };

    const float f0 = coarse->load (std::memory_order_relaxed);
    const float tune = (fine->load (std::memory_order_relaxed) + transpose->load (std::memory_order_relaxed)) / 12.0f;
    const float timbreKnob = timbre->load (std::memory_order_relaxed);
    const float symKnob = symmetry->load (std::memory_order_relaxed);
    const float foldRange = order->load (std::memory_order_relaxed) > 0.5f ? 3.0f : 1.6f;
    const float modFreqKnob = modFreq->load (std::memory_order_relaxed);
    const int wave = (int) modWave->load (std::memory_order_relaxed);
    const int dest = (int) modDest->load (std::memory_order_relaxed);
    const float indexKnob = modIndex->load (std::memory_order_relaxed);

    if (processSteadyVoice (n, { fmax, inv, f0, tune, timbreKnob, symKnob, foldRange, modFreqKnob, wave, dest }))
        return;
    sideOutputsCleared = false;

    // Block-start values are what a 0 V input gives; each CV below is only
    // re-evaluated when its sample moves, so held voltages cost no exp2.
    float base = f0 * std::exp2 (tune);
    float bias = biasFor (symKnob);
    float index = juce::jlimit (0.0f, 10.0f, indexKnob);
    float dm = clampFreq (modFreqKnob) * inv;
    float lastPitch = 0.0f, lastSym = 0.0f, lastIndex = 0.0f, lastModFreq = 0.0f;

    const float* pitchIn = inputs[Pitch].read();
    const float* timbreIn = inputs[Timbre].read();
    const float* symIn = inputs[Symmetry].read();
    const float* modFreqIn = inputs[ModFreq].read();
    const float* indexIn = inputs[ModIndex].read();
    float* sineOut = outputs[Sine].buffer.data();
    float* modOut = outputs[ModOsc].buffer.data();

    // The modulator depends on nothing the voice computes, so it runs first
    // over the whole block, its values parked in its own output buffer: a
    // sine modulator's phases are turned into sines four at a time.
    for (int i = 0; i < n; ++i)
    {
        if (const float v = modFreqIn[i]; v != lastModFreq)
        {
            lastModFreq = v;
            const float u = std::isfinite (v) ? modFreqKnob * std::exp2 (juce::jlimit (-10.0f, 10.0f, v) / 1.2f)
                                              : modFreqKnob;
            dm = clampFreq (u) * inv;
        }

        modPhase += dm;
        if (modPhase > 1.0f)
            modPhase -= 1.0f;
        modOut[i] = wave == WaveSine ? modPhase : modWaveform (wave, modPhase, dm);
    }
    if (wave == WaveSine)
    {
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            lanes::F4 t;
            std::memcpy (&t, modOut + i, sizeof t);
            t = lanes::sin2pi (t);
            std::memcpy (modOut + i, &t, sizeof t);
        }
        for (; i < n; ++i)
            modOut[i] = fastmath::sin2pi (modOut[i]);
    }

    // The voice, two output samples at a time: both samples' two
    // sub-sample sines, then both samples' folds, in one four-lane pass
    // each. Polynomial sines: the folder's argument stays within about
    // +-15 rad, where they are within 2e-6 of libm's (below -110 dB).
    struct Step { float phase0, phase1, depth, amp; };
    auto step = [&] (int i)
    {
        if (const float v = symIn[i]; v != lastSym)
        {
            lastSym = v;
            bias = biasFor (readCv (v) + symKnob);
        }
        if (const float v = indexIn[i]; v != lastIndex)
        {
            lastIndex = v;
            index = juce::jlimit (0.0f, 10.0f, readCv (v) + indexKnob);
        }
        if (const float v = pitchIn[i]; v != lastPitch)
        {
            lastPitch = v;
            // A NaN here would stick in the phase for good and silence the
            // voice until the next reset, so a broken pitch reads as 0 V.
            const float volts = std::isfinite (v) ? v : 0.0f;
            base = f0 * std::exp2 (volts / 1.2f + tune);
        }

        const float m = modOut[i];
        float freq = base;
        float timbreSum = std::isfinite (timbreIn[i]) ? timbreIn[i] + timbreKnob : timbreKnob;
        float amp = 1.0f;

        if (dest == DestPitch)
            freq = base * fastmath::exp2 (0.2f * index * m);
        else if (dest == DestTimbre)
            timbreSum += index * m;
        else if (dest == DestAmp)
            amp = 1.0f - 0.05f * index * (1.0f - m);

        freq = clampFreq (freq);

        const float depth = juce::MathConstants<float>::pi * (0.35f + foldRange * juce::jlimit (0.0f, 10.0f, timbreSum) * 0.1f);
        const float d = freq * inv * 0.5f;

        // The folder's harmonics reach far above the fundamental; rendering
        // two sub-samples and decimating keeps most of them from folding
        // back.
        phase += d;
        if (phase > 1.0f)
            phase -= 1.0f;
        const float phase0 = phase;

        phase += d;
        if (phase > 1.0f)
            phase -= 1.0f;

        return Step { phase0, phase, depth, amp };
    };

    auto finish = [&] (int i, float c, float s0, float s1)
    {
        sineOut[i] = 5.0f * c;
        finalOut[(size_t) i] = 5.0f * decimator.process (s0, s1);
        modOut[i] *= 5.0f;
    };

    // The modulator's last value, for the lamp, before the outputs are
    // scaled to volts.
    const float m = modOut[n - 1];

    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const Step a = step (i);
        const float biasA = bias;
        const Step b = step (i + 1);
        const lanes::F4 inner = lanes::sin2pi (lanes::F4 { a.phase0, a.phase1, b.phase0, b.phase1 });
        const lanes::F4 depth { a.depth, a.depth, b.depth, b.depth };
        const lanes::F4 biases { biasA, biasA, bias, bias };
        const lanes::F4 folded = lanes::sin2pi ((depth * inner + biases) * 0.159154943f);
        finish (i, inner[1], a.amp * folded[0], a.amp * folded[1]);
        finish (i + 1, inner[3], b.amp * folded[2], b.amp * folded[3]);
    }
    for (; i < n; ++i)
    {
        const Step a = step (i);
        const float c0 = fastmath::sin2pi (a.phase0), c = fastmath::sin2pi (a.phase1);
        finish (i, c, a.amp * fastmath::sin (a.depth * c0 + bias), a.amp * fastmath::sin (a.depth * c + bias));
    }
    modLevel.store ((m + 1.0f) * 0.5f);
}

void WaveformReactor::process (int numSamples)
{
   #if TIDEWELL_HAS_VECTOR_BUILD
    if (isa::vector())
    {
        processVector (numSamples);
        return;
    }
   #endif
    runProcess (numSamples);
}

#if TIDEWELL_HAS_VECTOR_BUILD
TIDEWELL_VECTOR_TARGET void WaveformReactor::processVector (int numSamples)
{
    runProcess (numSamples);
}
#endif

} // namespace zorlin
