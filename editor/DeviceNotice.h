#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zorlin
{
// The strip that says the audio device went away: over the top of the rack,
// just below the toolbar, while the status it follows says so, and nothing
// otherwise. It asks nothing of the user and holds up nothing: the app
// reconnects by itself, and the strip goes when sound runs again. Presses go
// through it to the rack beneath, and while the pointer is over it the strip
// all but fades out, so the controls it lies on can be seen and used.
class DeviceNotice : public juce::Component, private juce::Value::Listener
{
public:
    static constexpr const char* text = "Audio stopped: the audio device went away. Tidewell reconnects when it is back.";
    static constexpr int height = 24;
    static constexpr int gapBelowToolbar = 6;
    static constexpr int inset = 12;

    // Follows `away` (true: the device is away), which its owner sets.
    explicit DeviceNotice (const juce::Value& away);
    ~DeviceNotice() override;

    // Puts the strip at the top left of `rack`, the visible rack between the
    // drawers below the toolbar, as wide as its text and no wider than `rack`.
    void place (juce::Rectangle<int> rack);

    void paint (juce::Graphics& g) override;

    // Whether the pointer is over the strip, which then shows what is beneath.
    bool isSteppedAside() const noexcept { return steppedAside; }
    static constexpr float alphaAside = 0.12f;

    // The pointer anywhere in the app, while the strip shows.
    void mouseMove (const juce::MouseEvent& e) override { pointerAt (e.getScreenPosition()); }
    void mouseDrag (const juce::MouseEvent& e) override { pointerAt (e.getScreenPosition()); }
    void mouseExit (const juce::MouseEvent& e) override { pointerAt (e.getScreenPosition()); }

private:
    void valueChanged (juce::Value&) override;
    void visibilityChanged() override;
    void pointerAt (juce::Point<int> screenPosition);
    static int textWidth();

    juce::Value away;
    bool steppedAside = false;
    bool listening = false;
};
} // namespace zorlin
