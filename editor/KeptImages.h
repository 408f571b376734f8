#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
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

// A small direct-mapped table in front of a map of kept pictures. A paint
// looks up the same pictures frame after frame (the same jacks, the same
// chevrons at the ends of the same cables): found here, in a table that
// stays in the processor's cache, they skip the map's buckets and nodes,
// which lie scattered over memory. It remembers pointers into a map whose
// elements stay where they are until erased; an erased one is forgotten.
template <class Key, class Value, size_t Slots = 2048>
class RecentLookups
{
    static_assert ((Slots & (Slots - 1)) == 0, "a power of two");

public:
    Value* find (const Key& key, size_t hash) const noexcept
    {
        const auto& slot = slots[index (hash)];
        return slot.value != nullptr && slot.key == key ? slot.value : nullptr;
    }
    void remember (const Key& key, size_t hash, Value* value) noexcept { slots[index (hash)] = { key, value }; }
    void forget (const Key& key, size_t hash) noexcept
    {
        auto& slot = slots[index (hash)];
        if (slot.value != nullptr && slot.key == key)
            slot = {};
    }
    void clear() noexcept { slots.fill ({}); }

private:
    // The hash's bits mixed, so that keys differing only in their high bits
    // (an identity hash of packed fields) still spread over the table.
    static size_t index (size_t hash) noexcept
    {
        return (size_t) (((std::uint64_t) hash * 0x9e3779b97f4a7c15ull) >> 32) & (Slots - 1);
    }

    struct Slot
    {
        Key key {};
        Value* value = nullptr;
    };
    std::array<Slot, Slots> slots {};
};

// Small pictures kept by what they show, each trimmed to its ink, within a
// budget of device pixels: a new one makes room by dropping those least
// recently drawn. Used for the parts of jacks and knobs that a paint copies
// instead of drawing them again. The order of use is kept roughly: a
// picture moves to the front only once half the cache may have passed it,
// so one drawn on every frame costs no list work per draw, and one drawn
// lately stays well clear of the few at the back that make room.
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
        recent.clear();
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
        juce::uint64 movedAt = 0;   // when it was last moved to the front
    };

    // The picture kept for a key, now among the most recently drawn; null
    // when there is none.
    const Sprite* kept (const Key& key)
    {
        const auto hash = Hash() (key);
        auto* found = recent.find (key, hash);
        if (found == nullptr)
        {
            const auto at = images.find (key);
            if (at == images.end())
                return nullptr;
            found = &at->second;
            recent.remember (key, hash, found);
        }
        // Moved to the front once it may have fallen into the back half of
        // the order, not on every draw: a picture drawn every frame stays
        // clear of the oldest, which alone make room.
        if (++moves - found->movedAt > images.size() / 2)
        {
            order.splice (order.begin(), order, found->used);
            found->movedAt = moves;
        }
        return found;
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
            recent.forget (oldest->first, Hash() (oldest->first));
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
            sprite.movedAt = ++moves;
            const auto placed = images.emplace (key, std::move (sprite)).first;
            held += placed->second.pixels;
            ++madeCount;
            recent.remember (key, Hash() (key), &placed->second);
            return &placed->second;
        }
        catch (const std::bad_alloc&)
        {
            order.pop_front();
            throw;
        }
    }

    std::unordered_map<Key, Sprite, Hash> images;
    std::list<Key> order;   // most recently drawn first, roughly
    RecentLookups<Key, Sprite> recent;
    juce::uint64 moves = 0;   // draws and makings so far
    double held = 0.0;
    juce::uint64 madeCount = 0;
};

} // namespace zorlin
