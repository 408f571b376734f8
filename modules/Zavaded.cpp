#include "modules/Zavaded.h"

#include "engine/ParamBinding.h"
#include "modules/dsp/FastMath.h"
#include "modules/dsp/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zorlin
{

namespace
{
    constexpr float pi = 3.14159265358979f;

    using lanes::F4;
    using lanes::I4;

    // Every jack goes through the same gate: a broken signal counts as
    // silence and a wild one is held to +-100 V, so no input can push the
    // oscillators or the table positions into overflow.
    inline F4 sanitise (F4 v) noexcept
    {
        return lanes::clamp (lanes::finiteOrZero (v), lanes::splat (-100.0f), lanes::splat (100.0f));
    }

    inline F4 clamp (F4 x, float lo, float hi) noexcept
    {
        return lanes::clamp (x, lanes::splat (lo), lanes::splat (hi));
    }

    // Four samples of an input from i on; past the end of the block the
    // lanes read 0, as an unpatched jack would.
    inline F4 load4 (const float* source, int i, int end) noexcept
    {
        F4 v = lanes::splat (0.0f);
        if (i + 4 <= end)
            std::memcpy (&v, source + i, sizeof v);
        else
            for (int k = 0; i + k < end; ++k)
                v[k] = source[i + k];
        return v;
    }

    enum Wave { SineWave, TriangleWave, SquareWave };
    enum SyncKind { NoSync, HardSync, SoftSync };

    // The modulator's phase lives in [0, 1]. Segment k is centred on the
    // phase k / 512, so the nearest whole number picks it and the offset from
    // it lies in [-0.5, 0.5]; 512 (a phase of 1) is segment 0 again. Adding
    // 1.5 x 2^23 leaves that whole number in the low mantissa bits, already
    // rounded (the processor's default round-to-nearest), which is shorter
    // than a float-to-int conversion and back.
    inline float squareWave (const Zavaded::SquareTable& square, float t) noexcept
    {
        constexpr float shifter = 12582912.0f;
        const float x = t * (float) Zavaded::squareSegments;
        const float rounded = x + shifter;
        const float f = x - (rounded - shifter);

        std::uint32_t bits;
        std::memcpy (&bits, &rounded, sizeof bits);
        const auto& c = square[bits & (Zavaded::squareSegments - 1)];

        // The powers of f are ready before the coefficients arrive.
        const float f2 = f * f;
        const float f3 = f2 * f;
        return (c[0] + c[1] * f) + (c[2] * f2 + c[3] * f3);
    }

    template <int wave>
    inline float modulatorWave (const Zavaded::SquareTable& square, float t) noexcept
    {
        if constexpr (wave == SineWave)
            return fastmath::sin2piPhase (t);
        else if constexpr (wave == TriangleWave)
            return 1.0f - 4.0f * std::abs (t - 0.5f);
        else
            // A saturated sine: square-like, but without the infinitely fast
            // edge that would alias when it modulates pitch.
            return squareWave (square, t);
    }

    // The block is worked through in slices short enough for their
    // intermediate values to live on the stack. Per slice, first everything
    // that depends only on the inputs, four samples at a time; then the two
    // oscillators, whose phases feed each other one sub-sample after the
    // next and so cannot be vectorised; then the shaping, four sub-samples
    // at a time again.
    constexpr int slice = 64;

    struct Controls
    {
        alignas (16) float principalStep[slice];   // phase step without pitch modulation
        alignas (16) float principalHzStep[slice]; // the frequency's share of it, before clamping
        alignas (16) float principalFmStep[slice]; // the linear FM's share
        alignas (16) float modStep[slice];
        alignas (16) float index[slice];
        alignas (16) float twoIndex[slice];
        alignas (16) float warpSum[slice];
        alignas (16) float morphSum[slice];
        alignas (16) float scanA[slice];
        alignas (16) float scanB[slice];
        alignas (16) std::int32_t syncHigh[slice];
    };

    // Per sub-sample: the principal's phase, the phase the modulator was read
    // at, and (when it was needed on the way) the modulator and its indexed
    // value.
    struct SubSamples
    {
        alignas (16) float phase[2 * slice];
        alignas (16) float wavePhase[2 * slice];
        alignas (16) float m[2 * slice];
        alignas (16) float im[2 * slice];
        alignas (16) float value[2 * slice];
        alignas (16) float sine[2 * slice];
    };

    struct Oscillators
    {
        float phase, modPhase;
        bool syncWasHigh;
    };

    // One sub-sample of the two phases. This is the part of the module that
    // cannot run ahead of itself: with pitch modulation the modulator sets
    // the principal's step, and with soft sync the principal pulls the
    // modulator's phase, so each sub-sample waits for the one before.
    // Everything on that path is kept short. Returns the phase the
    // modulator is read at; m and im are set when the modulator was needed
    // on the way (pitch modulation).
    template <int wave, int sync, bool pitchMod>
    inline float stepOscillators (const Controls& c, int i, bool principalFm, float& phase, float& modPhase,
                                  float& m, float& im, const Zavaded::SquareTable& square,
                                  float minStep, float maxStep) noexcept
    {
        // The phase stays within [0, 1] and a step is at most 0.2, so one
        // subtraction is the fractional part.
        modPhase += c.modStep[i];
        modPhase = modPhase >= 1.0f ? modPhase - 1.0f : modPhase;
        const float wavePhase = modPhase;

        float step = c.principalStep[i];
        if constexpr (pitchMod)
        {
            // The rate's step (not the frequency) is scaled: the same
            // product with one multiply fewer on the path.
            m = modulatorWave<wave> (square, modPhase);
            im = c.index[i] * m;
            step = c.principalHzStep[i] * fastmath::exp2Near (c.twoIndex[i] * m);
            if (principalFm)
                step += c.principalFmStep[i];
            step = juce::jlimit (minStep, maxStep, step);
        }

        phase += step;
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            if constexpr (sync == HardSync)
                modPhase = 0.0f;
        }

        if constexpr (sync == SoftSync)
        {
            // Nudge the modulator 0.003 of the way towards the principal's
            // phase, the short way round, every sub-sample: it drifts into
            // lock instead of snapping. Written as 0.997 of its own phase
            // plus 0.003 of the principal's, so the principal's new phase is
            // only a multiply and an add away from the modulator's.
            const float d = phase - modPhase;
            const float pulled = 0.997f * modPhase + 0.003f * phase;
            modPhase = pulled;
            // Rare (a phase just wrapped), so a branch the predictor gets
            // right, not a select in the chain.
            if (__builtin_expect (d >= 0.5f || d <= -0.5f, 0))
                modPhase = pulled + (d > 0.0f ? -0.003f : 0.003f);
            modPhase = modPhase < 0.0f ? modPhase + 1.0f : (modPhase >= 1.0f ? modPhase - 1.0f : modPhase);
        }
        return wavePhase;
    }

    template <int wave, int sync, bool pitchMod>
    void runOscillators (const Controls& c, int count, bool principalFm, Oscillators& o, SubSamples& out,
                         const Zavaded::SquareTable& square, float minStep, float maxStep) noexcept
    {
        float phase = o.phase, modPhase = o.modPhase;
        bool syncWasHigh = o.syncWasHigh;

        for (int i = 0; i < count; ++i)
        {
            const bool syncHigh = c.syncHigh[i] != 0;
            if (syncHigh && ! syncWasHigh)
            {
                phase = 0.0f;
                modPhase = 0.0f;
            }
            syncWasHigh = syncHigh;

            for (int k = 0; k < 2; ++k)
            {
                const int j = 2 * i + k;
                float m = 0.0f, im = 0.0f;
                out.wavePhase[j] = stepOscillators<wave, sync, pitchMod> (c, i, principalFm, phase, modPhase, m, im,
                                                                         square, minStep, maxStep);
                if constexpr (pitchMod)
                {
                    out.m[j] = m;
                    out.im[j] = im;
                }
                out.phase[j] = phase;
            }
        }

        o.phase = phase;
        o.modPhase = modPhase;
        o.syncWasHigh = syncWasHigh;
    }

    using OscillatorPass = void (*) (const Controls&, int, bool, Oscillators&, SubSamples&,
                                     const Zavaded::SquareTable&, float, float);

    template <int wave, int sync>
    constexpr OscillatorPass pickPass (bool pitchMod) noexcept
    {
        return pitchMod ? &runOscillators<wave, sync, true> : &runOscillators<wave, sync, false>;
    }

    template <int wave>
    constexpr OscillatorPass pickPass (int sync, bool pitchMod) noexcept
    {
        return sync == HardSync ? pickPass<wave, HardSync> (pitchMod)
             : sync == SoftSync ? pickPass<wave, SoftSync> (pitchMod)
                                : pickPass<wave, NoSync> (pitchMod);
    }

    // Integer hash for the memory tables: cheap, well mixed, and identical on
    // every platform, so a patch sounds the same everywhere.
    inline uint32_t mix (uint32_t h) noexcept
    {
        h *= 0x7feb352du;
        h ^= h >> 15;
        h *= 0x846ca68bu;
        h ^= h >> 16;
        return h;
    }
} // namespace

