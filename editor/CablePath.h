#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zorlin
{

// The curve a patch cable hangs in: one cubic from plug to plug whose two
// control points sit level below the lower plug, so the cable sags like a
// real one and sags more the longer it is. Drawing, hit testing and the
// placement of anything that must keep clear of a cable all read this one
// curve, so what the user sees is what the mouse finds.
struct CablePath
{
    juce::Point<float> start, control1, control2, end;
    float sag = 0.0f;

    // The cable from a to b in an overlay `height` pixels tall. The sag stops
    // 12 px above the bottom edge; where even 8 px do not fit, it is 8 px
    // anyway and the curve may dip below that line.
    static CablePath between (juce::Point<float> a, juce::Point<float> b, float height) noexcept;

    // B(t), t in 0..1 along the cubic's parameter (not its arc length).
    juce::Point<float> at (float t) const noexcept;

    // Which way the cable runs at t, out end towards in end, as a unit
    // vector; where the curve stands still (both plugs on one point, the
    // bottom of that loop) it is divided by 0.001 instead of its length and
    // comes out as (almost) nothing rather than NaN.
    juce::Point<float> heading (float t) const noexcept;

    // The whole cubic, for stroking.
    juce::Path path() const;

    // A box the curve never leaves: its four points' hull.
    juce::Rectangle<float> bounds() const noexcept;
};

// What a dragged cable from a to b may cover on screen, plug and sag
// included, in whole pixels: a move repaints only the old and the new one.
juce::Rectangle<int> draggedCableArea (juce::Point<float> a, juce::Point<float> b) noexcept;

} // namespace zorlin
