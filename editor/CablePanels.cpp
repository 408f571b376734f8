// The boxes the cable overlay draws over the rack: the inspector of the
// selected cable with its colour swatches, the suggestion panel of a drag,
// the drop ghost of a module drag and the chooser of a stack of plugs. Every
// box is placed inside the visible area; an area too small for one gives an
// empty box rather than one outside the overlay.

#include "editor/CableOverlay.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"

#include <cmath>

namespace zorlin
{

namespace
{
    // Gap in px between every box and the edge of the visible area; nearJack shrinks the visible
    // area by this much on each side before placing a box.
    constexpr int edgeGap = 8;
    // Offset of a box from its anchor jack, used both sideways and downwards.
    constexpr int anchorGap = 16;
    constexpr int inspectorWidth = 370;
    constexpr int inspectorHeight = 152;
    constexpr int chooserWidth = 430;
    // Height of one cable row in the stack chooser; stackPageSize divides the free height by it to
    // find how many rows fit on a page.
    constexpr int rowHeight = 38;
    constexpr int footerHeight = 28;
    // Extra height for the combined input line and its trace, reserved only in a detailed chooser
    // opened from an input.
    constexpr int combinedInputHeight = 58;
    constexpr int suggestionWidth = 520;
    constexpr int suggestionHeight = 204;
    constexpr int suggestionMargin = 14;
    // Number of straight pieces the drag curve is cut into when testing whether a suggestion
    // corner would cover it.
    constexpr int curvePieces = 96;

    const juce::Colour suggestionFill { 0xff15151a };
    const juce::Colour suggestionText { 0xffeeeef3 };
    const juce::Colour removeFill { 0xffb43a32 };

    const juce::String dot { juce::CharPointer_UTF8 (" \xc2\xb7 ") };
    const juce::String arrow { juce::CharPointer_UTF8 (" \xe2\x86\x97") };

    // Two decimals of a value a module may have made NaN or infinite.
    juce::String volts (float v)
    {
        if (! std::isfinite (v))
            v = 0.0f;
        // Rounding to hundredths turns tiny values such as -0.004 into -0, and the check below
        // returns that as plain 0, so the text never reads "-0.00".
        v = std::round (v * 100.0f) / 100.0f;
        return juce::String (v == 0.0f ? 0.0f : v, 2);
    }

    // The samples that tell a cable's story, as in the trace along it.
    const std::array<float, 64>& traceOf (const CableOverlay::DrawnCable& c) noexcept
    {
        // Audio and a moving source use the scope samples; any other cable uses the trend samples.
        return c.audio || c.srcMoving ? c.srcScope : c.srcTrend;
    }

    // Makes the same choice as traceOf, but for the destination end; the combined input trace of
    // the chooser uses it.
    const std::array<float, 64>& inputTraceOf (const CableOverlay::DrawnCable& c) noexcept
    {
        return c.audio || c.dstMoving ? c.dstScope : c.dstTrend;
    }

    float scaled (float sample, bool audio) noexcept
    {
        // Audio maps ±5 V to ±1 and CV maps ±10 V to ±1, clamped. For example, a CV sample of 7 V
        // gives 0.7 and 12 V gives 1. NaN or infinite samples draw on the centre line.
        return std::isfinite (sample) ? juce::jlimit (-1.0f, 1.0f, sample / (audio ? 5.0f : 10.0f)) : 0.0f;
    }

    // 64 samples across `width` px from `left`, `amplitude` px for ±1.
    void strokeTrace (juce::Graphics& g, const std::array<float, 64>& samples, bool audio, float left, float width,
                      float centre, float amplitude, float thickness)
    {
        juce::Path trace;
        for (int i = 0; i < 64; ++i)
        {
            // Sample i sits at i/63 of the width, so the first lands on left and the last on left
            // + width. Positive samples go up because y grows downwards.
            const juce::Point<float> p (left + (float) i * width / 63.0f, centre - scaled (samples[(size_t) i], audio) * amplitude);
            if (i == 0)
                trace.startNewSubPath (p);
            else
                trace.lineTo (p);
        }
        g.strokePath (trace, juce::PathStrokeType (thickness));
    }

