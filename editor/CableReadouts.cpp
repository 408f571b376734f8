// The signal view's tick: each drawn cable takes its meters from the graph.

#include "editor/CableOverlay.h"
#include "editor/RepaintBoxes.h"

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
    // widths) and the edge smoothing.
    constexpr float glowMargin = 10.0f;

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

    // What a cable's rings show of its readouts: an audio cable's peaks, a
    // voltage's last value.
    float ringOf (const CableOverlay::DrawnCable& c, bool output) noexcept
    {
        return c.audio ? std::max (0.0f, CableOverlay::ringLevel (output ? c.peak : c.dstPeak, 5.0f))
                       : CableOverlay::ringLevel (output ? c.srcLast : c.dstLast, 10.0f);
    }

    // The samples the detailed trace lays along the cable: an audio block
    // is always worth showing; a control voltage only while it moves, else
    // its trend.
    const Scope& traceOf (const CableOverlay::DrawnCable& c) noexcept
    {
        return c.audio || c.srcMoving ? c.srcScope : c.srcTrend;
    }

    // A waiting change gains weight with every tick it waits, so that even
    // the smallest is shown within a few ticks.
    float waited (float size, int ticks) noexcept { return size * (float) (1 + ticks); }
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
    const auto margin = flowMode == 2 ? traceReach : glowMargin;
    size_t alongCount = 0, ringCount = 0;

    for (size_t k = 0; k < cables.size(); ++k)
    {
        auto& c = cables[k];
        if (c.index < 0 || c.index >= PatchGraph::meteredCables)
            continue;
        const auto meter = graph.meter (c.index);
        if (! meter.has_value())
            continue;

        const auto travelledBefore = travelling (c);
        const auto decorated = ! wholeOverlay && (! someSelected || c.cable.sameEndpoints (selected));
        const auto curve = pathBetween (c.outPos, c.inPos);
        const auto repaintDots = [&]
        {
            for (const auto p : c.pulses)
                tickBoxes.push_back (dotArea (curve, p).getSmallestIntegerContainer());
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

        // What runs along the cable: its glow and, in the detailed mode, its
        // trace. Where nothing shows it or the whole overlay is repainted,
        // it follows the readouts at once; else it waits its turn.
        auto glow = c.glow;
        auto hold = c.glowHold;
        holdGlow (glow, hold, juce::jlimit (0.0f, 1.0f, c.peak / (c.audio ? 5.0f : 10.0f)));
        const auto traceMoved = flowMode == 2 && traceOf (c) != c.trace;
        if (glow == c.glow && ! traceMoved)
        {
            c.glowHold = hold;
            c.alongWaited = 0;
        }
        else if (! decorated)
        {
            c.glow = glow;
            c.glowHold = hold;
            c.trace = traceOf (c);
        }
        else
        {
            const auto steps = std::abs (glow - c.glow) * (float) glowSteps + (traceMoved ? 1.0f : 0.0f);
            pendingAlong[alongCount++] = { waited (steps, c.alongWaited), (int) k };
        }

        for (const auto output : { true, false })
        {
            const auto ring = ringOf (c, output);
            auto& shown = output ? c.srcRing : c.dstRing;
            auto& wait = output ? c.srcRingWaited : c.dstRingWaited;
            if (ring == shown)
                wait = 0;
            else if (wholeOverlay)
                shown = ring;
            else
                pendingRings[ringCount++] = { waited (std::abs (ring - shown) * 256.0f, wait), (int) (2 * k + (output ? 0 : 1)) };
        }

        if (! decorated)
            continue;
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
                    tickBoxes.push_back (was.getUnion (is));
                }
                else
                {
                    tickBoxes.push_back (was);
                    tickBoxes.push_back (is);
                }
            }
        }
    }

    if (wholeOverlay)
    {
        tickBoxes.clear();
        repaint();
        return;
    }

    const auto heaviestFirst = [] (const Pending& a, const Pending& b)
    {
        return a.weight > b.weight || (a.weight == b.weight && a.at < b.at);
    };

    // The glows and traces that matter most, as far as the tick's pixels
    // reach (the first one always).
    std::sort (pendingAlong.begin(), pendingAlong.begin() + (std::ptrdiff_t) alongCount, heaviestFirst);
    auto pixels = 0.0;
    for (size_t i = 0; i < alongCount; ++i)
    {
        auto& c = cables[(size_t) pendingAlong[i].at];
        const auto curve = pathBetween (c.outPos, c.inPos);
        std::array<juce::Rectangle<int>, maxStrips> strips;
        const auto n = stripAlong (curve, margin, strips.data());
        auto cost = 0.0;
        for (int j = 0; j < n; ++j)
            cost += (double) strips[(size_t) j].getWidth() * (double) strips[(size_t) j].getHeight();
        if (i > 0 && pixels + cost > alongPixelsPerTick)
        {
            ++c.alongWaited;
            continue;
        }
        pixels += cost;
        holdGlow (c.glow, c.glowHold, juce::jlimit (0.0f, 1.0f, c.peak / (c.audio ? 5.0f : 10.0f)));
        c.trace = traceOf (c);
        c.alongWaited = 0;
        for (int j = 0; j < n; ++j)
            tickBoxes.push_back (strips[(size_t) j]);
    }

    // The rings whose reading moved most. The selected cable's input ring
    // shows what it sends.
    std::sort (pendingRings.begin(), pendingRings.begin() + (std::ptrdiff_t) ringCount, heaviestFirst);
    for (size_t i = 0; i < ringCount; ++i)
    {
        auto& c = cables[(size_t) pendingRings[i].at / 2];
        const auto output = pendingRings[i].at % 2 == 0;
        if ((int) i >= ringsPerTick)
        {
            ++(output ? c.srcRingWaited : c.dstRingWaited);
            continue;
        }
        (output ? c.srcRing : c.dstRing) = ringOf (c, output);
        (output ? c.srcRingWaited : c.dstRingWaited) = 0;
        tickBoxes.push_back (ringArea (output ? c.outPos : c.inPos));
        if (output && someSelected && c.cable.sameEndpoints (selected))
            tickBoxes.push_back (ringArea (c.inPos));
    }

    joinRepaintBoxes (tickBoxes, tickBoxCost);
    for (const auto& r : tickBoxes)
        repaint (r);
    tickBoxes.clear();
}

void CableOverlay::holdGlow (DrawnCable& c, float level) noexcept
{
    holdGlow (c.glow, c.glowHold, level);
}

void CableOverlay::holdGlow (float& glow, int& hold, float level) noexcept
{
    // A steady tone's block peaks differ a little from block to block and a
    // slow wave's peak comes round again and again: shown as it is, the glow
    // would flicker between steps and repaint the whole cable on most
    // ticks. Held at the loudest recent step it stays put while the sound
    // does, and still brightens on the tick a louder signal arrives.
    constexpr auto step = 1.0f / (float) glowSteps;
    const auto stepped = std::floor (juce::jlimit (0.0f, 1.0f, level) * (float) glowSteps) / (float) glowSteps;
    if (stepped > glow || stepped >= glow - step)
    {
        glow = std::max (glow, stepped);
        hold = glowHoldTicks;
    }
    else if (hold > 0)
    {
        --hold;
    }
    else
    {
        glow = stepped;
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
