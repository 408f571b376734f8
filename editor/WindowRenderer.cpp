#include "editor/WindowRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #include <xmmintrin.h>
#endif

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
    const juce::Rectangle<int>* begin;
    const juce::Rectangle<int>* end;
    juce::Rectangle<int> area;

    template <class Filler>
    void iterate (Filler& filler) const noexcept
    {
        for (auto* r = begin; r != end; ++r)
        {
            const auto part = r->getIntersection (area);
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

// The same for a faded copy. JUCE's edge table hands its filler each row's
// runs whole, the first pixel of a run alone and at a level one higher
// than the rest; the runs here are those of the clip's rectangles over the
// image, joined where they meet along a row, handed over the same way.
struct FadedRuns
{
    const juce::Rectangle<int>* begin;
    const juce::Rectangle<int>* end;
    juce::Rectangle<int> area;
    std::vector<juce::Range<int>>& spans;

    template <class Filler>
    void iterate (Filler& filler) const
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            spans.clear();
            for (auto* r = begin; r != end; ++r)
            {
                if (y < r->getY() || y >= r->getBottom())
                    continue;
                const auto from = std::max (r->getX(), area.getX());
                const auto to = std::min (r->getRight(), area.getRight());
                if (from < to)
                    spans.push_back ({ from, to });
            }
            if (spans.empty())
                continue;
            std::sort (spans.begin(), spans.end(), [] (auto a, auto b) { return a.getStart() < b.getStart(); });
            filler.setEdgeTableYPos (y);
            auto run = spans.front();
            const auto lay = [&filler] (juce::Range<int> r)
            {
                filler.handleEdgeTablePixelFull (r.getStart());
                if (r.getLength() > 1)
                    filler.handleEdgeTableLine (r.getStart() + 1, r.getLength() - 1, 255);
            };
            for (size_t i = 1; i < spans.size(); ++i)
            {
                if (spans[i].getStart() <= run.getEnd())
                {
                    run = run.withEnd (std::max (run.getEnd(), spans[i].getEnd()));
                    continue;
                }
                lay (run);
                run = spans[i];
            }
            lay (run);
        }
    }
};

constexpr int lookAhead = 4;

inline void fetchAhead (const juce::uint8* target, const juce::uint8* source, int count) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    const auto bytes = count * 4;
    for (int at = 0; at < bytes; at += 64)
    {
        _mm_prefetch (reinterpret_cast<const char*> (source + at), _MM_HINT_T0);
        _mm_prefetch (reinterpret_cast<const char*> (target + at), _MM_HINT_T0);
    }
#else
    juce::ignoreUnused (target, source, count);
#endif
}

// Whether an opaque RGB pixel's three bytes are an ARGB pixel's first three,
// so that a copy is the three bytes with a full alpha put after them.
constexpr bool rgbLeadsArgb = (int) juce::PixelRGB::indexB == (int) juce::PixelARGB::indexB
                              && (int) juce::PixelRGB::indexG == (int) juce::PixelARGB::indexG
                              && (int) juce::PixelRGB::indexR == (int) juce::PixelARGB::indexR && (int) juce::PixelARGB::indexA == 3;

// A row of opaque RGB pixels copied into ARGB ones. Every pixel but the
// last is read as four bytes, its own three and the next pixel's first.
void copyOpaqueRow (juce::uint32* target, const juce::uint8* source, int count) noexcept
{
    if (count <= 0)
        return;
    // Alpha is the fourth byte wherever this is used.
    constexpr juce::uint32 opaque = 0xff000000u;
    int i = 0;
    for (; i + 1 < count; ++i)
    {
        juce::uint32 v;
        std::memcpy (&v, source + 3 * i, sizeof v);
        target[i] = (v & 0x00ffffffu) | opaque;
    }
    reinterpret_cast<juce::PixelARGB*> (target)[i].set (reinterpret_cast<const juce::PixelRGB*> (source)[i]);
}

// A row of ARGB pixels copied into RGB ones, the way round of the above:
// every pixel but the last is written as four bytes, its own three and a
// fourth that the next pixel's write replaces.
void copyRowToRgb (juce::uint8* target, const juce::uint32* source, int count, juce::uint32& alphas) noexcept
{
    if (count <= 0)
        return;
    auto all = alphas;
    int i = 0;
    for (; i + 1 < count; ++i)
    {
        const auto v = source[i];
        all &= v;
        std::memcpy (target + 3 * i, &v, sizeof v);
    }
    const auto last = source[i];
    all &= last;
    std::memcpy (target + 3 * i, &last, 3);
    alphas = all;
}

