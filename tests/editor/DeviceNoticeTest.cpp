// The audio notice: shown while the processor says the device is away,
// gone when it is back, at the top left of the visible rack under the
// toolbar, in its own solid colour over whatever the rack shows there.

#include "editor/DeviceNotice.h"
#include "editor/Palette.h"
#include "tests/editor/EditorRig.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using testing_support::pumpUntil;

bool isNoticeColour (juce::Colour c)
{
    return c.getARGB() == zorlin::colours::machineNotice.getARGB();
}

TEST (DeviceNotice, FollowsTheStatusAndKeepsToTheRack)
{
    juce::Value away (false);
    zorlin::DeviceNotice notice (away);
    EXPECT_FALSE (notice.isVisible());

    // A wide rack: the strip is as wide as its text, inset from the rack's
    // left edge, just under the toolbar.
    notice.place ({ 186, 40, 1600, 800 });
    const auto wide = notice.getBounds();
    EXPECT_EQ (wide.getPosition(), juce::Point<int> (198, 46));
    EXPECT_EQ (wide.getHeight(), zorlin::DeviceNotice::height);
    EXPECT_LT (wide.getWidth(), 1600 - 24);
    EXPECT_GT (wide.getWidth(), 300);

    // A narrow one: never wider than the rack.
    notice.place ({ 26, 40, 300, 800 });
    EXPECT_EQ (notice.getWidth(), 300 - 24);

    away = true;
    ASSERT_TRUE (pumpUntil ([&] { return notice.isVisible(); }, "the notice to show"));
    const auto image = notice.createComponentSnapshot (notice.getLocalBounds());
    // Its ends, outside the text, are the notice's own colour.
    EXPECT_TRUE (isNoticeColour (image.getPixelAt (3, 3)));
    EXPECT_TRUE (isNoticeColour (image.getPixelAt (image.getWidth() - 3, image.getHeight() - 3)));

    away = false;
    ASSERT_TRUE (pumpUntil ([&] { return ! notice.isVisible(); }, "the notice to go"));
}

TEST (DeviceNotice, ShowsOverTheRackWhileTheDeviceIsAway)
{
    editor_testing::EditorRig rig ({ { "opened", true }, { "zoom", 1.0 } });
    auto& e = *rig.editor;
    e.setSize (1824, 936);
    auto& notice = e.deviceNotice;
    EXPECT_FALSE (notice.isVisible());

    const auto spot = juce::Rectangle<int> (204, 50, 1, 1);
    const auto colourAtSpot = [&] { return e.createComponentSnapshot (spot).getPixelAt (0, 0); };
    EXPECT_FALSE (isNoticeColour (colourAtSpot()));

    rig.processor.audioDeviceAway = true;
    ASSERT_TRUE (pumpUntil ([&] { return notice.isVisible(); }, "the editor's notice to show"));
    const auto inEditor = e.getLocalArea (&notice, notice.getLocalBounds());
    EXPECT_TRUE (inEditor.contains (spot)) << inEditor.toString();
    EXPECT_GE (inEditor.getY(), ZorlinEditor::toolbarHeight) << "below the toolbar, which stays usable";
    EXPECT_TRUE (isNoticeColour (colourAtSpot())) << "nothing in the rack covers it";

    // It lies over the first panel's top: a press there reaches the rack,
    // not the notice or the layer that holds it.
    e.setVisible (true);
    auto* pressed = e.getComponentAt (spot.getPosition());
    ASSERT_NE (pressed, nullptr);
    EXPECT_NE (pressed, &notice);
    EXPECT_NE (pressed->getName(), notice.getName());
    EXPECT_FALSE (notice.isParentOf (pressed));
    EXPECT_FALSE (pressed->isParentOf (&notice)) << "a layer above the rack took the press: " << pressed->getName();

    // The pointer over it: the strip fades so the controls beneath show;
    // off it again, the strip is back.
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto moveTo = [&] (juce::Point<int> where) {
        const auto local = notice.getLocalPoint (&e, where).toFloat();
        notice.mouseMove (juce::MouseEvent (mouse, local, {}, {}, {}, {}, {}, {}, &notice, &notice,
                                            juce::Time::getCurrentTime(), local, juce::Time::getCurrentTime(), 0, false));
    };
    moveTo (spot.getPosition());
    EXPECT_TRUE (notice.isSteppedAside());
    EXPECT_FALSE (isNoticeColour (colourAtSpot())) << "the rack shows through the faded strip";
    moveTo ({ spot.getX(), inEditor.getBottom() + 40 });
    EXPECT_FALSE (notice.isSteppedAside());
    EXPECT_TRUE (isNoticeColour (colourAtSpot()));

    rig.processor.audioDeviceAway = false;
    ASSERT_TRUE (pumpUntil ([&] { return ! notice.isVisible(); }, "the editor's notice to go"));
    EXPECT_FALSE (isNoticeColour (colourAtSpot()));
}
} // namespace
