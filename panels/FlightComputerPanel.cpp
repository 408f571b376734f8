/*
 * Draws the preset computer's drawer panel from its fixed row table and paints the eight program
 * slots over it, lighting the one the module reports. The constructor seeds litSlot from the
 * module, paintPanel records it again on each draw, and followActiveSlot compares it with the
 * module so the editor's tick repaints only when the slot has changed. A press inside a slot
 * square goes to onSlotMenu when a callback is set. Any other press, or any press while no
 * callback is set, goes on to the base panel's handling.
 */
#include "panels/FlightComputerPanel.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "modules/FlightComputer.h"

namespace zorlin
{

FlightComputerPanel::FlightComputerPanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index,
                                          const juce::String& key, FlightComputer* computer, const juce::String& panelTag)
    : TablePanel (tree, cableHost, index, key, "prg", "FLIGHT COMPUTER", "8-SLOT PRESET COMPUTER", panelTag, table()),
      module (computer)
{
    showBrand = false;
    // Seeded here so that a followActiveSlot call before the first paint repaints only if the
    // module's slot has changed since construction.
    litSlot = activeSlot();
}

juce::Rectangle<int> FlightComputerPanel::slotSquare (int slot)
{
    // Squares step 62 px, four to a row. Slot 5 is column 1, row 1, so its 26 px square starts at
    // (88, 288).
    return { 26 + 62 * (slot % 4), 226 + 62 * (slot / 4), 26, 26 };
}

int FlightComputerPanel::slotAt (juce::Point<int> p)
{
    // The squares are 26 px wide on a 62 px step and never overlap, so at most one can hold the
    // point.
    for (int s = 0; s < 8; ++s)
        if (slotSquare (s).contains (p))
            return s;
    return -1;
}

int FlightComputerPanel::activeSlot() const
{
    // Clamped so a stray value from the module still lights a drawn circle. Without a module, slot
    // 0 is lit, and it is labelled "1".
    return module != nullptr ? juce::jlimit (0, 7, module->shownSlot.load()) : 0;
}

void FlightComputerPanel::followActiveSlot()
{
    // Only compares. litSlot is brought up to date by paintPanel, so the comparison is against
    // what the face last showed.
    if (activeSlot() != litSlot)
        repaint();
}

void FlightComputerPanel::mouseDown (const juce::MouseEvent& e)
{
    if (onSlotMenu)
    {
        // Only a press on a slot is taken, and only while a callback is set. The return keeps the
        // base panel from also handling it.
        if (const auto slot = slotAt (e.getPosition()); slot >= 0)
        {
            onSlotMenu (slot);
            return;
        }
    }
    PanelBase::mouseDown (e);
}

void FlightComputerPanel::paintPanel (juce::Graphics& g)
{
    // The table's own drawing goes first, so the circles and notes lie over it.
    TablePanel::paintPanel (g);
    const auto w = getWidth();
    const auto note = fonts::make (7.0f).withExtraKerningFactor (0.08f);

    g.setColour (colours::textDim);
    g.setFont (note);
    g.drawText ("MIDI PROGRAM CHANGE PICKS A SLOT", juce::Rectangle<int> (8, 426, w - 16, 10),
                juce::Justification::centred, true);

    // Recorded at draw time, so followActiveSlot's next comparison matches what this paint shows.
    litSlot = activeSlot();
    for (int s = 0; s < 8; ++s)
    {
        const auto square = slotSquare (s);
        const auto circle = square.toFloat();
        const auto lit = s == litSlot;
        g.setColour (lit ? colours::accent : colours::boxLine.withAlpha (0.45f));
        g.fillEllipse (circle);
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.drawEllipse (circle, 1.2f);
        g.setColour (lit ? juce::Colours::black : colours::textDim);
        g.setFont (fonts::make (11.0f, true));
        g.drawText (juce::String (s + 1), square, juce::Justification::centred, true);
    }

    g.setColour (colours::textDim);
    g.setFont (note);
    g.drawText ("CLICK A SLOT TO CHOOSE ITS PATCH", juce::Rectangle<int> (8, 336, w - 16, 10),
                juce::Justification::centred, true);
}

const PanelTable& FlightComputerPanel::table()
{
    // The sections run to 8 px from the edges of the drawer's 300 px panel.
    static const PanelTable rowsTable {
        rows::section ("PROGRAM", 8, 40, 284, 150),
        rows::section ("SLOTS", 8, 200, 284, 156),
        rows::section ("CONTROL", 8, 358, 284, 66),

        rows::knob (".rate", "RATE", 20, 56, 74, 84),
        rows::knob (".slots", "SLOTS", 104, 56, 74, 84),
        rows::knob (".morph", "MORPH", 188, 56, 74, 84, 1),
        rows::modeBox (".order", { "FORWARD", "PING-PONG", "RANDOM" }, 20, 158, 152, 22),
        rows::toggle (".run", "RUN", 188, 158, 74, 22),
        rows::sized (rows::input ("advIn", "ADV", 24, 372), 34, 46),
        rows::sized (rows::output ("chg", "CHG", 232, 372), 34, 46),
    };
    // A function-local static, built on the first call and shared by every panel. The constructor
    // hands it to TablePanel.
    return rowsTable;
}

} // namespace zorlin
