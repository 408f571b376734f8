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
        bool ringsSameAs (const Shown& o) const noexcept
        {
            return srcRing == o.srcRing && dstRing == o.dstRing;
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
        if (! now.ringsSameAs (before))
        {
            repaint (jackArea (c.outPos).getSmallestIntegerContainer());
            repaint (jackArea (c.inPos).getSmallestIntegerContainer());
        }
        if (! decorated)
            continue;

        if (! now.alongSameAs (before, flowMode == 2))
            repaint (cableArea (c.outPos, c.inPos).getSmallestIntegerContainer());
        repaintDots();
        if (travelledBefore || travelling (c))
            for (const auto phase : { phaseBefore, phaseBefore + 0.5f, flowPhase, flowPhase + 0.5f })
                repaint (chevronArea (curve, travellerAt (phase)).getSmallestIntegerContainer());
    }

    if (wholeOverlay)
        repaint();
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
