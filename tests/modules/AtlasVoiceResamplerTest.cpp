// The voice's resampler, measured against the oscillator it wraps: rendered
// on its own with the same controls, the oscillator gives the 96 kHz signal
// the voice must reproduce at the host rate.

#include "modules/AtlasVoice.h"
#include "modules/braids/MacroOscillator.h"
#include "modules/braids/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using zorlin::AtlasVoice;

namespace
{
// "Triple Sine" with its three voices in unison: one sine. At note 57
// (220 Hz) a straight line between two 96 kHz samples strays from the curve
// by under 3e-5 of its amplitude, and the resampler's passband ripple is of
// that order too; a read one render sample off misses by 1.4 %.
constexpr int kModel = 12;
constexpr float kNote = 57.0f, kTimbre = 0.375f, kColour = 0.375f;

// The same oscillator the voice drives, with the controls the voice gives it
// for these settings, rendered in 24-sample blocks from the voice's seed.
std::vector<double> oscillatorAlone (int blocks)
{
    auto o = std::make_unique<braids::MacroOscillator>();
    o->Init();
    o->set_shape (1);
    o->set_pitch (7680);
    o->set_parameters (16384, 16384);

    std::vector<double> out;
    int16_t buffer[AtlasVoice::renderBlock];
    uint8_t sync[AtlasVoice::renderBlock] {};
    const uint32_t saved = stmlib::Random::rng_state_;
    uint32_t state = AtlasVoice::randomSeed;
    for (int b = 0; b < blocks; ++b)
    {
        o->set_pitch ((int16_t) (kNote * 128.0f));
        o->set_parameters ((int16_t) (kTimbre * 32767.0f), (int16_t) (kColour * 32767.0f));
        o->set_shape (kModel);
        stmlib::Random::rng_state_ = state;
        o->Render (sync, buffer, AtlasVoice::renderBlock);
        state = stmlib::Random::rng_state_;
        for (int16_t s : buffer)
            out.push_back (s / 32768.0);
    }
    stmlib::Random::rng_state_ = saved;
    return out;
}
} // namespace

// Output sample n reads the oscillator at render time (n + 1) x 96000 / rate
// less 16 samples: the samples consumed so far, back to the newest, then the
// resampler's 15-sample delay. That holds at every rate, across every render
// block boundary, for integer and fractional rate ratios alike.
TEST (AtlasVoiceResampler, ReadsTheOscillatorFifteenRenderSamplesBack)
{
    const int blocks = 400; // 0.1 s at 96 kHz
    const auto raw = oscillatorAlone (blocks);
    double rawPeak = 0.0;
    for (double s : raw)
        rawPeak = std::max (rawPeak, std::abs (s));
    ASSERT_GT (rawPeak, 0.1);

    for (double rate : { 48000.0, 44100.0, 96000.0, 192000.0, 22050.0 })
    {
        SCOPED_TRACE (rate);
        AtlasVoice voice;
        voice.prepare (rate);
        const double step = AtlasVoice::renderRate / rate;

        double worst = 0.0;
        int compared = 0;
        for (int n = 0;; ++n)
        {
            const float y = voice.next (kNote, kTimbre, kColour, kModel, false);
            const double t = (n + 1) * step - 16.0;
            // Past the resampler's start-up (its 32 taps reach back before
            // the first sample) and the oscillator's own first cycle.
            if (t < 1000.0)
                continue;
            const auto k = (size_t) t;
            if (k + 1 >= raw.size())
                break;
            const double f = t - (double) k;
            const double expected = raw[k] + f * (raw[k + 1] - raw[k]);
            worst = std::max (worst, std::abs ((double) y - expected));
            ++compared;
        }
        EXPECT_GT (compared, 1000);
        EXPECT_LT (worst, 0.0005 * rawPeak);
    }
}
