#include "engine/PluginProcessor.h"

void ZorlinProcessor::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) {}
void ZorlinProcessor::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) {}

void ZorlinProcessor::handleAsyncUpdate()
{
    if (onPatchChanged)
        onPatchChanged();
    if (onCabinetChanged)
        onCabinetChanged();
}
