#include "engine/PluginProcessor.h"

void ZorlinProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void ZorlinProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName ("PARAMS"))
            apvts.replaceState (juce::ValueTree::fromXml (*xml));
}

void ZorlinProcessor::installDefaultPatch() {}
void ZorlinProcessor::ensureCabinetDefaults() {}
void ZorlinProcessor::refreshPlacedHints() {}
void ZorlinProcessor::applyPreset (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return;
    currentProgram = index;
}
