#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/KnobSprites.h"

namespace zorlin
{

// Gives JUCE's standard widgets the colours of the current finish and draws
// every rotary knob as a hardware cap. The editor owns one and has it copy the
// palette again after each finish change.
class ZorlinLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ZorlinLookAndFeel();
    ~ZorlinLookAndFeel() override;

    // Copies the palette into the colour table; a given component (and its
    // children) is then told to repaint with it.
    void applyPalette (juce::Component* component);

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider& slider) override;

    // The cap colour a knob's "caprole" property selects.
    static juce::Colour capColour (const juce::Component& knob);

    // Black text reads at least as well as white on this colour (WCAG contrast).
    static bool prefersBlackText (juce::Colour background);

    // The knobs' bodies, kept as images at the zoom they are shown at.
    KnobSprites knobSprites;
};

} // namespace zorlin
