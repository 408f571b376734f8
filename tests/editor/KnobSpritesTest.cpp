// The knobs' bodies copied from kept images: what the window shows must be
// what drawing each knob in place shows, at every zoom, size, cap and place,
// and the kept images never pass their budget.

#include "editor/KnobSprites.h"
#include "editor/WindowRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using zorlin::KnobSprites;
using Body = KnobSprites::Body;

// What a panel looks like under its knobs.
const juce::Colour plate { 0xff2a3038 };

// How far a copy may differ from the drawing in place, on any channel: the
// body's shapes are the same, but a copy lays them on the plate at once,
// already blended with each other, where in place each is blended onto the
// plate in turn, and every blend rounds. Measured: at most 4 levels at zoom 1
// and 6 at 0.856, at a few pixels of each knob; at zoom 0.25, where a knob's
// ten layers of shadow, cap and gloss share a few pixels, up to 14.
int copyDifference (float scale) { return scale < 0.5f ? 16 : 6; }

struct Difference
{
    int most = 0;     // the largest difference of one channel
    int inked = 0;    // pixels of the first picture that are not the plate
    int over = 0;     // pixels more than 2 levels apart
    juce::Point<int> where;

    std::string toString() const
    {
        return "largest difference " + std::to_string (most) + " at (" + std::to_string (where.x) + ", "
               + std::to_string (where.y) + ") with " + std::to_string (over) + " of " + std::to_string (inked)
               + " inked pixels more than 2 levels apart";
    }
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    Difference d;
    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = a.getPixelAt (x, y), cb = b.getPixelAt (x, y);
            const auto most = juce::jmax (std::abs (ca.getRed() - cb.getRed()), std::abs (ca.getGreen() - cb.getGreen()),
                                          std::abs (ca.getBlue() - cb.getBlue()), std::abs (ca.getAlpha() - cb.getAlpha()));
            if (most > d.most)
            {
                d.most = most;
                d.where = { x, y };
            }
            d.inked += ca != plate ? 1 : 0;
            d.over += most > 2 ? 1 : 0;
        }
    }
    return d;
}

// A body in a 100 x 100 px picture under a transform, clipped to an area
// where one is given: from kept images through the window's renderer, or
// (without a cache) drawn in place by JUCE's own.
juce::Image knobPicture (KnobSprites* sprites, const juce::AffineTransform& t, const Body& body,
                         juce::Rectangle<float> clip = {})
{
    const auto side = (int) std::ceil (100.0f * std::sqrt (std::abs (t.getDeterminant()))) + 2;
    juce::Image image (juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), plate);
    const auto paint = [&] (juce::Graphics& g)
    {
        g.addTransform (t);
        if (! clip.isEmpty())
            g.reduceClipRegion (clip.getSmallestIntegerContainer());
        if (sprites != nullptr)
            sprites->draw (g, body);
        else
            KnobSprites::drawDirect (g, body);
    };
    if (sprites != nullptr)
    {
        zorlin::WindowRenderer renderer (image, {}, juce::RectangleList<int> (image.getBounds()));
        juce::Graphics g (renderer);
        paint (g);
    }
    else
    {
        juce::Graphics g (image);
        paint (g);
    }
    return image;
}

Body bodyOf (float radius, juce::Colour cap, float gloss)
{
    Body body;
    body.centre = { 50.0f, 48.0f };
    body.radius = radius;
    body.startAngle = -2.4f;
    body.endAngle = 2.4f;
    body.cap = cap;
    body.scale = juce::Colour (0xff5a6470);
    body.gloss = gloss;
    return body;
}

std::string describe (const juce::AffineTransform& t, const Body& body)
{
    return "scale " + std::to_string (t.mat00) + ", moved (" + std::to_string (t.getTranslationX()) + ", "
           + std::to_string (t.getTranslationY()) + "), radius " + std::to_string (body.radius) + ", cap "
           + body.cap.toDisplayString (false).toStdString() + ", gloss " + std::to_string (body.gloss);
}
} // namespace

