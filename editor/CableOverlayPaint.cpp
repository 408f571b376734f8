// Painting the cable overlay: cables with their plugs, the live signal on
// them, the meters around their jacks and the cable being dragged.

#include "editor/CableOverlay.h"

#include "editor/Palette.h"
#include "panels/Jack.h"

#include <cmath>
#include <optional>
#include <unordered_map>

namespace zorlin
{

namespace
{
    const juce::Colour plugHole { 0xff141416 };
    const juce::Colour invalidTarget { 0xffb43a32 };

    constexpr float shadowWidth = 6.5f;
    constexpr float shadowDrop = 3.0f;
    constexpr float shadowAlpha = 0.26f;
    constexpr float dimmedShadowAlpha = 0.05f;
    constexpr float dimmedBodyAlpha = 0.22f;
    constexpr float selectionWidth = 8.0f;

    constexpr float plugRadius = 8.0f;
    constexpr float ringRadius = JackSprites::ringRadius;
    constexpr float pi = juce::MathConstants<float>::pi;

    constexpr int traceSamples = 64;   // = PatchGraph::scopePoints
    constexpr int dotPoints = 5;
    constexpr float dotHalfLength = 0.025f;

    // JUCE's software renderer builds each fill's edge table over the whole
    // current clip, however small the shape: a plug filled under the clip of
    // a full rack walks 1800 rows. So every cable, plug and jack is drawn
    // inside a clip of its own size, which also skips whatever lies outside
    // a partial repaint.
    // A repaint's clip may be hundreds of small areas, and saving it copies
    // them all: an area the clip misses is passed over before any saving.
    class ClipTo
    {
    public:
        ClipTo (juce::Graphics& g, juce::Rectangle<float> area)
        {
            const auto box = area.getSmallestIntegerContainer();
            if (! g.clipRegionIntersects (box))
                return;
            saved.emplace (g);
            visible = g.reduceClipRegion (box);
        }
        explicit operator bool() const noexcept { return visible; }

    private:
        std::optional<juce::Graphics::ScopedSaveState> saved;
        bool visible = false;
    };

    juce::PathStrokeType roundStroke (float width)
    {
        return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }

    // The stretch of the curve from t0 to t1 (clamped to the cable) as a line
    // through `points` points.
    juce::Path stretch (const CablePath& curve, float t0, float t1, int points)
    {
        juce::Path line;
        for (int i = 0; i < points; ++i)
        {
            const auto t = juce::jlimit (0.0f, 1.0f, t0 + (t1 - t0) * (float) i / (float) (points - 1));
            if (i == 0)
                line.startNewSubPath (curve.at (t));
            else
                line.lineTo (curve.at (t));
        }
        return line;
    }

    float frac (float x) noexcept { return x - std::floor (x); }

    // One end of a cable as its jack: module and port on one side.
    struct JackEnd
    {
        int module, port;
        bool output;

        static JackEnd of (const Cable& c, bool output) noexcept
        {
            return output ? JackEnd { c.srcModule, c.srcPort, true } : JackEnd { c.dstModule, c.dstPort, false };
        }
        bool operator== (const JackEnd& o) const noexcept
        {
            return module == o.module && port == o.port && output == o.output;
        }
    };
} // namespace

//==============================================================================
void CableOverlay::paint (juce::Graphics& g)
{
    if (lensRadius <= 0.0f)
    {
        paintOverlay (g);
        return;
    }

    // A knob being turned shows through the cables: within the lens they
    // fade to 12 %.
    juce::Path lens;
    lens.addEllipse (lensCentre.x - lensRadius, lensCentre.y - lensRadius, lensRadius * 2.0f, lensRadius * 2.0f);
    juce::Path outside;
    outside.addRectangle (getLocalBounds().toFloat());
    outside.addPath (lens);
    outside.setUsingNonZeroWinding (false);

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (outside);
        paintOverlay (g);
    }
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (lens);
        g.beginTransparencyLayer (0.12f);
        paintOverlay (g);
        g.endTransparencyLayer();
    }
}