bool onlyMoves (const juce::AffineTransform& t)
{
    // JUCE's own tolerance for treating a transform as a plain translation.
    constexpr float tolerance = 0.002f;
    return std::abs (t.mat01) < tolerance && std::abs (t.mat10) < tolerance && std::abs (t.mat00 - 1.0f) < tolerance
        && std::abs (t.mat11 - 1.0f) < tolerance;
}
} // namespace

void blendPixelsOver (juce::uint32* target, const juce::uint32* source, int count) noexcept
{
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const auto zero = _mm_setzero_si128();
    const auto full = _mm_set1_epi16 (256);
    const auto opaque = _mm_set1_epi32 ((int) 0xff000000u);
    for (; i + 4 <= count; i += 4)
    {
        const auto s = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + i));
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (s, zero)) == 0xffff)
            continue;
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_and_si128 (s, opaque), opaque)) == 0xffff)
        {
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (target + i), s);
            continue;
        }
        const auto d = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (target + i));
        const auto half = [&] (__m128i s16, __m128i d16)
        {
            const auto alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (s16, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
            return _mm_add_epi16 (s16, _mm_srli_epi16 (_mm_mullo_epi16 (d16, _mm_sub_epi16 (full, alpha)), 8));
        };
        const auto low = half (_mm_unpacklo_epi8 (s, zero), _mm_unpacklo_epi8 (d, zero));
        const auto high = half (_mm_unpackhi_epi8 (s, zero), _mm_unpackhi_epi8 (d, zero));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (target + i), _mm_packus_epi16 (low, high));
    }
#endif
    for (; i < count; ++i)
        reinterpret_cast<juce::PixelARGB*> (target)[i].blend (reinterpret_cast<const juce::PixelARGB*> (source)[i]);
}

std::optional<WindowRenderer::Landing> WindowRenderer::landingOf (const juce::Image& image, const juce::AffineTransform& transform)
{
    auto& state = *stack;
    const auto* list = dynamic_cast<const ListRegion*> (state.clip.get());
    // Where the image lands, rounded as JUCE rounds it. Anything but a copy
    // onto whole pixels under a list of rectangles is left to JUCE.
    const auto t = state.transform.getTransformWith (transform);
    const auto x = (int) (t.getTranslationX() * 256.0f);
    const auto y = (int) (t.getTranslationY() * 256.0f);
    const auto wholePixels = state.interpolationQuality == juce::Graphics::lowResamplingQuality || ((x | y) & 224) == 0;
    // A fully clear colour draws nothing, and that is JUCE's to skip.
    if (list == nullptr || state.fillType.colour.isTransparent() || ! image.isValid() || ! onlyMoves (t) || ! wholePixels)
        return {};
    return Landing { (x + 128) >> 8, (y + 128) >> 8, &list->clip, state.fillType.colour.getAlpha() };
}

bool WindowRenderer::clipRegionIntersects (const juce::Rectangle<int>& area)
{
    auto& state = *stack;
    const auto* list = dynamic_cast<const ListRegion*> (state.clip.get());
    if (list == nullptr || state.transform.isOnlyTranslated)
        return juce::LowLevelGraphicsSoftwareRenderer::clipRegionIntersects (area);
    // Every device pixel the area touches, however little.
    const auto touched = area.toFloat().transformedBy (state.transform.getTransform());
    // Far past any screen (or no number) it is left to JUCE, before any int
    // could overflow.
    constexpr auto farOff = 1.0e8f;
    if (! (std::abs (touched.getX()) < farOff && std::abs (touched.getY()) < farOff && std::abs (touched.getRight()) < farOff
           && std::abs (touched.getBottom()) < farOff))
        return juce::LowLevelGraphicsSoftwareRenderer::clipRegionIntersects (area);
    return list->clip.intersects (touched.getSmallestIntegerContainer());
}

void WindowRenderer::drawImage (const juce::Image& image, const juce::AffineTransform& transform)
{
    const auto landing = landingOf (image, transform);
    if (! landing.has_value())
    {
        juce::LowLevelGraphicsSoftwareRenderer::drawImage (image, transform);
        return;
    }
    const auto area = juce::Rectangle<int> (landing->x, landing->y, image.getWidth(), image.getHeight())
                          .getIntersection (stack->getMaximumBounds());
    if (! area.isEmpty())
        copyRows (image, *landing, area, landing->clip->begin(), landing->clip->end());
}

