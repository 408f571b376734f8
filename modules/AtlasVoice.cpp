#include "modules/AtlasVoice.h"

#include "modules/braids/MacroOscillator.h"
#include "modules/braids/Random.h"
#include "modules/dsp/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace zorlin
{

// Everything the voice owns, in one block. A value-initialised Impl is all
// zeros, which the oscillator accepts as a valid (unprepared) state and which
// makes the sinc table silent until the first prepare().
struct AtlasVoice::Impl
{
    braids::MacroOscillator oscillator;
    int16_t render[renderBlock];
    uint8_t sync[renderBlock];
    // The render-rate history the taps read: the 32 samples before the
    // current render block, then the block itself, so the 32 taps of any read
    // sit side by side and a consumed sample is only a step of the render
    // position. A new block slides the newest 32 samples to the front (one
    // more than a read can reach, so the slide is eight whole vectors).
    static constexpr int historyKept = sincTaps;
    alignas (16) float history[historyKept + renderBlock];
    // The windowed-sinc rows, each stored back to front so a read is a plain
    // forward dot product with the history.
    alignas (16) float sinc[sincPhases * sincTaps];
    int renderPosition;
    double phase;
    double step;
    uint32_t randomState;
    bool triggerPending;
    uint64_t consumed;

    void prepare (double sampleRate)
    {
        oscillator.Init();
        oscillator.set_shape (1);
        oscillator.set_pitch (7680);
        oscillator.set_parameters (16384, 16384);

        renderPosition = renderBlock;
        phase = 0.0;
        step = renderRate / sampleRate;
        triggerPending = false;
        randomState = randomSeed;
        consumed = 0;
        std::fill (std::begin (history), std::end (history), 0.0f);

        buildSincTable (sampleRate, sinc);
        for (int row = 0; row < sincPhases; ++row)
            std::reverse (sinc + row * sincTaps, sinc + (row + 1) * sincTaps);
    }

    void renderNextBlock (float note, float timbre, float colour, int model) noexcept
    {
        // The note comes from a skewed knob and a log, so an exact note often
        // arrives a few millionths of a semitone low; plain truncation would
        // then drop it a whole pitch step (1/128 semitone). A hundredth of a
        // step of tolerance absorbs that dust and nothing else.
        const float p = note * 128.0f + 0.01f;
        const int pitch = p > 0.0f ? (int) std::min (p, 16383.0f) : 0; // NaN lands on 0 too

        auto parameter = [] (float v) {
            const float x = v > 0.0f ? std::min (v, 1.0f) : 0.0f;
            return (int16_t) std::min ((int) (x * 32767.0f), 32767);
        };

        oscillator.set_pitch ((int16_t) pitch);
        oscillator.set_parameters (parameter (timbre), parameter (colour));
        oscillator.set_shape (std::clamp (model, 0, 46));

        std::fill (std::begin (sync), std::end (sync), (uint8_t) 0);
        if (triggerPending)
        {
            sync[0] = 1;
            oscillator.Strike();
            triggerPending = false;
        }

        // The oscillator's random source is one word per thread; each voice
        // brings its own word and takes it back, so its noise is the same
        // whatever else this thread renders.
        stmlib::Random::rng_state_ = randomState;
        oscillator.Render (sync, render, renderBlock);
        randomState = stmlib::Random::rng_state_;

        // Front to back: each vector is read before any store reaches it.
        for (int i = 0; i < historyKept; i += 4)
            lanes::store (history + i, lanes::load (history + renderBlock + i));
        for (int i = 0; i < renderBlock; ++i)
            history[historyKept + i] = (float) render[i] * (1.0f / 32768.0f);
    }

    // One output sample from the history at the current render position and
    // phase.
    float read() const noexcept
    {
        // Tap j weighs the sample j steps back from the newest (history index
        // historyKept + renderPosition - 1); with the row reversed that is
        // x[k] against row[k], k = 0..31, four taps per vector multiply.
        // Before the first block the window lies in the cleared history. The
        // clamp keeps the read inside the table even for a phase gone NaN.
        const int row = std::clamp ((int) (phase * sincPhases), 0, sincPhases - 1);
        // Rows are 128 bytes apart in a 16-byte aligned table: saying so lets
        // the multiplies take their table operand straight from memory.
        const auto* h = (const float*) __builtin_assume_aligned (sinc + row * sincTaps, 16);
        const float* x = history + renderPosition;
        lanes::F4 accA = lanes::load (h) * lanes::load (x);
        lanes::F4 accB = lanes::load (h + 4) * lanes::load (x + 4);
        for (int k = 8; k < sincTaps; k += 8)
        {
            accA += lanes::load (h + k) * lanes::load (x + k);
            accB += lanes::load (h + k + 4) * lanes::load (x + k + 4);
        }
        // (a0 + a1) + (a2 + a3), the order the result is defined by.
        const lanes::F4 acc = accA + accB;
        return (acc[0] + acc[1]) + (acc[2] + acc[3]);
    }

    // The read that needs one more render block first, kept out of line: it
    // runs once per 24 render samples, and inlined into next() it would make
    // every call save registers and spill its arguments for a call that
    // mostly does not happen. The block's controls are those of this call,
    // as if it had been rendered at the sample that needed it.
    __attribute__ ((noinline)) float renderThenRead (int position, float note, float timbre, float colour, int model) noexcept
    {
        while (position > renderBlock)
        {
            renderNextBlock (note, timbre, colour, model);
            position -= renderBlock;
        }
        renderPosition = position;
        return read();
    }
};

AtlasVoice::AtlasVoice() : impl (new Impl())
{
    impl->renderPosition = renderBlock;
    impl->step = 1.0;
    impl->randomState = randomSeed;
}

AtlasVoice::~AtlasVoice() = default;

void AtlasVoice::prepare (double sampleRate)
{
    impl->prepare (std::max (sampleRate, 8000.0));
}

uint64_t AtlasVoice::renderSamplesConsumed() const noexcept
{
    return impl->consumed;
}

int AtlasVoice::currentModel() const noexcept
{
    return impl->oscillator.shape();
}

float AtlasVoice::next (float note, float timbre, float colour, int model, bool trigger) noexcept
{
    auto& v = *impl;
    if (trigger)
        v.triggerPending = true;

    // The phase stays below 1 + step (at most 13), so truncation is the
    // count of whole render samples passed and taking it off is exact: the
    // same phase as subtracting 1 that many times.
    double phase = v.phase + v.step;
    if (phase >= 1.0)
    {
        const int whole = (int) phase;
        phase -= (double) whole;
        v.consumed += (uint64_t) whole;
        int position = v.renderPosition + whole;
        v.phase = phase;
        if (position > renderBlock)
            return v.renderThenRead (position, note, timbre, colour, model);
        v.renderPosition = position;
    }
    else
    {
        v.phase = phase;
    }

    return v.read();
}

void AtlasVoice::buildSincTable (double sampleRate, float* table)
{
    const double pi = 3.14159265358979323846;
    // Below 96 kHz the table must also stop everything above the host's own
    // Nyquist frequency; above it, the render rate's Nyquist is the limit.
    const double cutoff = 0.9 * std::min (sampleRate / renderRate, 1.0);

    // The window depends on the tap alone: worked out once, not once a
    // phase (24 voices prepare 8192 rows between them).
    double window[sincTaps];
    for (int j = 0; j < sincTaps; ++j)
        window[j] = 0.42 - 0.5 * std::cos (2.0 * pi * j / 31.0) + 0.08 * std::cos (4.0 * pi * j / 31.0);

    for (int i = 0; i < sincPhases; ++i)
    {
        float* row = table + i * sincTaps;
        double sum = 0.0;
        for (int j = 0; j < sincTaps; ++j)
        {
            const double d = (double) (j - 15) + (double) i / (double) sincPhases;
            const double s = std::abs (d) < 1e-9 ? cutoff : std::sin (pi * cutoff * d) / (pi * d);
            row[j] = (float) (window[j] * s);
            sum += row[j];
        }
        for (int j = 0; j < sincTaps; ++j)
            row[j] = (float) (row[j] / sum);
    }
}

} // namespace zorlin
