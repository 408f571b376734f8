#include "engine/PluginProcessor.h"

bool ZorlinProcessor::auditionPatchAudio (const juce::AudioBuffer<float>& preview)
{
    // A preview without channels has nothing to play; the audio thread would
    // otherwise index channel -1.
    if (preview.getNumChannels() <= 0)
        return false;

    // Copy and free outside the lock: the audio thread only ever tries it.
    auto copy = std::make_unique<juce::AudioBuffer<float>> (preview);
    {
        const juce::SpinLock::ScopedLockType lock (auditionLock);
        std::swap (auditionBuffer, copy);
        auditionPosition = 0.0;
        auditionPlaying = true;
    }
    return true;
}

void ZorlinProcessor::stopAudition()
{
    const juce::SpinLock::ScopedLockType lock (auditionLock);
    auditionPlaying = false;
}

void ZorlinProcessor::renderAudition (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const juce::SpinLock::ScopedTryLockType lock (auditionLock);
    if (! lock.isLocked())
        return;

    if (! auditionPlaying || auditionBuffer == nullptr || numSamples <= 0)
        return;

    const auto& preview = *auditionBuffer;
    const int length = preview.getNumSamples();
    const int previewChannels = preview.getNumChannels();
    if (length < 2 || previewChannels <= 0)
        return;

    // The preview was rendered at 48 kHz: stepping by 48000 / rate keeps its
    // pitch and duration on any device.
    const double step = 48000.0 / juce::jmax (preparedSampleRate, 1.0);
    const double fade = 960.0;
    double p = auditionPosition;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto gain = (float) juce::jlimit (0.0, 1.0, juce::jmin (p, (double) length - p) / fade);
        const int i0 = (int) p;
        const auto frac = (float) (p - i0);
        const int i1 = juce::jmin (i0 + 1, length - 1);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const auto* s = preview.getReadPointer (juce::jmin (c, previewChannels - 1));
            buffer.setSample (c, i, (s[i0] + (s[i1] - s[i0]) * frac) * gain);
        }

        p += step;
        if (p >= (double) length)
            p = 0.0;
    }
    auditionPosition = p;
}
