#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <new>
#include <unordered_map>

namespace zorlin
{

// The smallest box holding every pixel of an ARGB image that is not clear.
juce::Rectangle<int> inkedBounds (const juce::Image& image);

// A float's exact bits, for the keys of kept pictures.
inline std::uint32_t bitsOf (float f) noexcept
{
    std::uint32_t u = 0;
    std::memcpy (&u, &f, sizeof u);
    return u;
}

// Small pictures kept by what they show, each trimmed to its ink, within a
// budget of device pixels: a new one makes room by dropping those least
// recently drawn. Used for the parts of jacks and knobs that a paint copies
// instead of drawing them again.
template <class Key, class Hash>
class KeptImages
{
public:
    // The most device pixels the pictures may hold together, each as kept
    // (trimmed to its ink). A new one makes room by dropping the ones least
    // recently drawn; one that alone would pass the budget is not made, and
    // its owner draws in place.
    double budget = 2.0e6;

    double pixels() const noexcept { return held; }
    size_t count() const noexcept { return images.size(); }
    // How many pictures were kept since the cache was created.
    juce::uint64 made() const noexcept { return madeCount; }
    void clear()
    {
        images.clear();
        order.clear();
        held = 0.0;
    }

protected:
    // A kept picture: where its top left lies from the device pixel its
    // owner's point is on, and its place in the order of use.
    struct Sprite
    {
        juce::Image image;   // invalid where the picture held no ink
        juce::Point<int> offset;
        double pixels = 0.0;
        typename std::list<Key>::iterator used;
    };

    // The picture kept for a key, now the most recently drawn; null when
    // there is none.
    const Sprite* kept (const Key& key)
    {
        const auto found = images.find (key);
        if (found == images.end())
            return nullptr;
        order.splice (order.begin(), order, found->second.used);
        return &found->second;
    }

    // Draws a picture `2 * half + 1` device pixels square under a transform
    // that puts its owner's point in the middle pixel, and keeps it trimmed
    // to its ink; null where it alone would pass the budget or memory ran
    // out. Room is made before the picture is drawn.
    template <class Draw>
    const Sprite* make (const Key& key, int half, const juce::AffineTransform& toPicture, Draw&& draw)
    {
        const auto side = 2 * half + 1;
        if (! makeRoom ((double) side * (double) side))
            return nullptr;
        try
        {
            juce::Image picture (juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
            {
                juce::Graphics g (picture);
                g.addTransform (toPicture);
                draw (g);
            }
            return keep (key, picture, { half, half });
        }
        catch (const std::bad_alloc&)
        {
            return nullptr;
        }
    }

private:
    bool makeRoom (double room)
    {
        if (room > budget)
            return false;
        while (! order.empty() && held + room > budget)
        {
            const auto oldest = images.find (order.back());
            held -= oldest->second.pixels;
            images.erase (oldest);
            order.pop_back();
        }
        if (order.empty())
            held = 0.0;
        return true;
    }

    // Throws std::bad_alloc where the trimmed copy cannot be made.
    const Sprite* keep (const Key& key, const juce::Image& drawn, juce::Point<int> centre)
    {
        const auto inked = inkedBounds (drawn);
        Sprite sprite;
        sprite.image = inked.isEmpty() ? juce::Image() : drawn.getClippedImage (inked).createCopy();
        sprite.offset = inked.getPosition() - centre;
        sprite.pixels = sprite.image.isValid() ? (double) inked.getWidth() * (double) inked.getHeight() : 0.0;

        order.push_front (key);
        try
        {
            sprite.used = order.begin();
            const auto placed = images.emplace (key, std::move (sprite)).first;
            held += placed->second.pixels;
            ++madeCount;
            return &placed->second;
        }
        catch (const std::bad_alloc&)
        {
            order.pop_front();
            throw;
        }
    }

    std::unordered_map<Key, Sprite, Hash> images;
    std::list<Key> order;   // most recently drawn first
    double held = 0.0;
    juce::uint64 madeCount = 0;
};

} // namespace zorlin
