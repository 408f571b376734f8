#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"

namespace zorlin
{

class ThrusterArray : public Module
{
public:
    ThrusterArray (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    static const ParamTable& parameterTable();

    void process (int numSamples) override;

    // Installed by the processor; null counts as a ratio of 1.
    const std::atomic<float>* tempoRatio = nullptr;
};

} // namespace zorlin
