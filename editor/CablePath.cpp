/*
 * Builds and queries the sagging cubic that a patch cable follows. between sets both control
 * points level at one depth below the lower plug, which depends on the plugs' distance and the
 * overlay's height. at, heading, path and bounds all read those four points. draggedCableArea
 * estimates the same sag without the height cap, to size repaint boxes.
 */
#include "editor/CablePath.h"

#include <cmath>

namespace zorlin
{

namespace
{
    constexpr float bottomMargin = 12.0f;
    constexpr float minimumSag = 8.0f;
    constexpr float sagPerPixel = 0.16f;
    constexpr float baseSag = 26.0f;
    constexpr float headingStep = 0.015f;
    constexpr float minimumLength = 0.001f;
    // A plug's radius with its shadow and the target ring around it.
    constexpr float dragMargin = 14.0f;
} // namespace

CablePath CablePath::between (juce::Point<float> a, juce::Point<float> b, float height) noexcept
{
    const auto maxY = juce::jmax (a.y, b.y);
    const auto room = height - bottomMargin - maxY;
    const auto dist = std::hypot (a.x - b.x, a.y - b.y);
    // Example: a=(0,100), b=(300,100), height 400 gives room 288 and sag min(300·0.16+26, 288) =
    // 74, so the control points sit at y=174; with room under 8 the sag is 8 regardless.
    const auto sag = room < minimumSag ? minimumSag : juce::jmin (dist * sagPerPixel + baseSag, room);
    const auto y = maxY + sag;

    CablePath p;
    p.start = a;
    p.end = b;
    // Both controls share y, placed at a quarter and three quarters of the horizontal span.
    p.control1 = { a.x + (b.x - a.x) * 0.25f, y };
    p.control2 = { a.x + (b.x - a.x) * 0.75f, y };
    p.sag = sag;
    return p;
}

juce::Point<float> CablePath::at (float t) const noexcept
{
    const auto u = 1.0f - t;
    const auto w0 = u * u * u;
    const auto w1 = 3.0f * u * u * t;
    const auto w2 = 3.0f * u * t * t;
    const auto w3 = t * t * t;
    return { w0 * start.x + w1 * control1.x + w2 * control2.x + w3 * end.x,
             w0 * start.y + w1 * control1.y + w2 * control2.y + w3 * end.y };
}

juce::Point<float> CablePath::heading (float t) const noexcept
{
    // A central difference whose ends are clamped to 0..1, so it turns one-sided at the plugs.
    const auto d = at (juce::jmin (t + headingStep, 1.0f)) - at (juce::jmax (t - headingStep, 0.0f));
    return d / juce::jmax (std::hypot (d.x, d.y), minimumLength);
}

juce::Path CablePath::path() const
{
    juce::Path p;
    p.startNewSubPath (start);
    p.cubicTo (control1, control2, end);
    return p;
}

juce::Rectangle<float> CablePath::bounds() const noexcept
{
    // A cubic stays inside its control points' convex hull, so their min/max box contains it.
    return juce::Rectangle<float>::leftTopRightBottom (juce::jmin (start.x, control1.x, control2.x, end.x),
                                                       juce::jmin (start.y, control1.y, control2.y, end.y),
                                                       juce::jmax (start.x, control1.x, control2.x, end.x),
                                                       juce::jmax (start.y, control1.y, control2.y, end.y));
}

juce::Rectangle<int> draggedCableArea (juce::Point<float> a, juce::Point<float> b) noexcept
{
    const auto left = juce::jmin (a.x, b.x) - dragMargin;
    const auto top = juce::jmin (a.y, b.y) - dragMargin;
    const auto right = juce::jmax (a.x, b.x) + dragMargin;
    // The uncapped sag here is never smaller than what between gives, which is either capped below
    // it or 8.
    const auto bottom = juce::jmax (a.y, b.y) + std::hypot (a.x - b.x, a.y - b.y) * sagPerPixel + baseSag + dragMargin;
    return juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom).getSmallestIntegerContainer();
}

} // namespace zorlin
