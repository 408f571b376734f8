#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"

#include <atomic>
#include <cstdint>

namespace zorlin
{

// The eight-slot preset computer. The module only counts: it steps a slot
// index forward, back and forth or at random, on its own rate or on pulses,
// and pulses at every step. What a slot holds is the slot morpher's business;
// it watches the published counters of the first instance.
class FlightComputer : public Module
{
public:
    enum In { InAdvance, numIns };
    enum Out { OutChange, numOuts };
    enum Order { Forward, PingPong, Random };

    FlightComputer (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    ~FlightComputer() override = default;
    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;

    // Audio thread: a program change selects a slot directly.
    void selectSlot (int programNumber);

    // Published for the morpher (message thread): changeCount grows at every
    // slot change, currentSlot is the slot it changed to. shownSlot is written
    // by the morpher and only read by the panel.
    std::atomic<int> changeCount { 0 };
    std::atomic<int> currentSlot { 0 };
    std::atomic<int> shownSlot { 0 };

private:
    int slotCount() const noexcept;
    void changeTo (int slot) noexcept;
    // The slot after the current one, by the order; moves the ping-pong
    // direction and the random state along.
    int nextSlot (int mode, int count) noexcept;

    std::atomic<float>* rate;
    std::atomic<float>* run;
    std::atomic<float>* order;
    std::atomic<float>* slots;
    std::atomic<float>* morph;

    static constexpr uint64_t randomSeed = 0x9E3779B97F4A7C15ull;

    double phase = 0.0;
    int pulseCountdown = 0;
    int pulseLength = 192;
    int slot = 0;
    int slotDirection = 1;
    bool prevAdvance = false;
    uint64_t randomState = randomSeed;
};

} // namespace zorlin
