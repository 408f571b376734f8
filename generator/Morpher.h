#pragma once

#include "engine/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <utility>
#include <vector>

// Watches the first preset computer's slot changes, loads the patch stored
// for the new slot and glides every knob to it over the computer's morph time.
// Runs on the message thread at 30 Hz. Its loads and glides write the patch
// directly, so they are never undo steps.
//
// While an editor is open, the editor's own 30 Hz tick looks for slot
// changes (takeUpSlotChange), and the morpher's timer runs only while a
// glide does: an idle app is not woken thirty more times a second to find
// nothing changed. Without an editor the timer looks for them itself.
class ZorlinProcessor::Morpher : public juce::Timer,
                                  public zorlin::PatchFollower
{
public:
    // Knob values in getValue() space (0..1), in parameter order.
    using KnobValues = std::vector<std::pair<juce::RangedAudioParameter*, float>>;

    explicit Morpher (ZorlinProcessor& p) : processor (p) { processor.addPatchFollower (this); }
    ~Morpher() override
    {
        stopTimer();
        processor.removePatchFollower (this);
    }

    void timerCallback() override;
    // A change that asks for it ends the glide where it stands.
    void patchApplied (const zorlin::PatchDraft& draft) override;

    // Begins the load of a slot the computer moved to since the last look;
    // false when it has not moved.
    bool takeUpSlotChange();
    // Runs the timer exactly while it has something to do: a glide, or
    // watching for slot changes nobody else watches. Only the live
    // processor's morpher has a timer at all.
    void runTimerAsNeeded();

    // Loads the patch of `slot` (picking and storing one for an empty slot)
    // and starts the glide toward it.
    void begin (int slot);

    ZorlinProcessor& processor;
    KnobValues fromValues;     // every gliding knob before the load
    KnobValues toValues;       // the same knobs after it, same order
    double elapsed = 0.0;      // seconds since the glide began
    double duration = 0.0;     // the glide's length in seconds
    int lastChange = 0;        // the computer's change counter as last seen
    int pickCount = 0;         // random picks made for empty slots
    bool morphing = false;
    bool live = false;             // runs a timer on the message thread
    bool watchedElsewhere = false; // an editor's tick takes up slot changes

    static constexpr double tickSeconds = 1.0 / 30.0;
    // Morph times at or below this switch the patch at once.
    static constexpr double shortestGlide = 0.02;

private:
    // "f:" or "l:" reference of a random patch for an empty slot.
    juce::String pick (int slot, int factorySize);
    // False, with nothing changed, when the file cannot be used. The knobs
    // `standing` holds keep their values (see StandingKnobs).
    bool loadLibraryPatch (const juce::String& path, zorlin::StandingKnobs& standing);

    JUCE_DECLARE_NON_COPYABLE (Morpher)
};
