#pragma once

#include "panels/PanelTable.h"

#include <array>

namespace zorlin
{

// "spc": sixteen band sliders, each under a lamp showing its band's level
// and over its centre frequency.
class SpectraPanel : public TablePanel
{
public:
    SpectraPanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                  const juce::String& moduleKey, const juce::String& tag);

    // Band 0..15; the level is held to 0..1 by the lamp.
    void setBandLevel (int band, float level);

    // "35" .. "750", then kHz with one decimal: "1.1k" .. "11.0k".
    static juce::String bandLabel (float hz);

    static const PanelTable& table();
};

// "rtr": four channel strips and the spatial field, a square of four
// speakers in which each channel is a numbered dot placed where the module
// says it is, grown and made opaque by its level.
//
// The dots move on most ticks. They lie on a layer of their own over the
// field, so that a kept face draws again only the few pixels around a dot
// that moved, over the panel's own drawing as it was.
class VectorFieldPanel : public TablePanel
{
public:
    VectorFieldPanel (juce::AudioProcessorValueTreeState& tree, CableHost& host, int moduleIndex,
                      const juce::String& moduleKey, const juce::String& tag);

    void paintPanel (juce::Graphics& g) override;

    struct Dot
    {
        float level = 0.0f;   // 0..1
        float x = 0.0f;       // -1 left .. 1 right
        float y = 0.0f;       // -1 rear (bottom) .. 1 front (top)
    };

    // Written by the editor's tick; not clamped.
    std::array<Dot, 4> dots {};

    // The colour of channel 0..3's dot: the first two follow the finish.
    static juce::Colour dotColour (int channel);
    // A dot's centre in panel pixels.
    static juce::Point<float> dotCentre (const Dot& dot);
    // Every pixel a dot touches: its disc, ring and smoothing, and its number.
    static juce::Rectangle<int> dotArea (const Dot& dot);

    static juce::Rectangle<int> fieldArea() { return { 350, 60, 222, 210 }; }
    // Where the dots are drawn: the field and the reach of a loud dot on
    // its edge.
    static juce::Rectangle<int> dotsArea() { return fieldArea().expanded (12); }

    static const PanelTable& table();

private:
    void paintDots (juce::Graphics& g);
    PanelLayer dotsLayer { [this] (juce::Graphics& g) { paintDots (g); } };
    // Each dot's number laid out once in a number box at the origin: the
    // dots move on most ticks, and laying the text out again is most of
    // what drawing one costs.
    std::array<juce::GlyphArrangement, std::tuple_size_v<decltype (dots)>> numbers;
};

} // namespace zorlin
