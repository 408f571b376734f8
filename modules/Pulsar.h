#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace zorlin
{

// Clock and ratchet generator. One clock (a swung internal oscillator plus
// the edges of the clock input) drives a tick output, two dividers, a random
// "tock" and bursts of ratchets whose count per burst follows a rule.
class Pulsar : public Module
{
public:
    enum In { ClkIn, RatIn };
    enum Out { Tick, DivA, DivB, Ratchet, Tock };
    enum Rule { Up, Down, UpDown, Random, Drunk };
    enum Lamp { TickLamp, DivALamp, DivBLamp, RatchetLamp };

    // A set of divisions the two Div knobs choose from.
    struct DivSet
    {
        const char* name;
        int divisions[16];
        int count;
    };

    static const std::array<DivSet, 7>& divSets();

    Pulsar (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    ~Pulsar() override = default;
    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;

    // Moves the ratchet count on to the next burst's by the given rule, never
    // above limit (1..8).
    void advanceRule (int rule, int limit) noexcept;

    // Installed by the processor; null counts as a ratio of 1.
    const std::atomic<float>* tempoRatio = nullptr;

    // 1 while tick, divA, divB or ratchet is high at the end of a block.
    std::array<std::atomic<float>, 4> lampLevels {};

    // Set by another thread to restart the clock at the next block.
    std::atomic<bool> resetRequest { false };

private:
    float nextRandom() noexcept;
    void requestReset() noexcept;
    void fireRatchet() noexcept;

    float clockPhase = 0.0f, swingPhase = 0.0f;
    int dividerA = 0, dividerB = 0;
    std::array<int, 5> pulses {};  // samples each output stays high, by Out
    int ratchetCount = 1, ratchetDirection = 1;
    int burstInterval = 48000;
    int countdown = -1, spacing = 0, ratchetsRemaining = 0, samplesSinceBurst = 0;
    int pulseLength = 192;
    bool clockHigh = false, ratchetHigh = false, ratchetArmed = false;
    std::uint64_t randomState = 1;

    std::atomic<float>* rate = nullptr;
    std::atomic<float>* swing = nullptr;
    std::atomic<float>* run = nullptr;
    std::atomic<float>* divA = nullptr;
    std::atomic<float>* divB = nullptr;
    std::atomic<float>* rule = nullptr;
    std::atomic<float>* limit = nullptr;
    std::atomic<float>* density = nullptr;
    std::atomic<float>* set = nullptr;
};

} // namespace zorlin
