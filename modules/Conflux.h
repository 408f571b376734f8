#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"

#include <array>
#include <atomic>

namespace zorlin
{

// Six-channel stereo mixer in volts: level and equal-power pan per channel
// (channels 1 and 2 with a pan CV), a preamp on channel 1, a master level and
// an envelope follower that turns the output level into a CV.
class Conflux : public Module
{
public:
    enum In { In1, In2, In3, In4, In5, In6, PanCv1, PanCv2 };
    enum Out { OutL, OutR, Env };

    static constexpr int numChannels = 6;

    Conflux (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;

    // Panel meters, 0..1: each channel's peak after its level, then the outputs.
    std::array<std::atomic<float>, numChannels> channelMeters;
    std::atomic<float> leftMeter { 0.0f }, rightMeter { 0.0f };

private:
    std::array<std::atomic<float>*, numChannels> levelKnobs {};
    std::array<std::atomic<float>*, numChannels> panKnobs {};
    std::atomic<float>* gainKnob = nullptr;
    std::atomic<float>* masterKnob = nullptr;

    float envelope = 0.0f;
    float envelopeCoeff = 0.001f;
};

} // namespace zorlin
