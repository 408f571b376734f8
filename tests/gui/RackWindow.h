#pragma once

#include "editor/PluginEditor.h"
#include "tests/editor/EditorRig.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
