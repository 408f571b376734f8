#include "editor/LookAndFeel.h"
#include "editor/Palette.h"

#include <gtest/gtest.h>

using namespace zorlin;

namespace
{
struct LookAndFeelTest : ::testing::Test
{
    void SetUp() override
    {
        applyCableWay (0);
        applyTheme (0);
    }
    void TearDown() override { SetUp(); }

    // A knob drawn centred in a size x size image over a mid grey, pointer
    // straight up (mid-range of a symmetric sweep).
    juce::Image drawKnob (juce::Slider& slider, int size)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (size, 1), juce::jmax (size, 1), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff808080));
        lookAndFeel.drawRotarySlider (g, 0, 0, size, size, 0.5f, -2.4f, 2.4f, slider);
        return image;
    }

    ZorlinLookAndFeel lookAndFeel;
};
} // namespace

TEST_F (LookAndFeelTest, HighlightedMenuTextIsWhiteOnlyOnDarkAccents)
{
    for (int i = 0; i < numThemes; ++i)
    {
        applyTheme (i);
        lookAndFeel.applyPalette (nullptr);
        const bool white = i == 0 || i == 6 || i == 8;
        EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedTextColourId),
                   white ? juce::Colours::white : juce::Colours::black) << themeDefs()[(size_t) i].name;
    }
}

TEST_F (LookAndFeelTest, WidgetColoursFollowTheFinish)
{
    applyTheme (0);
    lookAndFeel.applyPalette (nullptr);
    EXPECT_EQ (lookAndFeel.findColour (juce::ComboBox::backgroundColourId), colours::panelHi.brighter (0.1f));
    EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xffd0802e));

    // A component told of the change repaints with the new colours.
    applyTheme (7);
    juce::Component root;
    root.setLookAndFeel (&lookAndFeel);
    juce::TextButton button;
    root.addAndMakeVisible (button);
    lookAndFeel.applyPalette (&root);
    EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff9a6a1e));
    EXPECT_EQ (button.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0xffb8862c));
    root.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, CapRoleChoosesTheCapColour)
{
    const struct
    {
        juce::var role;
        juce::Colour* expected;
    } cases[] {
        { juce::var(), &colours::knobBlue }, { 0, &colours::knobBlue },  { 1, &colours::capRed },
        { 2, &colours::capCream },           { 3, &colours::capBlack },  { 4, &colours::jackOrange },
        { 7, &colours::knobBlue },
    };
    for (const auto& c : cases)
    {
        juce::Slider knob;
        if (! c.role.isVoid())
            knob.getProperties().set ("caprole", c.role);
        EXPECT_EQ (ZorlinLookAndFeel::capColour (knob), *c.expected) << c.role.toString();
    }
}

TEST_F (LookAndFeelTest, PointerIsDarkOnLightCapsAndWhiteOnDarkOnes)
{
    juce::Slider blue, cream;
    cream.getProperties().set ("caprole", 2);

    // 0.6 R above the centre lies on the pointer, outside the dish.
    const int size = 200;
    const auto r = (size - 4) * 0.5f;
    const auto y = (int) (size * 0.5f - 0.6f * 0.8f * r);

    EXPECT_EQ (drawKnob (cream, size).getPixelAt (size / 2, y).getARGB(), 0xff17171au);
    EXPECT_EQ (drawKnob (blue, size).getPixelAt (size / 2, y).getARGB(), 0xffffffffu);

    // Beside the pointer the cap itself shows, not the background.
    EXPECT_NE (drawKnob (blue, size).getPixelAt (size / 2 + 20, y), juce::Colour (0xff808080));
}

TEST_F (LookAndFeelTest, TinyKnobAreasDrawNothingOutsideTheirSpot)
{
    // Under 4 px the knob has no area left: everything is drawn at radius 0,
    // and nothing may spill across the panel (a negative size would).
    juce::Slider knob;
    for (int size : { 0, 1, 3 })
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff808080));
            lookAndFeel.drawRotarySlider (g, 18, 18, size, size, 0.5f, -2.4f, 2.4f, knob);
        }
        for (auto corner : { juce::Point<int> (0, 0), juce::Point<int> (39, 0), juce::Point<int> (0, 39), juce::Point<int> (39, 39) })
            EXPECT_EQ (image.getPixelAt (corner.x, corner.y), juce::Colour (0xff808080)) << size;
    }
}