const ParamTable& Zavaded::parameterTable()
{
    static const ParamTable table = []
    {
        const juce::StringArray shapeNames { "Sine", "Odd", "Even", "Glass", "Reed", "Memory A", "Memory B", "Memory C" };

        return ParamTable {
            ParamSpec::floating ("coarse", "Frequency", 27.5f, 7040.0f, 261.6256f, 261.6256f),
            ParamSpec::floating ("fine", "Fine", -1.0f, 1.0f, 0.0f),
            ParamSpec::integer ("transpose", "Transpose", -36, 36, 0),
            ParamSpec::floating ("level", "Level", 0.0f, 10.0f, 7.0f),
            ParamSpec::floating ("warp", "Warp", 0.0f, 10.0f, 1.0f),
            ParamSpec::floating ("morph", "Morph", 0.0f, 10.0f, 3.0f),
            ParamSpec::choice ("tableA", "Table A", shapeNames, 0),
            ParamSpec::choice ("tableB", "Table B", shapeNames, 1),
            ParamSpec::floating ("modfreq", "Mod Frequency", 27.0f, 7040.0f, 440.0f, 440.0f),
            ParamSpec::choice ("modwave", "Mod Wave", { "Sine", "Triangle", "Square" }, 0),
            ParamSpec::choice ("range", "Mod Range", { "Audio", "Low" }, 0),
            ParamSpec::choice ("track", "Pitch Track", { "Free", "Track" }, 1),
            ParamSpec::choice ("sync", "Sync", { "Off", "Hard", "Soft" }, 0),
            ParamSpec::floating ("index", "Mod Index", 0.0f, 10.0f, 0.0f),
            ParamSpec::choice ("pitchMod", "pitchMod", { "Off", "On" }, 0),
            ParamSpec::choice ("warpMod", "warpMod", { "Off", "On" }, 0),
            ParamSpec::choice ("morphMod", "morphMod", { "Off", "On" }, 0),
            ParamSpec::floating ("fm", "FM / Memory Scan A", -1.0f, 1.0f, 0.0f),
            ParamSpec::floating ("modfm", "Mod FM / Memory Scan B", -1.0f, 1.0f, 0.0f),
        };
    }();
    return table;
}

