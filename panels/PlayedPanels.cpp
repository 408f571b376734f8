/*
 * Two panels that are played rather than only set: a loop recorder and a touch keyboard, each a
 * TablePanel built from a static table plus painting and mouse handling that the table cannot
 * describe. The loop recorder keeps the last published loop phase, note count and recording flag
 * from setTransport. It repaints only the old and new playhead columns and the status line, and
 * draws them on a layer of its own over the strip. The touch keyboard turns a mouse position into
 * a key and a pressure and stores them into the module's touch fields with gate and retrigger,
 * then clears gate and pressure on release. Header clicks and drags go to PanelBase and
 * onHeaderDrag instead.
 */
#include "panels/PlayedPanels.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "modules/ContactPlate.h"
#include "modules/MemoryCore.h"

#include <cmath>

namespace zorlin
{

// table() is static and built once, so every loop recorder panel starts from the same rows;
// TablePanel receives its own copy because it takes the table by value.
MemoryCorePanel::MemoryCorePanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index,
                                  const juce::String& key, const juce::String& panelTag, MemoryCore& loop)
    : TablePanel (tree, cableHost, index, key, "loop", "MEMORY CORE", "LOOP RECORDER", panelTag, table()),
      module (loop)
{
    showBrand = false;
    // The REC toggle is looked up by its full id, key + ".rec"; if that row did not resolve there
    // is no button, and no colour is set.
    if (auto* rec = toggle (key + ".rec"))
        rec->setColour (juce::TextButton::buttonOnColourId, colours::capRed);
    // CLEAR is this table's only button row; routing it through clearPressed lets an onClear hook
    // take over the clear.
    if (auto* clear = button (0))
        clear->onClick = [this] { clearPressed(); };
    // The layer is added after the table's children, so it lies above them. Its bounds join the
    // strip (18,144,550,44) with the status line (20,188,240,10), giving (18,144,550,54).
    addAndMakeVisible (transportLayer);
    transportLayer.setBounds (stripArea().getUnion (statusArea()));
}

void MemoryCorePanel::clearPressed()
{
    // An installed onClear replaces the module's own clear entirely; the repaint runs in either
    // case.
    if (onClear)
        onClear();
    else
        module.clearLoop();
    repaint();
}

void MemoryCorePanel::setTransport (float phase, int count, bool isRecording)
{
    // A broken position is drawn at the loop's start, never as a NaN rectangle.
    if (! std::isfinite (phase))
        phase = 0.0f;
    // A move of at most 0.004 of the loop, about 2.2 px on the 546 px strip, is skipped when
    // nothing else changed; a new count or recording flag alone still repaints.
    if (std::abs (phase - loopPhase) <= 0.004f && count == noteCount && isRecording == recording)
        return;
    // The old area is taken before loopPhase changes, so both the column the playhead left and the
    // one it reached are repainted.
    const auto was = playheadArea (loopPhase);
    const auto counted = count != noteCount;
    loopPhase = phase;
    noteCount = count;
    recording = isRecording;
    repaintMove (was, playheadArea (loopPhase));
    // Only a new count redraws the status text; a change of recording alone only recolours the
    // playhead, which repaintMove already covers.
    if (counted)
        repaint (statusArea());
}

juce::Rectangle<int> MemoryCorePanel::playheadArea (float phase)
{
    // For example, phase 0.5 gives x = 0.5 * 546 + 19 = 292, a 2 px column from 292 to 294 running
    // from y 147 to 185.
    const auto x = playheadX (phase);
    // The negated compare also rejects NaN, since every compare with NaN is false, and rejects
    // infinities or huge values before they reach an integer rectangle.
    if (! (std::abs (x) < 1.0e6f))
        return {};
    return juce::Rectangle<float> (x, 147.0f, 2.0f, 38.0f).getSmallestIntegerContainer();
}

juce::String MemoryCorePanel::statusText (int count)
{
    // A count of zero or below shows the prompt instead.
    return count > 0 ? juce::String (count) + " notes recorded" : juce::String ("empty  -  arm REC and play");
}

void MemoryCorePanel::paintPanel (juce::Graphics& g)
{
    TablePanel::paintPanel (g);

    const juce::Rectangle<float> strip (20.0f, 146.0f, 546.0f, 40.0f);
    g.setColour (juce::Colour (0xff17171a));
    g.fillRoundedRectangle (strip, 3.0f);
    g.setColour (colours::boxLine.withAlpha (0.55f));
    g.drawRoundedRectangle (strip, 3.0f, 1.0f);
    // The dividers split the 546 px strip into quarters of 136.5 px: 20 + 136.5 = 156.5, then 293
    // and 429.5.
    for (const auto x : { 156.5f, 293.0f, 429.5f })
        g.drawLine (x, 148.0f, x, 184.0f, 0.6f);
}

