#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"
#include "engine/ConnectionSignals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

namespace zorlin
{

// The rack's door to MIDI and OSC. Incoming notes, one controller, clock and
// transport become voltages; voltages patched into its inputs become MIDI and
// OSC on the way out. It owns no parameters: every option lives in the shared
// signals block so the connections dialog can change it without a call.
class Translator : public Module
{
public:
    enum In
    {
        InPitch,
        InGate,
        InVelocity,
        InCc,
        InOsc1,
        InOsc2,
        InOsc3,
        InOsc4,
        InClock,
        InRun,
        numIns
    };

    enum Out
    {
        OutPitch,
        OutPulse,
        OutVel,
        OutCc,
        OutClock,
        OutRun,
        OutOsc1,
        OutOsc2,
        OutOsc3,
        OutOsc4,
        numOuts
    };

    static constexpr int maxTicksPerBlock = 256;

    explicit Translator (ConnectionSignals& signals);
    ~Translator() override = default;

    // Empty: every option lives in the signals block.
    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;

    // Audio thread: one incoming message with its sample offset in the coming
    // block. Only clock ticks use the offset; everything else holds for the
    // whole block.
    void receive (const juce::MidiMessage& message, int sampleOffset);

    // Audio thread, after the graph pass: appends the block's MIDI output to
    // midi at sample positions and queues it for the connections.
    void outputMidi (juce::MidiBuffer& midi, int numSamples);

    // Audio thread, at the start of a block that carries a reset request:
    // forget held notes, transport, this block's ticks and old OSC triggers.
    void resetInput() noexcept;

    ConnectionSignals& signals;

    // 1 while a note is held, for the panel's lamp.
    std::atomic<float> activity { 0.0f };

private:
    void noteOn (int note, float velocity) noexcept;
    void releaseNote (int note) noexcept;
    void clearNotes() noexcept;

    // Adds one message to the host buffer and, while the connections run,
    // to their output queue.
    void send (juce::MidiBuffer& midi, const uint8_t* bytes, int size, int position, uint32_t gen) noexcept;

    // Input side, shared between receive() and process() under noteLock.
    juce::SpinLock noteLock;
    std::vector<int> noteStack;
    int currentNote = 60;
    bool gateOn = false;
    bool retrigger = false;
    float velocityVolts = 0.0f;

    // Input side, audio thread only.
    float ccVolts = 0.0f;
    bool transportRunning = false;
    std::array<int, maxTicksPerBlock> tickOffsets {};
    int tickCount = 0;
    std::array<uint32_t, 4> lastOscTrigger {};

    // Output side.
    int heldNote = -1;
    int lastOutChannel = 1;
    int lastCcValue = 0;
    int lastCcNumber = 1;
    int ccCountdown = 0;
    bool prevGate = false, prevClock = false, prevRun = false;
    std::array<bool, 4> prevOsc {};

    // Storage sized in prepare() and handed to the host's MIDI buffer in the
    // first block, so adding events never grows it on the audio thread.
    juce::MidiBuffer spareMidi;
    size_t midiBytesNeeded = 0;
    bool spareReady = false;
};

} // namespace zorlin
