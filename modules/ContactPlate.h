#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"

#include <atomic>

namespace zorlin
{

// A row of fifteen touch keys played on the panel. The panel writes which pad
// is held and how hard; the module turns that into a gliding pitch, a gate
// that dips at every new touch, and a smoothed pressure voltage.
class ContactPlate : public Module
{
public:
    enum Out { OutPitch, OutPulse, OutPress, numOuts };

    static constexpr int numPads = 15;

    ContactPlate (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    ~ContactPlate() override = default;
    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;

    // Written by the panel (message thread).
    std::atomic<int> touchKey { 0 };
    std::atomic<bool> touchGate { false };
    std::atomic<bool> touchRetrigger { false };
    std::atomic<float> touchPressure { 0.0f };

    // 1 while a pad is held, for the panel's lamp.
    std::atomic<float> lamp { 0.0f };

private:
    std::atomic<float>* transpose;
    std::atomic<float>* glide;

    float pitchState = 0.0f;
    float pressureState = 0.0f;
};

} // namespace zorlin
