#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"

namespace zorlin
{

class FlightComputer : public Module
{
public:
    FlightComputer (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    static const ParamTable& parameterTable();

    void process (int numSamples) override;

    // Audio thread: a program change selects a slot directly.
    void selectSlot (int programNumber);

    std::atomic<int> changeCount { 0 };
    std::atomic<int> currentSlot { 0 };
    std::atomic<int> shownSlot { 0 };

};

} // namespace zorlin
