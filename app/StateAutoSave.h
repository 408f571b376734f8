#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <functional>

class ZorlinProcessor;

namespace zorlin
{
// Keeps the settings file close behind the live patch, so that a crash or a
// kill loses at most the last moment of work. A change of the processor's
// state tree (knobs, cables, cabinet, every subsystem's keys) or of a
// recorded loop schedules one save a short delay later; changes made before
// it is due join it. The save writes only a state that differs from the one
// written last (or found at start-up): refreshing the state's mirrors, which
// many readers do, touches the tree without changing the patch.
// Message thread only.
class StateAutoSave : private juce::Timer, private juce::ValueTree::Listener
{
public:
    static constexpr int defaultDelayMs = 2000;

    // `live` gives the processor playing now (a reset to the default state
    // replaces it); `write` stores a state (getStateInformation's bytes) into
    // the settings and writes the file, and gives the reason when the write
    // failed. `fileHoldsState` false: the file has no state of the live
    // processor yet (a first start, a file set aside), so its state is saved
    // after the delay even without an edit.
    //
    // A failed write is told to `failed` once, with the reason, and tried
    // again later, at intervals that double up to a minute: a disk that was
    // full takes the patch as soon as there is room, without a write of the
    // whole state every few seconds meanwhile. Only after a write that
    // succeeds is a new failure told.
    using Write = std::function<juce::String (const juce::MemoryBlock&)>;
    using Failed = std::function<void (const juce::String& reason)>;
    StateAutoSave (std::function<ZorlinProcessor*()> live, Write write, bool fileHoldsState,
                   int delayMs = defaultDelayMs, Failed failed = {});
    ~StateAutoSave() override;

    // Whether a change is waiting for its save.
    bool isPending() const noexcept { return pending; }
    // Whether the last write failed: the file lags behind the patch.
    bool isFailing() const noexcept { return failing; }

private:
    void timerCallback() override;
    void save();
    // Sets when the timer next looks.
    void lookAgain();
    void follow();
    void watchLoops();
    void changed();
    juce::MemoryBlock stateOf (ZorlinProcessor&);

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { changed(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { changed(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { changed(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { changed(); }
    void valueTreeRedirected (juce::ValueTree&) override { changed(); }

    std::function<ZorlinProcessor*()> live;
    Write write;
    Failed failed;
    const int delayMs;

    // The processor whose tree this listens to. A weak reference: a reset
    // deletes it, and its successor may take the same address.
    juce::WeakReference<ZorlinProcessor> watched;
    // Whether the next processor followed starts from the file's state.
    bool nextIsSaved;

    // What each loop recorder showed at the last tick.
    struct LoopSeen
    {
        int count = 0;
        bool recording = false;
    };
    std::array<LoopSeen, 12> loopsSeen {};

    // The state the file holds, as far as this object knows.
    juce::MemoryBlock written;
    bool pending = false;
    bool saving = false;
    bool failing = false;
    int retryMs = 0;
    double dueAt = 0.0;

    JUCE_DECLARE_NON_COPYABLE (StateAutoSave)
};
} // namespace zorlin
