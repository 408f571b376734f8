#pragma once

#include "engine/Module.h"
#include "engine/ParamSpec.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace zorlin
{

// A loop recorder for a pitch/gate pair. It stores note events, not audio:
// every change of the gate while recording becomes one event with its place
// in the loop and the pitch at that moment, and playback replays them. The
// events travel with the patch as text (encode / decode).
class MemoryCore : public Module
{
public:
    enum In { InPitch, InGate, InClock, numIns };
    enum Out { OutPitch, OutGate, OutBar, numOuts };

    // As many events as recording can make; a loaded text never holds more.
    static constexpr int maxEvents = 4096;

    struct Ev
    {
        int32_t tick;   // samples from the loop start
        float pitch;    // volts
        bool gate;
    };

    MemoryCore (juce::AudioProcessorValueTreeState& state, const juce::String& key);
    ~MemoryCore() override = default;
    static const ParamTable& parameterTable();
    static const PortTable& portTable();

    void prepare (double newSampleRate, int blockSize) override;
    void process (int numSamples) override;

    // Message thread. The text is one "tick:pitch:gate," group per event.
    juce::String encode() const;
    void decode (const juce::String& text);
    // Message thread: drops every event (the panel's clear, a patch load).
    void clearLoop();
    // Message thread: whether the loop holds a note to play, that is at
    // least one gate-on event; a loop of gate-offs alone plays nothing.
    bool holdsNote() const;

    // Written by the processor before every block: the host's tempo, 0 when
    // there is none.
    std::atomic<double> hostTempo { 0.0 };

    // For the panel.
    std::atomic<float> publishedPosition { 0.0f };
    std::atomic<int> publishedCount { 0 };
    std::atomic<bool> recordingFlag { false };

private:
    static int countGateOns (const std::vector<Ev>& list) noexcept;

    // The events in tick order (list order among equal ticks), so playback
    // finds the events of a position without scanning the whole list.
    using TickIndex = std::vector<uint16_t>;
    static void buildIndex (const std::vector<Ev>& list, TickIndex& index);

    // Audio thread, under the lock.
    void append (const Ev& e) noexcept;
    void playEventsAt (int position) noexcept;
    void emptyList() noexcept;

    std::atomic<float>* bars;
    std::atomic<float>* tempo;
    std::atomic<float>* record;
    std::atomic<float>* play;
    std::atomic<float>* overdub;
    std::atomic<float>* quantize;

    // Both lists have room for maxEvents, so the audio thread never grows
    // them; the lock guards them and the play cursor.
    mutable juce::SpinLock eventLock;
    std::vector<Ev> events;
    TickIndex byTick;
    // Counts every change of the events (under the lock), so encode() knows
    // whether its last text still stands for them.
    uint32_t edits = 0;

    // Message thread: the last text encode() made and the count it was made at.
    mutable juce::String encodedText;
    mutable uint32_t encodedEdits = 0;
    mutable bool encodedValid = false;
    void keepEncoded (const juce::String& text, uint32_t atEdits) const;

    // Message thread: the last text decode() read and the count it left,
    // and what the last two texts read encode to. Every undo and redo loads
    // each loop again, mostly from a text read before.
    juce::String decodedText;
    uint32_t decodedEdits = 0;
    bool decodedValid = false;
    struct KnownText
    {
        juce::String decoded, encoded;
        bool valid = false;
    };
    mutable std::array<KnownText, 2> knownTexts;
    mutable size_t nextKnown = 0;

    // byTick[playCursor] is the first event at or after cursorPosition; a
    // position other than cursorPosition needs a search first.
    int playCursor = 0;
    int cursorPosition = -1;
    bool cursorValid = false;

    // Only a change of Record seen between two blocks empties the loop. After
    // construction, prepare() or a loaded loop the first block just takes the
    // switch's position, so a loop saved with Record on survives its reload.
    std::atomic<bool> adoptRecordLevel { true };
    bool prevRecord = false;

    int loopPosition = 0;
    int holdCountdown = 0;
    int barCountdown = 0;
    int pulseLength = 240;
    bool prevGateIn = false;
    bool prevClockIn = false;
    bool playGate = false;
    float playPitch = 0.0f;
};

} // namespace zorlin
