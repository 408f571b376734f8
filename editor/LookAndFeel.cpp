/*
 * Fills JUCE's colour table from the palette and paints rotary sliders. A knob's body goes through
 * the shared KnobSprites cache, while the pointer, which moves with the value, is stroked on top
 * in every paint. The table holds the palette's colours as they were when applyPalette last ran,
 * so it must run again after they change. The constructor runs it once with no component to tell.
 */
#include "editor/LookAndFeel.h"

#include "editor/Palette.h"

#include <cmath>

namespace zorlin
{

ZorlinLookAndFeel::ZorlinLookAndFeel()
{
    // Null: only the colour table is filled, since there is no component yet to notify.
    applyPalette (nullptr);
}

ZorlinLookAndFeel::~ZorlinLookAndFeel() = default;

void ZorlinLookAndFeel::applyPalette (juce::Component* component)
{
    namespace c = colours;
    // One lighter panel shade serves combo boxes, menus and bubbles' neighbours alike, and buttons
    // a touch darker.
    const auto hi = c::panelHi.brighter (0.1f);

    setColour (juce::ComboBox::backgroundColourId, hi);
    setColour (juce::ComboBox::textColourId, c::text);
    setColour (juce::ComboBox::outlineColourId, c::panelEdge);
    setColour (juce::ComboBox::arrowColourId, c::textDim);
    setColour (juce::PopupMenu::backgroundColourId, hi);
    setColour (juce::PopupMenu::textColourId, c::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, c::accent);
    // The highlighted item's text follows the accent's luminance, so a light accent still gets
    // readable text.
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
        // The sRGB transfer curve, turning a gamma-encoded channel in 0..1 into linear light
        // before the luminance weights apply.
        return v <= 0.04045f ? v / 12.92f : std::pow ((v + 0.055f) / 1.055f, 2.4f);
    };
    const auto luminance = 0.2126f * linear (background.getFloatRed())
                         + 0.7152f * linear (background.getFloatGreen())
                         + 0.0722f * linear (background.getFloatBlue());
    // Example: mid grey 0.5 linearizes to about 0.214, so e is about 0.264. Black then gives 5.28
    // against white's 3.98, and black wins.
    const auto e = luminance + 0.05f;
    // Contrast with black is e / 0.05, with white 1.05 / e; ties go to black.
    return e / 0.05f >= 1.05f / e;
}

juce::Colour ZorlinLookAndFeel::capColour (const juce::Component& knob)
{
    const auto& role = knob.getProperties()["caprole"];
    // A missing property counts as role 0, and any number outside 1..4 falls to the default blue.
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
    // Two pixels of inset on each side. A box narrower than 4 px clamps to zero size, giving a
    // zero radius rather than a negative one.
    const juce::Rectangle<float> area ((float) x + 2.0f, (float) y + 2.0f,
                                       (float) juce::jmax (width - 4, 0), (float) juce::jmax (height - 4, 0));
    KnobSprites::Body body;
    body.centre = area.getCentre();
    body.radius = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
    body.startAngle = startAngle;
    body.endAngle = endAngle;
    body.cap = capColour (slider);
    body.scale = colours::boxLine;
    // The gloss is part of the kept image's key, so each gloss value gets its own image rather
    // than reusing another's.
    body.gloss = gGloss;
    knobSprites.draw (g, body);

    // The pointer, from the dish to the cap's edge.
    const auto c = body.centre;
    const auto r = body.radius;
    // The angle interpolates linearly. For example, sliderPos 0.5 on a range from -2.4 to 2.4 rad
    // gives 0, pointing straight up.
    const auto a = startAngle + sliderPos * (endAngle - startAngle);
    const auto at = [c, a] (float radius) { return juce::Point<float> (c.x + radius * std::sin (a), c.y - radius * std::cos (a)); };
    // Dark ink on caps whose perceived brightness is above 0.75, white on the rest, so the pointer
    // stands out from its cap.
    g.setColour (body.cap.getPerceivedBrightness() > 0.75f ? juce::Colour (0xff17171a) : juce::Colours::white);
    const auto r2 = 0.46f * r, R = 0.8f * r;
    // Runs from 15% of the dish's radius to 95% of the cap's. With r 20, that is 1.38 px to 15.2
    // px from the centre.
    g.drawLine ({ at (0.15f * r2), at (0.95f * R) }, 2.4f);
}

} // namespace zorlin
