/*
 * Keeps desktop windows, together with the frame a window manager draws around them, inside the
 * user area of a display. placedTopLeft does the arithmetic on plain rectangles, displayFor picks
 * the display, and placeOnScreen and fitOnScreen read the peer's frame and apply the result;
 * fitOnScreen first shrinks a resizable window that is too large. WindowsOnScreen registers itself
 * in a file-level pointer while it exists. It gathers windows from watch and from focus changes,
 * and a timer passes each one through tend until it is settled or given up, stopping once the list
 * is empty.
 */
#include "editor/ScreenFit.h"

#include <algorithm>

namespace zorlin::screenFit
{

juce::Point<int> placedTopLeft (juce::Rectangle<int> bounds, juce::BorderSize<int> frame,
                                juce::Rectangle<int> userArea, Placement how)
{
    // All clamping works on the window plus its frame, so the frame stays on the area as well; the
    // frame is taken off again at the end.
    auto outer = frame.addedTo (bounds);
    if (how == Placement::centred)
        outer.setCentre (userArea.getCentre());

    // Right and bottom first, then left and top, so that a window too large
    // for the area hangs off its right and bottom only.
    outer.setX (juce::jmin (outer.getX(), userArea.getRight() - outer.getWidth()));
    outer.setY (juce::jmin (outer.getY(), userArea.getBottom() - outer.getHeight()));
    // Example: on an area spanning x 0 to 1920, an outer box 2000 wide at x 100 first moves to x
    // -80, then back to 0 here, so its extra 80 pixels hang off the right.
    outer.setX (juce::jmax (outer.getX(), userArea.getX()));
    outer.setY (juce::jmax (outer.getY(), userArea.getY()));
    // Example: with a frame of top 30 and sides 4, an outer box at (0, 0) puts the window itself
    // at (4, 30).
    return frame.subtractedFrom (outer).getPosition();
}

namespace
{
    // Without a window manager there is no frame outside the window; JUCE's
    // own title bar and border lie inside its bounds.
    juce::BorderSize<int> frameOf (const juce::Component& window)
    {
        // Until the peer reports a frame this gives a zero border, so placement then goes by the
        // bounds alone.
        if (auto* peer = window.getPeer())
            if (const auto reported = peer->getFrameSizeIfPresent())
                return *reported;
        return {};
    }

    // Tells a reported frame apart from the zero border that frameOf falls back to, which
    // frameOf's result alone cannot do.
    bool frameKnown (const juce::Component& window)
    {
        auto* peer = window.getPeer();
        return peer != nullptr && static_cast<bool> (peer->getFrameSizeIfPresent());
    }

    // Set on every window passed to watch and never cleared, so globalFocusChanged adds a window
    // at most once.
    const juce::Identifier watchedMark { "screenFitWatched" };

    // Set by the constructor and cleared by the destructor only if it still points at that
    // instance; running() returns it.
    WindowsOnScreen* theRunningOne = nullptr;
} // namespace

const juce::Displays::Display* displayFor (const juce::Component& window, Placement how, const juce::Component* over)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (how == Placement::nearest)
        return displays.getDisplayForRect (frameOf (window).addedTo (window.getScreenBounds()));
    // A window that belongs with the main window opens where the user
    // looks: on the screen that shows the main window, frame included.
    if (over != nullptr && over->isOnDesktop())
        return displays.getDisplayForRect (frameOf (*over).addedTo (over->getScreenBounds()));
    // Can be null; both callers check for that before using it.
    return displays.getPrimaryDisplay();
}

void placeOnScreen (juce::Component& window, Placement how, const juce::Component* over)
{
    // A window that is not on the desktop has no peer or screen position to move.
    if (! window.isOnDesktop())
        return;

    const auto frame = frameOf (window);
    const auto bounds = window.getScreenBounds();
    const auto* display = displayFor (window, how, over);
    if (display == nullptr)
        return;

    const auto at = placedTopLeft (bounds, frame, display->userArea, how);
    // Moves the window only when the computed corner differs from where it already is.
    if (at != bounds.getPosition())
        window.setTopLeftPosition (at);
}

