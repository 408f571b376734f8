// The editor's small nested components: the rack content's cabinet, the two
// fixed layers, the toolbar header and the generator buttons.

#include "editor/PluginEditor.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"

namespace
{
    // The hint line needs this much header width to clear the buttons.
    constexpr int hintLineMinWidth = 2380;
} // namespace

void ZorlinEditor::Content::paint (juce::Graphics& g)
{
    backdrop.paint (g, *this, rows);
}

bool ZorlinEditor::Chrome::hitTest (int x, int y)
{
    if (y < toolbarHeight || x < leftWidth || x >= getWidth() - rightWidth)
        return true;

    // Over the open rack only the layer's visible buttons and drawers take a
    // press; everything else falls through to the panels and cables below.
    for (auto* child : getChildren())
        if (child->isVisible() && child->getBoundsInParent().contains (x, y))
            return true;
    return false;
}

void ZorlinEditor::Chrome::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const juce::Rectangle<int> leftStrip (0, toolbarHeight, leftWidth, h - toolbarHeight);
    const juce::Rectangle<int> rightStrip (w - rightWidth, toolbarHeight, rightWidth, h - toolbarHeight);

    g.setColour (zorlin::colours::cabinet);
    g.fillRect (0, 0, w, toolbarHeight);
    g.fillRect (leftStrip);
    g.fillRect (rightStrip);

    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRect (leftStrip);
    g.fillRect (rightStrip);
}

void ZorlinEditor::Header::paint (juce::Graphics& g)
{
    g.setColour (zorlin::colours::headerLight);
    g.setFont (zorlin::fonts::make (16.0f, true));
    g.drawText ("Tidewell", 14, 8, 340, 22, juce::Justification::centredLeft, true);

    if (getWidth() >= hintLineMinWidth)
    {
        g.setColour (zorlin::colours::headerLight.withAlpha (0.65f));
        g.setFont (zorlin::fonts::make (10.0f));
        g.drawText ("drag modules from the drawer   -   drag jacks or cable plugs to patch   -   right-click/Delete: unpatch",
                    getWidth() - 664, 12, 650, 16, juce::Justification::centredRight, true);
    }
}

void ZorlinEditor::DiceButton::mouseDown (const juce::MouseEvent& e)
{
    // Tested explicitly: on Linux the popup-menu modifier is the right button
    // only, and a ctrl press must open the options there too.
    if ((e.mods.isRightButtonDown() || e.mods.isCtrlDown()) && onOptions)
    {
        onOptions();
        return;
    }
    juce::TextButton::mouseDown (e);
}
