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
    // The last 64 render-rate samples, each stored twice (at i and i + 64) so
    // the 32 taps of any read sit side by side without wrapping.
    float ring[128];
    int writeIndex;
    // The windowed-sinc rows, each stored back to front so a read is a plain
    // forward dot product with the ring.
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
        writeIndex = 0;
        phase = 0.0;
        step = renderRate / sampleRate;
        triggerPending = false;
        randomState = randomSeed;
        consumed = 0;
        std::fill (std::begin (ring), std::end (ring), 0.0f);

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

        renderPosition = 0;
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

    v.phase += v.step;
    while (v.phase >= 1.0)
    {
        v.phase -= 1.0;
        if (v.renderPosition == renderBlock)
            v.renderNextBlock (note, timbre, colour, model);
        v.writeIndex = (v.writeIndex + 1) & 63;
        const float x = (float) v.render[v.renderPosition] * (1.0f / 32768.0f);
        v.ring[v.writeIndex] = x;
        v.ring[v.writeIndex + 64] = x;
        ++v.renderPosition;
        ++v.consumed;
    }

    // Tap j weighs the sample j steps back from the newest; with the row
    // reversed that is ring[writeIndex + 33 + k] against row[k], k = 0..31,
    // four taps per vector multiply.
    const int row = std::clamp ((int) (v.phase * sincPhases), 0, sincPhases - 1);
    const float* h = v.sinc + row * sincTaps;
    const float* x = v.ring + v.writeIndex + 64 - (sincTaps - 1);
    lanes::F4 accA = lanes::splat (0.0f), accB = accA;
    for (int k = 0; k < sincTaps; k += 8)
    {
        lanes::F4 h0, h1, x0, x1;
        std::memcpy (&h0, h + k, sizeof h0);
        std::memcpy (&h1, h + k + 4, sizeof h1);
        std::memcpy (&x0, x + k, sizeof x0);
        std::memcpy (&x1, x + k + 4, sizeof x1);
        accA += h0 * x0;
        accB += h1 * x1;
    }
    const lanes::F4 acc = accA + accB;
    return (acc[0] + acc[1]) + (acc[2] + acc[3]);
}

void AtlasVoice::buildSincTable (double sampleRate, float* table)
{
    const double pi = 3.14159265358979323846;
    // Below 96 kHz the table must also stop everything above the host's own
    // Nyquist frequency; above it, the render rate's Nyquist is the limit.
    const double cutoff = 0.9 * std::min (sampleRate / renderRate, 1.0);

    for (int i = 0; i < sincPhases; ++i)
    {
        float* row = table + i * sincTaps;
        double sum = 0.0;
        for (int j = 0; j < sincTaps; ++j)
        {
            const double d = (double) (j - 15) + (double) i / (double) sincPhases;
            const double s = std::abs (d) < 1e-9 ? cutoff : std::sin (pi * cutoff * d) / (pi * d);
            const double w = 0.42 - 0.5 * std::cos (2.0 * pi * j / 31.0) + 0.08 * std::cos (4.0 * pi * j / 31.0);
            row[j] = (float) (w * s);
            sum += row[j];
        }
        for (int j = 0; j < sincTaps; ++j)
            row[j] = (float) (row[j] / sum);
    }
}

} // namespace zorlin
