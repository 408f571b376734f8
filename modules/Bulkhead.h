#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"

namespace zorlin
{

class Bulkhead : public Module
{
public:
    Bulkhead (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    static const ParamTable& parameterTable();

    void process (int numSamples) override;

};

} // namespace zorlin
