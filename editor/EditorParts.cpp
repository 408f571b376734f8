// The editor's small nested components: the rack content's cabinet, the two
// fixed layers, the toolbar header and the generator buttons.

#include "editor/PluginEditor.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"

namespace
{
    // The hint line needs this much header width to clear the buttons.
    constexpr int hintLineMinWidth = 2380;

    // Paints the rack content as JUCE paints a component, the case and then
    // the children in order, but without first looking through every
    // control of every panel for an opaque one to cut out of the case's
    // clip. On a full rack that is hundreds of components on every paint,
    // and what it finds would only spare the case's pixels under a control
    // that paints every pixel of its own anyway.
    class CaseThenChildren : public juce::CachedComponentImage
    {
    public:
        explicit CaseThenChildren (juce::Component& c) : owner (c) {}

        void paint (juce::Graphics& g) override
        {
            const auto clipBounds = g.getClipBounds();
            {
                const juce::Graphics::ScopedSaveState saved (g);
                owner.paint (g);
            }

            const auto& children = owner.getChildren();
            for (int i = 0; i < children.size(); ++i)
            {
                auto& child = *children.getUnchecked (i);
                if (! child.isVisible())
                    continue;
                const juce::Graphics::ScopedSaveState saved (g);
                if (child.isTransformed())
                {
                    g.addTransform (child.getTransform());
                    if (! (child.isPaintingUnclipped() && ! g.isClipEmpty()) && ! g.reduceClipRegion (child.getBounds()))
                        continue;
                }
                else
                {
                    if (! clipBounds.intersects (child.getBounds()))
                        continue;
                    if (! child.isPaintingUnclipped())
                    {
                        if (! g.reduceClipRegion (child.getBounds()))
                            continue;
                        // A later sibling that paints every pixel of its box
                        // hides this child there.
                        bool anyCut = false;
                        for (int j = i + 1; j < children.size(); ++j)
                        {
                            auto& sibling = *children.getUnchecked (j);
                            if (sibling.isOpaque() && sibling.isVisible() && ! sibling.isTransformed())
                            {
                                anyCut = true;
                                g.excludeClipRegion (sibling.getBounds());
                            }
                        }
                        if (anyCut && g.isClipEmpty())
                            continue;
                    }
                }
                g.setOrigin (child.getPosition());
                if (auto* kept = child.getCachedComponentImage())
                    kept->paint (g);
                else
                    child.paintEntireComponent (g, false);
            }

            const juce::Graphics::ScopedSaveState saved (g);
            owner.paintOverChildren (g);
        }

        // Nothing is kept: every repaint goes on to the window.
        bool invalidateAll() override { return true; }
        bool invalidate (const juce::Rectangle<int>&) override { return true; }
        void releaseResources() override {}

    private:
        juce::Component& owner;
    };
} // namespace

ZorlinEditor::Content::Content()
{
    setOpaque (true);
    setCachedComponentImage (new CaseThenChildren (*this));
}

void ZorlinEditor::Content::paint (juce::Graphics& g)
{
    backdrop.paint (g, *this, rows);
}

bool ZorlinEditor::Chrome::hitTest (int x, int y)
{
    if (y < toolbarHeight || x < leftWidth || x >= getWidth() - rightWidth)
        return true;

    // Over the open rack only the layer's visible buttons and drawers take a
    // press; everything else (a notice too) falls through to the panels and
    // cables below.
    for (auto* child : getChildren())
    {
        bool takesPresses = true, childrenTakePresses = true;
        child->getInterceptsMouseClicks (takesPresses, childrenTakePresses);
        if (child->isVisible() && (takesPresses || childrenTakePresses) && child->getBoundsInParent().contains (x, y))
            return true;
    }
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