bool WindowRenderer::drawImageParts (const juce::Image& image, const juce::RectangleList<int>& parts,
                                     const juce::AffineTransform& transform)
{
    const auto landing = landingOf (image, transform);
    if (! landing.has_value())
        return false;
    const auto whole = juce::Rectangle<int> (landing->x, landing->y, image.getWidth(), image.getHeight())
                           .getIntersection (stack->getMaximumBounds());
    // Only the areas of the clip the image reaches are walked for each part.
    reached.clear();
    for (const auto& r : *landing->clip)
        if (r.intersects (whole))
            reached.push_back (r);
    if (reached.empty())
        return true;
    const auto* from = reached.data();
    const auto* to = from + reached.size();
    for (const auto& part : parts)
    {
        const auto area = part.getIntersection (image.getBounds()).translated (landing->x, landing->y).getIntersection (whole);
        if (! area.isEmpty())
            copyRows (image, *landing, area, from, to);
    }
    return true;
}

void WindowRenderer::copyRows (const juce::Image& image, Landing at, juce::Rectangle<int> area,
                               const juce::Rectangle<int>* clipBegin, const juce::Rectangle<int>* clipEnd)
{
    auto& state = *stack;
    const auto x = at.x, y = at.y;
    const auto sourceFormat = image.getFormat();
    // Premultiplied pixels over premultiplied pixels are blended here a few
    // at a time; an opaque image onto a translucent one (a panel's interior
    // onto the window) is copied with its alpha made full. Other formats are
    // JUCE's to copy, run by run.
    const auto blends = sourceFormat == juce::Image::ARGB;
    const auto copiesOpaque = rgbLeadsArgb && sourceFormat == juce::Image::RGB;
    if (at.alpha != 255)
    {
        // Faded: JUCE's filler blends each pixel, fed the runs its edge
        // table would give it. Only the clip's areas over the image are
        // looked at row by row.
        faded.clear();
        for (auto* r = clipBegin; r != clipEnd; ++r)
            if (r->intersects (area))
                faded.push_back (*r);
        if (faded.empty())
            return;
        FadedRuns runs { faded.data(), faded.data() + faded.size(), area, spans };
        state.renderImageUntransformed (runs, image, at.alpha, x, y, false);
        return;
    }
    if (state.image.getFormat() == juce::Image::ARGB && (blends || copiesOpaque))
    {
        const juce::Image::BitmapData target (state.image, juce::Image::BitmapData::readWrite);
        const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
        if (target.pixelStride == 4 && source.pixelStride == (blends ? 4 : 3))
        {
            for (auto* r = clipBegin; r != clipEnd; ++r)
            {
                const auto part = r->getIntersection (area);
                if (part.isEmpty())
                    continue;
                for (int row = part.getY(); row < part.getBottom(); ++row)
                {
                    // The rows of a small area lie far apart in both images:
                    // the ones a few rows on are fetched while this one is
                    // laid down.
                    if (row + lookAhead < part.getBottom())
                        fetchAhead (target.getPixelPointer (part.getX(), row + lookAhead),
                                    source.getPixelPointer (part.getX() - x, row + lookAhead - y), part.getWidth());
                    auto* to = reinterpret_cast<juce::uint32*> (target.getPixelPointer (part.getX(), row));
                    const auto* from = source.getPixelPointer (part.getX() - x, row - y);
                    if (blends)
                        blendPixelsOver (to, reinterpret_cast<const juce::uint32*> (from), part.getWidth());
                    else
                        copyOpaqueRow (to, from, part.getWidth());
                }
            }
            return;
        }
    }
    ClipRows rows { clipBegin, clipEnd, area };
    state.renderImageUntransformed (rows, image, state.fillType.colour.getAlpha(), x, y, false);
}

bool copyOpaquePart (const juce::Image& source, juce::Rectangle<int> part, juce::Image& target, juce::Point<int> at)
{
    const juce::Image::BitmapData from (source, part.getX(), part.getY(), part.getWidth(), part.getHeight());
    juce::Image::BitmapData to (target, at.x, at.y, part.getWidth(), part.getHeight(), juce::Image::BitmapData::writeOnly);
    auto alphas = 0xffffffffu;
    if (rgbLeadsArgb && from.pixelStride == 4 && to.pixelStride == 3)
    {
        for (int y = 0; y < part.getHeight(); ++y)
            copyRowToRgb (to.getLinePointer (y), reinterpret_cast<const juce::uint32*> (from.getLinePointer (y)),
                          part.getWidth(), alphas);
        return (alphas >> (8 * juce::PixelARGB::indexA) & 0xffu) == 0xffu;
    }
    auto opaque = true;
    for (int y = 0; y < part.getHeight(); ++y)
    {
        for (int x = 0; x < part.getWidth(); ++x)
        {
            const auto& pixel = *reinterpret_cast<const juce::PixelARGB*> (from.getPixelPointer (x, y));
            opaque = opaque && pixel.getAlpha() == 255;
            reinterpret_cast<juce::PixelRGB*> (to.getPixelPointer (x, y))->set (pixel);
        }
    }
    return opaque;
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