// Copied bodies against bodies drawn in place: a mini knob, a middle one and
// the largest; a dark cap with gloss, a light one, a matt one; on whole and
// fractional places; at the zooms' limits, the first-run zoom and whole
// zooms. Each is made once and then reused.
TEST (KnobSprites, CopiesShowTheKnobDrawnInPlace)
{
    const Body bodies[] = {
        bodyOf (9.5f, juce::Colour (0xff3c6e9a), 0.44f),
        bodyOf (18.0f, juce::Colour (0xffe6dcc8), 0.44f),
        bodyOf (37.5f, juce::Colour (0xff3a2e2a), 0.0f),
        bodyOf (22.5f, juce::Colour (0xffd0802e), 1.0f),
    };
    const juce::Point<float> moves[] = { { 0.0f, 0.0f }, { 0.37f, 0.81f }, { 3.5f, 1.125f } };

    for (const auto scale : { 0.25f, 0.856f, 1.0f, 1.5f, 3.0f })
    {
        for (const auto& body : bodies)
        {
            // One cache for the places: each lies differently on the pixels.
            KnobSprites copied;
            juce::uint64 places = 0;
            for (const auto move : moves)
            {
                const auto t = juce::AffineTransform::scale (scale).translated (move);
                const auto what = describe (t, body);
                const auto direct = knobPicture (nullptr, t, body);
                for (const auto pass : { "made", "reused" })
                {
                    const auto d = compare (direct, knobPicture (&copied, t, body));
                    EXPECT_GT (d.inked, (int) (100.0f * scale * scale)) << what << ": the knob is drawn at all";
                    EXPECT_LE (d.most, copyDifference (scale)) << what << ", " << pass << ": " << d.toString();
                }
                EXPECT_EQ (copied.made(), ++places) << what << ": kept and then reused";
            }
        }
    }
}

// A knob's paint is clipped to its slider, which cuts its widest shadow at
// the bottom: the copy is cut where the drawing in place is.
TEST (KnobSprites, ACopyIsClippedAsTheDrawingInPlace)
{
    const auto body = bodyOf (20.0f, juce::Colour (0xff3c6e9a), 0.44f);
    const juce::Rectangle<float> slider (28.0f, 26.0f, 44.0f, 44.0f);
    for (const auto scale : { 1.0f, 0.75f, 2.0f })
    {
        const auto t = juce::AffineTransform::scale (scale);
        KnobSprites copied;
        const auto direct = knobPicture (nullptr, t, body, slider);
        const auto d = compare (direct, knobPicture (&copied, t, body, slider));
        EXPECT_LE (d.most, copyDifference (scale)) << describe (t, body) << ": " << d.toString();
        EXPECT_EQ (copied.made(), 1u);
        EXPECT_GT (compare (knobPicture (nullptr, t, body), direct).most, 0) << "the clip cut the shadow";
    }
}

// What cannot be copied onto whole pixels is drawn in place: a knob turned
// on its side, a place that is no pixel, and any renderer but the window's.
TEST (KnobSprites, WhatHasNoImageIsDrawnInPlace)
{
    const auto body = bodyOf (18.0f, juce::Colour (0xff3c6e9a), 0.44f);
    const auto rotated = juce::AffineTransform::rotation (0.3f, 50.0f, 50.0f);
    KnobSprites copied;
    EXPECT_EQ (compare (knobPicture (nullptr, rotated, body), knobPicture (&copied, rotated, body)).most, 0);

    auto nowhere = body;
    nowhere.centre = { 1.0e9f, 48.0f };
    knobPicture (&copied, {}, nowhere);
    auto noSize = body;
    noSize.radius = std::numeric_limits<float>::quiet_NaN();
    knobPicture (&copied, {}, noSize);
    EXPECT_EQ (copied.count(), 0u);

    juce::Image image (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (image);
    copied.draw (g, body);
    EXPECT_EQ (copied.count(), 0u) << "JUCE's own renderer tells no device pixels";
    EXPECT_GT (compare (image, juce::Image (juce::Image::ARGB, 100, 100, true)).inked, 0) << "drawn in place";
}

// Past their budget the images least recently drawn make room; one that
// alone would pass it is not made, and every knob still shows what drawing
// it in place shows.
TEST (KnobSprites, KeepWithinTheirBudget)
{
    KnobSprites copied;
    // Room for four untrimmed images of a radius-18 body at scale 1.
    const auto half = std::ceil (KnobSprites::reach (bodyOf (18.0f, {}, 0.0f))) + 2.0;
    copied.budget = 4.0 * (2.0 * half + 1.0) * (2.0 * half + 1.0);
    for (int i = 0; i < 12; ++i)
    {
        const auto body = bodyOf (18.0f, juce::Colour::fromHSV ((float) i / 12.0f, 0.5f, 0.7f, 1.0f), 0.44f);
        const auto d = compare (knobPicture (nullptr, {}, body), knobPicture (&copied, {}, body));
        EXPECT_LE (d.most, copyDifference (1.0f)) << i << ": " << d.toString();
        EXPECT_LE (copied.pixels(), copied.budget) << i;
    }
    EXPECT_EQ (copied.made(), 12u);
    EXPECT_GE (copied.count(), 4u) << "trimmed to their ink, at least four fit";
    EXPECT_LT (copied.count(), 12u) << "the oldest made room";

    KnobSprites tiny;
    tiny.budget = 100.0;
    const auto body = bodyOf (18.0f, juce::Colour (0xff3c6e9a), 0.44f);
    EXPECT_EQ (compare (knobPicture (nullptr, {}, body), knobPicture (&tiny, {}, body)).most, 0);
    EXPECT_EQ (tiny.count(), 0u);
    EXPECT_EQ (tiny.pixels(), 0.0);
}
