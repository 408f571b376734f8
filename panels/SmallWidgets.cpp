/*
 * Provides the panels' small widgets: a choice box bound to a parameter, a button that reports
 * being held, and a round lamp. Each lamp look is an image kept in one shared LampLooks store,
 * reached through a function-local static and keyed on everything that changes its pixels.
 * Led::paint computes a key, asks the store for the image and copies it onto whole screen pixels.
 * It falls back to drawLook in place when the pixel scale is unusable, the lamp has no size or the
 * image would be too large to keep.
 */
#include "panels/SmallWidgets.h"

#include "panels/PanelBase.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace zorlin
{

ModeBox::ModeBox (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                  const juce::StringArray& items)
{
    box.addItemList (items, 1);
    addAndMakeVisible (box);
    // Without that parameter the box still lists its items but stays unbound and drives nothing.
    if (tree.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, parameterId, box);
}

ModeBox::~ModeBox() = default;

void ModeBox::resized()
{
    box.setBounds (getLocalBounds());
}

//==============================================================================
void HoldButton::buttonStateChanged()
{
    // isDown() is false for hover and release alike, so a handler can see several false calls in a
    // row.
    if (onHold)
        onHold (isDown());
}

//==============================================================================
Led::Led()
{
    setInterceptsMouseClicks (false, false);
}

void Led::setLevel (float x)
{
    // Clamping first makes an out-of-range value compare as its limit. A move of 0.02 or less
    // leaves level untouched, so a slow drift still lands: from 0.50, 0.51 is dropped but a later
    // 0.53 is taken.
    x = juce::jlimit (0.0f, 1.0f, x);
    if (std::abs (x - level) > 0.02f)
    {
        level = x;
        repaint();
    }
}

juce::Rectangle<float> Led::lampBounds() const
{
    // A 22 x 22 component gives a 12 x 12 lamp inset by 5 on each side; a component 10 px or
    // smaller gives an empty lamp.
    const auto m = juce::jmin (getWidth(), getHeight());
    const auto side = (float) juce::jmax (m - 10, 0);
    return getLocalBounds().toFloat().withSizeKeepingCentre (side, side);
}

void Led::drawLook (juce::Graphics& g, juce::Rectangle<float> lamp, juce::Colour colour, float level, bool glowing)
{
    // The glow goes down first so the body covers its centre; it reaches 2 px beyond the lamp at
    // level 0 and 4.5 px at level 1.
    if (glowing)
    {
        g.setColour (colour.withAlpha (level * 0.45f));
        g.fillEllipse (lamp.expanded (level * 2.5f + 2.0f));
    }

    g.setColour (juce::Colour (0xff3c3c40));
    g.fillEllipse (lamp);

    // The inset is capped at half the width, so a tiny lamp shrinks to nothing rather than to a
    // negative size.
    const auto glass = lamp.reduced (juce::jmin (1.6f, lamp.getWidth() * 0.5f));
    const auto s = glass.getWidth();
    g.setColour (juce::Colour (0xff33100c).interpolatedWith (colour, level));
    g.fillEllipse (glass);

    g.setColour (juce::Colours::white.withAlpha (level * 0.45f + 0.22f));
    // The highlight keeps an alpha of 0.22 even when the lamp is dark.
    g.fillEllipse (glass.getX() + 0.22f * s, glass.getY() + 0.15f * s, 0.3f * s, 0.22f * s);

    g.setColour (juce::Colour (0xff26262a));
    g.drawEllipse (lamp, 1.0f);
}

namespace
{
    // The looks kept for every lamp, used on the message thread only. When
    // they outgrow their pixels the least recently shown go first.
    class LampLooks
    {
    public:
        struct Key
        {
            juce::uint32 colour;
            int width, height;
            float scale, shiftX, shiftY;
            int step;
            bool glowing;

            // Every field that alters the pixels is compared, so lamps differing in any one of
            // them never share a look.
            auto tied() const { return std::tie (colour, width, height, scale, shiftX, shiftY, step, glowing); }
            bool operator< (const Key& other) const { return tied() < other.tied(); }
        };

        // The look for a key, drawn if it is not kept yet; an invalid image
        // where it cannot be kept.
        const juce::Image& find (const Key& key, juce::Rectangle<float> lamp, juce::Colour colour)
        {
            // The clock moves on every lookup, hit or miss, and stamps recency for forgetOldest.
            ++clock;
            if (auto found = looks.find (key); found != looks.end())
            {
                found->second.used = clock;
                return found->second.image;
            }

            // The image covers the component at physical scale plus the sub-pixel shift: 22 x 22
            // at scale 2 with shift 0.5 gives ceil (44.5) = 45 pixels a side.
            const auto w = (int) std::ceil (key.shiftX + (float) key.width * key.scale);
            const auto h = (int) std::ceil (key.shiftY + (float) key.height * key.scale);
            // keptPixels / 32 is 65536 pixels, so a look larger than 256 x 256 is never kept and
            // paint draws it in place.
            if (w <= 0 || h <= 0 || w * h > Led::keptPixels / 32)
                return none;
            if (pixels + w * h > Led::keptPixels)
                forgetOldest();

            juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
            {
                juce::Graphics g (image);
                // This is the transform paint inverts, so the image's pixels line up with the
                // screen's.
                g.addTransform (juce::AffineTransform::scale (key.scale).translated (key.shiftX, key.shiftY));
                // A key at step 32 is drawn at level 0.5 exactly, whatever level within that step
                // asked for it.
                Led::drawLook (g, lamp, colour, (float) key.step / (float) Led::levelSteps, key.glowing);
            }
            pixels += w * h;
            auto& look = looks[key];
            look = { image, clock };
            return look.image;
        }

        int pixelCount() const { return pixels; }

    private:
        // Drops the older half of the looks, by when they were last shown.
        void forgetOldest()
        {
            std::vector<juce::uint64> uses;
            uses.reserve (looks.size());
            for (const auto& [key, look] : looks)
                uses.push_back (look.used);
            // The cut is the middle stamp in sorted order, and stamps at or below it go: with
            // stamps 3, 7, 9 and 12 the cut is 9 and three of the four looks are dropped.
            std::nth_element (uses.begin(), uses.begin() + (std::ptrdiff_t) (uses.size() / 2), uses.end());
            const auto cut = uses.empty() ? clock : uses[uses.size() / 2];
            for (auto it = looks.begin(); it != looks.end();)
            {
                if (it->second.used <= cut)
                {
                    // The running total must shrink with each image removed, or later inserts
                    // would evict too early.
                    pixels -= it->second.image.getWidth() * it->second.image.getHeight();
                    it = looks.erase (it);
                }
                else
                {
                    ++it;
                }
            }
        }

        struct Look
        {
            juce::Image image;
            juce::uint64 used = 0;
        };
        std::map<Key, Look> looks;
        int pixels = 0;
        juce::uint64 clock = 0;
        const juce::Image none;
    };

    LampLooks& lampLooks()
    {
        static LampLooks looks;
        return looks;
    }
} // namespace

int Led::keptPixelCount()
{
    return lampLooks().pixelCount();
}

void Led::paint (juce::Graphics& g)
{
    const auto lamp = lampBounds();
    // Levels up to 0.04 draw no halo.
    const auto glowing = level > 0.04f;
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (std::isfinite (scale) && scale > 0.0f && ! getBounds().isEmpty())
    {
        const auto shift = PanelBase::pixelShiftOf (*this, scale);
        const LampLooks::Key key { colour.getARGB(), getWidth(), getHeight(), scale, shift.x, shift.y,
                                   juce::roundToInt (level * (float) levelSteps), glowing };
        const auto& look = lampLooks().find (key, lamp, colour);
        if (look.isValid())
        {
            // The look was drawn shifted by where this lamp's corner falls
            // between two screen pixels, so it is copied onto whole pixels.
            const juce::Graphics::ScopedSaveState saved (g);
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            // Opacity is reset inside the saved state, so only the image's own alpha decides what
            // shows.
            g.setOpacity (1.0f);
            g.drawImageTransformed (look, juce::AffineTransform::scale (scale).translated (shift).inverted());
            return;
        }
    }
    // In place the unrounded level is used.
    drawLook (g, lamp, colour, level, glowing);
}

} // namespace zorlin
