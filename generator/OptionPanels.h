#pragma once

#include "generator/GenerationSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// What the generator's option panels share: how they read a stored option
// into a control, their fixed colours, their sliders and toggles, and the
// painted text rows. Every write goes straight into the state tree with no
// undo manager: steering a roll is not an edit of the patch.
namespace zorlin::optionPanels
{

// The dark panels of REPATCH, REKNOB and ANIMATE, and their text colours.
inline constexpr juce::uint32 darkFill = 0xff1a1a1f;
inline constexpr juce::uint32 headingColour = 0xffd8d6d0;
inline constexpr juce::uint32 valueColour = 0xff8f8d96;
inline constexpr juce::uint32 noteColour = 0xff6a6870;

// A stored option as a control shows it. Like the generator's own readers,
// except that text which is no number (a hand-edited patch) shows the
// option's default rather than 0 or false. Nothing is written back.
int shown (const juce::ValueTree& state, const generation::IntOption& option);
double shown (const juce::ValueTree& state, const generation::DoubleOption& option);
bool shown (const juce::ValueTree& state, const generation::BoolOption& option);

// round(value x 100) followed by "%".
juce::String percent (double value);

// A toggle with the panels' light text and the finish's accent tick.
void styleToggle (juce::ToggleButton& toggle);

// The track of a slider (or the chosen range of a two-value one) in the
// finish's accent over a groove that shows on the dark fills.
void styleSlider (juce::Slider& slider);

// A linear horizontal slider without text box on lo..hi in steps, showing
// value (clamped and snapped by the slider) without notifying anyone.
void setUpSlider (juce::Slider& slider, double lo, double hi, double step, double value);

// One line of painted text, vertically centred, with an ellipsis when too long.
void drawRow (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::uint32 colour,
              float height, juce::Justification justification, bool bold = false);

// A toggle bound to a bool option: shows the stored value; a click stores
// the new state, then runs after (may be empty).
void bindToggle (juce::ToggleButton& toggle, juce::ValueTree state, const generation::BoolOption& option,
                 std::function<void()> after);

// A slider bound to a number option: shows the stored value; a move stores
// the slider's value, then runs after (may be empty).
void bindSlider (juce::Slider& slider, juce::ValueTree state, const generation::DoubleOption& option,
                 double lo, double hi, double step, std::function<void()> after);

// Shows a control's default again without running its callbacks.
void showDefault (juce::ToggleButton& toggle, const generation::BoolOption& option);
void showDefault (juce::Slider& slider, const generation::DoubleOption& option);

} // namespace zorlin::optionPanels
