/*
 * Tests previewing audio in place of the live patch. auditionPatchAudio loads a buffer and resets
 * the read position; each processBlock then plays the preview in a loop, with fades, resampled to
 * the host rate, until stopAudition returns to the live output. The ramp helper makes every sample
 * equal its index, so an output value shows where the preview was read and at what fade gain. The
 * processor's public auditionPosition, auditionPlaying and auditionLock are read or held directly
 * so the tests can watch or block the audio path.
 */
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// A preview whose sample k is k (left) and -k (right), so the read position
// can be seen in the output.
juce::AudioBuffer<float> ramp (int channels, int length)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < length; ++k)
            b.setSample (c, k, c == 0 ? (float) k : -(float) k);
    return b;
}

std::vector<float> play (ZorlinProcessor& p, int channels, int samples)
{
    // Resets the output bus to the requested channel count, so one processor can be rendered both
    // mono and stereo.
    p.setPlayConfigDetails (0, channels, p.getSampleRate(), 512);
    juce::AudioBuffer<float> out (channels, samples);
    juce::MidiBuffer midi;
    p.processBlock (out, midi);
    // Only the last output channel is returned; for a mono output that is the only channel.
    return { out.getReadPointer (channels - 1), out.getReadPointer (channels - 1) + samples };
}
} // namespace

TEST (Audition, PlaysSampleForSampleAt48kWithFades)
{
    ZorlinProcessor p;
    p.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (p.auditionPatchAudio (ramp (1, 4000)));

    std::vector<float> left;
    // Nine 512-sample blocks give 4608 samples, covering the whole 4000-sample loop and 608
    // samples of its second pass.
    for (int block = 0; block < 9; ++block)
    {
        juce::AudioBuffer<float> out (2, 512);
        juce::MidiBuffer midi;
        p.processBlock (out, midi);
        left.insert (left.end(), out.getReadPointer (0), out.getReadPointer (0) + 512);
        EXPECT_EQ (out.getSample (1, 100), out.getSample (0, 100)) << "a mono preview sounds on both channels";
    }

    EXPECT_EQ (left[0], 0.0f) << "the first sample is faded to silence";
    // The fade-in spans 960 samples at 48 kHz, so at sample 480 the gain is 0.5 and ramp value 480
    // comes out as 240.
    EXPECT_FLOAT_EQ (left[480], 480.0f * 0.5f) << "half way through the fade-in";
    EXPECT_FLOAT_EQ (left[2000], 2000.0f) << "full level, sample for sample";
    // Sample 3500 is 500 samples before the loop end at 4000, so its gain is 500/960 and the
    // output is about 1822.9.
    EXPECT_FLOAT_EQ (left[3500], 3500.0f * (500.0f / 960.0f)) << "fading out toward the loop point";
    EXPECT_EQ (left[4000], 0.0f) << "the loop restarts exactly at the start";
    // Output 4100 is index 100 of the second pass, so the fade-in applies again: 100 × 100/960 ≈
    // 10.42.
    EXPECT_FLOAT_EQ (left[4100], 100.0f * (100.0f / 960.0f));
}

TEST (Audition, KeepsPitchAt441k)
{
    ZorlinProcessor p;
    p.prepareToPlay (44100.0, 512);
    ASSERT_TRUE (p.auditionPatchAudio (ramp (2, 48000)));
    juce::AudioBuffer<float> out (2, 512);
    juce::MidiBuffer midi;
    p.processBlock (out, midi);
    p.processBlock (out, midi);
    p.processBlock (out, midi);
    // Output sample 1024 + 100 reads preview position 1124 * 48000 / 44100.
    const double pos = 1124.0 * 48000.0 / 44100.0;
    // 1124 × 48000 / 44100 ≈ 1223.4, well past the fade-in, so the gain is 1; the 0.05 tolerance
    // allows for interpolating between ramp samples.
    EXPECT_NEAR (out.getSample (0, 100), (float) pos, 0.05f);
    EXPECT_NEAR (out.getSample (1, 100), -(float) pos, 0.05f) << "stereo previews keep their channels";
}

TEST (Audition, StereoPreviewOnAMonoOutputPlaysItsLeftChannel)
{
    ZorlinProcessor p;
    p.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (p.auditionPatchAudio (ramp (2, 4000)));
    const auto mono = play (p, 1, 512);
    // Only the left channel is played, not a mix: a mix of +300 and −300 would be silence, but the
    // left ramp value 300 at fade gain 300/960 gives 93.75.
    EXPECT_FLOAT_EQ (mono[300], 300.0f * (300.0f / 960.0f));
}

TEST (Audition, StopsAndRestarts)
{
    ZorlinProcessor p;
    p.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (p.auditionPatchAudio (ramp (1, 4000)));
    play (p, 2, 512);
    ASSERT_TRUE (p.auditionPatchAudio (ramp (1, 3000)));
    EXPECT_EQ (p.auditionPosition, 0.0) << "a new preview starts from the top";

    p.stopAudition();
    const auto live = play (p, 2, 512);
    // The live patch of a fresh processor is silent, so a peak of 0 proves the preview no longer
    // sounds.
    EXPECT_EQ (*std::max_element (live.begin(), live.end()), 0.0f) << "the live (silent) patch again";
}

TEST (Audition, BusyLockKeepsTheLiveOutputForThatBlock)
{
    ZorlinProcessor p;
    p.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (p.auditionPatchAudio (ramp (1, 4000)));
    {
        // While this thread holds the lock, processBlock cannot take it and renders the live patch
        // for that block instead.
        const juce::SpinLock::ScopedLockType hold (p.auditionLock);
        const auto live = play (p, 2, 512);
        EXPECT_EQ (*std::max_element (live.begin(), live.end()), 0.0f);
    }
    EXPECT_EQ (p.auditionPosition, 0.0) << "the preview did not advance";
    const auto preview = play (p, 2, 512);
    // Once the lock is released the same preview plays; positive ramp values after the fade-in
    // make the peak above 0.
    EXPECT_GT (*std::max_element (preview.begin(), preview.end()), 0.0f);
}

TEST (Audition, RefusesPreviewsItCannotPlay)
{
    ZorlinProcessor p;
    p.prepareToPlay (48000.0, 512);
    // A buffer with no channels is rejected, and nothing is set playing.
    EXPECT_FALSE (p.auditionPatchAudio (juce::AudioBuffer<float> (0, 100)));
    EXPECT_FALSE (p.auditionPlaying);

    // A one-sample buffer is accepted, yet rendering it gives no sound.
    ASSERT_TRUE (p.auditionPatchAudio (ramp (1, 1)));
    const auto out = play (p, 2, 64);
    EXPECT_EQ (*std::max_element (out.begin(), out.end()), 0.0f) << "a one-sample preview never plays";
}
