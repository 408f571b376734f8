#pragma once

// Waiting on the message loop for something that happens asynchronously: a
// posted message, a timer's tick, a window the X server maps, a menu shown.
// A fixed pump of a few milliseconds holds on a quiet machine and fails on
// one whose every core is busy; these run the loop until the awaited thing
// is there, so they cost a quiet machine nothing and hold on a busy one.

#include "tests/support/Deadlines.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace testing_support
{

constexpr int wideDeadlineMs = deadlines::eventMs;

// Runs the message loop until `ready` holds or `deadlineMs` pass. Succeeds at
// once if `ready` already holds; a failure names what was awaited, so write
// `ASSERT_TRUE (pumpUntil (..., "the menu to open"))`.
template <typename Predicate>
::testing::AssertionResult pumpUntil (Predicate&& ready, const std::string& what, int deadlineMs = wideDeadlineMs)
{
    auto* messages = juce::MessageManager::getInstance();
    const auto end = juce::Time::getMillisecondCounterHiRes() + deadlineMs;
    while (! ready())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return ::testing::AssertionFailure() << "gave up after " << deadlineMs << " ms waiting for " << what;
        messages->runDispatchLoopUntil (1);
    }
    return ::testing::AssertionSuccess();
}

// Posts a marker behind everything already queued and runs the loop until the
// marker has run: the queue is first in, first out, so every message posted
// before the call (a button's command, an async update, a modal callback) has
// been handled. Messages those handlers post in turn may still be pending.
inline ::testing::AssertionResult flushMessages (int deadlineMs = wideDeadlineMs)
{
    auto handled = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([handled] { handled->store (true); });
    return pumpUntil ([&] { return handled->load(); }, "the messages already queued to be handled", deadlineMs);
}

// Runs the loop until a timer of `intervalMs`, started now, has fired once: a
// timer started earlier with a shorter interval has ticked at least once more
// by then, whatever the machine's load delayed.
inline ::testing::AssertionResult letATimerRun (int intervalMs, const std::string& what)
{
    struct Probe : juce::Timer
    {
        void timerCallback() override
        {
            stopTimer();
            fired = true;
        }
        bool fired = false;
    } probe;
    probe.startTimer (intervalMs);
    return pumpUntil ([&] { return probe.fired; }, what);
}

} // namespace testing_support
