#include "engine/PluginProcessor.h"
#include "modules/Translator.h"

void ZorlinProcessor::handleMidiInput (juce::MidiBuffer& midi, int numSamples)
{
    juce::ignoreUnused (numSamples);
    for (const auto metadata : midi)
        midiModule->receive (metadata.getMessage(), metadata.samplePosition);
    midi.clear();
}
