#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"
#include "engine/ConnectionSignals.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace zorlin
{

class Translator : public Module
{
public:
    explicit Translator (ConnectionSignals& signals);

    void process (int numSamples) override;

    // Audio thread: one incoming message with its sample offset in the block.
    void receive (const juce::MidiMessage& message, int sampleOffset);
    // Audio thread, after the graph pass: the block's MIDI output.
    void outputMidi (juce::MidiBuffer& midi, int numSamples);

    ConnectionSignals& signals;
};

} // namespace zorlin
