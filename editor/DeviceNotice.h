#pragma once

#include "engine/AudioDeviceState.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zorlin
{
// The strip that says why the app is silent: no audio device at a start, or
// the device that played went away. It lies in the main window's title bar,
// beside the Options button whose menu chooses a device, where it covers no
// control. It asks nothing of the user and holds up nothing: the app opens a
// device by itself once one is there, and the strip goes when sound runs.
// Presses go through it to the title bar beneath (a drag still moves the
// window), and while the pointer is over it the strip all but fades out, so
// what it lies on can be seen.
class DeviceNotice : public juce::Component
{
public:
    static constexpr const char* noDeviceText =
        "No audio device is available. Choose one in Options > Audio/MIDI Settings...";
    static constexpr const char* wentAwayText =
        "Audio stopped: the audio device went away. Tidewell reconnects when it is back.";
    static constexpr int height = 24;
    static constexpr int inset = 12;

    DeviceNotice();
    ~DeviceNotice() override;

    // Shows the words for `state`, or nothing while sound plays.
    void show (AudioDeviceState state);
    AudioDeviceState shownState() const noexcept { return state; }
    // What the strip says; empty while it is hidden.
    juce::String text() const;

    // Puts the strip at the left of `room`, centred in its height: as wide as
    // its text and no wider than `room`.
    void place (juce::Rectangle<int> room);

    void paint (juce::Graphics& g) override;

    // Whether the pointer is over the strip, which then shows what is beneath.
    bool isSteppedAside() const noexcept { return steppedAside; }
    static constexpr float alphaAside = 0.12f;

    // The pointer anywhere in the app, while the strip shows.
    void mouseMove (const juce::MouseEvent& e) override { pointerAt (e.getScreenPosition()); }
    void mouseDrag (const juce::MouseEvent& e) override { pointerAt (e.getScreenPosition()); }
    void mouseExit (const juce::MouseEvent& e) override { pointerAt (e.getScreenPosition()); }

private:
    void visibilityChanged() override;
    void pointerAt (juce::Point<int> screenPosition);
    int textWidth() const;

    AudioDeviceState state = AudioDeviceState::plays;
    juce::Rectangle<int> room;
    bool steppedAside = false;
    bool listening = false;
};
} // namespace zorlin
