/*
 * Draws one draggable tile of a drawer: each mouse press, drag and release goes to onDrag as phase
 * 0, 1 or 2 with its screen position. paint draws a miniature panel face with the title above the
 * subtitle. titleBounds and subtitleBounds split the inner face at a title band of fixed height,
 * and the text is fitted into those boxes.
 */
#include "editor/ShelfTile.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"

namespace zorlin
{

namespace
{
    // Height in pixels of the title band at the top of the inner face, capped at the face's own
    // height.
    constexpr float titleBlock = 46.0f;
} // namespace

ShelfTile::ShelfTile (const juce::String& id, const juce::String& t, const juce::String& s)
    : dragId (id), title (t), subtitle (s)
{
    setSize (width, height);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void ShelfTile::send (int phase, const juce::MouseEvent& e)
{
    // A copy: a drop re-lays the rack, which replaces every tile, this one too.
    if (auto hook = onDrag)
        hook (this, phase, e.getScreenPosition());
}

// The phase numbers are 0 for press, 1 for drag and 2 for release.
void ShelfTile::mouseDown (const juce::MouseEvent& e) { send (0, e); }
void ShelfTile::mouseDrag (const juce::MouseEvent& e) { send (1, e); }
void ShelfTile::mouseUp (const juce::MouseEvent& e)   { send (2, e); }

juce::Rectangle<float> ShelfTile::inner() const
{
    const auto b = getLocalBounds().toFloat();
    // A 7-pixel margin on every side, clamped at zero; at 150 by 104 this gives a face of 136 by
    // 90.
    return { b.getX() + 7.0f, b.getY() + 7.0f, juce::jmax (b.getWidth() - 14.0f, 0.0f), juce::jmax (b.getHeight() - 14.0f, 0.0f) };
}

juce::Rectangle<int> ShelfTile::titleBounds() const
{
    const auto i = inner();
    const auto block = juce::jmin (i.getHeight(), titleBlock);
    // Example: with a 46-pixel band, the title box is 126 wide and 40 tall, starting at (12, 10).
    return { (int) i.getX() + 5, (int) i.getY() + 3, juce::jmax ((int) i.getWidth() - 10, 0), juce::jmax ((int) block - 6, 0) };
}

juce::Rectangle<int> ShelfTile::subtitleBounds() const
{
    const auto i = inner();
    const auto block = juce::jmin (i.getHeight(), titleBlock);
    // The subtitle starts 4 pixels below the band and takes what is left less 8: 90 - 46 - 8 gives
    // 36 pixels of height.
    return { (int) i.getX() + 6, (int) (i.getY() + block) + 4, juce::jmax ((int) i.getWidth() - 12, 0),
             juce::jmax ((int) (i.getHeight() - block) - 8, 0) };
}

void ShelfTile::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (colours::cabinet.brighter (0.18f));
    g.fillRoundedRectangle (b, 4.0f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawRoundedRectangle (b.getX() + 0.5f, b.getY() + 0.5f, b.getWidth() - 1.0f, b.getHeight() - 1.0f, 4.0f, 1.5f);

    // A miniature panel face.
    const auto i = inner();
    g.setGradientFill (juce::ColourGradient (colours::panelHi, 0.0f, i.getY(), colours::panelLo, 0.0f, i.getBottom(), false));
    g.fillRoundedRectangle (i, 2.0f);
    g.setColour (colours::panelEdge);
    g.drawRoundedRectangle (i, 2.0f, 1.0f);

    g.setColour (colours::text);
    g.setFont (fonts::make (12.5f, true).withExtraKerningFactor (0.03f));
    // The title is set in capitals on up to two lines, centred at the bottom so it sits against
    // the subtitle.
    g.drawFittedText (title.toUpperCase(), titleBounds(), juce::Justification::centredBottom, 2);

    g.setColour (colours::textDim);
    g.setFont (fonts::make (7.5f).withExtraKerningFactor (0.05f));
    g.drawFittedText (subtitle.toUpperCase(), subtitleBounds(), juce::Justification::centredTop, 3);
}

} // namespace zorlin
