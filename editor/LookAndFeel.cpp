#include "editor/LookAndFeel.h"

#include "editor/Palette.h"

#include <cmath>

namespace zorlin
{

ZorlinLookAndFeel::ZorlinLookAndFeel()
{
    applyPalette (nullptr);
}

ZorlinLookAndFeel::~ZorlinLookAndFeel() = default;

void ZorlinLookAndFeel::applyPalette (juce::Component* component)
{
    namespace c = colours;
    const auto hi = c::panelHi.brighter (0.1f);

    setColour (juce::ComboBox::backgroundColourId, hi);
    setColour (juce::ComboBox::textColourId, c::text);
    setColour (juce::ComboBox::outlineColourId, c::panelEdge);
    setColour (juce::ComboBox::arrowColourId, c::textDim);
    setColour (juce::PopupMenu::backgroundColourId, hi);
    setColour (juce::PopupMenu::textColourId, c::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, c::accent);
    setColour (juce::PopupMenu::highlightedTextColourId,
               prefersBlackText (c::accent) ? juce::Colours::black : juce::Colours::white);
    setColour (juce::TextButton::buttonColourId, hi.darker (0.04f));
    setColour (juce::TextButton::buttonOnColourId, c::jackOrange);
    setColour (juce::TextButton::textColourOffId, c::text);
    setColour (juce::TextButton::textColourOnId, c::text);
    setColour (juce::Label::textColourId, c::textDim);
    setColour (juce::Slider::textBoxTextColourId, c::text);
    setColour (juce::BubbleComponent::backgroundColourId, c::panelLo.darker (0.35f));
    setColour (juce::BubbleComponent::outlineColourId, c::accent);

    if (component != nullptr)
        component->sendLookAndFeelChange();
}

bool ZorlinLookAndFeel::prefersBlackText (juce::Colour background)
{
    const auto linear = [] (float v)
    {
        return v <= 0.04045f ? v / 12.92f : std::pow ((v + 0.055f) / 1.055f, 2.4f);
    };
    const auto luminance = 0.2126f * linear (background.getFloatRed())
                         + 0.7152f * linear (background.getFloatGreen())
                         + 0.0722f * linear (background.getFloatBlue());
    const auto e = luminance + 0.05f;
    // Contrast with black is e / 0.05, with white 1.05 / e; ties go to black.
    return e / 0.05f >= 1.05f / e;
}

juce::Colour ZorlinLookAndFeel::capColour (const juce::Component& knob)
{
    const auto& role = knob.getProperties()["caprole"];
    switch (role.isVoid() ? 0 : (int) role)
    {
        case 1:  return colours::capRed;
        case 2:  return colours::capCream;
        case 3:  return colours::capBlack;
        case 4:  return colours::jackOrange;
        default: return colours::knobBlue;
    }
}

void ZorlinLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    const juce::Rectangle<float> area ((float) x + 2.0f, (float) y + 2.0f,
                                       (float) juce::jmax (width - 4, 0), (float) juce::jmax (height - 4, 0));
    const auto r = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
    const auto c = area.getCentre();
    const auto range = endAngle - startAngle;

    const auto at = [c] (float angle, float radius)
    {
        return juce::Point<float> (c.x + radius * std::sin (angle), c.y - radius * std::cos (angle));
    };
    const auto disc = [c] (float radius) { return juce::Rectangle<float> (c.x - radius, c.y - radius, 2 * radius, 2 * radius); };

    // Scale: eleven ticks, the ends and the middle heavier.
    g.setColour (colours::boxLine);
    for (int k = 0; k <= 10; ++k)
    {
        const auto a = startAngle + (float) k * range / 10.0f;
        g.drawLine ({ at (a, 0.93f * r), at (a, r) }, (k == 0 || k == 5 || k == 10) ? 1.4f : 1.0f);
    }

    const auto cap = capColour (slider);
    const auto R = 0.8f * r;

    // A soft shadow that spreads sideways and down (the tops stay level, as
    // under a light from above), then the tight contact shadow.
    for (const auto d : { 4.4f, 3.3f, 2.2f, 1.1f })
    {
        g.setColour (juce::Colours::black.withAlpha (0.07f));
        g.fillEllipse (c.x - R - d, c.y - R + 1.4f, 2 * (R + d), 2 * (R + d));
    }
    g.setColour (juce::Colours::black.withAlpha (0.42f));
    g.fillEllipse (c.x - R, c.y - R + 1.6f, 2 * R, 2 * R);

    g.setGradientFill (juce::ColourGradient (cap.brighter (0.25f), c.x - 0.5f * R, c.y - 0.6f * R,
                                             cap.darker (0.2f), c.x + 0.6f * R, c.y + 0.8f * R, true));
    g.fillEllipse (disc (R));
    g.setColour (cap.darker (0.6f));
    g.drawEllipse (disc (R), 1.0f);

    if (gGloss > 0.01f)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.62f * gGloss), c.x, c.y - 0.8f * R,
                                                 juce::Colours::white.withAlpha (0.0f), c.x, c.y + 0.1f * R, false));
        g.fillEllipse (c.x - 0.74f * R, c.y - 0.86f * R, 1.48f * R, 0.78f * R);
        g.setColour (juce::Colours::white.withAlpha (0.3f * gGloss));
        g.drawEllipse (c.x - R + 0.8f, c.y - R + 0.8f, 2 * R - 1.6f, 2 * R - 1.6f, 0.9f);
    }

    // The dish in the middle of the cap.
    const auto r2 = 0.46f * r;
    g.setGradientFill (juce::ColourGradient (cap.darker (0.35f), c.x - 0.5f * r2, c.y - 0.7f * r2,
                                             cap.darker (0.55f), c.x + 0.4f * r2, c.y + 0.8f * r2, false));
    g.fillEllipse (disc (r2));
    g.setColour (cap.darker (0.7f));
    g.drawEllipse (disc (r2), 1.0f);

    const auto a = startAngle + sliderPos * range;
    g.setColour (cap.getPerceivedBrightness() > 0.75f ? juce::Colour (0xff17171a) : juce::Colours::white);
    g.drawLine ({ at (a, 0.15f * r2), at (a, 0.95f * R) }, 2.4f);
}

} // namespace zorlin
