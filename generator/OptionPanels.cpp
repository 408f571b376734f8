/*
 * Reads stored generator options into the panels' controls, and paints and binds those controls.
 * shown() first checks whether a stored property is text the option cannot parse; if so it returns
 * the option's default, and otherwise it uses the generator's reader. bindToggle and bindSlider
 * then set the control from shown() and install a callback that writes the control's value back
 * into the state tree.
 */
#include "generator/OptionPanels.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"

namespace zorlin::optionPanels
{
namespace
{
    constexpr juce::uint32 sliderGroove = 0xff33373f;

    // Text the var conversions would read as a number: nothing but a number
    // between optional blanks.
    bool isNumberText (const juce::String& text)
    {
        const auto trimmed = text.trim();
        if (trimmed.isEmpty())
            return false;
        // readDoubleValue moves the pointer past the number it reads. The text counts as a number
        // only if nothing follows: "0.5" passes, "0.5x" does not.
        auto p = trimmed.getCharPointer();
        juce::CharacterFunctions::readDoubleValue (p);
        return p.isEmpty();
    }

    bool isFlagText (const juce::String& text)
    {
        const auto t = text.trim();
        // The four words are matched in any case, and numeric text is accepted as well.
        for (const char* word : { "true", "false", "yes", "no" })
            if (t.equalsIgnoreCase (word))
                return true;
        return isNumberText (t);
    }

    bool storedAsJunk (const juce::ValueTree& state, const juce::Identifier& key, bool (*acceptable) (const juce::String&))
    {
        // Only a string value can be junk. A missing property, or one stored as a number or bool,
        // is not a string and is read normally.
        const auto& value = state.getProperty (key);
        return value.isString() && ! acceptable (value.toString());
    }
} // namespace

int shown (const juce::ValueTree& state, const generation::IntOption& option)
{
    return storedAsJunk (state, option.id(), isNumberText) ? option.absent : generation::read (state, option);
}

double shown (const juce::ValueTree& state, const generation::DoubleOption& option)
{
    return storedAsJunk (state, option.id(), isNumberText) ? option.absent : generation::read (state, option);
}

bool shown (const juce::ValueTree& state, const generation::BoolOption& option)
{
    return storedAsJunk (state, option.id(), isFlagText) ? option.absent : generation::read (state, option);
}

juce::String percent (double value)
{
    // For example, 0.254 becomes 25.4, which rounds to 25 and gives "25%".
    return juce::String (juce::roundToInt (value * 100.0)) + "%";
}

void styleToggle (juce::ToggleButton& toggle)
{
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colour (headingColour));
    toggle.setColour (juce::ToggleButton::tickColourId, colours::accent);
}

void styleSlider (juce::Slider& slider)
{
    slider.setColour (juce::Slider::backgroundColourId, juce::Colour (sliderGroove));
    slider.setColour (juce::Slider::trackColourId, colours::accent);
}

void setUpSlider (juce::Slider& slider, double lo, double hi, double step, double value)
{
    styleSlider (slider);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (lo, hi, step);
    slider.setValue (value, juce::dontSendNotification);
}

void drawRow (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::uint32 colour,
              float height, juce::Justification justification, bool bold)
{
    g.setColour (juce::Colour (colour));
    g.setFont (fonts::make (height, bold));
    // getOnlyHorizontalFlags drops any vertical flag the caller passed, so every row is centred
    // vertically whatever justification it was given.
    g.drawText (text, area, justification.getOnlyHorizontalFlags() | juce::Justification::verticallyCentred, true);
}

void bindToggle (juce::ToggleButton& toggle, juce::ValueTree state, const generation::BoolOption& option,
                 std::function<void()> after)
{
    styleToggle (toggle);
    toggle.setToggleState (shown (state, option), juce::dontSendNotification);
    // The toggle is captured by reference, so it must outlive its onClick. The captured ValueTree
    // is a handle to the same shared tree, and mutable lets setProperty be called on it.
    toggle.onClick = [&toggle, state, key = option.id(), after = std::move (after)]() mutable
    {
        state.setProperty (key, toggle.getToggleState(), nullptr);
        if (after)
            after();
    };
}

void bindSlider (juce::Slider& slider, juce::ValueTree state, const generation::DoubleOption& option,
                 double lo, double hi, double step, std::function<void()> after)
{
    // The slider gets its value before onValueChange is installed, so setting it up does not write
    // the option back.
    setUpSlider (slider, lo, hi, step, shown (state, option));
    slider.onValueChange = [&slider, state, key = option.id(), after = std::move (after)]() mutable
    {
        // The value stored is the slider's own value after the slider has clamped and snapped it,
        // not the raw position of the drag.
        state.setProperty (key, slider.getValue(), nullptr);
        if (after)
            after();
    };
}

void showDefault (juce::ToggleButton& toggle, const generation::BoolOption& option)
{
    // Only the control changes; the state tree keeps whatever it holds until the user next moves
    // the control.
    toggle.setToggleState (option.absent, juce::dontSendNotification);
}

void showDefault (juce::Slider& slider, const generation::DoubleOption& option)
{
    slider.setValue (option.absent, juce::dontSendNotification);
}

} // namespace zorlin::optionPanels
