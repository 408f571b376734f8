#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"

namespace zorlin
{

class VectorField : public Module
{
public:
    VectorField (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    static const ParamTable& parameterTable();

    void process (int numSamples) override;

};

} // namespace zorlin