const Zavaded::Tables& Zavaded::tables()
{
    static const Tables built = []
    {
        Tables t {};

        for (int j = 0; j < tableSize; ++j)
        {
            const float x = 2.0f * (float) j / (float) tableSize - 1.0f;
            const float s = std::sin (pi * x);

            t[0][(size_t) j] = s;
            t[1][(size_t) j] = (s + 0.36f * std::sin (3.0f * pi * x) + 0.18f * std::sin (5.0f * pi * x)) / 1.3f;
            t[2][(size_t) j] = (s + 0.55f * std::sin (2.0f * pi * x) + 0.22f * std::sin (4.0f * pi * x)) / 1.5f;
            t[3][(size_t) j] = 0.8f * std::sin (3.0f * pi * x + 1.8f * s);
            t[4][(size_t) j] = 0.9f * std::tanh (2.5f * s);
        }

        // Memory tables: random steps, some silent, held for a different
        // number of entries in each so they sound coarse, medium and fine.
        const int holds[] { 8, 3, 1 };
        for (int m = 0; m < 3; ++m)
        {
            const int memory = firstMemoryTable + m;
            for (int j = 0; j < tableSize; ++j)
            {
                const auto step = (uint32_t) (j / holds[m]);
                const uint32_t h = mix (step + 193u * (uint32_t) memory);
                t[(size_t) memory][(size_t) j] = (h & 6u) == 0
                    ? 0.0f
                    : ((float) (h >> 8) / 16777215.0f * 2.0f - 1.0f) * 0.8f;
            }
        }
        return t;
    }();
    return built;
}

