#include "editor/RepaintBoxes.h"

#include <gtest/gtest.h>

#include <algorithm>

using zorlin::joinRepaintBoxes;
using Box = juce::Rectangle<int>;

namespace
{
int64_t areaOf (Box r) { return (int64_t) r.getWidth() * r.getHeight(); }

// What joining two boxes would add that neither covered.
int64_t joinCost (Box a, Box b)
{
    return areaOf (a.getUnion (b)) - areaOf (a) - areaOf (b) + areaOf (a.getIntersection (b));
}

std::vector<Box> sorted (std::vector<Box> boxes)
{
    std::sort (boxes.begin(), boxes.end(), [] (Box a, Box b)
    {
        return std::make_tuple (a.getX(), a.getY(), a.getWidth(), a.getHeight())
             < std::make_tuple (b.getX(), b.getY(), b.getWidth(), b.getHeight());
    });
    return boxes;
}
} // namespace

TEST (RepaintBoxes, JoinsWhatIsCheapToJoinAndLeavesTheRest)
{
    struct Case
    {
        const char* what;
        std::vector<Box> in;
        int cost;
        std::vector<Box> out;
    };
    const std::vector<Case> cases {
        { "far apart", { { 0, 0, 10, 10 }, { 500, 500, 10, 10 } }, 1500, { { 0, 0, 10, 10 }, { 500, 500, 10, 10 } } },
        { "overlapping", { { 0, 0, 20, 20 }, { 10, 10, 20, 20 } }, 1500, { { 0, 0, 30, 30 } } },
        { "one inside another", { { 0, 0, 40, 40 }, { 5, 5, 10, 10 } }, 0, { { 0, 0, 40, 40 } } },
        { "side by side", { { 0, 0, 10, 10 }, { 10, 0, 10, 10 } }, 0, { { 0, 0, 20, 10 } } },
        // The box around both adds 2 * 40 * 40 = 3200 pixels neither held.
        { "diagonal, too dear", { { 0, 0, 40, 40 }, { 40, 40, 40, 40 } }, 3199, { { 0, 0, 40, 40 }, { 40, 40, 40, 40 } } },
        { "diagonal, just cheap enough", { { 0, 0, 40, 40 }, { 40, 40, 40, 40 } }, 3200, { { 0, 0, 80, 80 } } },
        // A chain: each step is cheap, and the grown box reaches the next.
        { "chain", { { 0, 0, 10, 10 }, { 12, 0, 10, 10 }, { 24, 0, 10, 10 }, { 36, 0, 10, 10 } }, 100, { { 0, 0, 46, 10 } } },
        { "empty boxes dropped", { {}, { 5, 5, 0, 4 }, { 1, 1, 2, 2 } }, 1500, { { 1, 1, 2, 2 } } },
        { "nothing", {}, 1500, {} },
    };
    for (const auto& c : cases)
    {
        auto boxes = c.in;
        joinRepaintBoxes (boxes, c.cost);
        EXPECT_EQ (sorted (boxes), sorted (c.out)) << c.what;
    }
}

// A tick's worth of scattered boxes: what comes out covers every pixel that
// went in, is fewer boxes, and holds no pair left that would be cheap to join.
TEST (RepaintBoxes, ATicksScatterIsCoveredAndLeftWithNoCheapPair)
{
    juce::Random random (7);
    for (const auto cost : { 0, 500, 1500, 6000 })
    {
        std::vector<Box> in;
        for (int i = 0; i < 300; ++i)
            in.push_back ({ random.nextInt (2000), random.nextInt (1400), 4 + random.nextInt (40), 4 + random.nextInt (40) });
        auto out = in;
        joinRepaintBoxes (out, cost);

        EXPECT_LE (out.size(), in.size());
        juce::RectangleList<int> covered;
        for (const auto& r : out)
            covered.add (r);
        for (const auto& r : in)
            EXPECT_TRUE (covered.containsRectangle (r)) << "cost " << cost << ": " << r.toString();
        for (size_t i = 0; i < out.size(); ++i)
            for (size_t j = i + 1; j < out.size(); ++j)
                EXPECT_GT (joinCost (out[i], out[j]), cost) << out[i].toString() << " and " << out[j].toString();
    }
}
