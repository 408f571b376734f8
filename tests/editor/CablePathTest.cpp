// The curve a cable hangs in, and the area a dragged cable may cover.

#include "editor/CablePath.h"

#include <gtest/gtest.h>

#include <cmath>

using zorlin::CablePath;

TEST (CablePath, SagAndControlPoints)
{
    const struct
    {
        const char* why;
        juce::Point<float> a, b;
        float height;
        float sag;
        juce::Point<float> control1, control2;
    } cases[] {
        { "level ends, plenty of room: 300 px x 0.16 + 26", { 100, 100 }, { 400, 100 }, 1000, 74, { 175, 174 }, { 325, 174 } },
        { "the lower end decides where the controls hang", { 400, 300 }, { 100, 100 }, 1000, 83.69f, { 325, 383.69f }, { 175, 383.69f } },
        { "the room above the bottom margin limits the sag", { 100, 920 }, { 400, 920 }, 1000, 68, { 175, 988 }, { 325, 988 } },
        { "ends 15 px above the bottom: less than 8 px of room hangs 8 px", { 100, 985 }, { 400, 985 }, 1000, 8, { 175, 993 }, { 325, 993 } },
        { "both ends on one point: 26 px", { 300, 200 }, { 300, 200 }, 1000, 26, { 300, 226 }, { 300, 226 } },
        { "both ends on one point near the bottom: the room", { 300, 970 }, { 300, 970 }, 1000, 18, { 300, 988 }, { 300, 988 } },
    };
    for (const auto& c : cases)
    {
        const auto p = CablePath::between (c.a, c.b, c.height);
        EXPECT_NEAR (p.sag, c.sag, 0.01f) << c.why;
        EXPECT_NEAR (p.control1.x, c.control1.x, 0.01f) << c.why;
        EXPECT_NEAR (p.control1.y, c.control1.y, 0.01f) << c.why;
        EXPECT_NEAR (p.control2.x, c.control2.x, 0.01f) << c.why;
        EXPECT_NEAR (p.control2.y, c.control2.y, 0.01f) << c.why;
        EXPECT_EQ (p.at (0.0f), c.a) << c.why;
        EXPECT_EQ (p.at (1.0f), c.b) << c.why;
    }
}

TEST (CablePath, TheCurveHangsBetweenItsPlugsAndRunsOutToIn)
{
    const auto p = CablePath::between ({ 100, 100 }, { 400, 100 }, 1000);

    // The lowest point of a level cable is its middle: 3/4 of the sag down.
    EXPECT_NEAR (p.at (0.5f).x, 250.0f, 0.001f);
    EXPECT_NEAR (p.at (0.5f).y, 100.0f + 0.75f * 74.0f, 0.001f);

    // The path that is stroked is the same curve.
    const auto path = p.path();
    for (const auto t : { 0.1f, 0.3f, 0.5f, 0.8f })
    {
        juce::Point<float> nearest;
        path.getNearestPoint (p.at (t), nearest);
        EXPECT_LT (nearest.getDistanceFrom (p.at (t)), 0.5f) << "t " << t;
    }

    // Heading: a unit vector from the out end towards the in end.
    for (const auto t : { 0.0f, 0.12f, 0.5f, 0.88f, 1.0f })
    {
        const auto u = p.heading (t);
        EXPECT_NEAR (std::hypot (u.x, u.y), 1.0f, 1e-4f) << "t " << t;
        EXPECT_GT (u.x, 0.0f) << "t " << t;
    }
    EXPECT_GT (p.heading (0.12f).y, 0.0f) << "going down into the sag";
    EXPECT_LT (p.heading (0.88f).y, 0.0f) << "coming up to the in plug";
}

TEST (CablePath, ACableOnOnePointHasNoDirectionYetNoNaN)
{
    const auto p = CablePath::between ({ 300, 200 }, { 300, 200 }, 1000);

    // At its bottom the loop stands still: the step there is rounding
    // noise, divided by 0.001 instead of its own length, so the heading
    // comes out as next to nothing instead of NaN or a random unit vector.
    const auto still = p.heading (0.5f);
    EXPECT_TRUE (std::isfinite (still.x) && std::isfinite (still.y));
    EXPECT_LT (std::hypot (still.x, still.y), 0.1f);

    // Elsewhere it goes straight down and back up.
    EXPECT_NEAR (p.heading (0.2f).y, 1.0f, 1e-4f);
    EXPECT_NEAR (p.heading (0.8f).y, -1.0f, 1e-4f);
}

TEST (CablePath, ADraggedCableStaysInsideItsRepaintArea)
{
    // The box: ends widened by 14 px, the bottom lowered by the longest sag.
    EXPECT_EQ (zorlin::draggedCableArea ({ 100, 100 }, { 400, 160 }),
               juce::Rectangle<int>::leftTopRightBottom (86, 86, 414, 249));
    EXPECT_EQ (zorlin::draggedCableArea ({ 400.5f, 160 }, { 100, 99.5f }),
               juce::Rectangle<int>::leftTopRightBottom (86, 85, 415, 250));

    // Wherever the loose end goes, the hanging cable and its plugs (8 px
    // round, a 1.6 px shadow below) stay inside the box.
    const juce::Point<float> from { 500, 300 };
    for (const juce::Point<float> to : { juce::Point<float> { 500, 300 }, { 20, 40 }, { 1400, 310 }, { 510, 900 }, { 700, 120 } })
    {
        const auto area = zorlin::draggedCableArea (from, to).toFloat();
        const auto p = CablePath::between (from, to, 5000);
        for (int i = 0; i <= 100; ++i)
        {
            const auto point = p.at ((float) i / 100.0f);
            EXPECT_TRUE (area.contains (point.translated (-3.5f, -3.5f)) && area.contains (point.translated (3.5f, 3.5f)))
                << "the cable to " << to.toString() << " leaves its box at t " << i;
        }
        for (const auto plug : { from, to })
            EXPECT_TRUE (area.contains (juce::Rectangle<float> (plug.x - 8, plug.y - 8, 16, 17.6f)))
                << "a plug of the cable to " << to.toString();
    }
}
