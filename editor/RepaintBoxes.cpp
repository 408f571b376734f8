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
    const auto empty = [] (const auto& r) { return r.isEmpty(); };
    boxes.erase (std::remove_if (boxes.begin(), boxes.end(), empty), boxes.end());

    // Boxes in order of their left edges: a box joined into an earlier one
    // leaves that one's left edge where it was, so the order holds through a
    // pass. Two boxes with a gap between them in x leave that band clear
    // over the whole height of their common box, at least the height of the
    // first: once a later box starts so far right of this one that the band
    // alone costs more than the limit, every box after it does too.
    // A box that grew is tried again against the boxes after it, and passes
    // go on until one joins nothing; the boxes joined away are left empty
    // until the pass ends.
    for (auto joined = true; joined;)
    {
        joined = false;
        std::sort (boxes.begin(), boxes.end(), [] (const auto& a, const auto& b) { return a.getX() < b.getX(); });
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            if (boxes[i].isEmpty())
                continue;
            for (size_t j = i + 1; j < boxes.size(); ++j)
            {
                const auto a = boxes[i], b = boxes[j];
                if (b.isEmpty())
                    continue;
                const auto gap = (int64_t) b.getX() - (int64_t) a.getRight();
                if (gap > 0 && gap * (int64_t) a.getHeight() > (int64_t) boxCost)
                    break;
                const auto both = a.getUnion (b);
                const auto covered = areaOf (a) + areaOf (b) - areaOf (a.getIntersection (b));
                if (areaOf (both) - covered > (int64_t) boxCost)
                    continue;
                boxes[i] = both;
                boxes[j] = {};
                joined = true;
                j = i;
            }
        }
        boxes.erase (std::remove_if (boxes.begin(), boxes.end(), empty), boxes.end());
    }
}

} // namespace zorlin
