#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace zorlin
{

// Noise and random voltages: white, pink and red noise, two smoothly
// wandering voltages, one quantised and two skewed sample-and-hold voltages.
// Every random number comes from one xorshift64* generator per instance,
// reseeded on every prepare so a patch always plays the same sequence.
class UncertaintyDrive : public Module
{
public:
    enum In { RateCv1, RateCv2, QrvPulse, SrvPulse1, SrvPulse2 };
    enum Out { White, Pink, Red, Fluct1, Fluct2, Qrv, Srv1, Srv2 };

    UncertaintyDrive (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    ~UncertaintyDrive() override = default;
    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;

    // The two wandering voltages divided by 10 (0..1), written after every
    // block for the panel lamps.
    std::array<std::atomic<float>, 2> fluctLevel {};

    // Set from another thread to clear the held values; taken at the start of
    // the next block.
    std::atomic<bool> resetRequest { false };

private:
    // One draw: uniform in 0..1 with 24-bit resolution.
    float draw() noexcept;

    struct Fluctuation
    {
        float phase = 0.0f, previous = 0.5f, next = 0.5f;
        float value() const noexcept { return previous + (next - previous) * phase; }
    };

    std::uint64_t rng = 1;
    float pink0 = 0.0f, pink1 = 0.0f, pink2 = 0.0f;
    float red = 0.0f;
    std::array<Fluctuation, 2> fluct {};
    float heldQrv = 0.0f, heldSrv1 = 0.0f, heldSrv2 = 0.0f;
    std::array<bool, 3> wasHigh {};

    std::atomic<float>* pRate1;
    std::atomic<float>* pRate2;
    std::atomic<float>* pBits;
    std::atomic<float>* pSkew;
};

} // namespace zorlin
