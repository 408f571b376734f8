#include "panels/SmallWidgets.h"

#include <cmath>

namespace zorlin
{

ModeBox::ModeBox (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                  const juce::StringArray& items)
{
    box.addItemList (items, 1);
    addAndMakeVisible (box);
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
    x = juce::jlimit (0.0f, 1.0f, x);
    if (std::abs (x - level) > 0.02f)
    {
        level = x;
        repaint();
    }
}

juce::Rectangle<float> Led::lampBounds() const
{
    const auto m = juce::jmin (getWidth(), getHeight());
    const auto side = (float) juce::jmax (m - 10, 0);
    return getLocalBounds().toFloat().withSizeKeepingCentre (side, side);
}

void Led::paint (juce::Graphics& g)
{
    const auto lamp = lampBounds();

    if (level > 0.04f)
    {
        g.setColour (colour.withAlpha (level * 0.45f));
        g.fillEllipse (lamp.expanded (level * 2.5f + 2.0f));
    }

    g.setColour (juce::Colour (0xff3c3c40));
    g.fillEllipse (lamp);

    const auto glass = lamp.reduced (juce::jmin (1.6f, lamp.getWidth() * 0.5f));
    const auto s = glass.getWidth();
    g.setColour (juce::Colour (0xff33100c).interpolatedWith (colour, level));
    g.fillEllipse (glass);

    g.setColour (juce::Colours::white.withAlpha (level * 0.45f + 0.22f));
    g.fillEllipse (glass.getX() + 0.22f * s, glass.getY() + 0.15f * s, 0.3f * s, 0.22f * s);

    g.setColour (juce::Colour (0xff26262a));
    g.drawEllipse (lamp, 1.0f);
}

} // namespace zorlin
