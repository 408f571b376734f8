#pragma once

#include "editor/PluginEditor.h"
#include "tests/editor/EditorRig.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace gui_testing
{

// The window the standalone app uses: JUCE's own title bar, on the desktop.
struct RackWindow : juce::DocumentWindow
{
    RackWindow() : juce::DocumentWindow ("Tidewell", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (false);
    }
};

// An editor shown in such a window for as long as this lives.
struct ShownEditor
{
    explicit ShownEditor (ZorlinEditor& editor)
    {
        window.setContentNonOwned (&editor, true);
        window.setVisible (true);
        editor_testing::pumpMessages (50);
    }

    ~ShownEditor() { window.clearContentComponent(); }

    RackWindow window;
};

// A press and a release at `at` on `target`, sent through its peer as the
// system would send them.
inline void pressAt (juce::Component& target, juce::Point<int> at, juce::ModifierKeys buttons, juce::ModifierKeys keys = {})
{
    auto* peer = target.getPeer();
    if (peer == nullptr)
    {
        ADD_FAILURE() << "no peer for " << target.getName();
        return;
    }
    const auto where = peer->getComponent().getLocalPoint (&target, at).toFloat();
    static juce::int64 time = juce::Time::currentTimeMillis();
    const auto source = juce::MouseInputSource::InputSourceType::mouse;
    // Mouse events take the keyboard's modifiers from the global state.
    juce::ModifierKeys::currentModifiers = keys;
    peer->handleMouseEvent (source, where, keys, 0.0f, 0.0f, time += 10);
    peer->handleMouseEvent (source, where, keys.withFlags (buttons.getRawFlags()), 1.0f, 0.0f, time += 10);
    peer->handleMouseEvent (source, where, keys, 0.0f, 0.0f, time += 10);
    juce::ModifierKeys::currentModifiers = {};
}

// A press and a release at the target's centre.
inline void click (juce::Component& target, juce::ModifierKeys buttons, juce::ModifierKeys keys = {})
{
    pressAt (target, target.getLocalBounds().getCentre(), buttons, keys);
}

// The menu that opened last: menus take the modal state while they show.
inline juce::Component* openMenu()
{
    for (int i = 0; i < 50; ++i)
    {
        if (auto* menu = juce::Component::getCurrentlyModalComponent())
            return menu;
        editor_testing::pumpMessages (10);
    }
    return nullptr;
}

} // namespace gui_testing
