/*
 * Shows the words for the current audio device state in a strip sized to its text and placed
 * inside the room it was last given. The strip hides while sound plays. While it shows, it follows
 * the pointer across the whole app through a global mouse listener, fading to a low alpha and
 * dropping its opacity whenever the pointer is over it.
 */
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

DeviceNotice::DeviceNotice()
{
    setName ("Audio device notice");
    setOpaque (true);
    // A notice only: a press on it does nothing.
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

DeviceNotice::~DeviceNotice()
{
    // The listener is removed only if visibilityChanged added it.
    if (listening)
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void DeviceNotice::show (AudioDeviceState newState)
{
    // An unchanged state skips the relayout and repaint.
    if (newState == state)
        return;
    state = newState;
    // The other words may be wider or narrower.
    place (room);
    setVisible (state != AudioDeviceState::plays);
    repaint();
}

juce::String DeviceNotice::text() const
{
    switch (state)
    {
        case AudioDeviceState::noDevice: return noDeviceText;
        case AudioDeviceState::wentAway: return wentAwayText;
        case AudioDeviceState::plays: break;
    }
    return {};
}

void DeviceNotice::visibilityChanged()
{
    // The app's pointer moves are followed only while the strip shows.
    const auto shown = isVisible();
    // The listening flag mirrors the registration, so each add is paired with one remove.
    if (shown == listening)
        return;
    listening = shown;
    if (shown)
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    else
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
        // A point at the integer minimum lies outside any bounds, so the strip returns to opaque
        // and full alpha.
        pointerAt ({ std::numeric_limits<int>::min(), std::numeric_limits<int>::min() });
    }
}

void DeviceNotice::pointerAt (juce::Point<int> screenPosition)
{
    const auto over = isVisible() && getScreenBounds().contains (screenPosition);
    if (over == steppedAside)
        return;
    steppedAside = over;
    // Faded, what lies beneath must be painted under it.
    setOpaque (! over);
    setAlpha (over ? alphaAside : 1.0f);
}

int DeviceNotice::textWidth() const
{
    // For example, text measuring 200.3 px rounds up to 201, plus 2 × 12 inset gives 225.
    return (int) std::ceil (fonts::textWidth (noticeFont(), text())) + 2 * inset;
}

void DeviceNotice::place (juce::Rectangle<int> where)
{
    room = where;
    const auto h = juce::jmin (height, room.getHeight());
    // With a room 30 px tall the strip is 24 px tall and starts 12 px above the room's centre. Its
    // width is never negative.
    setBounds (room.getX(), room.getCentreY() - h / 2, juce::jmax (0, juce::jmin (textWidth(), room.getWidth())), h);
}

void DeviceNotice::paint (juce::Graphics& g)
{
    g.fillAll (colours::machineNotice);
    g.setColour (colours::machineNoticeText);
    g.setFont (noticeFont());
    g.drawFittedText (text(), getLocalBounds().reduced (inset, 0), juce::Justification::centredLeft, 1, 0.75f);
}
} // namespace zorlin
