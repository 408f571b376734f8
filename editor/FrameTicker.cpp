#include "editor/FrameTicker.h"

#include <limits>

namespace zorlin
{

namespace
{
    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

FrameTicker::FrameTicker (juce::Component& component, std::function<void()> tickFunction)
    : onTick (std::move (tickFunction)),
      frames (&component, [this] { frame (nowMs()); })
{
    startTimer ((int) periodMs);
}

FrameTicker::~FrameTicker()
{
    stopTimer();
}

void FrameTicker::frame (double now)
{
    const auto gap = now - lastFrameMs;
    lastFrameMs = now;

    if (! framesArrive)
    {
        // The first frame after the timer's reign: the next tick is due one
        // period after the timer's last, and the timer only watches now.
        framesArrive = true;
        lastFrameGapMs = 0.0;
        startTimer (watchMs);
        if (due (now, 0.0))
            tick (now);
        return;
    }

    // Half a frame early is nearer the moment than half a frame late.
    lastFrameGapMs = juce::jlimit (0.0, periodMs, gap);
    if (due (now, 0.5 * lastFrameGapMs))
        tick (now);
}

void FrameTicker::timerFired (double now)
{
    if (framesArrive)
    {
        if (now - lastFrameMs < staleMs)
            return;
        // The frames have stopped: the timer ticks again.
        framesArrive = false;
        startTimer ((int) periodMs);
    }
    // The ticking timer fires on the period itself: every call is due.
    if (due (now, std::numeric_limits<double>::infinity()))
        tick (now);
}

bool FrameTicker::due (double now, double early)
{
    if (running != nullptr && ! running())
    {
        held = true;
        return false;
    }
    if (held)
    {
        held = false;
        return true;
    }
    return now >= dueMs - early;
}

void FrameTicker::timerCallback()
{
    timerFired (nowMs());
}

void FrameTicker::tick (double now)
{
    // The schedule moves on by whole periods; after a stall (a long paint,
    // a modal loop) it starts again from now rather than catching up with
    // a burst of ticks.
    dueMs += periodMs;
    if (dueMs < now - periodMs || dueMs > now + 2.0 * periodMs)
        dueMs = now + periodMs;
    if (onTick != nullptr)
        onTick();
}

} // namespace zorlin
