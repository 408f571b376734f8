/*
 * Finds the smallest box around an image's non-clear pixels by checking every pixel's alpha, so a
 * kept picture can be trimmed to its ink.
 */
#include "editor/KeptImages.h"

namespace zorlin
{

juce::Rectangle<int> inkedBounds (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // Starts inverted, so an image without ink leaves x1 at or below x0 and returns an empty
    // rectangle.
    auto x0 = data.width, y0 = data.height, x1 = 0, y1 = 0;
    for (int y = 0; y < data.height; ++y)
    {
        const auto* line = reinterpret_cast<const juce::PixelARGB*> (data.getLinePointer (y));
        for (int x = 0; x < data.width; ++x)
        {
            if (line[x].getAlpha() != 0)
            {
                x0 = std::min (x0, x);
                x1 = std::max (x1, x + 1);
                y0 = std::min (y0, y);
                y1 = std::max (y1, y + 1);
            }
        }
    }
    return x1 > x0 ? juce::Rectangle<int>::leftTopRightBottom (x0, y0, x1, y1) : juce::Rectangle<int>();
}

} // namespace zorlin
