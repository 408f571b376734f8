#pragma once

// Reading pulse outputs of the clocked modules: where each pulse starts and
// how long it stays high.

#include <vector>

namespace testing_support
{

struct Pulse
{
    int start;
    int length; // samples at 10 V; -1 when still high at the end of the render
};

inline std::vector<Pulse> pulsesIn (const std::vector<float>& x, float threshold = 5.0f)
{
    std::vector<Pulse> found;
    bool high = false;
    for (int i = 0; i < (int) x.size(); ++i)
    {
        const bool h = x[(size_t) i] > threshold;
        if (h && ! high)
            found.push_back ({ i, -1 });
        if (! h && high)
            found.back().length = i - found.back().start;
        high = h;
    }
    return found;
}

inline std::vector<int> startsOf (const std::vector<Pulse>& pulses)
{
    std::vector<int> s;
    for (auto& p : pulses)
        s.push_back (p.start);
    return s;
}

// Clock input that is high for `width` samples every `period` samples,
// starting at `first`.
struct ClockFeed
{
    int period, first = 0, width = 10;
    float level = 10.0f;

    float at (int i) const
    {
        if (i < first)
            return 0.0f;
        return (i - first) % period < width ? level : 0.0f;
    }
};

} // namespace testing_support
