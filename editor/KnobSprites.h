#pragma once

#include <juce_graphics/juce_graphics.h>

#include "editor/KeptImages.h"

#include <array>
#include <cstdint>

namespace zorlin
{

// A body's look in device pixels: its colours, its shape (as exact bits)
// and where its centre lies within its device pixel.
struct KnobSpriteKey
{
    std::array<std::uint32_t, 10> bits {};
    bool operator== (const KnobSpriteKey& o) const noexcept { return bits == o.bits; }
};
struct KnobSpriteKeyHash
{
    size_t operator() (const KnobSpriteKey& k) const noexcept;
};

// A knob's body as a small kept image. Only the pointer moves with the
// knob's value; the scale, the shadows, the cap with its gloss and the dish
// are the same for every knob of one size, cap colour and finish, yet they
// take some twenty paths and gradients to draw. Every repaint that draws the
// rack's faces anew (a zoom, a load, a change of finish, and the Aurora
// finish's sweep several times a second) drew them for every knob.
//
// The body is drawn once per look, at the pixel scale and the sub-pixel
// place it is shown at, and a paint copies it onto whole pixels. That needs
// the place in device pixels, which only the window's renderer tells: under
// any other renderer, or a transform that is more than a scale and a move,
// the body is drawn in place.
class KnobSprites : public KeptImages<KnobSpriteKey, KnobSpriteKeyHash>
{
public:
    struct Body
    {
        juce::Point<float> centre;
        float radius = 0.0f;   // the scale's; the cap's is 0.8 of it
        float startAngle = 0.0f, endAngle = 0.0f;
        juce::Colour cap, scale;
        float gloss = 0.0f;
    };

    // Paints the body into g from a kept image where one is held or can be
    // made, else directly. Leaves g's state as it found it.
    void draw (juce::Graphics& g, const Body& body);
    // The same, every part drawn through the renderer.
    static void drawDirect (juce::Graphics& g, const Body& body);
    // How far from its centre the body reaches, shadows and edge smoothing
    // included.
    static float reach (const Body& body) noexcept;

    // Off: every body is drawn directly. The images are kept within their
    // `budget`, and a body whose image cannot be had is drawn directly.
    bool enabled = true;

private:
    const Sprite* find (const Body& body, const juce::AffineTransform& toDevice, juce::Point<float> pixel);
};

} // namespace zorlin