void CableOverlay::paintOverlay (juce::Graphics& g)
{
    const auto* sel = selectedCable();
    const auto someSelected = anySelected();

    glowsInLayer = false;
    if (! composeStillLayer (g))
        drawStillLayer (g);

    // The traces' strips are let go outside the detailed mode.
    if (flowMode != 2 && ! traces.empty())
    {
        traces.clear();
        tracePixels = 0.0;
    }

    if (flowMode != 0)
    {
        // Every glow lies under every trace, and every trace under every
        // chevron and dot; the layer holds the glows and traces when it can.
        if (! glowsInLayer)
        {
            for (const auto& c : cables)
                if (! someSelected || &c == sel)
                    if (const ClipTo clip { g, cableArea (c.outPos, c.inPos) })
                        drawGlow (g, c, pathBetween (c.outPos, c.inPos));
            for (const auto& c : cables)
                if (! someSelected || &c == sel)
                    drawTrace (g, c);
        }

        if (! someSelected)
            for (const auto& c : cables)
                drawFlow (g, c);
        else if (sel != nullptr)
            drawFlow (g, *sel);
    }

    drawJackMeters (g);

    if (flowMode == 2 && ! dragging && ! ghostVisible && stackList.empty() && sel != nullptr)
        drawInspector (g);
    if (dragging)
        drawDragLayer (g);
    if (ghostVisible)
        drawGhost (g);
    if (! stackList.empty())
        drawStackChooser (g);
}

void CableOverlay::drawStillLayer (juce::Graphics& g)
{
    const auto* sel = selectedCable();
    const auto someSelected = anySelected();

    for (const auto& c : cables)
    {
        const auto alpha = someSelected && &c != sel ? dimmedShadowAlpha : shadowAlpha;
        strokeCable (g, c.outPos, c.inPos, juce::Colours::black.withAlpha (alpha), shadowWidth, shadowDrop);
    }

    for (const auto& c : cables)
        drawCable (g, c.outPos, c.inPos, c.colour, someSelected && &c != sel ? dimmedBodyAlpha : 1.0f);

    if (sel != nullptr)
    {
        strokeCable (g, sel->outPos, sel->inPos, colours::accent.withAlpha (0.95f), selectionWidth, 0.0f);
        drawCable (g, sel->outPos, sel->inPos, sel->colour, 1.0f);
    }
}

juce::Rectangle<float> CableOverlay::cableArea (juce::Point<float> a, juce::Point<float> b) const noexcept
{
    // Beyond the curve's hull: a plug with its rim and shadow, the shadow
    // 3 px below, a trace 11 px aside, the ring meters around the plugs.
    return pathBetween (a, b).bounds().expanded (14.0f).getUnion (jackArea (a)).getUnion (jackArea (b));
}

juce::Rectangle<float> CableOverlay::jackArea (juce::Point<float> point) noexcept
{
    // The ring meter (12.5 px and its stroke) and the badge.
    return juce::Rectangle<float> (point, point).expanded (16.0f);
}

juce::Rectangle<int> CableOverlay::ringArea (juce::Point<float> point) noexcept
{
    // The ring's radius, half its widest stroke (2.6 px) and the edge
    // smoothing: the badge inside it stays as it was.
    return juce::Rectangle<float> (point, point).expanded (ringRadius + 2.3f).getSmallestIntegerContainer();
}

CablePath CableOverlay::pathBetween (juce::Point<float> a, juce::Point<float> b) const noexcept
{
    return CablePath::between (a, b, (float) getHeight());
}

void CableOverlay::strokeCable (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Colour colour,
                                float width, float yOffset) const
{
    const auto curve = pathBetween (a, b);
    if (const ClipTo clip { g, curve.bounds().translated (0.0f, yOffset).expanded (width * 0.5f + 1.0f) })
    {
        g.setColour (colour);
        g.strokePath (curve.path(), roundStroke (width), juce::AffineTransform::translation (0.0f, yOffset));
    }
}

void CableOverlay::drawCable (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Colour colour,
                              float alpha) const
{
    const auto hanging = pathBetween (a, b);
    const ClipTo clip { g, cableArea (a, b) };
    if (! clip)
        return;

    const auto curve = hanging.path();
    g.setColour (colour.darker (0.5f).withAlpha (alpha));
    g.strokePath (curve, roundStroke (5.6f));
    g.setColour (colour.withAlpha (alpha));
    g.strokePath (curve, roundStroke (4.0f));
    // The light catching the top of the rubber.
    g.setColour (colour.brighter (0.6f).withAlpha (0.8f * alpha));
    g.strokePath (curve, roundStroke (1.4f), juce::AffineTransform::translation (-0.5f, -1.1f));

    drawPlug (g, a, colour, alpha);
    drawPlug (g, b, colour, alpha);
}

