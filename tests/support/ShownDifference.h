#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace testing_support
{

// How far two overlay pictures differ as they land on an opaque rack: a
// faint pixel's colour counts only as much as it shows.
struct ShownDifference
{
    int most = 0;    // the largest difference of one channel
    int pixels = 0;  // pixels that differ by more than 3 in any channel
};

inline ShownDifference shownDifference (const juce::Image& a, const juce::Image& b)
{
    ShownDifference d;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    const auto shown = [] (juce::Colour c, juce::uint8 channel) { return (int) channel * (int) c.getAlpha() / 255; };
    for (int y = 0; y < pa.height; ++y)
    {
        for (int x = 0; x < pa.width; ++x)
        {
            const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);
            const auto most = juce::jmax (std::abs (shown (ca, ca.getRed()) - shown (cb, cb.getRed())),
                                          std::abs (shown (ca, ca.getGreen()) - shown (cb, cb.getGreen())),
                                          std::abs (shown (ca, ca.getBlue()) - shown (cb, cb.getBlue())),
                                          std::abs (ca.getAlpha() - cb.getAlpha()));
            d.most = juce::jmax (d.most, most);
            d.pixels += most > 3 ? 1 : 0;
        }
    }
    return d;
}

} // namespace testing_support