    juce::Rectangle<int> box (int x, int y, int w, int h)
    {
        // Negative sizes become zero, so a margin wider than its area gives an empty box instead
        // of an inverted one.
        return { x, y, juce::jmax (w, 0), juce::jmax (h, 0) };
    }
} // namespace

//==============================================================================
juce::Rectangle<int> CableOverlay::visibleBounds() const
{
    const auto local = getLocalBounds();
    // visibleArea is an optional callback; without it, the whole overlay counts as visible.
    return visibleArea ? local.getIntersection (visibleArea()) : local;
}

juce::Rectangle<int> CableOverlay::nearJack (int w, int h, juce::Point<float> anchor) const
{
    const auto vis = visibleBounds();
    // With nothing visible, the inner area is a zero-size point, so every clamp below yields a
    // zero-size box.
    const auto inner = vis.isEmpty() ? juce::Rectangle<int> (edgeGap, edgeGap, 0, 0)
                                     : box (vis.getX() + edgeGap, vis.getY() + edgeGap,
                                            vis.getWidth() - 2 * edgeGap, vis.getHeight() - 2 * edgeGap);
    // The box is shrunk to fit the inner area and never goes below zero.
    const auto bw = juce::jmax (0, juce::jmin (w, inner.getWidth()));
    const auto bh = juce::jmax (0, juce::jmin (h, inner.getHeight()));
    // A non-finite anchor falls back to the inner top-left corner instead of being cast to int.
    const auto ax = std::isfinite (anchor.x) ? (int) anchor.x : inner.getX();
    const auto ay = std::isfinite (anchor.y) ? (int) anchor.y : inner.getY();

    // The box goes right of the jack if it fits there, otherwise to its left. For example, with
    // inner right 800, anchor x 600 and width 370, 600+16+370 = 986 passes 800, so x = 600-370-16
    // = 214.
    auto x = inner.getRight() >= ax + anchorGap + bw ? ax + anchorGap : ax - bw - anchorGap;
    // Because bw never exceeds the inner width, this range is never inverted, and the clamp keeps
    // the box inside even when neither side fits.
    x = juce::jlimit (inner.getX(), inner.getRight() - bw, x);
    // The box sits anchorGap below the jack and is pushed up only as far as needed to stay inside.
    const auto y = juce::jlimit (inner.getY(), inner.getBottom() - bh, ay + anchorGap);
    return { x, y, bw, bh };
}

juce::Rectangle<int> CableOverlay::detailBounds() const
{
    const auto* sel = selectedCable();
    if (sel == nullptr)
        return {};
    // The inspector follows the inspected end: 0 means the output position, any other value the
    // input position.
    return nearJack (inspectorWidth, inspectorHeight, inspectedEnd == 0 ? sel->outPos : sel->inPos);
}

juce::Rectangle<int> CableOverlay::colourSwatchBounds (int i) const
{
    // While the stack chooser is open, the swatches live in its box rather than the inspector's.
    const auto chooserOpen = ! stackList.empty();
    const auto base = chooserOpen ? stackBounds() : detailBounds();
    // Six swatches share the width less 72 px of label and margins. Steps below 13 become 12 and
    // steps above 30 are cut to 30. For example, a 370 px inspector gives (370-72)/6 = 49, cut to
    // 30.
    auto step = (base.getWidth() - 72) / 6;
    if (step < 13)
        step = 12;
    step = juce::jmin (step, 30);
    // Swatches start 66 px in, leaving room for the "Colour" label. They sit 24 px above the
    // bottom in the inspector and 52 px above it in the chooser, above its footer.
    return { base.getX() + 66 + i * step, base.getBottom() - 52 + (chooserOpen ? 0 : 28), step - 4, 20 };
}

int CableOverlay::stackPageSize() const
{
    const auto vh = visibleBounds().getHeight();
    // A detailed chooser is flow mode 2 outside mover mode; it adds a signal detail band.
    const auto detailed = flowMode == 2 && ! moverMode;
    // The reserve for a detailed chooser is the detail band (vh-200 clamped to 0..110) plus 28 px.
    // Other modes reserve 28 px when not moving, and 0 in mover mode.
    const auto extra = detailed ? 28 + juce::jmin (juce::jmax (vh - 200, 0), 110) : (flowMode != 2 && ! moverMode ? 28 : 0);
    // A detailed chooser opened from an input also loses the 58 px of the combined input.
    const auto bonus = detailed && ! stackFromOutput ? -58 : 0;
    // room is the visible height less 16 px and the reserves. From 98 px up it gives (room-60)/38
    // rows, capped at 6; below that, one row. For example, with vh 500, detailed, from output:
    // extra = 138, room = 346, (346-60)/38 = 7, so 6 rows.
    const auto room = (vh < 16 ? 0 : vh - 16) + bonus - extra;
    return room >= 98 ? juce::jmin ((room - 60) / rowHeight, 6) : 1;
}

juce::Rectangle<int> CableOverlay::stackBounds() const
{
    const auto pageSize = stackPageSize();
    // Rows on this page are what remains after earlier pages, clamped to 0..pageSize. For example,
    // 9 cables with page size 4 on page 2 gives 1; a page past the end gives 0.
    const auto onPage = juce::jlimit (0, pageSize, (int) stackList.size() - stackPage * pageSize);
    const auto detailed = flowMode == 2 && ! moverMode;
    const auto vh = visibleBounds().getHeight();
    // The 32 px hold the heading above the rows.
    const auto body = onPage * rowHeight + 32 + (detailed && ! stackFromOutput ? combinedInputHeight : 0);
    const auto detail = detailed ? juce::jmin (juce::jmax (vh - 200, 0), 110) : 0;
    // The detail band matches the reserve made in stackPageSize. Two footer bands follow, and the
    // second is dropped in mover mode.
    const auto height = body + detail + footerHeight + (moverMode ? 0 : footerHeight);
    // nearJack may cut this height when the visible area is shorter than the chooser.
    return nearJack (chooserWidth, height, stackAnchor);
}

juce::Rectangle<int> CableOverlay::suggestionBounds()
{
    if (suggestions.empty())
        return {};

    const auto vis = visibleBounds();
    const auto area = vis.isEmpty() ? juce::Rectangle<int> (suggestionMargin, suggestionMargin, 0, 0)
                                    : box (vis.getX() + suggestionMargin, vis.getY() + suggestionMargin,
                                           vis.getWidth() - 2 * suggestionMargin, vis.getHeight() - 2 * suggestionMargin);
    // Below 240 by 120 px inside the margins, the panel is not shown at all.
    if (area.getWidth() < 240 || area.getHeight() < 120)
        return {};

    const auto w = juce::jmin (area.getWidth(), suggestionWidth);
    const auto h = juce::jmin (area.getHeight(), suggestionHeight);
    // Candidate corners in order: bottom-left, bottom-right, top-left, top-right. suggestionCorner
    // indexes this array.
    const juce::Rectangle<int> corners[] = {
        { area.getX(), area.getBottom() - h, w, h },
        { area.getRight() - w, area.getBottom() - h, w, h },
        { area.getX(), area.getY(), w, h },
        { area.getRight() - w, area.getY(), w, h },
    };

    std::array<juce::Point<float>, curvePieces + 1> curve;
    // The drag path is sampled into 97 evenly spaced points, giving 96 pieces.
    pathBetween (dragFrom, dragTo).evenPoints (curve.data(), curvePieces);

    // The search starts at the corner used last time, so the panel stays put while that corner
    // still fits and moves only when it would cover the drag.
    const auto start = juce::jlimit (0, 3, suggestionCorner);
    for (int k = 0; k < 4; ++k)
    {
        const auto corner = (start + k) % 4;
        // A corner grown by 24 px is rejected if it contains the drag end.
        const auto grown = corners[corner].toFloat().expanded (24.0f);
        if (grown.contains (dragTo))
            continue;
        auto crossed = false;
        for (size_t i = 0; ! crossed && i < curvePieces; ++i)
        {
            // The bounding box of each curve piece, grown 4 px, is tested against the grown
            // corner; a single overlap rejects the corner.
            const auto piece = juce::Rectangle<float> (curve[i], curve[i + 1]).expanded (4.0f);
            crossed = piece.intersects (grown);
        }
        if (crossed)
            continue;
        // The chosen corner is remembered, which is why this method is not const.
        suggestionCorner = corner;
        return corners[corner];
    }
    // If all four corners clash with the drag, no panel is drawn.
    return {};
}

//==============================================================================
juce::String CableOverlay::linkText (bool output)
{
    return output ? "OUT" + dot + "sends" + arrow + " Click to pan" : "IN" + dot + "receives" + arrow;
}

juce::String CableOverlay::readoutText (const DrawnCable& c)
{
    if (c.audio)
        return "AUDIO  |  block peak " + volts (c.peak) + " V";
    // A gate reads HIGH at 5 V and above.
    if (c.pulse)
        return juce::String ("GATE  |  ") + (c.srcLast >= 5.0f ? "HIGH" : "LOW");
    // The source label follows the same choice as traceOf, so the text names the samples the trace
    // shows.
    return "CV  |  " + volts (c.srcLast) + " V  |  " + (c.srcMoving ? "block snapshot" : "recent trend");
}

juce::String CableOverlay::detailReadoutText (const DrawnCable& c)
{
    const auto value = c.audio ? "Audio peak: " + volts (c.peak) + " V" : "CV: " + volts (c.srcLast) + " V";
    // Audio always counts as a block snapshot, matching traceOf.
    return value + (c.audio || c.srcMoving ? " | block snapshot" : " | recent trend");
}

juce::String CableOverlay::combinedInputText (const DrawnCable& c)
{
    return "Combined input" + dot + volts (c.dstLast) + " V";
}

juce::String CableOverlay::selectPromptText() { return "Select a cable to see its detailed signal"; }
juce::String CableOverlay::suggestionHeading() { return "Connect OUT (sends) to IN (receives)"; }
juce::String CableOverlay::nextPageText() { return "Next >"; }

juce::String CableOverlay::chooserHeading() const
{
    // Mover mode takes precedence, then cycling, then whether any cable is selected.
    if (moverMode)
        return "Choose cable to move";
    if (cycling)
        return "Cycling signals - click a row to pin";
    if (! anySelected())
        return stackFromOutput ? "Source signal - select a cable" : "Combined input - select a cable";
    return "Selected cable - click outside to close";
}

juce::String CableOverlay::chooserFooter() const
{
    if (moverMode)
        return "Then click a destination jack";
    // With flow off, the footer ignores cycling.
    if (flowMode == 0)
        return "Flow is off";
    return cycling ? "Stop cycling" : "Cycle signals (2 seconds each)";
}

juce::String CableOverlay::ghostLabel() const
{
    return ghostRemove ? juce::String ("REMOVE") : ghostText;
}

//==============================================================================
void CableOverlay::drawInspector (juce::Graphics& g)
{
    const auto* sel = selectedCable();
    const auto b = detailBounds();
    if (sel == nullptr || b.isEmpty())
        return;

    const auto x = b.getX();
    const auto y = b.getY();
    const auto w = b.getWidth();
    const auto h = b.getHeight();
    // The text width leaves 8 px on each side.
    const auto inner = juce::jmax (w - 16, 0);

    g.setColour (colours::panel.withAlpha (0.96f));
    g.fillRoundedRectangle (b.toFloat(), 6.0f);
    g.setColour (sel->colour);
    g.drawRoundedRectangle (b.toFloat(), 6.0f, 1.5f);

    drawEndpointLinks (g, b);
    g.drawFittedText (sel->label, { x + 8, y + 30, inner, 20 }, juce::Justification::centredLeft, 1);
    g.drawText (readoutText (*sel), juce::Rectangle<int> (x + 8, y + 50, inner, 18), juce::Justification::centredLeft, true);

    // The trace fills the height below 76 px of header and a 10 px margin, less 28 px for the
    // swatch row, and never goes negative. At 152 px high this gives 38 px, with the zero line at
    // y+95.
    const auto traceHeight = juce::jmax (juce::jmax (h - 86, 0) - 28, 0);
    const auto traceWidth = juce::jmax (w - 20, 0);
    const auto zero = y + 76 + traceHeight / 2;
    g.setColour (colours::text.withAlpha (0.2f));
    g.drawHorizontalLine (zero, (float) (x + 10), (float) (x + 10 + traceWidth));
    g.setColour (sel->colour.brighter (0.6f));
    strokeTrace (g, traceOf (*sel), sel->audio, (float) (x + 10), (float) traceWidth,
                 (float) (y + 76) + (float) traceHeight / 2.0f, (float) traceHeight / 2.0f, 1.5f);

    // The picker is drawn last so the swatches lie over the bottom of the panel.
    drawColourPicker (g);
}

void CableOverlay::drawEndpointLinks (juce::Graphics& g, juce::Rectangle<int> b)
{
    g.setFont (fonts::make (11.0f));
    g.setColour (colours::text);
    auto links = juce::Rectangle<int> (b.getX() + 8, b.getY() + 8, juce::jmax (b.getWidth() - 16, 0), 20);
    // Each half takes half the width: the output link is left-aligned and the input link
    // right-aligned.
    const auto left = links.removeFromLeft (links.getWidth() / 2);
    g.drawText (linkText (true), left, juce::Justification::centredLeft, true);
    g.drawText (linkText (false), links, juce::Justification::centredRight, true);
}

void CableOverlay::drawColourPicker (juce::Graphics& g)
{
    const auto* sel = selectedCable();
    if (sel == nullptr)
        return;

    const auto first = colourSwatchBounds (0);
    g.setFont (fonts::make (11.0f));
    g.setColour (colours::text);
    g.drawText ("Colour", juce::Rectangle<int> (first.getX() - 58, first.getY(), 52, first.getHeight()),
                juce::Justification::centredLeft, true);

    // effectiveColour is compared with swatch indices 0 to 5; only the matching swatch gets an
    // outline.
    const auto current = sel->cable.effectiveColour();
    for (int i = 0; i < 6; ++i)
    {
        const auto swatch = colourSwatchBounds (i).toFloat();
        g.setColour (colours::cables[(size_t) i]);
        g.fillRoundedRectangle (swatch.reduced (2.0f), 3.0f);
        if (i == current)
        {
            g.setColour (colours::text);
            g.drawRoundedRectangle (swatch, 3.0f, 1.5f);
        }
    }
}

void CableOverlay::drawSuggestions (juce::Graphics& g)
{
    const auto panel = suggestionBounds();
    if (panel.isEmpty())
        return;

    g.setColour (suggestionFill.withAlpha (0.92f));
    g.fillRoundedRectangle (panel.toFloat(), 6.0f);
    g.setColour (colours::accent.withAlpha (0.8f));
    g.drawRoundedRectangle (panel.toFloat(), 6.0f, 1.4f);

    // Content is inset 12 px from the panel edge.
    auto inside = panel.reduced (12);
    g.setColour (suggestionText);
    g.setFont (fonts::make (12.0f, true));
    g.drawText (suggestionHeading(), inside.withHeight (juce::jmin (18, inside.getHeight())), juce::Justification::centredLeft, true);
    // Each removal is capped at the remaining height, so a short panel yields empty rows instead
    // of negative ones.
    inside.removeFromTop (juce::jmin (26, inside.getHeight()));

    for (const auto& s : suggestions)
    {
        // Every suggested jack gets its dot, even when its text row no longer fits in the panel.
        g.setColour (dragColour);
        g.fillEllipse (s.pos.x - 4.0f, s.pos.y - 4.0f, 8.0f, 8.0f);

        auto row = inside.removeFromTop (juce::jmin (50, inside.getHeight()));
        if (row.isEmpty())
            continue;
        g.setColour (suggestionText);
        g.setFont (fonts::make (11.0f, true));
        g.drawText (s.title, row.withHeight (juce::jmin (15, row.getHeight())), juce::Justification::centredLeft, true);
        g.setFont (fonts::make (10.5f));
        // The reason sits 17 px below the title and may wrap onto two lines.
        g.drawFittedText (s.reason, row.withTrimmedTop (juce::jmin (17, row.getHeight())), juce::Justification::topLeft, 2);
    }
}

void CableOverlay::drawGhost (juce::Graphics& g)
{
    // The slot highlight is drawn only when it has positive size; the label is always drawn.
    if (ghostSlotBounds.getWidth() > 0.0f && ghostSlotBounds.getHeight() > 0.0f)
    {
        g.setColour (colours::accent.withAlpha (0.15f));
        g.fillRoundedRectangle (ghostSlotBounds, 4.0f);
        g.setColour (colours::accent);
        g.drawRoundedRectangle (ghostSlotBounds, 4.0f, 2.5f);
    }

    g.setColour (ghostRemove ? removeFill.withAlpha (0.88f) : colours::panel.withAlpha (0.85f));
    g.fillRoundedRectangle (ghostLabelBounds, 4.0f);
    g.setColour (ghostRemove ? juce::Colours::white : colours::text);
    g.drawRoundedRectangle (ghostLabelBounds, 4.0f, 1.5f);
    g.setFont (fonts::make (12.0f, true));
    g.drawText (ghostLabel(), ghostLabelBounds, juce::Justification::centred, true);
}

void CableOverlay::drawStackChooser (juce::Graphics& g)
{
    const auto b = stackBounds();
    if (b.isEmpty())
        return;

    const auto x = b.getX();
    const auto y = b.getY();
    const auto w = b.getWidth();
    const auto h = b.getHeight();
    const auto* sel = selectedCable();

    g.setColour (colours::panel.withAlpha (0.98f));
    g.fillRoundedRectangle (b.toFloat(), 6.0f);
    g.setColour (colours::text);
    g.drawRoundedRectangle (b.toFloat(), 6.0f, 1.0f);
    g.setFont (fonts::make (12.0f));

    // Once a cable is selected outside mover mode, the endpoint links replace the heading.
    if (! anySelected() || moverMode)
        g.drawText (chooserHeading(), juce::Rectangle<int> (x + 8, y + 8, juce::jmax (w - 16, 0), 20),
                    juce::Justification::centredLeft, true);
    else
        drawEndpointLinks (g, b);

    const auto pageSize = stackPageSize();
    const auto onPage = juce::jlimit (0, pageSize, (int) stackList.size() - stackPage * pageSize);
    const auto rowWidth = juce::jmax (w - 12, 0);
    const DrawnCable* first = nullptr;
    for (int k = 0; k < onPage; ++k)
    {
        // Entries are indexed from the start of the current page.
        const auto entry = stackList[(size_t) (stackPage * pageSize + k)];
        const auto* c = drawnCable (entry);
        // An entry without a drawn cable leaves its row blank; if it is row 0, first stays null
        // and the combined input is skipped.
        if (c == nullptr)
            continue;
        // The first row's cable supplies the destination values of the combined input line.
        if (k == 0)
            first = c;

        // Rows start 34 px down, below the heading.
        const auto ry = y + 34 + rowHeight * k;
        const auto isSelected = anySelected() && entry.sameEndpoints (selected);
        if (isSelected)
        {
            g.setColour (c->colour.withAlpha (0.25f));
            g.fillRoundedRectangle (juce::Rectangle<int> (x + 6, ry, rowWidth, 32).toFloat(), 3.0f);
        }
        g.setColour (c->colour);
        g.fillEllipse ((float) (x + 8), (float) (ry + 10), 10.0f, 10.0f);
        g.setColour (colours::text);
        // The label leaves 128 px on the right for the mini trace.
        g.drawFittedText (c->label + (isSelected ? dot + "click again to find source" : juce::String()),
                          { x + 26, ry, juce::jmax (w - 128, 0), 32 }, juce::Justification::centredLeft, 2);

        if (flowMode != 0)
        {
            // The mini trace is at most 86 px wide at the right end of the row, ±12 px tall around
            // the row centre.
            const auto m = juce::jmin (rowWidth, 86);
            g.setColour (c->colour.brighter (0.4f));
            strokeTrace (g, traceOf (*c), c->audio, (float) (x + rowWidth - m + 9), (float) juce::jmax (m - 6, 0),
                         (float) (ry + 16), 12.0f, 1.5f);
        }
    }

    const auto detailed = flowMode == 2 && ! moverMode;
    if (detailed && ! stackFromOutput && first != nullptr)
    {
        // The combined input text sits just below the last row, with its trace 35 px lower,
        // filling the 58 px reserved in stackBounds.
        const auto top = y + 35 + rowHeight * onPage;
        g.setColour (juce::Colours::white);
        g.drawText (combinedInputText (*first), juce::Rectangle<int> (x + 10, top, juce::jmax (w - 20, 0), 18),
                    juce::Justification::centredLeft, true);
        strokeTrace (g, inputTraceOf (*first), first->audio, (float) (x + 10), (float) juce::jmax (w - 20, 0),
                     (float) (top + 35), 14.0f, 1.5f);
    }

    const auto vh = visibleBounds().getHeight();
    if (! moverMode && vh > 200)
    {
        // Same formula as stackBounds, so the band fills the height reserved there; outside
        // detailed mode its height is zero.
        const auto detail = detailed ? juce::jmin (juce::jmax (vh - 200, 0), 110) : 0;
        // The band sits above the footers, 28 + 24 px from the bottom.
        const auto dy = y + h - 28 - detail - 24;
        const auto area = juce::Rectangle<int> (x + 10, dy, juce::jmax (w - 20, 0), juce::jmax (detail - 8, 0));
        if (sel != nullptr)
        {
            g.setColour (colours::text);
            // The readout line takes up to 22 px, and the trace fills the rest with an amplitude
            // of 45% of its height.
            const auto line = area.withHeight (juce::jmin (area.getHeight(), 22));
            g.drawText (detailReadoutText (*sel), line, juce::Justification::centredLeft, true);
            const auto rest = area.withTrimmedTop (line.getHeight());
            g.setColour (colours::text.withAlpha (0.2f));
            g.drawHorizontalLine (rest.getCentreY(), (float) rest.getX(), (float) rest.getRight());
            g.setColour (sel->colour.brighter (0.4f));
            strokeTrace (g, traceOf (*sel), sel->audio, (float) rest.getX(), (float) rest.getWidth(),
                         (float) rest.getCentreY(), 0.45f * (float) rest.getHeight(), 1.8f);
        }
        else
        {
            g.setColour (colours::text);
            g.drawText (selectPromptText(), area, juce::Justification::centred, true);
        }
    }

    // In the chooser, the swatches appear only for a selection outside mover mode.
    if (! moverMode && anySelected())
        drawColourPicker (g);

    g.setColour (colours::text);
    // The footer is the bottom 26 px. "Next" is added on its right only when the stack holds more
    // cables than one page.
    const auto footer = juce::Rectangle<int> (x + 8, y + h - 26, juce::jmax (w - 16, 0), 24);
    g.drawText (chooserFooter(), footer, juce::Justification::centredLeft, true);
    if ((int) stackList.size() > pageSize)
        g.drawText (nextPageText(), footer, juce::Justification::centredRight, true);
}

} // namespace zorlin
