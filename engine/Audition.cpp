#include "engine/PluginProcessor.h"

void ZorlinProcessor::renderAudition (juce::AudioBuffer<float>&, int) noexcept {}

void ZorlinProcessor::auditionPatchAudio (const juce::AudioBuffer<float>&) {}

void ZorlinProcessor::stopAudition()
{
    const juce::SpinLock::ScopedLockType lock (auditionLock);
    auditionPlaying = false;
}
