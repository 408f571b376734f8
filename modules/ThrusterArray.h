#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"
#include "modules/dsp/InstructionSet.h"

#include <array>
#include <atomic>

namespace zorlin
{

// Four attack/decay envelopes, 0..10 V: a linear attack and an exponential
// decay, one-shot (Transient), held by the gate (Sustained) or free-running
// (Cyclic). Every time follows the processor's tempo ratio so a patch keeps
// its proportions when the clock tempo changes.
class ThrusterArray : public Module
{
public:
    static constexpr int numEnvelopes = 4;

    enum In
    {
        Trig1, Trig2, Trig3, Trig4,
        Attack1, Attack2, Attack3, Attack4,
        Decay1, Decay2, Decay3, Decay4
    };
    enum Out { Env1, Env2, Env3, Env4 };

    enum Mode { Transient, Sustained, Cyclic };

    ThrusterArray (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    ~ThrusterArray() override = default;

    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void process (int numSamples) override;

    // Installed by the processor; null counts as a ratio of 1.
    const std::atomic<float>* tempoRatio = nullptr;

    // Envelope levels 0..1 at the end of the last block, for the panel lamps.
    std::array<std::atomic<float>, numEnvelopes> levels {};

    // Held by the panel's PULSE buttons; a set flag is a high gate.
    std::array<std::atomic<bool>, numEnvelopes> manualGate {};

private:
    // The block pass, built for the baseline and for AVX2 + FMA.
    void runProcess (int numSamples);
   #if TIDEWELL_HAS_VECTOR_BUILD
    TIDEWELL_VECTOR_TARGET void processVector (int numSamples);
   #endif

    enum Stage { Idle, Attack, Sustain, Decay };

    struct Envelope
    {
        int stage = Idle;
        float level = 0.0f;
        bool previousGate = false;
    };

    std::array<Envelope, numEnvelopes> envelopes {};

    std::array<std::atomic<float>*, numEnvelopes> attack {};
    std::array<std::atomic<float>*, numEnvelopes> decay {};
    std::array<std::atomic<float>*, numEnvelopes> mode {};
};

} // namespace zorlin
