#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"

namespace zorlin
{

class Conflux : public Module
{
public:
    Conflux (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    static const ParamTable& parameterTable();

    void process (int numSamples) override;

};

} // namespace zorlin