void MemoryCorePanel::paintTransport (juce::Graphics& g)
{
    // The playhead is drawn where the module says, up to the strip's ends
    // and the layer's edge; a value no pixel can stand for is left out.
    if (const auto head = playheadArea (loopPhase); ! head.isEmpty() && g.clipRegionIntersects (head))
    {
        g.setColour (recording ? colours::capRed : colours::accent);
        // The fill uses the float x, not the rounded area, so the column sits at its exact
        // subpixel place; the area only decides whether anything is painted.
        g.fillRect (playheadX (loopPhase), 147.0f, 2.0f, 38.0f);
    }

    if (g.clipRegionIntersects (statusArea()))
    {
        g.setColour (colours::textDim);
        g.setFont (fonts::make (7.5f));
        g.drawText (statusText (noteCount), statusArea(), juce::Justification::centredLeft, true);
    }
}

const PanelTable& MemoryCorePanel::table()
{
    // Sections come first, so the widgets listed after them lie on top; the caption at y 280 sits
    // just above the jacks at y 290.
    static const PanelTable rowsTable {
        rows::section ("LOOP", 8, 46, 570, 76),
        rows::section ("TAKE", 8, 132, 570, 74),
        rows::section ("TRANSPORT", 8, 208, 570, 38),
        rows::section ("IN / OUT", 8, 282, 570, 60),
        rows::caption ("LOOP OUT / TRIGGERS", 180, 280, 200, 8),

        rows::knob (".tempo", "TEMPO", 244, 46, 62, 66),
        rows::modeBox (".bars", { "1 BAR", "2 BARS", "4 BARS", "8 BARS", "16 BARS" }, 14, 58, 120, 22),
        rows::modeBox (".quant", { "FREE", "1/4", "1/8", "1/16", "1/32" }, 142, 58, 96, 22),
        rows::toggle (".rec", "REC", 14, 214, 68, 26),
        rows::toggle (".play", "PLAY", 88, 214, 68, 26),
        rows::toggle (".overdub", "OVERDUB", 162, 214, 84, 26),
        rows::button ("CLEAR", 252, 214, 54, 26),
        rows::input ("pitchIn", "PITCH", 20, 290),
        rows::input ("gateIn", "GATE", 64, 290),
        rows::input ("clkIn", "RESET", 108, 290),
        rows::output ("pitch", "PITCH", 180, 290),
        rows::output ("gate", "GATE", 224, 290),
        rows::output ("bar", "BAR", 268, 290),
    };
    return rowsTable;
}

//==============================================================================
ContactPlatePanel::ContactPlatePanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index,
                                      const juce::String& key, const juce::String& panelTag, ContactPlate& plate)
    : TablePanel (tree, cableHost, index, key, "kbd", "CONTACT PLATE", "CAPACITIVE TOUCH KEYS", panelTag, table()),
      module (plate)
{
    showBrand = false;
}

bool ContactPlatePanel::inTouchArea (juce::Point<int> p)
{
    // Bounds are inclusive: 20..590 spans 15 pads of 38 px, and 150..320 gives 170 px of pressure
    // travel.
    return p.x >= 20 && p.x <= 590 && p.y >= 150 && p.y <= 320;
}

int ContactPlatePanel::keyAt (juce::Point<int> p)
{
    // Integer division picks 38 px columns: x 20..57 gives 0 and x 58 gives 1, while x 590 gives
    // 570 / 38 = 15, which is clamped to the last pad, 14.
    return juce::jlimit (0, padCount - 1, (p.x - 20) / 38);
}

float ContactPlatePanel::pressureAt (juce::Point<int> p)
{
    // Pressure is 1 at the top: y 150 gives 1.0 and y 235 gives 0.5. y 320 gives 0.0, which is
    // raised to the floor of 0.1, so a touch never reports zero.
    return juce::jlimit (0.1f, 1.0f, 1.0f - (float) (p.y - 150) / 170.0f);
}

juce::String ContactPlatePanel::padName (int pad)
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Wrapping twice makes negative pads work: -1 % 12 is -1, plus 12 gives 11, "B"; pad 13 gives
    // "C#".
    return names[((pad % 12) + 12) % 12];
}

