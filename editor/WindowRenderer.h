#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace zorlin
{

// The software renderer the window paints with: JUCE's own, with a shorter
// way to copy an image that lands on whole pixels under a clip made of many
// rectangles (a tick's scatter of repaint areas). JUCE would cut every
// rectangle of the clip out of an edge table the size of the image; this
// copies each rectangle's share of the image straight from it, with the same
// pixels as a result.
class WindowRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void drawImage (const juce::Image&, const juce::AffineTransform&) override;
    // Under a zoom JUCE tests an area against the bounds of the whole clip,
    // which for a tick's scatter of repaint areas is most of the window: every
    // chevron and jack of a zoomed rack would count as repainted. Here the
    // area's device pixels are tested against each rectangle of the clip.
    bool clipRegionIntersects (const juce::Rectangle<int>&) override;

    // Those parts of an image (in its pixels) laid down as drawImage would
    // lay down each of them cut out of the image, with no image made per
    // part. False, and nothing drawn, where drawImage would leave the copy
    // to JUCE: the caller then draws the parts itself.
    bool drawImageParts (const juce::Image&, const juce::RectangleList<int>& parts, const juce::AffineTransform&);

    // Where the current drawing coordinates lie on the target's pixels.
    juce::AffineTransform deviceTransform() const { return stack->transform.getTransform(); }

private:
    // Where an image lands, when it is copied here: on whole pixels, under
    // a clip of rectangles, at the opacity it is drawn with (0-255).
    struct Landing
    {
        int x = 0, y = 0;
        const juce::RectangleList<int>* clip = nullptr;
        int alpha = 255;
    };
    std::optional<Landing> landingOf (const juce::Image&, const juce::AffineTransform&);
    // The image's pixels at `area` of the target, under the clip's
    // rectangles from clipBegin to clipEnd.
    void copyRows (const juce::Image&, Landing, juce::Rectangle<int> area, const juce::Rectangle<int>* clipBegin,
                   const juce::Rectangle<int>* clipEnd);
    std::vector<juce::Rectangle<int>> reached;
    // While a faded copy is laid down: the clip's areas it reaches, and a
    // row's stretches under them.
    std::vector<juce::Rectangle<int>> faded;
    std::vector<juce::Range<int>> spans;
};

// Whether g copies images rectangle by rectangle of its clip: then a plain
// draw of a whole image is as cheap under a scatter of small areas as under
// one large one.
bool copiesImagesByClipRectangle (juce::Graphics& g);

// A row of premultiplied ARGB pixels blended over another, exactly as JUCE
// blends one image copied onto another, four at a time where the processor
// has SSE2. Clear source pixels leave the target as it is and opaque ones
// replace it.
void blendPixelsOver (juce::uint32* target, const juce::uint32* source, int count) noexcept;

// A part of an ARGB image copied into an opaque RGB one at `at`, each pixel
// with its alpha dropped; whether every pixel of the part was opaque.
bool copyOpaquePart (const juce::Image& source, juce::Rectangle<int> part, juce::Image& target, juce::Point<int> at);

// Has the window's paints made by a WindowRenderer, and otherwise looks as
// JUCE's default does.
class WindowLook : public juce::LookAndFeel_V4
{
public:
    std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                          juce::Point<int> origin,
                                                                          const juce::RectangleList<int>& initialClip) override;
};

} // namespace zorlin
