#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Where a window of the app stands on the screen: wholly on the user area
// of a display (the screen less menu bar, dock and panels), frame included.
namespace zorlin::screenFit
{

// The frame a window manager is taken to draw around a window whose peer
// reports none (yet): what a typical title bar and border take.
inline const juce::BorderSize<int> typicalFrame { 30, 4, 4, 4 };

enum class Placement
{
    centred,  // in the middle of the area
    nearest   // moved as little as it takes
};

// The top-left corner for a window of `bounds` whose frame (drawn outside
// its bounds by a window manager) is `frame`, so that window and frame lie
// on `userArea`. A window larger than the area keeps its top-left edges on
// it: the title bar and the left edge stay reachable.
juce::Point<int> placedTopLeft (juce::Rectangle<int> bounds, juce::BorderSize<int> frame,
                                juce::Rectangle<int> userArea, Placement how);

// The display a window placed `how` goes on: centred, the one that holds
// `over` (the app's main window) when that is on the desktop, else the
// primary display; nearest, the one the window is on.
const juce::Displays::Display* displayFor (const juce::Component& window, Placement how,
                                           const juce::Component* over = nullptr);

// Moves a window on the desktop, by the frame its peer reports: centred on
// the display that holds `over` (or the primary display), or as little as it
// takes onto the display it is on.
void placeOnScreen (juce::Component& window, Placement how, const juce::Component* over = nullptr);

// placeOnScreen, and first a resizable window larger than the user area of
// that display less its frame is made no larger (no smaller than its own
// limits allow).
void fitOnScreen (juce::Component& window, Placement how, const juce::Component* over = nullptr);

// Whether a window and the frame its peer reports lie wholly on the user
// area of the display it is on; false while the frame is not known.
bool liesOnScreen (const juce::Component& window);

// Brings every window the app opens wholly onto the screen, frame included.
//
// A window manager draws its frame (title bar and border) around a window
// with a native title bar, and tells its size only once the window is
// mapped: a window placed before, centred or kept on the screen by its own
// size alone, ends up with its frame, or its bottom edge and what lies there,
// off the screen. So each window is watched from when it shows until its
// frame is known and for a moment after, while the window manager may still
// move it, and is placed again by the real frame whenever it leaves the
// screen meanwhile. Windows the app places itself are handed in with
// `watch`; every other top-level window (JUCE's dialogs, alerts and file
// choosers) is caught as it takes the keyboard focus. A window is watched
// once: where the user later moves it is the user's choice. Menus, call-outs
// and tooltips are left to JUCE, which keeps them on the screen itself.
//
// Message thread only. The timer runs only while a window is watched.
class WindowsOnScreen : private juce::FocusChangeListener, private juce::Timer
{
public:
    WindowsOnScreen();
    ~WindowsOnScreen() override;

    // The one the app runs, or null (in tests, or before the app started).
    static WindowsOnScreen* running() noexcept;

    // Watches a window that shows now or is about to: once its frame is
    // known it is placed `how` (centred: once, the first time, on the
    // display that holds `over`), then only moved as little as it takes.
    void watch (juce::Component& window, Placement how, juce::Component* over = nullptr);

    bool isWatching (const juce::Component& window) const;

    static constexpr int tickMs = 50;
    // How long a window is kept on the screen after its frame is known.
    static constexpr int settleMs = 2000;
    // How long a window that shows is waited for to have a frame (under no
    // window manager, a window with a native title bar never has one).
    static constexpr int frameWaitMs = 5000;

private:
    struct Watched
    {
        juce::Component::SafePointer<juce::Component> window;
        Placement how;
        juce::Component::SafePointer<juce::Component> over;
        juce::uint32 since = 0;
        juce::uint32 framedAt = 0;
        bool framed = false;
    };

    void globalFocusChanged (juce::Component* focused) override;
    void timerCallback() override;
    // False once the window needs no more watching.
    bool tend (Watched& w, juce::uint32 now);

    std::vector<Watched> watched;
};

} // namespace zorlin::screenFit