void CableOverlay::drawPlug (juce::Graphics& g, juce::Point<float> centre, juce::Colour colour, float alpha) const
{
    const auto x = centre.x;
    const auto y = centre.y;
    const juce::Rectangle<float> body (x - plugRadius, y - plugRadius, plugRadius * 2.0f, plugRadius * 2.0f);
    const ClipTo clip { g, body.expanded (1.0f).withTrimmedBottom (-2.0f) };
    if (! clip)
        return;

    g.setColour (juce::Colours::black.withAlpha (0.3f * alpha));
    g.fillEllipse (body.translated (0.0f, 1.6f));

    g.setGradientFill (juce::ColourGradient (colour.brighter (0.5f).withAlpha (alpha), x - 3.0f, y - 4.0f,
                                             colour.darker (0.4f).withAlpha (alpha), x + 4.0f, y + 5.0f, true));
    g.fillEllipse (body);

    g.setColour (colour.darker (0.65f).withAlpha (alpha));
    g.drawEllipse (body, 1.3f);

    g.setColour (plugHole.withAlpha (alpha));
    g.fillEllipse (x - 2.7f, y - 2.7f, 5.4f, 5.4f);

    g.setColour (juce::Colours::white.withAlpha (0.55f * alpha));
    g.fillEllipse (x - 4.6f, y - 5.2f, 2.8f, 2.1f);
}

//==============================================================================
float CableOverlay::glowLevel (const DrawnCable& c) noexcept
{
    // The readouts keep it in steps and hold it (holdGlow), so a steady
    // signal leaves the cable alone instead of repainting it every tick.
    return juce::jlimit (0.0f, 1.0f, c.glow);
}

float CableOverlay::ringLevel (float value, float fullScale) noexcept
{
    constexpr auto steps = (float) JackSprites::levelSteps;
    return std::round (juce::jlimit (-1.0f, 1.0f, value / fullScale) * steps) / steps;
}

bool CableOverlay::travelling (const DrawnCable& c) noexcept
{
    return ! c.pulse && c.peak / (c.audio ? 5.0f : 10.0f) > 0.015f;
}

float CableOverlay::travellerAt (float phase) noexcept
{
    return 0.08f + 0.84f * frac (phase);
}

juce::Rectangle<float> CableOverlay::chevronArea (const CablePath& curve, float t) noexcept
{
    // The arrow head reaches 4 px back, 2 px ahead and 3 px aside; its
    // 1.8 px stroke's butt ends, the mitre at its tip and the edge smoothing
    // stay within 6.1 px of its point.
    const auto p = curve.at (t);
    return juce::Rectangle<float> (p, p).expanded (ChevronSprites::reach);
}

juce::Rectangle<float> CableOverlay::dotArea (const CablePath& curve, float t) noexcept
{
    // A dot is a short stroke of at most 7 px across along 2 % of the cable
    // either side of t.
    return stretch (curve, t - dotHalfLength, t + dotHalfLength, dotPoints).getBounds().expanded (5.0f);
}

