#pragma once

#include "editor/PluginEditor.h"
#include "tests/editor/EditorRig.h"
#include "tests/support/MessagePump.h"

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

// Shows a desktop component and runs what the showing posted (layout, focus,
// repaints). The tests press and type through the peer, which takes events
// whether or not the X server has mapped the window yet.
inline void show (juce::Component& window)
{
    window.setVisible (true);
    EXPECT_TRUE (testing_support::flushMessages());
}

// An editor shown in such a window for as long as this lives.
struct ShownEditor
{
    explicit ShownEditor (ZorlinEditor& editor)
    {
        window.setContentNonOwned (&editor, true);
        show (window);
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
    EXPECT_TRUE (testing_support::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, "a menu to open"));
    return juce::Component::getCurrentlyModalComponent();
}

} // namespace gui_testing
