#pragma once

#include <juce_graphics/juce_graphics.h>

// Every font of the program is made here: JUCE 8 deprecates the Font
// constructors that JUCE 7 still needs, and one helper keeps both builds clean.
namespace zorlin::fonts
{

inline juce::Font make (float height, bool bold = false)
{
    const auto style = bold ? juce::Font::bold : juce::Font::plain;
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, style));
#else
    return juce::Font (height, style);
#endif
}

// The width a line of text takes in a font; the same measure on JUCE 7 and 8.
inline float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

} // namespace zorlin::fonts
