#include "editor/RepaintBoxes.h"

#include <algorithm>

namespace zorlin
{

namespace
{
    int64_t areaOf (juce::Rectangle<int> r) noexcept
    {
        return (int64_t) r.getWidth() * (int64_t) r.getHeight();
    }
} // namespace

void joinRepaintBoxes (std::vector<juce::Rectangle<int>>& boxes, int boxCost)
{
    boxes.erase (std::remove_if (boxes.begin(), boxes.end(), [] (const auto& r) { return r.isEmpty(); }), boxes.end());

    // A box that grew is tried again against the rest; a box that grew late
    // in a pass may now join one tried earlier, so passes go on until one
    // joins nothing.
    for (auto joined = true; joined;)
    {
        joined = false;
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            for (size_t j = i + 1; j < boxes.size();)
            {
                const auto a = boxes[i], b = boxes[j];
                const auto both = a.getUnion (b);
                const auto covered = areaOf (a) + areaOf (b) - areaOf (a.getIntersection (b));
                if (areaOf (both) - covered > (int64_t) boxCost)
                {
                    ++j;
                    continue;
                }
                boxes[i] = both;
                boxes[j] = boxes.back();
                boxes.pop_back();
                joined = true;
                j = i + 1;
            }
        }
    }
}

} // namespace zorlin
