#pragma once

#include "engine/PluginProcessor.h"

#include <juce_events/juce_events.h>

// Watches the first preset computer's slot changes and glides the knobs to the
// patch stored for the new slot. Runs on the message thread at 30 Hz.
class ZorlinProcessor::Morpher : public juce::Timer
{
public:
    explicit Morpher (ZorlinProcessor& p) : processor (p) {}
    ~Morpher() override { stopTimer(); }

    void timerCallback() override;

    // Ends a running glide where it is and takes the present slot change as seen.
    void stop();

    bool isMorphing() const noexcept { return morphing; }
    int lastSeenChange() const noexcept { return lastChangeCount; }

private:
    ZorlinProcessor& processor;
    bool morphing = false;
    int lastChangeCount = 0;
};
