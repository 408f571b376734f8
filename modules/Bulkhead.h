#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"

#include <array>
#include <atomic>

namespace zorlin
{

// Four small utility bays, each one of five processors picked by its Type
// knob and shaped by K1 and K2. Bays 1 and 2 carry control voltages, bays 3
// and 4 audio; the only difference in behaviour is the LFO's offset.
class Bulkhead : public Module
{
public:
    enum In { In1, Mod1, In2, Mod2, In3, Mod3, In4, Mod4 };
    enum Out { Out1, Out2, Out3, Out4 };
    enum Type { Atten, Slew, AR, VCA, LFO };

    static constexpr int bayCount = 4;

    Bulkhead (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    ~Bulkhead() override = default;
    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;

    // Peak output of each bay's last block, 0..1, for the panel's lamps.
    std::array<std::atomic<float>, bayCount> bayMeters {};

private:
    struct Bay
    {
        float level = 0.0f;     // slew output, or the VCA's smoothed gain
        float lfoPhase = 0.0f;
        float envelope = 0.0f;  // AR level, 0..1
        int lastType = -1;

        std::atomic<float>* type = nullptr;
        std::atomic<float>* k1 = nullptr;
        std::atomic<float>* k2 = nullptr;

        void clear() noexcept { level = lfoPhase = envelope = 0.0f; }
    };

    float renderBay (Bay& bay, int b, int numSamples) noexcept;

    std::array<Bay, bayCount> bays;
};

} // namespace zorlin