float Zavaded::tableValue (int table, int entry) noexcept
{
    const auto& t = tables()[(size_t) juce::jlimit (0, numTables - 1, table)];
    return t[(size_t) (entry & (tableSize - 1))];
}

const Zavaded::SquareTable& Zavaded::squareTable()
{
    static const SquareTable built = []
    {
        // Value and slope of tanh (8 sin (2 pi t)) in turns, in double.
        auto value = [] (double t) { return std::tanh (8.0 * std::sin (juce::MathConstants<double>::twoPi * t)); };
        auto slope = [] (double t)
        {
            const double w = juce::MathConstants<double>::twoPi;
            const double sech = 1.0 / std::cosh (8.0 * std::sin (w * t));
            return sech * sech * 8.0 * w * std::cos (w * t);
        };

        SquareTable t {};
        const double h = 1.0 / squareSegments;
        for (int k = 0; k < squareSegments; ++k)
        {
            // The Hermite cubic over the phases (k - 1/2) / 512 to
            // (k + 1/2) / 512, written in the offset f = -0.5..0.5 from the
            // centre: a + b f + c f^2 + d f^3.
            const double t0 = (k - 0.5) * h, t1 = (k + 0.5) * h;
            const double y0 = value (t0), y1 = value (t1);
            const double m0 = slope (t0) * h, m1 = slope (t1) * h;
            // The same cubic in u = f + 1/2 is y0 + m0 u + p u^2 + q u^3;
            // shifted to f.
            const double p = 3.0 * (y1 - y0) - 2.0 * m0 - m1;
            const double q = 2.0 * (y0 - y1) + m0 + m1;
            const double a = y0 + m0 * 0.5 + p * 0.25 + q * 0.125;
            const double b = m0 + p + q * 0.75;
            const double c = p + q * 1.5;
            const double d = q;
            t[(size_t) k] = { (float) a, (float) b, (float) c, (float) d };
        }
        return t;
    }();
    return built;
}

const PortTable& Zavaded::portTable()
{
    static const PortTable table = PortTable()
        .in ("pitch", Port::Kind::Cv)
        .in ("warp", Port::Kind::Cv)
        .in ("morph", Port::Kind::Cv)
        .in ("mod pitch", Port::Kind::Cv)
        .in ("index", Port::Kind::Cv)
        .in ("FM / scan A", Port::Kind::Audio)
        .in ("mod FM / scan B", Port::Kind::Audio)
        .in ("sync", Port::Kind::Pulse)
        .out ("final", Port::Kind::Audio)
        .out ("sine", Port::Kind::Audio)
        .out ("modulator", Port::Kind::Audio);
    return table;
}

