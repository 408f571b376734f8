#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zorlin
{

// One tile of the module drawer: a module type that still has a free
// instance ("type:" and its key), or a placed module that does not fit the
// case (its own key). Dragging it onto the rack places the module; every
// press, drag and release goes to onDrag with the screen position.
class ShelfTile : public juce::Component
{
public:
    ShelfTile (const juce::String& dragId, const juce::String& title, const juce::String& subtitle);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // Where the title and the subtitle are fitted, in the tile's pixels.
    juce::Rectangle<int> titleBounds() const;
    juce::Rectangle<int> subtitleBounds() const;

    static constexpr int width = 150;
    static constexpr int height = 104;

    std::function<void (ShelfTile*, int phase, juce::Point<int> screenPosition)> onDrag;
    juce::String dragId;
    juce::String title;
    juce::String subtitle;

private:
    void send (int phase, const juce::MouseEvent& e);
    juce::Rectangle<float> inner() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShelfTile)
};

} // namespace zorlin
