#include "editor/DeviceNotice.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"

#include <cmath>
#include <limits>

namespace zorlin
{
namespace
{
    juce::Font noticeFont() { return fonts::make (13.0f, true); }
} // namespace

DeviceNotice::DeviceNotice (const juce::Value& source)
{
    setName ("Audio device notice");
    setOpaque (true);
    // A notice only: a press on it does nothing.
    setInterceptsMouseClicks (false, false);
    away.referTo (source);
    away.addListener (this);
    setVisible ((bool) away.getValue());
}

DeviceNotice::~DeviceNotice()
{
    if (listening)
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
    away.removeListener (this);
}

void DeviceNotice::visibilityChanged()
{
    // The app's pointer moves are followed only while the strip shows.
    const auto shown = isVisible();
    if (shown == listening)
        return;
    listening = shown;
    if (shown)
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    else
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
        pointerAt ({ std::numeric_limits<int>::min(), std::numeric_limits<int>::min() });
    }
}

void DeviceNotice::pointerAt (juce::Point<int> screenPosition)
{
    const auto over = isVisible() && getScreenBounds().contains (screenPosition);
    if (over == steppedAside)
        return;
    steppedAside = over;
    // Faded, the rack beneath must be painted under it.
    setOpaque (! over);
    setAlpha (over ? alphaAside : 1.0f);
}

int DeviceNotice::textWidth()
{
    return (int) std::ceil (fonts::textWidth (noticeFont(), text)) + 2 * inset;
}

void DeviceNotice::place (juce::Rectangle<int> rack)
{
    setBounds (rack.getX() + inset, rack.getY() + gapBelowToolbar,
               juce::jmax (0, juce::jmin (textWidth(), rack.getWidth() - 2 * inset)), height);
}

void DeviceNotice::paint (juce::Graphics& g)
{
    g.fillAll (colours::machineNotice);
    g.setColour (colours::machineNoticeText);
    g.setFont (noticeFont());
    g.drawFittedText (text, getLocalBounds().reduced (inset, 0), juce::Justification::centredLeft, 1, 0.75f);
}

void DeviceNotice::valueChanged (juce::Value&)
{
    setVisible ((bool) away.getValue());
}
} // namespace zorlin
