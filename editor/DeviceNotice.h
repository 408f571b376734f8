#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zorlin
{
// The strip that says the audio device went away: over the top of the rack,
// just below the toolbar, while the status it follows says so, and nothing
// otherwise. It asks nothing of the user and holds up nothing: the app
// reconnects by itself, and the strip goes when sound runs again.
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

private:
    void valueChanged (juce::Value&) override;
    static int textWidth();

    juce::Value away;
};
} // namespace zorlin
