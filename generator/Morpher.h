#pragma once

#include "engine/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <utility>
#include <vector>

// Watches the first preset computer's slot changes, loads the patch stored
// for the new slot and glides every knob to it over the computer's morph time.
// Runs on the message thread at 30 Hz. Its loads and glides write the patch
// directly, so they are never undo steps.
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

    static constexpr double tickSeconds = 1.0 / 30.0;
    // Morph times at or below this switch the patch at once.
    static constexpr double shortestGlide = 0.02;

private:
    // "f:" or "l:" reference of a random patch for an empty slot.
    juce::String pick (int slot, int factorySize);
    // False, with nothing changed, when the file cannot be used.
    bool loadLibraryPatch (const juce::String& path);

    JUCE_DECLARE_NON_COPYABLE (Morpher)
};