void CableOverlay::drawFlow (juce::Graphics& g, const DrawnCable& c)
{
    const auto curve = pathBetween (c.outPos, c.inPos);
    const auto area = cableArea (c.outPos, c.inPos);
    if (! g.clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;
    // Chevrons and dots are copied or clipped on their own: reduced for
    // every cable, the repaint's whole list of areas would be copied each
    // time.
    const juce::Graphics::ScopedSaveState saved (g);

    const auto level = glowLevel (c);
    const auto f = c.colour.brighter (0.65f);

    // Chevrons are copied from images kept at this zoom; one that lies
    // outside what is repainted is skipped before anything is made.
    const auto chevron = [&] (float t, juce::Colour colour)
    {
        if (g.clipRegionIntersects (chevronArea (curve, t).getSmallestIntegerContainer()))
            chevronSprites.draw (g, curve.at (t), curve.heading (t), colour);
    };
    chevron (0.12f, f.withAlpha (0.95f));
    chevron (0.88f, f.withAlpha (0.95f));

    if (travelling (c))
    {
        const auto alpha = 0.45f + 0.5f * level;
        chevron (travellerAt (flowPhase), f.withAlpha (alpha));
        chevron (travellerAt (flowPhase + 0.5f), f.withAlpha (alpha));
    }

    // A dot is filled under a clip of its own size, so its edge table is a
    // few rows, not the whole cable's height.
    if (c.pulse)
    {
        const juce::PathStrokeType dot (flowMode == 2 ? 7.0f : 5.5f);
        for (const auto p : c.pulses)
        {
            if (const ClipTo own { g, dotArea (curve, p) })
            {
                g.setColour (f.withAlpha (0.95f));
                g.strokePath (stretch (curve, p - dotHalfLength, p + dotHalfLength, dotPoints), dot);
            }
        }
    }
}

void CableOverlay::drawTrace (juce::Graphics& g, const DrawnCable& c)
{
    if (flowMode != 2 || c.pulse)
        return;
    const auto curve = pathBetween (c.outPos, c.inPos);
    const auto area = cableArea (c.outPos, c.inPos);
    if (! g.clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;

    // The signal itself drawn along the cable, across its direction, where
    // the repaint reaches it: copied from its strips when they can be had,
    // else stroked within the cable's box.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (const auto* kept = keptTrace (c, curve, scale))
    {
        drawStrips (g, *kept, scale);
        return;
    }
    const ClipTo clip { g, area };
    if (! clip)
        return;
    std::array<juce::Rectangle<int>, maxStrips> strips;
    const auto n = stripAlong (curve, traceReach, strips.data());
    auto reached = 0;
    for (int i = 0; i < n; ++i)
        reached += g.clipRegionIntersects (strips[(size_t) i]) ? 1 : 0;
    if (reached == 0)
        return;
    const auto trace = traceLine (c, curve);
    // A repaint that reaches every stretch of the cable (a full paint, a
    // glow change) strokes the trace once. A few small areas on it are
    // filled per stretch they reach, each within its own box and outside
    // the boxes before it: the renderer builds a fill's edge table over
    // the whole clip it is given and cuts every area of the repaint out of
    // it row by row, and a trace is as tall as its cable. The two differ by
    // at most 2 of 255 where stretches meet.
    g.setColour (traceColour (c));
    if (reached == n)
    {
        g.strokePath (trace, traceStroke());
        return;
    }
    juce::Path outline;
    traceStroke().createStrokedPath (outline, trace, {}, scale);
    for (int i = 0; i < n; ++i)
    {
        if (! g.clipRegionIntersects (strips[(size_t) i]))
            continue;
        // The stretch's own screen pixels, none shared with a stretch
        // before it: a pixel filled twice under partial cover would show.
        juce::RectangleList<int> own (onPixels (strips[(size_t) i], scale));
        for (int j = 0; j < i; ++j)
            own.subtract (onPixels (strips[(size_t) j], scale));
        if (own.isEmpty())
            continue;
        const juce::Graphics::ScopedSaveState within (g);
        g.addTransform (juce::AffineTransform::scale (1.0f / scale));
        if (! g.reduceClipRegion (own))
            continue;
        g.addTransform (juce::AffineTransform::scale (scale));
        g.fillPath (outline);
    }
}

juce::Path CableOverlay::traceLine (const DrawnCable& c, const CablePath& curve)
{
    const auto& samples = c.trace;
    const auto gain = c.audio ? 2.0f : 1.1f;
    juce::Path trace;
    for (int i = 0; i < traceSamples; ++i)
    {
        const auto t = 0.06f + 0.88f * (float) i / (float) (traceSamples - 1);
        const auto d = curve.at (t + 0.01f) - curve.at (t - 0.01f);
        const auto n = juce::Point<float> (-d.y, d.x) / juce::jmax (std::hypot (d.x, d.y), 0.001f);
        const auto p = curve.at (t) + n * juce::jlimit (-11.0f, 11.0f, gain * samples[(size_t) i]);
        if (i == 0)
            trace.startNewSubPath (p);
        else
            trace.lineTo (p);
    }
    return trace;
}

juce::Colour CableOverlay::traceColour (const DrawnCable& c) noexcept
{
    return c.colour.brighter (0.65f).withAlpha (0.85f);
}

//==============================================================================
const std::vector<std::array<CableOverlay::JackShare, 2>>& CableOverlay::jackShares()
{
    auto same = sharesFor.size() == cables.size();
    for (size_t k = 0; same && k < cables.size(); ++k)
        same = cables[k].cable.sameEndpoints (sharesFor[k]);
    if (same)
        return shares;

    // One pass with each jack's first cable by its module and port.
    shares.assign (cables.size(), {});
    sharesFor.clear();
    std::unordered_map<juce::uint64, size_t> firstOn[2];
    for (auto& jacks : firstOn)
        jacks.reserve (cables.size());
    for (size_t k = 0; k < cables.size(); ++k)
    {
        sharesFor.push_back (cables[k].cable);
        for (const auto output : { true, false })
        {
            const auto end = JackEnd::of (cables[k].cable, output);
            const auto side = output ? 0 : 1;
            const auto jack = ((juce::uint64) (juce::uint32) end.module << 32) | (juce::uint32) end.port;
            const auto [first, isNew] = firstOn[side].emplace (jack, k);
            if (! isNew)
            {
                shares[k][(size_t) side].first = false;
                ++shares[first->second][(size_t) side].sharing;
            }
        }
    }
    return shares;
}

void CableOverlay::drawJackMeters (juce::Graphics& g)
{
    const auto* sel = selectedCable();
    const auto someSelected = anySelected();
    const auto& share = jackShares();

    for (size_t k = 0; k < cables.size(); ++k)
    {
        const auto& visiting = cables[k];
        for (const auto output : { true, false })
        {
            // Each jack once, at the first cable that reaches it; the ring
            // turns white where several cables meet.
            const auto& jack = share[k][output ? 0 : 1];
            if (! jack.first)
                continue;
            const auto point = output ? visiting.outPos : visiting.inPos;
            if (! g.clipRegionIntersects (jackArea (point).getSmallestIntegerContainer()))
                continue;
            const auto end = JackEnd::of (visiting.cable, output);

            const auto mine = sel != nullptr && JackEnd::of (sel->cable, output) == end;
            const auto& source = mine ? *sel : visiting;
            const auto sending = output || mine;

            JackLook look;
            look.point = point;
            look.output = output;
            look.bright = mine || ! someSelected;
            look.hints = showHints;
            look.ring = flowMode != 0;
            look.colour = mine ? sel->colour : (jack.sharing >= 2 ? juce::Colours::white : visiting.colour);
            look.audio = source.audio;
            // What the readouts last showed on the ring: an audio peak from
            // the top and the bottom; a voltage over the top when positive,
            // under when negative.
            look.level = sending ? source.srcRing : source.dstRing;

            // The jack clips what it strokes in place itself; its copies
            // need no clip of their own, which would copy the repaint's
            // whole list of areas once per jack.
            const juce::Graphics::ScopedSaveState saved (g);
            drawJack (g, look);
        }
    }
}

void CableOverlay::drawJack (juce::Graphics& g, const JackLook& look)
{
    // From the images kept at this zoom where they can be had.
    jackSprites.draw (g, look);
}

//==============================================================================
void CableOverlay::drawDragLayer (juce::Graphics& g)
{
    const auto pulse = 0.5f + 0.5f * std::sin (2.0f * pi * pulsePhase);
    for (const auto& mark : targets)
    {
        const auto u = mark.valid && showHints ? pulse : 0.0f;
        const auto r = (mark.suggested ? 15.0f : 11.0f) + 3.0f * u;
        const auto colour = mark.valid ? dragColour : invalidTarget;
        const juce::Rectangle<float> circle (mark.pos.x - r, mark.pos.y - r, r * 2.0f, r * 2.0f);
        const ClipTo clip { g, circle.expanded (2.0f) };
        if (! clip)
            continue;
        g.setColour (colour.withAlpha ((mark.suggested ? 0.24f : 0.12f) + 0.16f * u));
        g.fillEllipse (circle);
        g.setColour (colour.withAlpha (mark.suggested ? 0.95f : 0.55f + 0.35f * u));
        g.drawEllipse (circle, mark.suggested ? 2.4f : 1.4f);
    }

    strokeCable (g, dragFrom, dragTo, juce::Colours::black.withAlpha (0.18f), shadowWidth, shadowDrop);
    drawCable (g, dragFrom, dragTo, dragColour, 0.8f);

    if (showHints)
    {
        for (const auto& [point, output] : { std::pair { dragFrom, dragFromOutput }, std::pair { dragTo, ! dragFromOutput } })
            if (const ClipTo clip { g, jackArea (point) })
                drawJackDirection (g, point, output, 1.0f);
    }

    drawSuggestions (g);
}

//==============================================================================
const CableOverlay::DrawnCable* CableOverlay::selectedCable() const noexcept
{
    if (! anySelected())
        return nullptr;
    for (const auto& c : cables)
        if (c.cable.sameEndpoints (selected))
            return &c;
    return nullptr;
}

} // namespace zorlin
