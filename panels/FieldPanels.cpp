/*
 * Builds two wide panels: a sixteen-band filter bank whose lamps show band levels, and a
 * four-channel spatial router that draws one dot per channel over a square field. The filter
 * bank's table is generated from Spectra::numBands and Spectra::centres, with one slider, lamp and
 * frequency caption per band at a 35-px pitch. The router paints its grid and corner labels on the
 * panel face, while paintDots draws the dots, and dotsLayer is a child placed over dotsArea. Each
 * dot goes through dotCentre, dotRadius and dotArea, which all turn non-finite values into zero
 * first.
 */
#include "panels/FieldPanels.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "modules/Spectra.h"

#include <cmath>

namespace zorlin
{

namespace
{
    // A NaN or infinity becomes 0: a lamp goes dark, and a dot falls to the field's centre, 461,
    // 165, at the smallest radius, 4.
    float finiteOrZero (float v) { return std::isfinite (v) ? v : 0.0f; }
} // namespace

SpectraPanel::SpectraPanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index,
                            const juce::String& key, const juce::String& panelTag)
    : TablePanel (tree, cableHost, index, key, "spc", "SPECTRA", "SIXTEEN-BAND FILTER BANK", panelTag, table())
{
    showBrand = false;
}

void SpectraPanel::setBandLevel (int band, float level)
{
    if (auto* led = lamp (band))
        led->setLevel (finiteOrZero (level));
}

// Below 1 kHz the label is a rounded whole number, so 62.5 gives "63". From 1 kHz up it is
// kilohertz with one decimal, so 2500 gives "2.5k" and 1000 gives "1.0k".
juce::String SpectraPanel::bandLabel (float hz)
{
    if (hz < 1000.0f)
        return juce::String (juce::roundToInt (hz));
    return juce::String (hz / 1000.0f, 1) + "k";
}

const PanelTable& SpectraPanel::table()
{
    // Built once by a lambda, since the band rows come from Spectra's count and centres rather
    // than from a literal list.
    static const PanelTable rowsTable = []
    {
        PanelTable t {
            rows::section ("16 BAND FILTER BANK", 8, 46, 584, 200),
            rows::section ("RESPONSE", 8, 256, 284, 100),
            rows::section ("SIGNAL", 300, 256, 292, 100),
            rows::knob (".q", "Q", 18, 268, 58, 76),
            rows::knob (".response", "RESPONSE", 84, 268, 66, 76),
            rows::knob (".tilt", "TILT", 158, 268, 58, 76),
            rows::knob (".level", "LEVEL", 224, 268, 58, 76),
        };
        const auto& centres = Spectra::centres();
        // Band i's slider is ".b" + (i + 1), so the first is ".b1". At x = 18 + 35 i, the
        // sixteenth (i = 15) spans 543 to 571, inside the section that ends at 592.
        for (int i = 0; i < Spectra::numBands; ++i)
            t.push_back (rows::slider (".b" + juce::String (i + 1), 18 + 35 * i, 84, 28, 150));
        for (int i = 0; i < Spectra::numBands; ++i)
            t.push_back (rows::lamp (21 + 35 * i, 58, 22, 22));
        // Each 36-px caption is centred on its slider: for band i both centres sit at x = 32 + 35
        // i.
        for (int i = 0; i < Spectra::numBands; ++i)
            t.push_back (rows::caption (bandLabel (centres[(size_t) i]), 14 + 35 * i, 236, 36, 8, 6.5f,
                                        juce::Justification::centred));
        for (const auto& jack : { rows::input ("in", "IN", 310, 268), rows::input ("mod", "MOD", 350, 268),
                                  rows::input ("tiltCv", "TILT", 390, 268), rows::output ("odd", "ODD", 310, 318),
                                  rows::output ("even", "EVEN", 350, 318), rows::output ("all", "ALL", 390, 318) })
            t.push_back (jack);
        return t;
    }();
    return rowsTable;
}

//==============================================================================

juce::Colour VectorFieldPanel::dotColour (int channel)
{
    switch (channel)
    {
        case 0: return colours::capRed;
        case 1: return colours::accent;
        case 2: return juce::Colour (0xff5f9e6e);
        default: return juce::Colour (0xffd0802e);
    }
}

juce::Point<float> VectorFieldPanel::dotCentre (const Dot& dot)
{
    // Maps x and y in -1 to 1 onto the field: x runs from 350 to 572 and y from 270 up to 60, the
    // ends of the axes paintPanel draws. Positive y points upward because the screen's y grows
    // downward.
    return { 461.0f + 111.0f * finiteOrZero (dot.x), 165.0f - 105.0f * finiteOrZero (dot.y) };
}

namespace
{
    // A level far beyond 1 still fills the whole panel, but no path is
    // flattened at a radius of light years: the renderer would take seconds
    // on it.
    float dotRadius (const VectorFieldPanel::Dot& dot)
    {
        // Radius 4 at level 0 and 9 at level 1; any level below -0.8 gives 0.
        return juce::jlimit (0.0f, 2000.0f, 4.0f + 5.0f * finiteOrZero (dot.level));
    }

    constexpr float dotRing = 1.2f;

    // The number's box, 12 x 8 around the centre.
    juce::Rectangle<int> numberBox (juce::Point<float> centre)
    {
        return { (int) centre.x - 6, (int) centre.y - 4, 12, 8 };
    }
} // namespace

