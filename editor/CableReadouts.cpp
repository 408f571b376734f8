// The signal view's tick: each drawn cable takes its meters from the graph.

#include "editor/CableOverlay.h"

#include <algorithm>
#include <cmath>

namespace zorlin
{

namespace
{
    // The glow of a cable falls back within a few ticks once its signal stops.
    constexpr float peakDecay = 0.84f;
    // A signal counts as moving once its block spans 0.35 V and as still only
    // below 0.15 V, so a slow wobble near the line does not flicker.
    constexpr float startMoving = 0.35f;
    constexpr float stopMoving = 0.15f;
    // A dot crosses a cable in about 14 ticks and leaves a little past the
    // plug; a burst of edges shows as at most four new dots a tick, spaced so
    // they stay apart.
    constexpr float dotStep = 2.0f / 27.0f;
    constexpr float dotGone = 1.02f;
    constexpr float dotSpacing = 0.02f;
    constexpr uint32_t maxNewDots = 4;
    constexpr float chevronStep = 1.0f / 60.0f;
    // A glow change repaints the cable in stretches of about this many
    // pixels: a long cable's box is mostly rack it does not cover.
    constexpr float stripLength = 64.0f;
    // The glow line and its widest stroke (5.5 px), a mitred joint (1.5
    // widths) and the edge smoothing; the detailed trace swings 11 px aside.
    constexpr float glowMargin = 10.0f;
    constexpr float traceMargin = 14.0f;