void ContactPlatePanel::touch (int key, float pressure)
{
    // The module reads the key before it sees the gate and the retrigger.
    module.touchKey.store (key);
    module.touchPressure.store (pressure);
    module.touchGate.store (true);
    module.touchRetrigger.store (true);
    // touchedKey drives the highlight and lets a drag tell a slide to another pad from a pressure
    // change.
    touchedKey = key;
    repaint (padArea());
}

void ContactPlatePanel::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // Clicks in the header go to PanelBase; below it only the touch area plays, so a click
    // elsewhere in the body does nothing.
    if (p.y < headerHeight)
    {
        PanelBase::mouseDown (e);
        return;
    }
    if (inTouchArea (p))
        touch (keyAt (p), pressureAt (p));
}

void ContactPlatePanel::mouseDrag (const juce::MouseEvent& e)
{
    if (headerDragging)
    {
        if (onHeaderDrag)
            onHeaderDrag (this, 1, e.getScreenPosition());
        return;
    }
    const auto p = e.getPosition();
    // A drag that leaves the touch area keeps the last key and pressure until the button is
    // released.
    if (! inTouchArea (p))
        return;
    const auto key = keyAt (p);
    // Staying on the same pad only updates pressure, with no retrigger; crossing to another pad
    // touches it anew with gate and retrigger.
    if (key == touchedKey)
        module.touchPressure.store (pressureAt (p));
    else
        touch (key, pressureAt (p));
}

void ContactPlatePanel::mouseUp (const juce::MouseEvent& e)
{
    if (headerDragging)
    {
        if (onHeaderDrag)
        {
            // The flag is cleared first, and a copy of the hook is called so the call still runs
            // if the hook replaces or clears onHeaderDrag; the value 2 ends the drag that
            // mouseDrag reported with 1.
            headerDragging = false;
            auto hook = onHeaderDrag;
            hook (this, 2, e.getScreenPosition());
        }
        return;
    }
    // Release closes the gate, zeroes the pressure and drops the highlight, whatever the button or
    // position.
    module.touchGate.store (false);
    module.touchPressure.store (0.0f);
    touchedKey = -1;
    repaint (padArea());
}

void ContactPlatePanel::paintPanel (juce::Graphics& g)
{
    TablePanel::paintPanel (g);

    const auto font = fonts::make (7.5f);
    for (int i = 0; i < padCount; ++i)
    {
        // Pad centres at 39 + 38i sit in the middle of keyAt's columns, e.g. pad 1 at 77 within
        // 58..95; the 18 px corner radius leaves 2 px between pads.
        const auto cx = 39.0f + 38.0f * (float) i;
        const auto cy = 232.0f;
        // Corners every 60 degrees from 30 degrees right of straight up:
        // pointed left and right, flat on top and bottom.
        juce::Path hexagon;
        for (int k = 0; k < 6; ++k)
        {
            const auto angle = juce::degreesToRadians (30.0f + 60.0f * (float) k);
            const juce::Point<float> corner (cx + 18.0f * std::sin (angle), cy - 18.0f * std::cos (angle));
            if (k == 0)
                hexagon.startNewSubPath (corner);
            else
                hexagon.lineTo (corner);
        }
        hexagon.closeSubPath();

        g.setColour (colours::accent.withAlpha (i == touchedKey ? 0.9f : 0.15f));
        g.fillPath (hexagon);
        g.setColour (colours::accent);
        g.strokePath (hexagon, juce::PathStrokeType (1.6f));

        g.setColour (colours::text);
        g.setFont (font);
        // The name box is 24 px wide, centred under the pad.
        g.drawText (padName (i), juce::Rectangle<int> ((int) cx - 12, 258, 24, 9), juce::Justification::centred, true);
    }
}

const PanelTable& ContactPlatePanel::table()
{
    // This is the table's only lamp row, which makes it gateLamp's lamp(0). The TOUCH PADS section
    // has padArea's bounds, so repaints after a touch cover every pad.
    static const PanelTable rowsTable {
        rows::section ("CONTROLS", 8, 46, 284, 88),
        rows::section ("TOUCH PADS", 8, 140, 584, 190),
        rows::caption ("TRANSPOSE", 24, 54, 96, 9),
        rows::caption ("PRESSURE = VERTICAL POSITION", 24, 316, 300, 9),

        rows::stepper (".transpose", 24, 66, 96, 20),
        rows::knob (".glide", "GLIDE", 140, 48, 64, 88),
        rows::output ("pitch", "PITCH", 440, 58),
        rows::output ("pulse", "PULSE", 480, 58),
        rows::output ("press", "PRESS", 520, 58),
        rows::lamp (404, 56, 24, 24),
    };
    return rowsTable;
}

} // namespace zorlin
