#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"
#include "modules/dsp/StepRow.h"

#include <array>
#include <atomic>

namespace zorlin
{

// Dual 16-stage step sequencer. Each row loops over its stages on its own
// internal clock (rate x tempo ratio while Run is on) and on every rising edge
// at its clock input, quantising the stage knob to a scale and sending a pulse
// per step.
class FlightPath : public Module
{
public:
    enum In { ClkA, ClkB };
    enum Out { CvA, PulseA, CvB, PulseB };

    // One scale: `count` notes per octave, in semitones above the root.
    struct Scale
    {
        const char* name;
        int count;
        int semitones[12];
    };

    // The scales by Scale choice index; the Orbit, the generator and the
    // assistant index the same table.
    static const std::array<Scale, 16>& scales();

    // A stage value of 0..10 V spread over three octaves of scale degrees that
    // start one octave below the root, as a pitch in volts (0.1 V a semitone).
    static float quantize (float volts, float scaleValue, float rootValue) noexcept;

    FlightPath (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    ~FlightPath() override = default;
    static const ParamTable& parameterTable();
    static const PortTable& portTable();
    // The parameters of a sequencer row with `stages` stages; the Orbit's
    // table is the same with twelve.
    static ParamTable sequencerTable (int stages);

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;

    // Installed by the processor; null counts as a ratio of 1.
    const std::atomic<float>* tempoRatio = nullptr;

    // Current stage index 0..15 of each row, for the panel's step lamps.
    std::array<std::atomic<int>, 2> activeSteps {};

    // Set by another thread to restart both rows at the next block.
    std::atomic<bool> resetRequest { false };

    static constexpr int stageCount = 16;

private:
    struct Row
    {
        StepRow seq;

        std::atomic<float>* rate = nullptr;
        std::atomic<float>* gate = nullptr;
        std::atomic<float>* stages = nullptr;
        std::atomic<float>* glide = nullptr;
        std::atomic<float>* run = nullptr;
        std::atomic<float>* root = nullptr;
        std::atomic<float>* scale = nullptr;
        std::atomic<float>* quant = nullptr;
        std::array<std::atomic<float>*, stageCount> stage {};
        std::array<std::atomic<float>*, stageCount> play {};
    };

    void renderRow (Row& row, const Port& clock, Port& cv, Port& pulse, int numSamples) noexcept;

    std::array<Row, 2> rows;
    int pulseLength = 240;
};

} // namespace zorlin
