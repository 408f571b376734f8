// The editor's tick on display frames: thirty ticks a second at any frame
// rate, none later than a frame after its moment, and a timer in their place
// whenever frames do not come.

#include "editor/FrameTicker.h"
#include "tests/editor/EditorRig.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <vector>

using zorlin::FrameTicker;

namespace
{
// A ticker on a component with no window: frames and the timer's calls are
// handed to it by the test, on a clock of the test's own.
struct TickerRig
{
    juce::Component component;
    std::vector<double> ticks;
    double now = 10000.0;
    FrameTicker ticker { component, [this] { ticks.push_back (now); } };

    // Frames every `gapMs` for `forMs`; how many were given.
    size_t frames (double gapMs, double forMs)
    {
        size_t given = 0;
        for (const auto end = now + forMs; now < end; now += gapMs, ++given)
            ticker.frame (now);
        return given;
    }

    // The timer's calls every `gapMs` for `forMs`, with no frames.
    void timerCalls (double gapMs, double forMs)
    {
        for (const auto end = now + forMs; now < end; now += gapMs)
            ticker.timerFired (now);
    }

    int ticksSince (double from) const
    {
        return (int) std::count_if (ticks.begin(), ticks.end(), [from] (double t) { return t >= from; });
    }
};
} // namespace

