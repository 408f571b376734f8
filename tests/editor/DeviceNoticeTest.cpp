// The audio notice: the words for why there is no sound (no device at a
// start, or the device that played went away), nothing while sound plays,
// as wide as its words within the room it is given, in its own solid colour.

#include "editor/DeviceNotice.h"
#include "editor/Palette.h"

#include <gtest/gtest.h>

namespace
{
using State = zorlin::AudioDeviceState;

bool isNoticeColour (juce::Colour c)
{
    return c.getARGB() == zorlin::colours::machineNotice.getARGB();
}

TEST (DeviceNotice, SaysWhyThereIsNoSoundInTheRoomItIsGiven)
{
    zorlin::DeviceNotice notice;
    // A title bar's room beside the Options button: 26 px high.
    const juce::Rectangle<int> room { 76, 4, 1500, 26 };
    notice.place (room);
    EXPECT_FALSE (notice.isVisible());

    const struct
    {
        State state;
        const char* words;
    } cases[] {
        // Nothing went away at a start without a device; where to choose one is named.
        { State::noDevice, "No audio device is available. Choose one in Options > Audio/MIDI Settings..." },
        { State::wentAway, "Audio stopped: the audio device went away. Tidewell reconnects when it is back." },
    };
    for (const auto& c : cases)
    {
        notice.show (c.state);
        EXPECT_TRUE (notice.isVisible()) << c.words;
        EXPECT_EQ (notice.text(), juce::String (c.words));

        // At the room's left, centred in its height, as wide as its words.
        const auto bounds = notice.getBounds();
        EXPECT_EQ (bounds.getX(), room.getX()) << c.words;
        EXPECT_EQ (bounds.getHeight(), zorlin::DeviceNotice::height);
        EXPECT_EQ (bounds.getCentreY(), room.getCentreY());
        EXPECT_GT (bounds.getWidth(), 300);
        EXPECT_LT (bounds.getWidth(), room.getWidth());

        const auto image = notice.createComponentSnapshot (notice.getLocalBounds());
        EXPECT_TRUE (isNoticeColour (image.getPixelAt (3, 3)));
        EXPECT_TRUE (isNoticeColour (image.getPixelAt (image.getWidth() - 3, image.getHeight() - 3)));
    }

    // A narrow room: never wider than it.
    notice.place ({ 76, 4, 200, 26 });
    EXPECT_EQ (notice.getWidth(), 200);

    notice.show (State::plays);
    EXPECT_FALSE (notice.isVisible());
    EXPECT_TRUE (notice.text().isEmpty());
}
} // namespace
