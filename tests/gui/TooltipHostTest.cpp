// Tooltips show where the pointer rests, and nothing asks the X server where
// the pointer is while no tip can show.

#include "app/TooltipHost.h"
#include "app/XEventPump.h"
#include "tests/support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

using testing_support::flushMessages;
using testing_support::letATimerRun;
using testing_support::pumpUntil;

namespace
{
// A window with a labelled button in its left half and bare space in its
// right half.
struct TipWindow : juce::Component
{
    TipWindow()
    {
        button.setTooltip ("Stores the patch");
        addAndMakeVisible (button);
        setBounds (300, 300, 400, 200);
        addToDesktop (0);
        setVisible (true);
        // JUCE shows tips only while the app is the one in use: a window
        // opening takes the focus, as the app's own windows do.
        button.grabKeyboardFocus();
    }
    ~TipWindow() override { removeFromDesktop(); }

    void resized() override { button.setBounds (20, 20, 160, 160); }

    juce::Point<float> onButton() const { return localPointToGlobal (juce::Point<int> (100, 100)).toFloat(); }
    juce::Point<float> onBareSpace() const { return localPointToGlobal (juce::Point<int> (300, 100)).toFloat(); }

    juce::TextButton button { "SAVE" };
};

// Whether a tooltip window shows on the screen.
bool tipShows()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* tip = dynamic_cast<juce::TooltipWindow*> (desktop.getComponent (i)))
            if (tip->isVisible())
                return true;
    return false;
}

// Moves the real pointer in small steps, as a hand does: each step reaches
// the window as a pointer event from the X server.
void movePointer (juce::Point<float> from, juce::Point<float> to)
{
    for (int step = 1; step <= 4; ++step)
    {
        juce::Desktop::setMousePosition ((from + (to - from) * ((float) step / 4.0f)).roundToInt());
        EXPECT_TRUE (flushMessages());
    }
}

// Puts the pointer back where it was, so later tests find it where they
// expect it.
struct PointerKept
{
    ~PointerKept()
    {
        juce::Desktop::setMousePosition (where);
        EXPECT_TRUE (flushMessages());
    }
    juce::Point<int> where = juce::Desktop::getMousePosition();
};

// Far from every window a test opens.
const juce::Point<float> away { 2500.0f, 1550.0f };

bool pointerIsOver (const juce::Component& c)
{
    return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == &c;
}
} // namespace

TEST (TooltipHost, ShowsATipWhereThePointerRestsAndSleepsWhereNoneCanShow)
{
    const PointerKept kept;
    juce::Desktop::setMousePosition (away.roundToInt());
    TipWindow window;
    ASSERT_TRUE (flushMessages());
    // As in the app: the tooltip window's pointer queries leave events in
    // Xlib's queue that only the pump hands on.
    zorlin::XEventPump pump (&window);
    zorlin::TooltipHost host (100);
    EXPECT_FALSE (host.isAwake()) << "nothing moved over the app yet";

    struct Case
    {
        const char* what;
        bool toButton;   // else to the window's bare space
    };
    const Case cases[] { { "resting on the button", true }, { "resting on bare space", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto target = c.toButton ? window.onButton() : window.onBareSpace();
        movePointer (away, target);
        ASSERT_TRUE (pumpUntil ([&] { return host.isAwake(); }, "a pointer event to wake the host"));

        if (c.toButton)
        {
            ASSERT_TRUE (pumpUntil ([&] { return pointerIsOver (window.button); }, "the pointer to be over the button"));
            ASSERT_TRUE (pumpUntil ([&] { return tipShows(); }, "the button's tip to show"));

            // A tip on the screen keeps the host awake however long the
            // pointer rests: it must go when the pointer leaves.
            ASSERT_TRUE (letATimerRun (3 * host.restMs(), "three rest periods"));
            EXPECT_TRUE (host.isAwake());
            EXPECT_TRUE (tipShows());
        }
        else
        {
            // Resting where no tip can show: the tooltip window goes.
            EXPECT_TRUE (pumpUntil ([&] { return ! host.isAwake(); }, "the host to sleep with the pointer resting on bare space"));
        }

        movePointer (target, away);
        EXPECT_TRUE (pumpUntil ([&] { return ! tipShows(); }, "the tip to go with the pointer"));
        EXPECT_TRUE (pumpUntil ([&] { return ! host.isAwake(); }, "the host to sleep with the pointer away"));
    }
}

TEST (TooltipHost, AWindowOpenedLaterWakesItToo)
{
    const PointerKept kept;
    juce::Desktop::setMousePosition (away.roundToInt());
    zorlin::TooltipHost host (100);
    // It takes the focus as it opens: the host hears of it then.
    TipWindow later;
    zorlin::XEventPump pump (&later);
    ASSERT_TRUE (flushMessages());

    movePointer (away, later.onButton());
    ASSERT_TRUE (pumpUntil ([&] { return host.isAwake(); }, "a pointer event in the later window to wake the host"));
    EXPECT_TRUE (pumpUntil ([&] { return tipShows(); }, "the later window's tip to show"));
    movePointer (later.onButton(), away);
    EXPECT_TRUE (pumpUntil ([&] { return ! host.isAwake(); }, "the host to sleep with the pointer away"));
}
