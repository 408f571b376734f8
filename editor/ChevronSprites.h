#pragma once

#include <juce_graphics/juce_graphics.h>

#include "editor/KeptImages.h"

#include <unordered_map>

namespace zorlin
{

// The flow's chevrons as small images. Every chevron is the same open arrow
// head, turned to its cable's heading and set down at its place; stroking
// each one through the renderer costs a path, its outline and an edge table,
// and a flowing patch paints hundreds of them a frame. So each is drawn once
// per colour, heading and eighth-pixel offset at the pixel scale it is shown
// at, and a paint copies it onto whole pixels.
//
// Headings are kept in `headings` steps around the circle and positions in
// eighths of a screen pixel: a copied chevron lies within 1/16 px and 0.35
// degrees of the one stroked in its place, which moves its edge pixels by a
// few levels. Opacity is applied as it is copied, so one image serves every
// alpha of a colour.
class ChevronSprites
{
public:
    // The arrow head at p pointing along the unit heading u (out end towards
    // in end): from 4 px behind p and 3 px to either side to 2 px ahead,
    // stroked 1.8 px.
    static juce::Path outline (juce::Point<float> p, juce::Point<float> u);
    static constexpr float strokeWidth = 1.8f;

    // Paints the chevron at p along u in `colour` (its alpha included) into
    // g, from a kept image where one is held or can be made, else stroked
    // directly; everything it touches lies within `reach` px of p. Leaves
    // g's fill and resampling quality changed: the caller saves its state.
    void draw (juce::Graphics& g, juce::Point<float> p, juce::Point<float> u, juce::Colour colour);
    static constexpr float reach = 7.0f;

    // The most device pixels the images may hold together, each as kept
    // (trimmed to its ink); a chevron whose image (before trimming) would
    // pass it is stroked directly. Off: every one is stroked.
    double budget = 2.0e6;
    bool enabled = true;

    double pixels() const noexcept { return held; }
    size_t count() const noexcept { return images.size(); }
    void clear();

    static constexpr int headings = 512;
    static constexpr int eighths = 8;

private:
    // Stroked straight into g under a clip of its own size.
    static void stroke (juce::Graphics& g, juce::Point<float> p, juce::Point<float> u, juce::Colour colour);

    // A chevron's image, trimmed to its ink, and where its top left lies
    // from the device pixel its point is on.
    struct Sprite
    {
        juce::Image image;
        juce::Point<int> offset;
    };
    std::unordered_map<juce::uint64, Sprite> images;
    RecentLookups<juce::uint64, const Sprite> recent;
    float scale = 0.0f;
    double held = 0.0;
};

} // namespace zorlin
