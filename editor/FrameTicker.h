#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zorlin
{

// Calls a tick about thirty times a second, riding on the display frames of
// a component's window where it has one.
//
// A window's peer calls its frame listeners anyway (it looks for finished
// paints on each frame), so ticking from there adds no wake-up of its own:
// the app's timer thread is not woken thirty extra times a second. Frames
// come faster than ticks (60 or 100 a second, more on fast displays); a tick
// is due every 1/30 s on a fixed schedule, and the first frame within half
// a frame of that moment runs it, so ticks keep 30 a second on average and
// none comes later than one frame after its moment.
//
// Without frames - no window yet, a component drawn only into images, a
// window system that stops calling - a 30 Hz timer ticks instead. While
// frames arrive that timer only looks in a few times a second to see that
// they still do; once they have stopped for a while it ticks again itself.
//
// The owner may hold the ticks (a window nobody can see): `running` is asked
// at every frame and timer call before anything else, and while it answers
// false no tick runs. The first call after it answers true again ticks at
// once, whatever the schedule says, so that a window shown again is brought
// up to date before the frame that paints it.
class FrameTicker : private juce::Timer
{
public:
    static constexpr double periodMs = 1000.0 / 30.0;
    // How long frames may stay away before the timer takes over.
    static constexpr double staleMs = 100.0;
    // How often the timer looks in while frames drive the ticks.
    static constexpr int watchMs = 250;

    // `component` must outlive the ticker.
    FrameTicker (juce::Component& component, std::function<void()> onTick);
    ~FrameTicker() override;

    // A display frame at `nowMs` (milliseconds on any steady clock).
    void frame (double nowMs);
    // The fallback timer's call at `nowMs`.
    void timerFired (double nowMs);

    // Whether frames drive the ticks now.
    bool followingFrames() const noexcept { return framesArrive; }

    // Whether ticks may run now; none: always.
    std::function<bool()> running;

private:
    void timerCallback() override;
    void tick (double nowMs);
    // Whether a tick runs at nowMs, one that is due `earlyMs` from now
    // counting as due: never while held, at once when the hold has ended.
    bool due (double nowMs, double earlyMs);

    std::function<void()> onTick;
    juce::VBlankAttachment frames;
    bool framesArrive = false;
    double lastFrameMs = 0.0;
    double lastFrameGapMs = 0.0;
    double dueMs = 0.0;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (FrameTicker)
};

} // namespace zorlin