Zavaded::Zavaded (juce::AudioProcessorValueTreeState& state, const juce::String& key)
    : Module (key, portTable()), shapes (tables()), square (squareTable())
{
    ParamBinding bind (state, key, parameterTable());
    params[Coarse]    = bind ("coarse");
    params[Fine]      = bind ("fine");
    params[Transpose] = bind ("transpose");
    params[Level]     = bind ("level");
    params[WarpKnob]  = bind ("warp");
    params[MorphKnob] = bind ("morph");
    params[TableA]    = bind ("tableA");
    params[TableB]    = bind ("tableB");
    params[ModFreq]   = bind ("modfreq");
    params[ModWave]   = bind ("modwave");
    params[Range]     = bind ("range");
    params[Track]     = bind ("track");
    params[SyncMode]  = bind ("sync");
    params[IndexKnob] = bind ("index");
    params[PitchMod]  = bind ("pitchMod");
    params[WarpMod]   = bind ("warpMod");
    params[MorphMod]  = bind ("morphMod");
    params[FmKnob]    = bind ("fm");
    params[ModFmKnob] = bind ("modfm");
}

void Zavaded::prepare (double newSampleRate, int blockSize)
{
    Module::prepare (newSampleRate, blockSize);

    phase = 0.0f;
    modPhase = 0.0f;
    syncWasHigh = false;
    // A 4 Hz corner: low enough to keep the bass of a 27.5 Hz note, high
    // enough to clear the offset an asymmetric table leaves within a beat.
    dcBlocker.reset();
    dcBlocker.setCorner (4.0, sampleRate);

    decimator.reset();
}

