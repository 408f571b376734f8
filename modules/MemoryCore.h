#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"

namespace zorlin
{

class MemoryCore : public Module
{
public:
    MemoryCore (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    static const ParamTable& parameterTable();

    void process (int numSamples) override;

    // Message thread: the recorded events as the LOOP "ev" text, and back.
    juce::String encode() const;
    void decode (const juce::String& text);
    // Message thread: drops every event.
    void clear();

    // Written by the processor before every block.
    std::atomic<double> hostTempo { 0.0 };
};

} // namespace zorlin