VectorFieldPanel::VectorFieldPanel (juce::AudioProcessorValueTreeState& tree, CableHost& cableHost, int index,
                                    const juce::String& key, const juce::String& panelTag)
    : TablePanel (tree, cableHost, index, key, "rtr", "VECTOR FIELD", "QUAD SPATIAL ROUTER", panelTag, table())
{
    showBrand = false;
    addAndMakeVisible (dotsLayer);
    dotsLayer.setBounds (dotsArea());

    // Each number is laid out once at the origin in a box the size of numberBox, so paintDots only
    // moves it into place.
    const auto font = fonts::make (7.0f, true);
    const auto box = numberBox ({}).withZeroOrigin().toFloat();
    for (size_t i = 0; i < numbers.size(); ++i)
    {
        // As drawing the text in the box does it.
        numbers[i].addCurtailedLineOfText (font, juce::String ((int) i + 1), 0.0f, 0.0f, box.getWidth(), true);
        numbers[i].justifyGlyphs (0, numbers[i].getNumGlyphs(), 0.0f, 0.0f, box.getWidth(), box.getHeight(),
                                  juce::Justification::centred);
    }
}

juce::Rectangle<int> VectorFieldPanel::dotArea (const Dot& dot)
{
    // A dot far off the panel is held a long way off, where no int
    // overflows: it is drawn nowhere either way.
    constexpr auto farOff = 1.0e6f;
    const auto exact = dotCentre (dot);
    const juce::Point<float> centre (juce::jlimit (-farOff, farOff, exact.x), juce::jlimit (-farOff, farOff, exact.y));
    // Adds half the ring stroke plus a pixel of margin. A level-1 dot at 461, 165 has r = 10.6 and
    // yields 450 to 472 across and 154 to 176 down, which already holds the number box.
    const auto r = dotRadius (dot) + dotRing * 0.5f + 1.0f;
    return juce::Rectangle<float> (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r)
        .getSmallestIntegerContainer()
        .getUnion (numberBox (centre).expanded (1));
}

void VectorFieldPanel::paintPanel (juce::Graphics& g)
{
    // The table's face is painted first, so the grid and labels lie on top of it.
    TablePanel::paintPanel (g);

    const auto grid = colours::boxLine.withAlpha (0.5f);
    g.setColour (grid);
    g.drawRect (fieldArea(), 1);
    g.drawLine (461.0f, 60.0f, 461.0f, 270.0f, 0.6f);
    g.drawLine (350.0f, 165.0f, 572.0f, 165.0f, 0.6f);

    g.setFont (fonts::make (6.5f));
    g.drawText ("FL", juce::Rectangle<int> (352, 62, 20, 8), juce::Justification::left, true);
    g.drawText ("FR", juce::Rectangle<int> (550, 62, 20, 8), juce::Justification::right, true);
    g.drawText ("RL", juce::Rectangle<int> (352, 260, 20, 8), juce::Justification::left, true);
    g.drawText ("RR", juce::Rectangle<int> (550, 260, 20, 8), juce::Justification::right, true);
}

void VectorFieldPanel::paintDots (juce::Graphics& g)
{
    const auto visible = dotsArea().toFloat();
    for (int i = 0; i < (int) dots.size(); ++i)
    {
        const auto& dot = dots[(size_t) i];
        const auto level = finiteOrZero (dot.level);
        const auto centre = dotCentre (dot);
        const auto r = dotRadius (dot);
        const juce::Rectangle<float> disc (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r);
        // Values far outside the field still count, but a dot no pixel of
        // the layer can show is not drawn (nor turned into int pixels).
        if (! disc.expanded (8.0f).intersects (visible) || ! g.clipRegionIntersects (dotArea (dot)))
            continue;
        const auto colour = dotColour (i);
        // Fill alpha runs from 0.25 at level 0 to 0.95 at level 1 and is clamped beyond that; the
        // outline keeps the full colour.
        g.setColour (colour.withAlpha (juce::jlimit (0.0f, 1.0f, 0.25f + 0.7f * level)));
        g.fillEllipse (disc);
        g.setColour (colour);
        g.drawEllipse (disc, dotRing);
        const auto box = numberBox (centre);
        if (g.clipRegionIntersects (box))
            numbers[(size_t) i].draw (g, juce::AffineTransform::translation ((float) box.getX(), (float) box.getY()));
    }
}

const PanelTable& VectorFieldPanel::table()
{
    static const PanelTable channel {
        rows::section ("CH {ch}", 8, 46, 322, 80),
        rows::knob ("{ch}.level", "LEVEL", 12, 50, 50, 56),
        rows::knob ("{ch}.angle", "ANGLE", 64, 52, 46, 52),
        rows::knob ("{ch}.radius", "RADIUS", 112, 52, 46, 52),
        rows::knob ("{ch}.rate", "RATE", 160, 52, 46, 52),
        rows::toggle ("{ch}.dir", "REV", 210, 64, 38, 20),
        rows::input ("in{ch}", "IN", 254, 48),
        rows::input ("xcv{ch}", "X", 254, 88),
        rows::input ("ycv{ch}", "Y", 292, 88),
    };
    // Four 84-px channel strips down the left are joined with the fixed right-hand sections. The
    // SPATIAL FIELD frame, 344 to 578 by 54 to 276, encloses the axes paintPanel draws.
    static const PanelTable rowsTable = rows::join ({
        rows::repeat (channel, "{ch}", rows::numbered (4), 0, 84),
        { rows::section ("QUAD OUTPUTS", 338, 290, 246, 138),
          rows::section ("SPATIAL FIELD", 344, 54, 234, 222),
          rows::output ("frontL", "FRONT L", 340, 300),
          rows::output ("frontR", "FRONT R", 386, 300),
          rows::output ("rearL", "REAR L", 340, 360),
          rows::output ("rearR", "REAR R", 386, 360) },
    });
    return rowsTable;
}

} // namespace zorlin
