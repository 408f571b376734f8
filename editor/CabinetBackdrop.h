#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zorlin
{

// The case behind the panels: a gradient in the finish's cabinet colour from
// top to bottom, with a dark rail in the gap under every row of panels but
// the last. It changes only from top to bottom, so one strip of it, kept at
// the screen's pixel scale and as tall as the case, is copied side by side
// over a dirty box instead of filling the gradient again; where a panel's
// opaque plate will cover it nothing is copied at all.
class CabinetBackdrop
{
public:
    // Paints the background of `content` (the rack's content, `rows` rows of
    // panels) for g's clip. Falls back to painting the gradient directly
    // where no strip can be kept.
    void paint (juce::Graphics& g, const juce::Component& content, int rows);

    // The background as painted without any kept strip.
    static void paintDirect (juce::Graphics& g, int width, int height, int rows);

    // Drops the strip (a change of finish makes a new one anyway).
    void release() { strip = {}; }

    // The widest and tallest strip kept; beyond it the gradient is painted.
    static constexpr int stripWidth = 256;
    static constexpr int largestStripHeight = 16384;

private:
    bool ensureStrip (float scale, juce::Point<float> shift, int height, int rows);

    juce::Image strip;
    float stripScale = 0.0f;
    juce::Point<float> stripShift;
    int stripHeight = 0;
    int stripRows = 0;
    juce::Colour stripColour;
};

} // namespace zorlin