    // A module can put NaN or infinity on a cable; the view shows it as 0 V.
    float finite (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

    using Scope = std::array<float, PatchGraph::scopePoints>;

    void copyFinite (const Scope& from, Scope& to) noexcept
    {
        std::transform (from.begin(), from.end(), to.begin(), finite);
    }

    void push (Scope& trend, float value) noexcept
    {
        std::move (trend.begin() + 1, trend.end(), trend.begin());
        trend.back() = value;
    }

    bool moving (const Scope& scope, bool wasMoving) noexcept
    {
        const auto [lo, hi] = std::minmax_element (scope.begin(), scope.end());
        return *hi - *lo > (wasMoving ? stopMoving : startMoving);
    }

    // What the drawing shows of a cable's readouts: its glow, its ring
    // meters and (in the detailed mode) its trace.
    struct Shown
    {
        float glow, srcRing, dstRing;
        Scope trace;

        static Shown of (const CableOverlay::DrawnCable& c) noexcept
        {
            // The rings show an audio cable's peaks and a voltage's last value.
            const auto ring = [&c] (float peak, float last)
            {
                return c.audio ? CableOverlay::ringLevel (peak, 5.0f) : CableOverlay::ringLevel (last, 10.0f);
            };
            return { CableOverlay::glowLevel (c), ring (c.peak, c.srcLast), ring (c.dstPeak, c.dstLast),
                     c.audio || c.srcMoving ? c.srcScope : c.srcTrend };
        }
        // The glow, and the trace where it is drawn, run along the whole cable.
        bool alongSameAs (const Shown& o, bool withTrace) const noexcept
        {
            return glow == o.glow && (! withTrace || trace == o.trace);
        }

    };
} // namespace

void CableOverlay::updateReadouts (const PatchGraph::View& graph)
{
    if (flowMode == 0)
        return;

    const auto phaseBefore = flowPhase;
    flowPhase += chevronStep;
    flowPhase -= std::floor (flowPhase);

    // Only what changed is repainted: the rack under the overlay repaints
    // with it. A cable whose glow holds still repaints only around its
    // travelling chevrons and dots. The inspector and the chooser show
    // readouts in boxes of their own, so while either is open the whole
    // overlay is repainted.
    const auto someSelected = selected.srcModule >= 0;
    const auto wholeOverlay = ! stackList.empty() || (flowMode == 2 && someSelected);

    for (auto& c : cables)
    {
        if (c.index < 0 || c.index >= PatchGraph::meteredCables)
            continue;
        const auto meter = graph.meter (c.index);
        if (! meter.has_value())
            continue;

        const auto before = Shown::of (c);
        const auto travelledBefore = travelling (c);
        const auto decorated = ! wholeOverlay && (! someSelected || c.cable.sameEndpoints (selected));
        const auto curve = pathBetween (c.outPos, c.inPos);
        const auto repaintDots = [&]
        {
            for (const auto p : c.pulses)
                repaint (dotArea (curve, p).getSmallestIntegerContainer());
        };
        if (decorated)
            repaintDots();

        c.peak = std::max (c.peak * peakDecay, finite (meter->srcPeak));
        holdGlow (c, juce::jlimit (0.0f, 1.0f, c.peak / (c.audio ? 5.0f : 10.0f)));
        c.srcLast = finite (meter->srcLast);
        c.dstPeak = finite (meter->dstPeak);
        c.dstLast = finite (meter->dstLast);
        push (c.srcTrend, c.srcLast);
        push (c.dstTrend, c.dstLast);
        copyFinite (meter->dstScope, c.dstScope);
        copyFinite (meter->srcScope, c.srcScope);
        c.dstMoving = ! c.audio && moving (c.dstScope, c.dstMoving);
        c.srcMoving = ! c.audio && ! c.pulse && moving (c.srcScope, c.srcMoving);

        if (c.pulse)
            advanceDots (c, meter->pulseCount);

        if (wholeOverlay)
            continue;

        const auto now = Shown::of (c);
        // Each ring on its own: an output's peak and an input's reading
        // seldom change on the same tick. The selected cable's input ring
        // shows what it sends.
        const auto selectedOne = someSelected && c.cable.sameEndpoints (selected);
        if (now.srcRing != before.srcRing)
            repaint (ringArea (c.outPos));
        if (now.dstRing != before.dstRing || (selectedOne && now.srcRing != before.srcRing))
            repaint (ringArea (c.inPos));
        if (! decorated)
            continue;

        if (! now.alongSameAs (before, flowMode == 2))
        {
            std::array<juce::Rectangle<int>, maxStrips> strips;
            const auto n = stripAlong (curve, flowMode == 2 ? traceMargin : glowMargin, strips.data());
            for (int i = 0; i < n; ++i)
                repaint (strips[(size_t) i]);
        }
        repaintDots();
        if (travelledBefore || travelling (c))
        {
            // Each travelling chevron moves a few pixels a tick: where its
            // old and new boxes meet, one box around both is repainted, not
            // the bits the repaint list would cut them into.
            for (const auto offset : { 0.0f, 0.5f })
            {
                const auto was = chevronArea (curve, travellerAt (phaseBefore + offset)).getSmallestIntegerContainer();
                const auto is = chevronArea (curve, travellerAt (flowPhase + offset)).getSmallestIntegerContainer();
                if (was.expanded (1).intersects (is))
                {
                    repaint (was.getUnion (is));
                }
                else
                {
                    repaint (was);
                    repaint (is);
                }
            }
        }
    }

    if (wholeOverlay)
        repaint();
}

void CableOverlay::holdGlow (DrawnCable& c, float level) noexcept
{
    // A steady tone's block peaks differ a little from block to block and a
    // slow wave's peak comes round again and again: shown as it is, the glow
    // would flicker between steps and repaint the whole cable on most
    // ticks. Held at the loudest recent step it stays put while the sound
    // does, and still brightens on the tick a louder signal arrives.
    constexpr auto step = 1.0f / (float) glowSteps;
    const auto stepped = std::floor (juce::jlimit (0.0f, 1.0f, level) * (float) glowSteps) / (float) glowSteps;
    if (stepped > c.glow || stepped >= c.glow - step)
    {
        c.glow = std::max (c.glow, stepped);
        c.glowHold = glowHoldTicks;
    }
    else if (c.glowHold > 0)
    {
        --c.glowHold;
    }
    else
    {
        c.glow = stepped;
    }
}

int CableOverlay::stripAlong (const CablePath& curve, float margin, juce::Rectangle<int>* out) noexcept
{
    // The glow is drawn through the curve's points at t = i/24; a box around
    // a run of them, grown by the margin, covers that run of the line.
    constexpr int segments = 24;
    static_assert (maxStrips >= segments);
    auto count = 0;
    auto from = curve.at (0.0f);
    auto lo = from, hi = from;
    auto length = 0.0f;
    for (int i = 1; i <= segments; ++i)
    {
        const auto p = curve.at ((float) i / (float) segments);
        length += p.getDistanceFrom (from);
        lo = { std::min (lo.x, p.x), std::min (lo.y, p.y) };
        hi = { std::max (hi.x, p.x), std::max (hi.y, p.y) };
        from = p;
        if (length >= stripLength || i == segments)
        {
            out[count++] = juce::Rectangle<float>::leftTopRightBottom (lo.x, lo.y, hi.x, hi.y)
                               .expanded (margin)
                               .getSmallestIntegerContainer();
            lo = hi = p;
            length = 0.0f;
        }
    }
    return count;
}

void CableOverlay::advanceDots (DrawnCable& c, uint32_t count)
{
    // The count only grows; a smaller one (the cable's place in the list now
    // metering another cable) is taken as the new start.
    const auto fresh = count - (uint32_t) c.pulseCount;
    if (fresh != 0 && fresh < 0x80000000u)
        for (uint32_t i = 0; i < std::min (fresh, maxNewDots) && c.pulses.size() < maxPulseDots; ++i)
            c.pulses.push_back (-dotSpacing * (float) i);
    c.pulseCount = (int) count;

    for (auto& p : c.pulses)
        p += dotStep;
    c.pulses.erase (std::remove_if (c.pulses.begin(), c.pulses.end(), [] (float p) { return p > dotGone; }),
                    c.pulses.end());
}

} // namespace zorlin
