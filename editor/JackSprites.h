#pragma once

#include <juce_graphics/juce_graphics.h>

#include "editor/KeptImages.h"

#include <cstdint>

namespace zorlin
{

// One kept image's look: its part, what shapes it, and the jack's place
// within its device pixel (as exact bits).
struct JackSpriteKey
{
    std::uint32_t rgb = 0;
    std::uint32_t shape = 0;
    std::uint32_t fx = 0, fy = 0;
    bool operator== (const JackSpriteKey& o) const noexcept
    {
        return rgb == o.rgb && shape == o.shape && fx == o.fx && fy == o.fy;
    }
};
struct JackSpriteKeyHash
{
    size_t operator() (const JackSpriteKey& k) const noexcept;
};

// A jack's direction badge and ring meter as small kept images. Stroking a
// ring's arcs and setting the badge's text costs paths, outlines and edge
// tables on every paint that touches the jack, and a busy patch repaints its
// rings many times a second. The badge with the ring's faint base is drawn
// once per colour, brightness and direction, the ring's value arcs once per
// colour, brightness, level step and kind, each at the pixel scale and the
// sub-pixel place it is shown at; a paint copies them onto whole pixels.
//
// A jack stays where it is at a zoom, so its images are kept at its exact
// sub-pixel place rather than a rounded one: the renderer sets the badge's
// text on whole pixel rows, and only a copy made where the text would be set
// lands its letters on the same rows. The value arcs are drawn with their
// opacity, so that every copy is a plain one: the window's renderer lays a
// plain copy down row by row, where a faded one goes through an edge table.
class JackSprites : public KeptImages<JackSpriteKey, JackSpriteKeyHash>
{
public:
    // What a jack shows: its badge (when hints are on) and its ring meter
    // (when flow is on) at a level, in a colour, bright or dimmed.
    struct Look
    {
        juce::Point<float> point;
        bool output = true, bright = true, hints = true, ring = true, audio = false;
        juce::Colour colour;
        // The ring's reading: -1..1 in steps of 1/levelSteps of its half
        // circle (an audio ring 0..1, from the top and the bottom at once).
        float level = 0.0f;
    };

    // Paints the jack into g from kept images where they are held or can be
    // made, else directly. Everything it touches lies within `reach` px of
    // the jack's point. Leaves g's colour and resampling quality changed:
    // the caller saves its state.
    void draw (juce::Graphics& g, const Look& look);
    // The same, every part stroked and set through the renderer.
    static void drawDirect (juce::Graphics& g, const Look& look);

    static constexpr float ringRadius = 12.5f;
    static constexpr int levelSteps = 256;
    static constexpr float reach = 16.0f;

    // Off: everything is drawn directly. The images are kept within their
    // `budget`, and a part whose image cannot be had is drawn directly.
    bool enabled = true;

private:
    enum class Part : std::uint8_t
    {
        face,   // the badge and the ring's base
        value   // the ring's value arcs
    };

    // The part drawn in place, under a clip of its own size.
    static void drawPart (juce::Graphics& g, Part part, const Look& look);
    // The kept image of a part for a jack whose point lies in that device
    // pixel, made when it must be; null when it cannot be had.
    const Sprite* find (Part part, const Look& look, float scale, juce::Point<float> pixel);

    float scale = 0.0f;
};

} // namespace zorlin