TEST (FrameTicker, TicksThirtyTimesASecondAtEveryFrameRate)
{
    struct Case
    {
        double framesPerSecond;
    };
    for (const auto c : { Case { 60.0 }, Case { 100.0 }, Case { 75.0 }, Case { 120.0 }, Case { 144.0 }, Case { 240.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.framesPerSecond << " frames a second");
        TickerRig rig;
        const auto gap = 1000.0 / c.framesPerSecond;
        rig.frames (gap, 500.0);
        const auto from = rig.now;
        rig.frames (gap, 4000.0);

        EXPECT_TRUE (rig.ticker.followingFrames());
        const auto count = rig.ticksSince (from);
        EXPECT_GE (count, 119);
        EXPECT_LE (count, 121);

        // No tick later than a frame after its moment, none in a burst.
        for (size_t i = 1; i < rig.ticks.size(); ++i)
        {
            const auto interval = rig.ticks[i] - rig.ticks[i - 1];
            EXPECT_LE (interval, FrameTicker::periodMs + gap + 1.0e-6) << "tick " << i;
            EXPECT_GE (interval, FrameTicker::periodMs - gap - 1.0e-6) << "tick " << i;
        }
    }
}

TEST (FrameTicker, FramesSlowerThanTheTickTickOnEveryFrame)
{
    TickerRig rig;
    const auto given = rig.frames (1000.0 / 24.0, 2000.0);
    EXPECT_EQ (rig.ticks.size(), given);
}

TEST (FrameTicker, TheTimerTicksWhileFramesStayAwayAndWatchesWhileTheyCome)
{
    TickerRig rig;
    // Before any frame the timer is the tick.
    rig.timerCalls (FrameTicker::periodMs, 1000.0);
    EXPECT_FALSE (rig.ticker.followingFrames());
    EXPECT_EQ (rig.ticks.size(), 30u);

    // Frames take over; the timer's calls between them tick nothing.
    rig.ticks.clear();
    for (int i = 0; i < 100; ++i)
    {
        rig.ticker.frame (rig.now);
        if (i % 25 == 0)
            rig.ticker.timerFired (rig.now + 1.0);
        rig.now += 10.0;
    }
    EXPECT_TRUE (rig.ticker.followingFrames());
    EXPECT_GE (rig.ticks.size(), 29u);
    EXPECT_LE (rig.ticks.size(), 31u);

    // The frames stop: the timer's next call within the grace keeps quiet,
    // later ones tick again.
    rig.ticks.clear();
    rig.now += FrameTicker::staleMs / 2.0;
    rig.ticker.timerFired (rig.now);
    EXPECT_TRUE (rig.ticks.empty()) << "frames were late but not gone";
    rig.now += FrameTicker::staleMs;
    rig.timerCalls (FrameTicker::periodMs, 1000.0);
    EXPECT_FALSE (rig.ticker.followingFrames());
    EXPECT_EQ (rig.ticks.size(), 30u);

    // And frames coming back take over again.
    rig.frames (1000.0 / 60.0, 200.0);
    EXPECT_TRUE (rig.ticker.followingFrames());
}

TEST (FrameTicker, AStallIsNotMadeUpWithABurst)
{
    TickerRig rig;
    rig.frames (10.0, 300.0);
    // Half a second without a frame (a long paint, a modal loop).
    rig.now += 500.0;
    rig.ticks.clear();
    rig.frames (10.0, 100.0);
    ASSERT_FALSE (rig.ticks.empty());
    EXPECT_LE (rig.ticks.size(), 4u) << "a tick a period, not the missed ones at once";
    for (size_t i = 1; i < rig.ticks.size(); ++i)
        EXPECT_GE (rig.ticks[i] - rig.ticks[i - 1], FrameTicker::periodMs - 10.0);
}

// A window nobody sees: its frames still come and tick nothing, the timer
// does not take over from them, and the first frame once it is seen again
// ticks at once, off the schedule, before the schedule goes on.
TEST (FrameTicker, HeldTicksRunNoneAndTheFirstFrameAfterTicksAtOnce)
{
    TickerRig rig;
    bool seen = true;
    int asked = 0;
    rig.ticker.running = [&] { ++asked; return seen; };
    const auto gap = 1000.0 / 60.0;
    rig.frames (gap, 500.0);
    ASSERT_FALSE (rig.ticks.empty());

    seen = false;
    rig.ticks.clear();
    asked = 0;
    const auto given = rig.frames (gap, 1000.0);
    for (int i = 0; i < 4; ++i)
        rig.ticker.timerFired (rig.now + (double) i);
    EXPECT_TRUE (rig.ticks.empty());
    EXPECT_EQ ((size_t) asked, given) << "every frame looks";
    EXPECT_TRUE (rig.ticker.followingFrames()) << "frames still arrive: the timer only watches";

    // Frames stop too (the window gone with them): the timer reigns, and
    // ticks nothing either.
    rig.now += 2.0 * FrameTicker::staleMs;
    rig.timerCalls (FrameTicker::periodMs, 500.0);
    EXPECT_FALSE (rig.ticker.followingFrames());
    EXPECT_TRUE (rig.ticks.empty());

    // Seen again: its first frame ticks, then thirty a second as before.
    seen = true;
    rig.ticks.clear();
    rig.ticker.frame (rig.now);
    ASSERT_EQ (rig.ticks.size(), 1u) << "the frame it is seen again on";
    rig.now += 1.0;
    rig.ticker.frame (rig.now);
    EXPECT_EQ (rig.ticks.size(), 1u) << "the next waits for its moment";
    const auto from = rig.now;
    rig.frames (gap, 2000.0);
    EXPECT_GE (rig.ticksSince (from), 59);
    EXPECT_LE (rig.ticksSince (from), 61);

    // Hidden for a single frame of 120 a second just after a tick: the
    // frame it is seen again on ticks, though the schedule would wait two
    // more frames.
    const auto fast = 1000.0 / 120.0;
    rig.ticks.clear();
    while (rig.ticks.empty())
        rig.frames (fast, fast);
    seen = false;
    rig.frames (fast, fast);
    seen = true;
    rig.frames (fast, fast);
    EXPECT_EQ (rig.ticks.size(), 2u);

    // The same when the timer is what looks.
    seen = false;
    rig.now += 2.0 * FrameTicker::staleMs;
    rig.timerCalls (FrameTicker::periodMs, 200.0);
    rig.ticks.clear();
    seen = true;
    rig.ticker.timerFired (rig.now);
    EXPECT_EQ (rig.ticks.size(), 1u);
}

TEST (FrameTicker, WithoutAWindowTheTimerRunsTheTick)
{
    juce::Component component;
    int ticks = 0;
    FrameTicker ticker (component, [&ticks] { ++ticks; });
    EXPECT_TRUE (testing_support::pumpUntil ([&ticks] { return ticks >= 3; }, "three ticks of the timer"));
    EXPECT_FALSE (ticker.followingFrames());
}

TEST (FrameTicker, AnEditorWithoutAWindowStillTicks)
{
    editor_testing::EditorRig rig;
    rig.processor.apvts.state.setProperty ("patchName", "Tide Pool", nullptr);
    EXPECT_TRUE (testing_support::pumpUntil ([&rig] { return rig.editor->patchNameButton.getButtonText().startsWith ("Tide Pool"); },
                                             "the tick to show the new patch name"));
}
