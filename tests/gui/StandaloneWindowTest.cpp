// The app's own main window: JUCE's standalone window with the rack in it.
// The notice of why there is no sound lies in its title bar beside Options,
// over no control, and lets presses through to the title bar; keys that
// reach the window itself after a press on its title bar are the rack's.

#include "app/StandaloneApp.h"
#include "editor/PluginEditor.h"
#include "tests/gui/RackWindow.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using State = zorlin::AudioDeviceState;

struct StandaloneWindow : ::testing::Test
{
    // A session of its own: nothing is read from or saved to a settings file.
    juce::QvxStandaloneWindow window { "Tidewell", juce::Colours::black, new juce::PropertySet(), true };

    StandaloneWindow() { gui_testing::show (window); }

    ZorlinProcessor& processor() { return *dynamic_cast<ZorlinProcessor*> (window.pluginHolder->processor.get()); }
    ZorlinEditor& editor() { return *dynamic_cast<ZorlinEditor*> (processor().getActiveEditor()); }
    juce::String patchName() { return processor().apvts.state["patchName"].toString(); }

    bool sendKey (const juce::KeyPress& key)
    {
        auto* peer = window.getPeer();
        return peer != nullptr && peer->handleKeyPress (key);
    }
};

TEST_F (StandaloneWindow, TheAudioNoticeLiesInTheTitleBarBesideOptions)
{
    ASSERT_NE (processor().getActiveEditor(), nullptr);
    const auto& notice = window.audioNoticeShown();
    EXPECT_FALSE (notice.isVisible());

    const auto rack = window.getLocalArea (&editor(), editor().getLocalBounds());
    for (const auto state : { State::noDevice, State::wentAway })
    {
        window.showAudioState (state);
        ASSERT_TRUE (notice.isVisible());
        const auto bounds = notice.getBounds();
        SCOPED_TRACE (notice.text() + " at " + bounds.toString());
        EXPECT_TRUE (window.getTitleBarArea().contains (bounds)) << "in the title bar " << window.getTitleBarArea().toString();
        EXPECT_GE (bounds.getX(), 8 + 60) << "right of Options";
        ASSERT_NE (window.getMinimiseButton(), nullptr);
        EXPECT_LE (bounds.getRight(), window.getMinimiseButton()->getX()) << "left of the title bar's buttons";
        EXPECT_FALSE (rack.intersects (bounds)) << "over the rack " << rack.toString();
        EXPECT_GT (bounds.getWidth(), 300) << "room for its words";
        // A press on it reaches the title bar, which a drag moves the window by.
        EXPECT_EQ (window.getComponentAt (bounds.getCentre()), &window);
    }

    window.showAudioState (State::plays);
    EXPECT_FALSE (notice.isVisible());
}

TEST_F (StandaloneWindow, KeysThatReachTheWindowAfterATitleBarPressAreTheRacksShortcuts)
{
    const auto start = patchName();
    editor().randomButton.onClick();
    const auto rolled = patchName();
    ASSERT_NE (rolled, start);

    // A press on the title bar takes the keyboard focus from the rack.
    const auto bar = window.getTitleBarArea();
    gui_testing::pressAt (window, { bar.getCentreX(), bar.getCentreY() }, juce::ModifierKeys::leftButtonModifier);
    ASSERT_TRUE (testing_support::flushMessages());
    ASSERT_FALSE (editor().hasKeyboardFocus (true)) << "the press left the focus in the rack: nothing to show";

    const struct
    {
        const char* what;
        juce::KeyPress key;
        const juce::String& expected;
    } steps[] {
        { "Ctrl+Z undoes", juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 'z'), start },
        { "Ctrl+Shift+Z redoes", juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 'Z'), rolled },
        { "Ctrl+Z again", juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 'z'), start },
        { "Ctrl+Y redoes", juce::KeyPress ('y', juce::ModifierKeys::ctrlModifier, 'y'), rolled },
    };
    for (const auto& step : steps)
    {
        EXPECT_TRUE (sendKey (step.key)) << step.what << ": the key was not taken";
        EXPECT_EQ (patchName(), step.expected) << step.what;
    }

    // F11 takes the screen and gives it back.
    EXPECT_TRUE (sendKey (juce::KeyPress (juce::KeyPress::F11Key)));
    EXPECT_TRUE (window.isFullScreen());
    EXPECT_TRUE (sendKey (juce::KeyPress (juce::KeyPress::F11Key)));
    EXPECT_FALSE (window.isFullScreen());

    // A key that is no shortcut is not taken.
    EXPECT_FALSE (sendKey (juce::KeyPress ('q')));
}
} // namespace