void Zavaded::process (int numSamples)
{
    const int n = clampSamples (numSamples, outputs[Final].buffer);
    if (n < 1)
        return;

    auto knob = [this] (Param p) { return params[(size_t) p]->load(); };

    const float f0 = knob (Coarse) * std::exp2 ((knob (Fine) + knob (Transpose)) / 12.0f);
    const int tableA = juce::jlimit (0, numTables - 1, (int) knob (TableA));
    const int tableB = juce::jlimit (0, numTables - 1, (int) knob (TableB));
    const bool memoryA = tableA >= firstMemoryTable;
    const bool memoryB = tableB >= firstMemoryTable;
    const bool scanMode = memoryA || memoryB;

    // "Low" puts the modulator 108 times lower: 27 Hz becomes a 4 s sweep.
    const float modBase = knob (ModFreq) * (knob (Range) > 0.5f ? 0.00925925933f : 1.0f);
    const bool track = knob (Track) > 0.5f;
    const bool pitchMod = knob (PitchMod) > 0.5f;
    const bool warpMod = knob (WarpMod) > 0.5f;
    const bool morphMod = knob (MorphMod) > 0.5f;
    const float waveKnob = knob (ModWave);
    const int wave = waveKnob < 0.5f ? SineWave : (waveKnob < 1.5f ? TriangleWave : SquareWave);
    const float syncMode = knob (SyncMode);
    const int sync = syncMode > 0.5f && syncMode < 1.5f ? HardSync : (syncMode > 1.5f ? SoftSync : NoSync);

    const float level = knob (Level);
    const float warpKnob = knob (WarpKnob);
    const float morphKnob = knob (MorphKnob);
    const float indexKnob = knob (IndexKnob);
    const float fmKnob = knob (FmKnob);
    const float modFmKnob = knob (ModFmKnob);

    const float fmax = 0.4f * (float) sampleRate;
    const float inc = (float) (0.5 / sampleRate);

    // With the knob at 0 the FM term is exactly 0 and adding it is skipped.
    const bool principalFm = ! scanMode && fmKnob != 0.0f;

    const Table& shapeA = shapes[(size_t) tableA];
    const Table& shapeB = shapes[(size_t) tableB];

    const OscillatorPass oscillate = wave == SineWave       ? pickPass<SineWave> (sync, pitchMod)
                                   : wave == TriangleWave ? pickPass<TriangleWave> (sync, pitchMod)
                                                          : pickPass<SquareWave> (sync, pitchMod);

    const float* in[8];
    for (size_t k = 0; k < 8; ++k)
        in[k] = inputs[k].read();

    float* finalOut = outputs[Final].buffer.data();
    float* sineOut = outputs[Sine].buffer.data();
    float* modOut = outputs[Modulator].buffer.data();

    Oscillators oscillators { phase, modPhase, syncWasHigh };
    auto halfBand = decimator;
    auto blocker = dcBlocker;

    Controls c;
    SubSamples sub;

    for (int start = 0; start < n; start += slice)
    {
        const int count = std::min (slice, n - start);
        const int end = start + count;

        // Everything that follows from the inputs alone.
        for (int i = 0; i < count; i += 4)
        {
            const F4 pitch = sanitise (load4 (in[Pitch], start + i, end));
            const F4 warpIn = sanitise (load4 (in[Warp], start + i, end));
            const F4 morphIn = sanitise (load4 (in[Morph], start + i, end));
            const F4 modPitch = sanitise (load4 (in[ModPitch], start + i, end));
            const F4 indexIn = sanitise (load4 (in[Index], start + i, end));
            const F4 audioA = sanitise (load4 (in[FmScanA], start + i, end));
            const F4 audioB = sanitise (load4 (in[FmScanB], start + i, end));
            const F4 syncIn = sanitise (load4 (in[Sync], start + i, end));

            const F4 principalHz = f0 * lanes::exp2 (clamp (pitch / 1.2f, -12.0f, 12.0f));
            const F4 modRatio = lanes::exp2 (clamp (modPitch / 1.2f, -12.0f, 12.0f));

            F4 modHz = (track ? modBase * principalHz / 440.0f : lanes::splat (modBase)) * modRatio;
            if (! scanMode)
                modHz += audioB * modFmKnob * 200.0f;

            const F4 zero = lanes::splat (0.0f);
            const F4 principalFmHz = scanMode ? zero : audioA * fmKnob * 200.0f;
            const F4 principalStep = clamp (principalHz + principalFmHz, 0.01f, fmax) * inc;
            const F4 principalHzStep = principalHz * inc;
            const F4 principalFmStep = principalFmHz * inc;
            const F4 modStep = clamp (modHz, 0.01f, fmax) * inc;
            const F4 index = clamp ((indexIn + indexKnob) * 0.1f, 0.0f, 1.0f);
            const F4 twoIndex = 2.0f * index;
            const F4 warpSum = warpIn + warpKnob;
            const F4 morphSum = morphIn + morphKnob;
            const F4 scanA = memoryA ? (audioA + fmKnob) * 0.31f : zero;
            const F4 scanB = memoryB ? (audioB + modFmKnob) * 0.31f : zero;
            const I4 syncHigh = syncIn > 1.0f;

            std::memcpy (c.principalStep + i, &principalStep, sizeof (F4));
            std::memcpy (c.principalHzStep + i, &principalHzStep, sizeof (F4));
            std::memcpy (c.principalFmStep + i, &principalFmStep, sizeof (F4));
            std::memcpy (c.modStep + i, &modStep, sizeof (F4));
            std::memcpy (c.index + i, &index, sizeof (F4));
            std::memcpy (c.twoIndex + i, &twoIndex, sizeof (F4));
            std::memcpy (c.warpSum + i, &warpSum, sizeof (F4));
            std::memcpy (c.morphSum + i, &morphSum, sizeof (F4));
            std::memcpy (c.scanA + i, &scanA, sizeof (F4));
            std::memcpy (c.scanB + i, &scanB, sizeof (F4));
            std::memcpy (c.syncHigh + i, &syncHigh, sizeof (I4));
        }

        oscillate (c, count, principalFm, oscillators, sub, square, 0.01f * inc, fmax * inc);

        // The last group of four may reach past the slice: give it phases
        // that exist (its results are never used).
        const int subCount = 2 * count;
        const int subGroups = (subCount + 3) & ~3;
        for (int j = subCount; j < subGroups; ++j)
        {
            sub.phase[j] = 0.0f;
            sub.wavePhase[j] = 0.0f;
            sub.m[j] = 0.0f;
            sub.im[j] = 0.0f;
        }

        // Where the modulator was not needed on the way, it is worked out
        // here, off the phases' path.
        if (! pitchMod)
        {
            if (wave == SquareWave)
            {
                for (int j = 0; j < subCount; ++j)
                    sub.m[j] = squareWave (square, sub.wavePhase[j]);
            }
            else
            {
                for (int j = 0; j < subGroups; j += 4)
                {
                    F4 t;
                    std::memcpy (&t, sub.wavePhase + j, sizeof t);
                    const F4 m = wave == SineWave
                        ? lanes::sin2piPhase (t)
                        : 1.0f - 4.0f * (F4) ((I4) (t - 0.5f) & 0x7fffffff);
                    std::memcpy (sub.m + j, &m, sizeof m);
                }
            }
            for (int j = 0; j < subGroups; j += 4)
            {
                const int i = j / 2;
                F4 m;
                std::memcpy (&m, sub.m + j, sizeof m);
                const F4 im = F4 { c.index[i], c.index[i], c.index[i + 1], c.index[i + 1] } * m;
                std::memcpy (sub.im + j, &im, sizeof im);
            }
        }

        // The shaping: principal sine, warp, the two table reads and the
        // crossfade, four sub-samples (two output samples) at a time.
        for (int j = 0; j < subGroups; j += 4)
        {
            const int i = j / 2;
            auto pair = [i] (const float* perSample) { return F4 { perSample[i], perSample[i], perSample[i + 1], perSample[i + 1] }; };

            F4 ph, im;
            std::memcpy (&ph, sub.phase + j, sizeof ph);
            std::memcpy (&im, sub.im + j, sizeof im);

            const F4 p = lanes::sin2pi (ph);
            const F4 w = warpMod ? pair (c.warpSum) + 5.0f * im : pair (c.warpSum);
            const F4 gain = 1.0f + 0.65f * clamp (w, 0.0f, 10.0f);
            const F4 mo = morphMod ? pair (c.morphSum) + 5.0f * im : pair (c.morphSum);
            const F4 morph = clamp (mo * 0.1f, 0.0f, 1.0f);

            // A table read at a bipolar position: -1..1 spans the table once
            // and anything beyond wraps round, which is what makes high warp
            // fold the shape over itself several times per cycle. Sanitised
            // inputs keep the position within +-21 000, so the whole part
            // always fits an int and the mask does the wrapping.
            auto read = [&] (const Table& table, F4 scan)
            {
                const F4 position = ((gain * p + scan) * 0.5f + 0.5f) * (float) tableSize;
                const F4 below = lanes::floor (position);
                const F4 frac = position - below;
                const I4 i0 = lanes::toInt (below);
                F4 v0, v1;
                for (int k = 0; k < 4; ++k)
                {
                    v0[k] = table[(size_t) (i0[k] & (tableSize - 1))];
                    v1[k] = table[(size_t) ((i0[k] + 1) & (tableSize - 1))];
                }
                return v0 + (v1 - v0) * frac;
            };
            const F4 a = read (shapeA, pair (c.scanA));
            const F4 b = read (shapeB, pair (c.scanB));
            const F4 value = a + (b - a) * morph;

            std::memcpy (sub.value + j, &value, sizeof value);
            std::memcpy (sub.sine + j, &p, sizeof p);
        }

        for (int i = 0; i < count; ++i)
        {
            const float y = halfBand.process (sub.value[2 * i], sub.value[2 * i + 1]);
            const float blocked = blocker.process (y);

            finalOut[start + i] = juce::jlimit (-5.0f, 5.0f, blocked * level * 0.5f);
            sineOut[start + i] = 5.0f * sub.sine[2 * i + 1];
            modOut[start + i] = 5.0f * sub.m[2 * i + 1];
        }
    }

    phase = oscillators.phase;
    modPhase = oscillators.modPhase;
    syncWasHigh = oscillators.syncWasHigh;
    decimator = halfBand;
    dcBlocker = blocker;
}

} // namespace zorlin
