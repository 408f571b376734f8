#include "editor/WindowRenderer.h"

#include <cmath>

namespace zorlin
{

namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
using ListRegion = SavedState::RectangleListRegionType;

// The rows of each clip rectangle that lie over the image, handed to JUCE's
// image filler as fully covered runs: the filler then copies each run from
// the image as it would from an edge table of the same shape.
struct ClipRows
{
    const juce::RectangleList<int>& clip;
    juce::Rectangle<int> area;

    template <class Filler>
    void iterate (Filler& filler) const noexcept
    {
        for (const auto& r : clip)
        {
            const auto part = r.getIntersection (area);
            if (part.isEmpty())
                continue;
            for (int y = part.getY(); y < part.getBottom(); ++y)
            {
                filler.setEdgeTableYPos (y);
                filler.handleEdgeTableLineFull (part.getX(), part.getWidth());
            }
        }
    }
};

bool onlyMoves (const juce::AffineTransform& t)
{
    // JUCE's own tolerance for treating a transform as a plain translation.
    constexpr float tolerance = 0.002f;
    return std::abs (t.mat01) < tolerance && std::abs (t.mat10) < tolerance && std::abs (t.mat00 - 1.0f) < tolerance
        && std::abs (t.mat11 - 1.0f) < tolerance;
}
} // namespace

void WindowRenderer::drawImage (const juce::Image& image, const juce::AffineTransform& transform)
{
    auto& state = *stack;
    const auto* list = dynamic_cast<const ListRegion*> (state.clip.get());
    // A faded copy is left to JUCE: its edge table fades a run's first pixel
    // a level less than the rest, and what shows must be the same.
    if (list == nullptr || state.fillType.colour.getAlpha() != 255 || ! image.isValid())
    {
        juce::LowLevelGraphicsSoftwareRenderer::drawImage (image, transform);
        return;
    }

    // Where the image lands, rounded as JUCE rounds it; anything that is not
    // a copy onto whole pixels is left to JUCE.
    const auto t = state.transform.getTransformWith (transform);
    if (! onlyMoves (t))
    {
        juce::LowLevelGraphicsSoftwareRenderer::drawImage (image, transform);
        return;
    }
    auto x = (int) (t.getTranslationX() * 256.0f);
    auto y = (int) (t.getTranslationY() * 256.0f);
    if (state.interpolationQuality != juce::Graphics::lowResamplingQuality && ((x | y) & 224) != 0)
    {
        juce::LowLevelGraphicsSoftwareRenderer::drawImage (image, transform);
        return;
    }
    x = (x + 128) >> 8;
    y = (y + 128) >> 8;

    const auto area = juce::Rectangle<int> (x, y, image.getWidth(), image.getHeight()).getIntersection (state.getMaximumBounds());
    if (area.isEmpty())
        return;
    ClipRows rows { list->clip, area };
    state.renderImageUntransformed (rows, image, state.fillType.colour.getAlpha(), x, y, false);
}

bool copiesImagesByClipRectangle (juce::Graphics& g)
{
    return dynamic_cast<WindowRenderer*> (&g.getInternalContext()) != nullptr;
}

std::unique_ptr<juce::LowLevelGraphicsContext> WindowLook::createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                                  juce::Point<int> origin,
                                                                                  const juce::RectangleList<int>& initialClip)
{
    return std::make_unique<WindowRenderer> (imageToRenderOn, origin, initialClip);
}

} // namespace zorlin