void fitOnScreen (juce::Component& window, Placement how, const juce::Component* over)
{
    if (! window.isOnDesktop())
        return;
    const auto frame = frameOf (window);
    const auto bounds = window.getScreenBounds();
    if (const auto* display = displayFor (window, how, over))
    {
        const auto area = display->userArea;
        // Example: on an area 1920 wide with a frame of 4 on each side, a 2000-wide window is
        // limited to 1912.
        const auto width = juce::jmin (bounds.getWidth(), area.getWidth() - frame.getLeftAndRight());
        const auto height = juce::jmin (bounds.getHeight(), area.getHeight() - frame.getTopAndBottom());
        auto* resizable = dynamic_cast<juce::ResizableWindow*> (&window);
        // Only a resizable window that is not full screen and too large is shrunk; jmax keeps each
        // side at least 1 when the frame is wider than the area.
        if (resizable != nullptr && resizable->isResizable() && ! resizable->isFullScreen()
            && (width < bounds.getWidth() || height < bounds.getHeight()))
            resizable->setSize (juce::jmax (1, width), juce::jmax (1, height));
    }
    // Placement runs after the resize, so it uses the new size.
    placeOnScreen (window, how, over);
}

bool liesOnScreen (const juce::Component& window)
{
    if (! frameKnown (window))
        return false;
    const auto outer = frameOf (window).addedTo (window.getScreenBounds());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (outer);
    return display != nullptr && display->userArea.contains (outer);
}

//==============================================================================
WindowsOnScreen::WindowsOnScreen()
{
    jassert (theRunningOne == nullptr);
    theRunningOne = this;
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

WindowsOnScreen::~WindowsOnScreen()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    if (theRunningOne == this)
        theRunningOne = nullptr;
}

WindowsOnScreen* WindowsOnScreen::running() noexcept
{
    return theRunningOne;
}

void WindowsOnScreen::watch (juce::Component& window, Placement how, juce::Component* over)
{
    window.getProperties().set (watchedMark, true);
    for (auto& w : watched)
    {
        if (w.window == &window)
        {
            // Watching a window again restarts it: the wait begins anew and framed is cleared, so
            // it is placed afresh.
            w = { &window, how, over, juce::Time::getMillisecondCounter() };
            return;
        }
    }
    watched.push_back ({ &window, how, over, juce::Time::getMillisecondCounter() });
    // The timer starts with the first entry and stops in timerCallback once the list is empty.
    if (! isTimerRunning())
        startTimer (tickMs);
}

bool WindowsOnScreen::isWatching (const juce::Component& window) const
{
    for (const auto& w : watched)
        if (w.window == &window)
            return true;
    return false;
}

void WindowsOnScreen::globalFocusChanged (juce::Component* focused)
{
    auto* top = focused != nullptr ? focused->getTopLevelComponent() : nullptr;
    if (top == nullptr || dynamic_cast<juce::TopLevelWindow*> (top) == nullptr
        || top->getProperties().contains (watchedMark))
        return;
    // Temporary peers, such as menus and tooltips, are skipped.
    if (auto* peer = top->getPeer(); peer == nullptr || (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0)
        return;
    watch (*top, Placement::nearest);
}

void WindowsOnScreen::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    // An entry is removed as soon as tend returns false for it.
    watched.erase (std::remove_if (watched.begin(), watched.end(), [&] (Watched& w) { return ! tend (w, now); }),
                   watched.end());
    if (watched.empty())
        stopTimer();
}

bool WindowsOnScreen::tend (Watched& w, juce::uint32 now)
{
    auto* window = w.window.getComponent();
    if (window == nullptr)
        return false;
    // Waits for the window to show with a known frame, and gives up frameWaitMs after watch;
    // unsigned subtraction stays right across counter wraparound.
    if (! window->isShowing() || ! frameKnown (*window))
        return now - w.since < (juce::uint32) frameWaitMs;

    if (! w.framed)
    {
        w.framed = true;
        w.framedAt = now;
        // On the first known frame the window is placed once as requested, including over.
        fitOnScreen (*window, w.how, w.over.getComponent());
    }
    else if (! liesOnScreen (*window))
    {
        // After that it is only moved back, as little as it takes, when it leaves the screen.
        fitOnScreen (*window, Placement::nearest);
    }
    // Watching ends settleMs after the frame became known.
    return now - w.framedAt < (juce::uint32) settleMs;
}
} // namespace zorlin::screenFit
